/*
 * Keeps the rows of one chat in step with the server while the widget is on screen, and sends text
 * or pictures to it. Every load, whether from the polling, a direct call or a finished send, goes
 * through fetchInto, which hands the list to applyMessages and then lets sync set the notice, the
 * composer and the buttons. Showing starts the polling and hiding ends it through the polling_
 * source. The coroutines hold a QPointer to the widget and test it after a wait, because the chat
 * can be destroyed while they are suspended.
 */
#include "activities/MacActivityChat.h"

#include "activities/ActivityEndpoints.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/MacActionState.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/SendKeyHint.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowPhaseWatcher.h"
#include "upload/ImageFilePicker.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kChatRowSpacing = 18;
constexpr int kChatPadding = 24;
constexpr int kChatPictureHeight = 220;

} // namespace

MacActivityChat::MacActivityChat(qint64 activityID, QWidget* parent)
    : QWidget(parent), activityID_(activityID), action_(new MacActionState(this)),
      phase_(new WindowPhaseWatcher(this)), scroll_(new QScrollArea()), notice_(new QLabel()),
      composer_(new QWidget()), picture_(new QPushButton()), field_(new QLineEdit()),
      send_(new QPushButton()) {
    setObjectName(QStringLiteral("activityChat"));
    alert_ = new ActionAlert(this, action_);

    auto* rowsHost = new QWidget();
    rowsHost->setObjectName(QStringLiteral("chatRows"));
    rowsLayout_ = new QVBoxLayout(rowsHost);
    rowsLayout_->setContentsMargins(kChatPadding, kChatPadding, kChatPadding, kChatPadding);
    rowsLayout_->setSpacing(kChatRowSpacing);
    // This stretch stays the last item of the layout: rows are inserted by index in front of it,
    // so a short chat is packed at the top.
    rowsLayout_->addStretch(1);
    scroll_->setObjectName(QStringLiteral("chatScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The host follows the viewport's width, which long messages need in order to wrap, as there
    // is no horizontal scroll bar to reach a wider row.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(rowsHost);

    notice_->setObjectName(QStringLiteral("chatReadOnlyNotice"));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setContentsMargins(8, 8, 8, 8);
    applyTextTone(notice_, TextTone::Secondary);

    composer_->setObjectName(QStringLiteral("chatComposer"));
    auto* composerColumn = new QVBoxLayout(composer_);
    composerColumn->setContentsMargins(16, 16, 16, 10);
    composerColumn->setSpacing(4);
    auto* composerLayout = new QHBoxLayout();
    composerLayout->setContentsMargins(0, 0, 0, 0);
    composerColumn->addLayout(composerLayout);
    composerColumn->addWidget(new SendKeyHint(ComposeField::SingleLine, composer_));
    picture_->setObjectName(QStringLiteral("chatPictureButton"));
    picture_->setIcon(symbolIcon(QStringLiteral("photo")));
    field_->setObjectName(QStringLiteral("chatField"));
    send_->setObjectName(QStringLiteral("chatSendButton"));
    composerLayout->addWidget(picture_);
    composerLayout->addWidget(field_, 1);
    composerLayout->addWidget(send_);
    sendOnControlReturn(field_, send_);
    connect(field_, &QLineEdit::textChanged, this, [this] { sync(); });
    connect(send_, &QPushButton::clicked, this, [this] {
        // A QCoro task starts at once and runs on after its task object is dropped, so the slot
        // need not wait for it.
        auto sending = sendText();
        Q_UNUSED(sending);
    });
    connect(picture_, &QPushButton::clicked, this, [this] {
        auto sending = sendPicture();
        Q_UNUSED(sending);
    });
    connect(action_, &MacActionState::busyChanged, this, [this] { sync(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_, 1);
    layout->addWidget(notice_);
    layout->addWidget(composer_);
    // Runs last because it touches the notice, the composer and the buttons. As readOnly_ starts
    // out true, the notice shows and the composer stays hidden until a reply allows writing.
    sync();
}

MacActivityChat::~MacActivityChat() {
    polling_.cancel();
}

QString MacActivityChat::text() const {
    return field_->text();
}

void MacActivityChat::setText(const QString& text) {
    field_->setText(text);
}

void MacActivityChat::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A further show event without a hide in between must not start a second loop beside the
    // running one.
    if (pollingRunning_)
        return;
    pollingRunning_ = true;
    auto polling = poll(polling_.renew());
    Q_UNUSED(polling);
}

void MacActivityChat::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Out of sight the chat asks nothing; shown again, it starts over with a reload at once.
    polling_.cancel();
    // Cleared here and not at the end of poll, so that a show right after the hide can start a new
    // run even if the cancelled one has not yet unwound. Each run keeps its own token, so the old
    // one still sees that it was ended.
    pollingRunning_ = false;
}

QCoro::Task<void> MacActivityChat::poll(CancellationToken token) {
    const QPointer<MacActivityChat> self(this);
    // This first load is not a tick, so its failure is raised even when the same text was already
    // shown before the chat was hidden.
    auto first = fetchInto(token);
    co_await std::move(first);
    while (self && !token.isCancelled()) {
        try {
            // A monotonic wait, started when the last reload ended: reloads never overlap.
            auto waiting = Clock::shared().wait(kPollIntervalMs, token);
            co_await std::move(waiting);
        } catch (const CancelledError&) {
            co_return;
        }
        if (!self || token.isCancelled())
            co_return;
        // Without focus the loop goes back to the wait. After the focus returns, the next reload
        // therefore comes when the current wait ends, up to 8 seconds later.
        if (!self->phase_->applicationActive())
            continue;
        auto again = self->fetchInto(token, true);
        co_await std::move(again);
    }
}

QCoro::Task<void> MacActivityChat::reload() {
    // This token does not come from polling_, so hiding the chat does not end a reload asked for
    // directly.
    auto fetching = fetchInto(CancellationToken());
    co_await std::move(fetching);
}

QCoro::Task<void> MacActivityChat::fetchInto(CancellationToken token, bool tick) {
    const QPointer<MacActivityChat> self(this);
    const qint64 activityID = activityID_;
    std::optional<ActivityDataListResponse<ActivityChatMessage>> reply;
    // The exception is kept and handled below, so that the test for a closed chat or an ended poll
    // comes first for failures as well as replies.
    std::exception_ptr failure;
    try {
        auto fetching = fetchActivityChat(activityID, token);
        reply = co_await std::move(fetching);
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A chat that is gone, or a poll that was ended, shows nothing.
    if (!self || token.isCancelled())
        co_return;
    if (failure) {
        reportLoadFailure(describeError(failure), tick);
        co_return;
    }
    if (!reply->success) {
        reportLoadFailure(reply->message.value_or(localizedText(QStringLiteral("加载失败"))), tick);
        co_return;
    }
    // Forgetting the last failure lets the next one be raised again, even with the same text.
    shownLoadFailure_.reset();
    // A reply that does not say whether writing is allowed counts as read-only.
    readOnly_ = reply->readOnly.value_or(true);
    applyMessages(reply->data.value_or(QList<ActivityChatMessage>()));
    // Needed even when applyMessages returns early on an unchanged list, since readOnly_ may have
    // changed on its own.
    sync();
}

// Only the latest failure is remembered. If ticks fail with A, A, B, A, the member sees A, B and
// A: the second A is held back, but the last one differs from B. A load that is not a tick is
// always reported.
void MacActivityChat::reportLoadFailure(const QString& failure, bool tick) {
    // With the server down every tick fails the same way: the member hears of it once, not again
    // each time the alert is closed.
    if (tick && shownLoadFailure_ == failure)
        return;
    shownLoadFailure_ = failure;
    action_->setMessage(failure);
}

QCoro::Task<void> MacActivityChat::sendText() {
    auto sending = sendMessage(field_->text(), false);
    co_await std::move(sending);
}

QCoro::Task<void> MacActivityChat::sendPicture() {
    auto sending = sendMessage(QString(), true);
    co_await std::move(sending);
}

QCoro::Task<void> MacActivityChat::sendMessage(QString content, bool withPicture) {
    if (action_->busy())
        co_return;
    // Trimming serves only this test; the text is sent with its outer spaces.
    if (!withPicture && content.trimmed().isEmpty())
        co_return;
    const QPointer<MacActivityChat> self(this);
    const qint64 activityID = activityID_;
    // The send is not the screen's: it completes after the chat has closed, but then writes
    // nothing and no alert appears (the action state goes with the screen).
    auto running = action_->run([self, activityID, content, withPicture]() -> QCoro::Task<void> {
        std::optional<QByteArray> picture;
        if (withPicture) {
            // The picker takes the chat as an argument, so a chat that is already gone ends the
            // send here.
            if (!self)
                co_return;
            auto picking = pickImageFile(self, false);
            picture = co_await std::move(picking);
            // No picture means nothing to send, and the action ends without a message.
            if (!picture)
                co_return;
        }
        auto sending = sendActivityChatMessage(activityID, content, picture);
        const ActionMessageResponse reply = co_await std::move(sending);
        // Throwing leaves the lambda before the field is cleared, so a refused text remains there
        // to be sent again.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
        if (!self)
            co_return;
        if (!withPicture)
            self->field_->clear();
        // Not a tick, so a failed reload after a send is reported even if the polling has already
        // shown the same text.
        auto reloading = self->fetchInto(CancellationToken());
        co_await std::move(reloading);
    });
    co_await std::move(running);
}

void MacActivityChat::applyMessages(QList<ActivityChatMessage> messages) {
    // Polling hands back the same list most of the time: then nothing on screen changes. Rows go
    // by position, not by id, since ids may repeat or be missing.
    if (messages == messages_)
        return;
    // rows_ and messages_ have equal length between calls. Going from 3 messages to 4 with the
    // first three unchanged skips those rows and builds one; going from 5 to 3 drops the last two
    // rows in the loop below.
    const qsizetype count = messages.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (i < rows_.size()) {
            if (i < messages_.size() && messages_.at(i) == messages.at(i))
                continue;
            fillRow(rows_.at(i), messages.at(i));
            continue;
        }
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("chatRow"));
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        QLabel* user = makeStyledLabel(QString(), TextStyle::Caption, row);
        user->setObjectName(QStringLiteral("chatUser"));
        applyTextTone(user, TextTone::Secondary);
        rowLayout->addWidget(user);
        auto* picture = new MacRemoteImage(std::nullopt, true, 960, row);
        picture->setObjectName(QStringLiteral("chatPicture"));
        picture->setFixedHeight(kChatPictureHeight);
        picture->setFixedWidth(kChatPictureHeight);
        // The frame takes the picture's own proportions once it has loaded.
        connect(picture, &MacRemoteImage::stateChanged, picture, [picture] {
            const QImage& image = picture->image();
            // The height stays at 220 and the width follows in whole pixels. A 1600 by 900 image
            // gives 220 * 1600 / 900 = 391; one of 4000 by 1000 gives 880, held to 720; one of 300
            // by 1200 gives 55, raised to 80. The height test also guards the division.
            if (!image.isNull() && image.height() > 0)
                picture->setFixedWidth(qBound(80, kChatPictureHeight * image.width() / image.height(), 720));
        });
        rowLayout->addWidget(picture, 0, Qt::AlignLeading);
        QLabel* body = makeStyledLabel(QString(), TextStyle::Body, row);
        body->setObjectName(QStringLiteral("chatContent"));
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        rowLayout->addWidget(body);
        fillRow(row, messages.at(i));
        rowsLayout_->insertWidget(int(i), row);
        // Shown now rather than by the layout's queued show, so the row is there once applied.
        row->show();
        rows_.append(row);
    }
    while (rows_.size() > count) {
        QWidget* row = rows_.takeLast();
        rowsLayout_->removeWidget(row);
        row->deleteLater();
    }
    // Stored only after the loops, which compare the new list with the old one, and before the
    // signal, so that listeners read the new messages.
    messages_ = std::move(messages);
    Q_EMIT messagesChanged();
}

// Finds the parts by the object names given in applyMessages. The names must agree in both places,
// as the results are used without a null test.
void MacActivityChat::fillRow(QWidget* row, const ActivityChatMessage& message) {
    row->findChild<QLabel*>(QStringLiteral("chatUser"))->setText(message.username.value_or(QString()));
    auto* picture = row->findChild<MacRemoteImage*>(QStringLiteral("chatPicture"));
    const bool hasPicture = message.imagePath && !message.imagePath->isEmpty();
    // A reused row may still hold another message's picture, so the URL is reset as well as the
    // widget hidden when there is none.
    picture->setURL(hasPicture ? std::optional<QUrl>(apiURL(*message.imagePath)) : std::nullopt);
    picture->setVisible(hasPicture);
    row->findChild<QLabel*>(QStringLiteral("chatContent"))->setText(message.content.value_or(QString()));
}

void MacActivityChat::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        sync();
}

// Safe to repeat at any time, as it derives everything from readOnly_, the busy state and the
// field. Disabling the composer while an action runs also disables the field and both buttons
// inside it; the send button is further held back while the text is blank.
void MacActivityChat::sync() {
    notice_->setText(localizedText(QStringLiteral("只读旁听，不可发送消息")));
    picture_->setText(localizedLabel(QStringLiteral("发送图片")));
    field_->setPlaceholderText(localizedText(QStringLiteral("消息")));
    send_->setText(localizedLabel(QStringLiteral("发送")));
    notice_->setVisible(readOnly_);
    composer_->setVisible(!readOnly_);
    composer_->setEnabled(!action_->busy());
    send_->setEnabled(!field_->text().trimmed().isEmpty());
}

} // namespace skyvane
