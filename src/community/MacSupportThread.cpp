#include "community/MacSupportThread.h"

#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "photo/MacStaffDeletePhoto.h"
#include "ui/KeyedLoad.h"
#include "ui/LazyStandIn.h"
#include "ui/MacActionState.h"
#include "ui/MacPhotoTile.h"
#include "ui/PageParts.h"
#include "ui/SendKeyHint.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kSupportReportTileWidth = 500;
constexpr int kSupportMessageTileWidth = 250;

bool supportTextIsBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

QLabel* supportSelectableText(const QString& text, TextStyle style) {
    QLabel* label = makeStyledLabel(text, style);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QWidget* supportPhotoTile(const CSPhotoAttachment& photo, int width) {
    auto* tile = new MacPhotoTile(photo.id, photo.title.value_or(QString()), photo.imageURL());
    tile->setFixedWidth(width);
    // The height follows from the width, so the tile takes its final room in the layout from the
    // beginning.
    tile->setFixedHeight(MacPhotoTile::heightForWidthOfTile(width));
    return tile;
}

// Own messages sit on the right and others on the left. The photo, if there is one, goes between
// the sender's name and the body.
QWidget* supportMessageRow(const CSMessage& message) {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("supportMessageRow"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    const Qt::Alignment side = message.isMine ? Qt::AlignRight : Qt::AlignLeft;
    // A sender sent by the server wins, even for an own message; the two fixed names stand in when
    // there is none.
    const QString sender = message.sender   ? message.sender->username
                           : message.isMine ? localizedText(QStringLiteral("我"))
                                            : localizedText(QStringLiteral("客服"));
    QLabel* name = makeStyledLabel(sender, TextStyle::Caption);
    name->setObjectName(QStringLiteral("supportSender"));
    name->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(name, 0, side);
    if (message.photo)
        layout->addWidget(supportPhotoTile(*message.photo, kSupportMessageTileWidth), 0, side);
    QLabel* body = supportSelectableText(message.body, TextStyle::Body);
    body->setObjectName(QStringLiteral("supportBody"));
    // Full width, so a long body wraps instead of being cut at the label's own guess of its size.
    body->setAlignment(side);
    layout->addWidget(body);
    QLabel* time = makeStyledLabel(message.createdAt, TextStyle::Caption);
    time->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(time, 0, side);
    return row;
}

// About the row's height before it is built: the name and time lines, the photo, and the body at
// an average character width. Only where the scroll bar starts depends on it.
int supportRowEstimate(const CSMessage& message, int width) {
    constexpr int kLine = 20;
    constexpr int kAverageCharacter = 12;
    // The 24 is the row's left and right margins. Below a width of 36 the division gives 0, and
    // the floor of 1 keeps the next line from dividing by zero.
    const int perLine = std::max(1, (width - 24) / kAverageCharacter);
    // For a width of 624 a line holds 600 / 12 = 50 characters. A body of 130 characters with one
    // line feed gives 2 + 1 + 1 = 4 lines, so without a photo the estimate is 24 + 40 + 12 + 80 =
    // 156.
    const int bodyLines = int(message.body.size() / perLine) + 1 + int(message.body.count(u'\n'));
    const int photo = message.photo ? MacPhotoTile::heightForWidthOfTile(kSupportMessageTileWidth) + 6 : 0;
    return 24 + 2 * kLine + 12 + bodyLines * kLine + photo;
}

} // namespace

// rows_ stays null until the scroll content exists. The closing calls need all widgets in place:
// rebuild fills the title and the rows, and syncSendEnabled sets the send button for the empty
// field.
MacSupportThread::MacSupportThread(qint64 threadID, bool staff, QWidget* parent)
    : QWidget(parent), threadID_(threadID), staff_(staff), action_(new MacActionState(this)),
      title_(makeStyledLabel(QString(), TextStyle::Headline)), refresh_(new QPushButton(this)),
      scroll_(new QScrollArea(this)), rows_(nullptr), field_(new QPlainTextEdit(this)),
      send_(new QPushButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(16, 8, 16, 8);
    title_->setObjectName(QStringLiteral("supportThreadTitle"));
    top->addWidget(title_, 1);
    refresh_->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    top->addWidget(refresh_);
    layout->addLayout(top);

    auto* content = new QWidget();
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(20, 20, 20, 20);
    rows_->setSpacing(18);
    scroll_->setWidget(content);
    scroll_->setWidgetResizable(true);
    new LazyStandInWatcher(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that came and went would change the width of the rows, wrap their text anew and so
    // change the very height that decides about the bar.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll_, 1);

    auto* line = new QHBoxLayout();
    line->setContentsMargins(16, 16, 16, 4);
    field_->setObjectName(QStringLiteral("supportMessageField"));
    field_->setTabChangesFocus(true);
    line->addWidget(field_, 1);
    line->addWidget(send_, 0, Qt::AlignBottom);
    layout->addLayout(line);
    auto* hint = new SendKeyHint(ComposeField::MultiLine, this);
    hint->setContentsMargins(16, 0, 16, 10);
    layout->addWidget(hint);
    fitPlainTextHeight(field_, 1, 5);
    sendOnControlReturn(this, send_);

    // Also fires when send clears the field, which disables the button again.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        fitPlainTextHeight(field_, 1, 5);
        syncSendEnabled();
    });
    connect(action_, &MacActionState::busyChanged, this, &MacSupportThread::syncSendEnabled);
    // Rows are built as they come into view and change the height below: a pinned thread keeps
    // to the bottom through that; scrolling up lets go.
    QScrollBar* bar = scroll_->verticalScrollBar();
    // If the maximum grows from 900 to 1100 while pinned, the value follows to 1100. That equals
    // the maximum, so the handler below does not let go.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (pinnedToBottom_)
            bar->setValue(maximum);
    });
    // Growth alone leaves the value unchanged and does not come through here. Scrolling back down
    // to the end does not pin again; pinToBottom does that.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (value < bar->maximum())
            pinnedToBottom_ = false;
    });
    connect(send_, &QPushButton::clicked, this, [this] { auto sending = send(); });
    connect(refresh_, &QPushButton::clicked, this, [this] { auto loading = load(false); });
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) -> QCoro::Task<void> {
        auto loading = load(false, run.token());
        co_await std::move(loading);
    });
    new ActionAlert(this, action_);
    retranslate();
    rebuild();
    syncSendEnabled();
}

