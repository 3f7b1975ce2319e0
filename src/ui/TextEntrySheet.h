#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace skyvane {

// A window-modal sheet in which someone writes a text and sends it: a headline, a multi-line
// editor, "取消" at the leading end and the sending button at the trailing end. Return makes a new
// line; Ctrl+Return presses the sending button while it is enabled; Escape cancels. The text stays
// when the sheet closes. The host names the buttons and decides when sending is enabled.
class TextEntrySheet : public QDialog {
    Q_OBJECT
public:
    TextEntrySheet(int width, int editorHeight, int spacing, QWidget* parent);

    QLabel* headline() const { return headline_; }
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* submitButton() const { return submit_; }

Q_SIGNALS:
    // The sending button was pressed, by click or by Ctrl+Return, while enabled.
    void submitRequested();

private:
    void requestSubmit();

    QLabel* headline_;
    QPlainTextEdit* editor_;
    QPushButton* cancel_;
    QPushButton* submit_;
};

} // namespace skyvane
