/*
 * Builds a fixed-width, window-modal dialog and funnels both ways of sending, the click and the
 * key shortcuts, into requestSubmit. That only emits a signal and leaves the dialog open, so
 * closing it after a send is up to the host. Cancelling goes straight to QDialog::reject.
 */
#include "ui/TextEntrySheet.h"

#include "ui/PageParts.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kTextSheetPadding = 24;

} // namespace

TextEntrySheet::TextEntrySheet(int width, int editorHeight, int spacing, QWidget* parent)
    : QDialog(parent), headline_(makeStyledLabel(QString(), TextStyle::Headline, this)),
      editor_(new QPlainTextEdit(this)), cancel_(new QPushButton(this)), submit_(new QPushButton(this)) {
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);
    editor_->setFixedHeight(editorHeight);
    // Tab moves the focus on to the buttons instead of typing a tab character.
    editor_->setTabChangesFocus(true);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Return could then
    // press one of them.
    cancel_->setAutoDefault(false);
    submit_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(submit_, &QPushButton::clicked, this, &TextEntrySheet::requestSubmit);
    // Qt tells the main Return key from the keypad's Enter, so each needs its own shortcut.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        // Fires while the focus is anywhere inside the sheet, the editor included.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &TextEntrySheet::requestSubmit);
    }
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(submit_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kTextSheetPadding, kTextSheetPadding, kTextSheetPadding, kTextSheetPadding);
    layout->setSpacing(spacing);
    layout->addWidget(headline_);
    layout->addWidget(editor_);
    layout->addLayout(buttons);
}

void TextEntrySheet::requestSubmit() {
    // The shortcuts fire whatever the button's state, so this check is what stops them while
    // sending is disabled.
    if (submit_->isEnabled())
        Q_EMIT submitRequested();
}

} // namespace skyvane