// A newest page replaces what was held, while an older page is joined with it. The answer goes
// first, so for equal ids the stable sort keeps its copy in front and unique keeps that one. An
// answer of 3, 4, 5 joined with held 5, 6 gives 3, 4, 5, 6, with 5 from the answer.
QList<CSMessage> MacSupportThread::mergedMessages(const QList<CSMessage>& answer,
                                                  const QList<CSMessage>& held, bool older) {
    QList<CSMessage> merged = answer;
    if (older)
        merged += held;
    std::stable_sort(merged.begin(), merged.end(),
                     [](const CSMessage& a, const CSMessage& b) { return a.id < b.id; });
    merged.erase(std::unique(merged.begin(), merged.end(),
                             [](const CSMessage& a, const CSMessage& b) { return a.id == b.id; }),
                 merged.end());
    return merged;
}

// Fetches the newest page, or with older set the page before the oldest held message. A reply that
// comes after cancelling or after the thread was destroyed changes nothing.
QCoro::Task<void> MacSupportThread::load(bool older, CancellationToken cancel) {
    QPointer<MacSupportThread> self(this);
    const std::optional<qint64> beforeID = older ? before_ : std::nullopt;
    try {
        auto fetching = CSAPI::messages(threadID_, beforeID, cancel);
        CSAPI::MessagesPage page = co_await std::move(fetching);
        if (!self || cancel.isCancelled())
            co_return;
        // Has to be read before messages_ is replaced. It is true for the first page that arrives,
        // which should open at its end.
        const bool opening = !older && messages_.isEmpty();
        thread_ = std::move(page.thread);
        hasMore_ = page.hasMore;
        messages_ = mergedMessages(page.messages, messages_, older);
        // The merged list is sorted by id, so its first entry is the oldest. After pages 40 to 60
        // and 20 to 39 this is 20; a refresh that returns 45 to 65 drops the older ones and sets
        // it to 45.
        before_ = messages_.isEmpty() ? std::nullopt : std::optional<qint64>(messages_.first().id);
        rebuild();
        if (opening)
            pinToBottom();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self && !cancel.isCancelled())
            action_->setMessage(describeError(failure));
    }
}

// The text and the staff role are taken when sending starts and handed to the closure by value.
QCoro::Task<void> MacSupportThread::send() {
    QPointer<MacSupportThread> self(this);
    const qint64 threadID = threadID_;
    const QString text = field_->toPlainText();
    // Staff answers only while the server has confirmed this member handles customer service.
    const bool asStaff = staff_ && staffConfirmed_ && staffConfirmed_();
    auto running = action_->run([self, threadID, text, asStaff]() -> QCoro::Task<void> {
        auto sending = CSAPI::sendText(threadID, text, asStaff);
        co_await std::move(sending);
        if (!self)
            co_return;
        // A failed send throws before this line, so the typed text stays in the field for another
        // try.
        self->field_->clear();
        // Pinned before the reload, so that rebuild ends at the new message and not at the old
        // scroll position.
        self->pinToBottom();
        auto reloading = self->load(false);
        co_await std::move(reloading);
    });
    co_await std::move(running);
}

