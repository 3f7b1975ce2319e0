#pragma once

// Small pieces that pages build the same way: plain-text labels in a text style, the scrolling
// page with a centred column of limited width, the spinner of a loading page, and emptying a
// layout whose widgets are rebuilt from state.

#include "ui/TextStyle.h"

#include <QLabel>
#include <QString>

#include <optional>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;

class QLayout;
class QMessageBox;
class QScrollArea;
class QWidget;

namespace skyvane {

// One line of plain text cut with an ellipsis to the width it is given; the whole text is its
// tooltip. For names and titles from the server, which may be any length.
class MacElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit MacElidedLabel(QString text, QWidget* parent = nullptr);
    const QString& fullText() const { return fullText_; }
    void setFullText(QString text);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    QString fullText_;
};

// A label showing `text` as plain text (never markup) in the style.
// A tooltip that shows server or member text exactly as typed: Qt reads a tooltip that looks
// like markup as rich text, so the text is escaped (line breaks kept) inside explicit rich text.
QString plainToolTip(const QString& text);

// Sets a message box's informative text as plain text. Qt gives that text a label of its own
// that reads markup whatever the box's text format says, and a member's name or a server's
// reason may look like markup.
void setPlainInformativeText(QMessageBox* box, const QString& text);

QLabel* makeStyledLabel(const QString& text, TextStyle style, QWidget* parent = nullptr,
                        std::optional<QFont::Weight> weight = std::nullopt);

// Scrolls a control inside `scroll` into view when the keyboard moves the focus onto it, from
// wherever the focus was (Qt does so only for a move from inside the same scroll area).
void keepKeyboardFocusInView(QScrollArea* scroll);

// A vertical scroll area whose content is `column`, at most `maximumWidth` wide and centred in
// the full width; the column's own layout sets its padding.
QScrollArea* makeCentredScrollArea(QWidget* column, int maximumWidth);

// A band as wide as it is given holding `row`, at most `maximumWidth` wide, in its centre: a
// footer or a button row below such a column.
QWidget* makeCentredRow(QWidget* row, int maximumWidth);

// An indeterminate progress indicator centred in a row padded 40 points on every side.
QWidget* makeLoadingIndicator(const QString& objectName);

// Sizes a text field to its text, from `minLines` to `maxLines` lines; past that it scrolls. Call
// whenever the text changes.
void fitPlainTextHeight(QPlainTextEdit* field, int minLines, int maxLines);

// A thin horizontal rule between stacked parts of a page.
QWidget* makeDivider(QWidget* parent = nullptr);

// Removes every item of the layout and of the layouts nested in it; their widgets go as
// discardWidget sends them.
void discardLayoutItems(QLayout* layout);

// A fixed text that follows the interface language: the widget keeps the text's key and
// retranslateFixedTexts() looks the key up again after a live language change. For pages that
// build their labels once.
void setFixedText(QLabel* label, const QString& key);
void setFixedText(QAbstractButton* button, const QString& key);
void setFixedPlaceholder(QLineEdit* field, const QString& key);
// The tooltip and the accessible name of an icon-only control.
void setFixedToolTip(QWidget* widget, const QString& key);
// Looks up again every fixed text of `root` and its descendants.
void retranslateFixedTexts(QWidget* root);

} // namespace skyvane
