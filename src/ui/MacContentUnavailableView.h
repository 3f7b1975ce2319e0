#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace skyvane {

// A centred symbol and title for a place that has nothing to show ("无权访问", a photo window
// without a photo). The title is a Simplified Chinese key, shown through localizedText and
// translated again when the language changes. An optional description key adds a line below the
// title, translated the same way.
class MacContentUnavailableView : public QWidget {
    Q_OBJECT
public:
    MacContentUnavailableView(QString titleKey, QString symbol, QWidget* parent = nullptr);
    MacContentUnavailableView(QString titleKey, QString symbol, QString descriptionKey,
                              QWidget* parent = nullptr);

    const QString& titleKey() const { return titleKey_; }
    QString title() const;
    // Empty when the view has no description.
    QString description() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QString titleKey_;
    QString symbol_;
    QString descriptionKey_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* description_;
};

} // namespace skyvane
