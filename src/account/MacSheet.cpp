/*
 * Wraps a given widget in a modal dialog with a close button and a title bar. The content's window
 * title is the only source for the title, and each change of it passes through retranslate() to
 * both the bar and the window.
 */
#include "account/MacSheet.h"

#include "net/Localization.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

MacSheet::MacSheet(QWidget* content, QWidget* parent)
    : QDialog(parent), content_(content), title_(new QLabel(this)), close_(new QPushButton(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    close_->setObjectName(QStringLiteral("sheetClose"));
    // Keeps Return inside the content from pressing the close button.
    close_->setAutoDefault(false);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = title_->font();
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(12, 10, 12, 10);
    bar->addWidget(close_);
    bar->addWidget(title_, 1);
    // Balances the button so the title stays centred.
    bar->addSpacing(close_->sizeHint().width());
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(line);
    // From here the sheet owns the content and deletes it along with itself. The content must not
    // be null, as its title is read below.
    content_->setParent(this);
    layout->addWidget(content_, 1);

    // reject() closes the dialog, and WA_DeleteOnClose then deletes it.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(content_, &QWidget::windowTitleChanged, this, &MacSheet::retranslate);
    retranslate();
}

// A content without a window title leaves the bar empty until it sets one.
void MacSheet::retranslate() {
    close_->setText(localizedLabel(QStringLiteral("关闭")));
    title_->setText(content_->windowTitle());
    setWindowTitle(content_->windowTitle());
}

void MacSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