// The button doubles as the permission: rebuild creates it just for staff whose role may open
// reports, and without it this returns null.
QWidget* MacSupportThread::openDeleteSheet() {
    if (!deletePhoto_ || !thread_ || !thread_->reportedPhoto)
        return nullptr;
    auto* sheet = new MacStaffDeletePhoto(
        thread_->reportedPhoto->id, [] {}, this);
    // The sheet deletes itself on closing, so a caller must not keep the returned pointer beyond
    // that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

void MacSupportThread::rebuild() {
    // Read before the rows go, because an emptied content shrinks the scroll range and the
    // position with it.
    const int scrolled = scroll_->verticalScrollBar()->value();
    discardLayoutItems(rows_);
    // Both buttons were among the discarded rows, so the pointers are cleared before the
    // conditions below decide whether to create them again.
    more_ = nullptr;
    deletePhoto_ = nullptr;
    if (hasMore_) {
        more_ = new QPushButton(localizedText(QStringLiteral("加载更多")));
        more_->setObjectName(QStringLiteral("supportLoadMore"));
        connect(more_, &QPushButton::clicked, this, [this] { auto loading = load(true); });
        rows_->addWidget(more_, 0, Qt::AlignHCenter);
    }
    if (thread_ && !thread_->reportReason.isEmpty()) {
        QLabel* reason = supportSelectableText(thread_->reportReason, TextStyle::Body);
        reason->setObjectName(QStringLiteral("supportReportReason"));
        reason->setContentsMargins(12, 8, 12, 8);
        reason->setStyleSheet(QStringLiteral("QLabel#supportReportReason { background: palette(midlight); "
                                             "border-radius: 8px; }"));
        rows_->addWidget(reason);
    }
    if (thread_ && thread_->reportedPhoto) {
        QWidget* tile = supportPhotoTile(*thread_->reportedPhoto, kSupportReportTileWidth);
        tile->setMaximumWidth(kSupportReportTileWidth);
        rows_->addWidget(tile, 0, Qt::AlignLeft);
        const std::optional<User>& user = MacSession::shared().user();
        // All three have to hold: the thread was opened as staff, someone is signed in, and that
        // role has access to reports.
        if (staff_ && user && canAccessModule(QStringLiteral("reports"), user->role)) {
            deletePhoto_ = new QPushButton(localizedText(QStringLiteral("删除被举报照片")));
            deletePhoto_->setObjectName(QStringLiteral("supportDeleteReported"));
            deletePhoto_->setStyleSheet(QStringLiteral("color: #d70015;"));
            connect(deletePhoto_, &QPushButton::clicked, this, [this] { openDeleteSheet(); });
            rows_->addWidget(deletePhoto_, 0, Qt::AlignLeft);
        }
    }
    for (const CSMessage& message : std::as_const(messages_))
        rows_->addWidget(
            new LazyStandIn([message] { return supportMessageRow(message); },
                            [message](int width) { return supportRowEstimate(message, width); }));
    // Takes up the spare height, so a short thread stays at the top with its rows unstretched.
    rows_->addStretch(1);
    title_->setText(thread_ ? thread_->title : localizedText(QStringLiteral("客服反馈")));
    setWindowTitle(title_->text());
    // If the layout sets the new range later, a pinned thread still follows through the
    // rangeChanged handler.
    if (pinnedToBottom_)
        pinToBottom();
    else
        scroll_->verticalScrollBar()->setValue(scrolled);
}

// The flag comes first, so range changes that follow while rows are being built also lead to the
// end.
void MacSupportThread::pinToBottom() {
    pinnedToBottom_ = true;
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
}

void MacSupportThread::syncSendEnabled() {
    // Disabled during a send, which includes the reload after it, and for text made of nothing but
    // white space.
    send_->setEnabled(!action_->busy() && !supportTextIsBlank(field_->toPlainText()));
}

void MacSupportThread::retranslate() {
    refresh_->setText(localizedText(QStringLiteral("刷新")));
    send_->setText(localizedText(QStringLiteral("发送")));
    field_->setPlaceholderText(localizedText(QStringLiteral("消息")));
}

void MacSupportThread::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The load-more button, the fallback names and the fallback title take their language when
        // they are built, so new texts need new rows.
        rebuild();
    }
}

} // namespace skyvane
