#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace skyvane {

// A window-modal sheet around one view, with a top bar holding the button "关闭" and the view's
// window title. However it is dismissed, it deletes itself, so whoever opened it sees it gone.
class MacSheet : public QDialog {
    Q_OBJECT
public:
    MacSheet(QWidget* content, QWidget* parent);

    QWidget* content() const { return content_; }
    QPushButton* closeButton() const { return close_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QWidget* content_;
    QLabel* title_;
    QPushButton* close_;
};

} // namespace skyvane
