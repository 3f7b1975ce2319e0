/*
 * Shows a photo's comments as rows of author and text, above a one-line field and a send button.
 * setComments replaces the whole row widget with one built from the given list, while sign-in,
 * sending state and typed text meet in syncSend, which sets whether the button can be pressed. A
 * press only emits sendRequested: the receiver reads text(), posts it, and reports back through
 * setSending, setText and setComments.
 */
#include "photo/MacPhotoComments.h"

#include "net/Localization.h"
#include "ui/PageParts.h"
#include "ui/SendKeyHint.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

MacPhotoComments::MacPhotoComments(QWidget* parent)
    : QWidget(parent), header_(new QLabel(this)), column_(new QVBoxLayout(this)), field_(new QLineEdit(this)),
      send_(new QPushButton(this)) {
    setObjectName(QStringLiteral("photoComments"));
    header_->setTextFormat(Qt::PlainText);
    applyTextStyle(header_, TextStyle::Title3, QFont::DemiBold);
    field_->setObjectName(QStringLiteral("commentField"));
    send_->setObjectName(QStringLiteral("commentSend"));
    send_->setAutoDefault(false);
    connect(field_, &QLineEdit::textChanged, this, &MacPhotoComments::syncSend);
    connect(send_, &QPushButton::clicked, this, [this] {
        if (send_->isEnabled())
            Q_EMIT sendRequested();
    });

    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);
    column_->addWidget(header_);
    auto* compose = new QVBoxLayout();
    compose->setSpacing(4);
    auto* input = new QHBoxLayout();
    input->addWidget(field_, 1);
    input->addWidget(send_);
    compose->addLayout(input);
    compose->addWidget(new SendKeyHint(ComposeField::SingleLine, this));
    column_->addLayout(compose);
    sendOnControlReturn(field_, send_);
    setComments({});
    retranslate();
}

// The old rows go through deleteLater, so they live until control is back in the event loop. An
// empty list still gets a row widget, but a hidden one.
void MacPhotoComments::setComments(const QList<PhotoCommentItem>& comments) {
    comments_ = comments;
    if (rows_)
        rows_->deleteLater();
    rows_ = new QWidget(this);
    rows_->setObjectName(QStringLiteral("commentRows"));
    auto* list = new QVBoxLayout(rows_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    for (const PhotoCommentItem& comment : comments_) {
        // Only a missing username gets the fallback word; an empty one is shown as it is.
        auto* name =
            makeStyledLabel(comment.username ? *comment.username : localizedText(QStringLiteral("用户")),
                            TextStyle::Headline, rows_);
        name->setObjectName(QStringLiteral("commentAuthor"));
        auto* content = new QLabel(comment.content.value_or(QString()), rows_);
        content->setObjectName(QStringLiteral("commentContent"));
        // Markup typed by a member appears as typed instead of being rendered.
        content->setTextFormat(Qt::PlainText);
        content->setWordWrap(true);
        content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto* entry = new QVBoxLayout();
        entry->setSpacing(6);
        entry->addWidget(name);
        entry->addWidget(content);
        list->addLayout(entry);
        auto* divider = new QFrame(rows_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        list->addWidget(divider);
    }
    rowCount_ = int(comments_.size());
    rows_->setVisible(rowCount_ > 0);
    // Index 1 is the place between the header and the compose area.
    column_->insertWidget(1, rows_);
}

void MacPhotoComments::setSignedIn(bool signedIn) {
    signedIn_ = signedIn;
    syncSend();
}

void MacPhotoComments::setSending(bool sending) {
    sending_ = sending;
    syncSend();
}

QString MacPhotoComments::text() const {
    return field_->text();
}

void MacPhotoComments::setText(const QString& text) {
    // QLineEdit emits textChanged here too, so clearing the field also disables the button.
    field_->setText(text);
}

void MacPhotoComments::syncSend() {
    // Text of spaces alone trims to nothing and cannot be sent.
    send_->setEnabled(signedIn_ && !sending_ && !field_->text().trimmed().isEmpty());
}

void MacPhotoComments::retranslate() {
    header_->setText(localizedText(QStringLiteral("评论")));
    field_->setPlaceholderText(localizedText(QStringLiteral("评论")));
    send_->setText(localizedLabel(QStringLiteral("发送")));
    // The author fallback is translated text, so the rows are rebuilt from the kept list. The
    // argument is the member itself, which makes the assignment inside a harmless self-assignment.
    setComments(comments_);
}

void MacPhotoComments::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
