#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace skyvane {

// Holds one content widget built for an identity key and builds it afresh, discarding its state,
// whenever the key changes. The key is read again on refresh() and whenever the signed-in member
// changes.
class KeyedView : public QWidget {
    Q_OBJECT
public:
    using KeyFunction = std::function<QString()>;
    using Builder = std::function<QWidget*()>;

    KeyedView(KeyFunction key, Builder build, QWidget* parent = nullptr);

    const QString& key() const { return key_; }
    QWidget* content() const { return content_; }
    void refresh();

Q_SIGNALS:
    void rebuilt(QWidget* content);

private:
    void rebuild();

    KeyFunction keyFunction_;
    Builder build_;
    QString key_;
    QPointer<QWidget> content_;
};

// Takes a widget out of its window at once and deletes it from the event loop: the widget may be
// the one whose button started the change, still inside its own event handler.
void discardWidget(QWidget* widget);

} // namespace skyvane
