/*
 * Draws one conversation as a painted list with a compose bar under it, and turns clicks and
 * typing into calls on the chat model. A delegate lays out each row with one function that sizing,
 * painting and click tests share. Input goes to the model, whose signals come back to the sync
 * functions; these set the title, buttons and error view from the model's current state. Polling
 * runs through KeyedLoad, with a check that the application is active. Hiding the view from within
 * the program, or destroying it, calls leave() on the model.
 */
#include "community/MacChatView.h"

#include "community/MacChatModel.h"
#include "community/MacChatPhotoPicker.h"
#include "community/MacChatSettings.h"
#include "community/MacVoiceRecorder.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "ui/KeyedLoad.h"
#include "ui/MacActionState.h"
#include "ui/MacErrorView.h"
#include "ui/MacPhotoTile.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacTextTone.h"
#include "ui/RowImageCache.h"
#include "ui/SendKeyHint.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowHooks.h"
#include "ui/WindowPhaseWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kChatRowPadding = 12;
constexpr int kChatLineSpacing = 8;
constexpr int kChatPhotoWidth = 260;
// Widths here are upper limits: in a narrow window the space available in the row wins through
// std::min in geometry().
constexpr int kChatBubbleMaxWidth = 520;
constexpr int kChatVoiceButtonHeight = 28;
constexpr int kChatFieldMaxLines = 6;
// A row lays out at most this much of a message: a hostile 100-kB text must not stall scrolling.
constexpr qsizetype kChatShownTextLimit = 4000;

// Measuring and painting must both go through this function, or the painted text would not fit the
// measured rectangle. A body of exactly 4000 UTF-16 units is returned whole; one of 5000 becomes
// its first 4000 plus an ellipsis, 4001 in all.
QString chatShownText(const QString& body) {
    if (body.size() <= kChatShownTextLimit)
        return body;
    return body.left(kChatShownTextLimit) + QChar(0x2026);
}

// Paints each message row: the sender, the content (recalled note, photo tile, voice button or
// the text as plain text) and the time, at the trailing edge for the member's own messages.
// Photo images load only for rows that are painted.
class ChatMessageDelegate : public QStyledItemDelegate {
public:
    // The view is the QObject parent and so deletes the delegate; setItemDelegate() alone does not
    // take ownership.
    ChatMessageDelegate(MacChatModel* model, QListView* view)
        : QStyledItemDelegate(view), model_(model), view_(view) {}

    // Rectangles are in the coordinates of the rect passed to geometry(): viewport coordinates
    // when painting or testing a click, and an origin of 0,0 when only the size is wanted.
    struct RowGeometry {
        QRect block;   // the column the row's lines stand in
        QRect content; // the second line
        int senderHeight = 0;
        int timeHeight = 0;
    };

    // Only the left, right, top and width of rect are used, not its height, which lets sizeHint()
    // call this before the row's height is known. The result depends on the message, the fonts,
    // the language and the width, so a change to any of them calls for a new layout or repaint.
    RowGeometry geometry(const DMMessage& message, const QRect& rect) const {
        RowGeometry g;
        // The floor of 80 keeps the widths below positive when the viewport is still tiny or has
        // no size yet.
        const int available = std::max(80, rect.width() - 2 * kChatRowPadding);
        const QFontMetrics caption(textStyleFont(TextStyle::Caption));
        const QFontMetrics body(textStyleFont(TextStyle::Body));
        g.senderHeight = caption.height();
        g.timeHeight = caption.height();
        int contentWidth = 0;
        int contentHeight = 0;
        // The order of these cases decides what a row shows: recalled beats photo, photo beats
        // voice, and a voice URL that is present but empty falls through to text. paint() tests in
        // the same order and has to be changed together with this.
        if (message.isRecalled) {
            contentWidth = body.horizontalAdvance(localizedText(QStringLiteral("消息已撤回")));
            contentHeight = body.height();
        } else if (message.photo) {
            contentWidth = std::min(kChatPhotoWidth, available);
            contentHeight = MacPhotoTile::heightForWidthOfTile(contentWidth);
        } else if (message.voiceURL && !message.voiceURL->isEmpty()) {
            // The 44 covers what paint() takes off around the label, 34 on the left for the icon
            // and 8 on the right, with 2 pixels to spare.
            contentWidth = body.horizontalAdvance(localizedText(QStringLiteral("播放语音"))) + 44;
            contentHeight = kChatVoiceButtonHeight;
        } else {
            const int wrapWidth = std::min(available, kChatBubbleMaxWidth);
            // The height of 1 << 20 leaves the text unbounded downwards, so only the width wraps
            // it. Wrapping anywhere breaks long words and links too, and the rectangle that comes
            // back is as narrow as the text, which keeps short messages short.
            const QRect text = body.boundingRect(QRect(0, 0, wrapWidth, 1 << 20), Qt::TextWrapAnywhere,
                                                 chatShownText(message.body));
            contentWidth = text.width();
            // An empty body still gets the height of one line, so the row does not collapse.
            contentHeight = std::max(body.height(), text.height());
        }
        // At least 120 pixels, where the row has them, leave room for the sender and time lines
        // above and below a very short message.
        const int blockWidth = std::min(available, std::max(contentWidth, 120));
        // QRect::right() is left + width - 1, hence the + 1 here and for contentX. In a row 600
        // wide starting at 0, a member's own message 50 wide gets a block of 120 at x = 599 - 12 -
        // 120 + 1 = 468. The block ends at 587, and the content starts at 587 - 50 + 1 = 538,
        // flush with that edge.
        const int x =
            message.isMine ? rect.right() - kChatRowPadding - blockWidth + 1 : rect.left() + kChatRowPadding;
        const int height =
            g.senderHeight + kChatLineSpacing + contentHeight + kChatLineSpacing + g.timeHeight;
        g.block = QRect(x, rect.top() + kChatRowPadding, blockWidth, height);
        const int contentX = message.isMine ? g.block.right() - contentWidth + 1 : g.block.left();
        g.content =
            QRect(contentX, g.block.top() + g.senderHeight + kChatLineSpacing, contentWidth, contentHeight);
        return g;
    }

    // Rows span the viewport, whatever width the list gave the item.
    QRect rowRect(const QRect& itemRect) const {
        return {itemRect.left(), itemRect.top(), view_->viewport()->width() - itemRect.left(),
                itemRect.height()};
    }

    // Measures against the viewport's width, as rowRect() does for painting, so that text wraps at
    // the same places in both. The block starts one padding below the row's top, and the second
    // padding counted here is the gap under it.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const QRect rect(0, 0, view_->viewport()->width(), 0);
        const RowGeometry g = geometry(model_->messageAt(index.row()), rect);
        return {rect.width(), g.block.height() + 2 * kChatRowPadding};
    }

    // Draws from top to bottom inside the rectangles geometry() gives, changing font and pen for
    // each line. save() and restore() keep those changes from leaking into the next row, since the
    // view uses one painter for many rows.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const DMMessage& message = model_->messageAt(index.row());
        const RowGeometry g = geometry(message, rowRect(option.rect));
        const QPalette& palette = option.palette;
        const int align = message.isMine ? Qt::AlignRight : Qt::AlignLeft;
        painter->save();
        painter->setFont(textStyleFont(TextStyle::Caption));
        painter->setPen(secondaryTextColor(palette));
        const QString sender =
            message.isMine ? localizedText(QStringLiteral("我")) : model_->current().peer.username;
        painter->drawText(QRect(g.block.left(), g.block.top(), g.block.width(), g.senderHeight),
                          align | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(sender, Qt::ElideRight, g.block.width()));
        painter->setFont(textStyleFont(TextStyle::Body));
        if (message.isRecalled) {
            painter->setPen(secondaryTextColor(palette));
            painter->drawText(g.content, align | Qt::AlignVCenter,
                              localizedText(QStringLiteral("消息已撤回")));
        } else if (message.photo) {
            MacPhotoTile::Look look;
            look.title = message.photo->title;
            // An attachment without a usable URL has no loader, so its tile is drawn in the failed
            // state instead of waiting for an image that is not coming.
            if (const RemoteImageLoader* loader = imageFor(*message.photo)) {
                look.imageState = loader->state();
                look.pixmap = loader->pixmap();
            } else {
                look.imageState = RemoteImageLoader::State::Failed;
            }
            MacPhotoTile::paint(*painter, g.content, look, palette);
        } else if (message.voiceURL && !message.voiceURL->isEmpty()) {
            QPainterPath path;
            // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp
            // under antialiasing and inside the content rectangle.
            path.addRoundedRect(QRectF(g.content).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(path, palette.button());
            painter->setPen(palette.color(QPalette::Mid));
            painter->drawPath(path);
            symbolIcon(QStringLiteral("play.fill"))
                .paint(painter, QRect(g.content.left() + 10, g.content.center().y() - 8, 16, 16));
            painter->setPen(palette.color(QPalette::ButtonText));
            painter->drawText(g.content.adjusted(34, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              localizedText(QStringLiteral("播放语音")));
        } else {
            // Server text is drawn as plain text: markup shows as typed.
            painter->setPen(palette.color(QPalette::Text));
            painter->drawText(g.content, align | Qt::TextWrapAnywhere, chatShownText(message.body));
        }
        painter->setFont(textStyleFont(TextStyle::Caption));
        QColor tertiary = secondaryTextColor(palette);
        tertiary.setAlphaF(tertiary.alphaF() * 0.7);
        painter->setPen(tertiary);
        // bottom() is the last pixel row inside the content, so + 1 steps just past it before the
        // spacing. This gives the same position that geometry() counted into the block's height.
        painter->drawText(
            QRect(g.block.left(), g.content.bottom() + 1 + kChatLineSpacing, g.block.width(), g.timeHeight),
            align | Qt::AlignVCenter | Qt::TextSingleLine, message.createdAt);
        painter->restore();
    }

    // Where a click landed: on the photo or voice content of the row, or elsewhere.
    bool hitsContent(const QModelIndex& index, const QPoint& position) const {
        // Rebuilds the rectangle paint() used, from the row's current place in the viewport, so
        // the clickable area matches what is drawn even after scrolling.
        const QRect rect = rowRect(view_->visualRect(index));
        return geometry(model_->messageAt(index.row()), rect).content.contains(position);
    }

private:
    const RemoteImageLoader* imageFor(const DMPhotoAttachment& photo) const {
        const std::optional<QUrl> url = photo.imageURL();
        return url ? &images_.loader(*url) : nullptr;
    }

    MacChatModel* model_;
    QListView* view_;
    // Mutable because paint() is const and reaches the cache through imageFor(). It has to stay
    // declared after view_, since members are initialised in declaration order and this
    // initialiser reads view_.
    mutable RowImageCache images_{view_, MacPhotoTile::kImageLimit};
};

} // namespace

// model_ is declared first and so is built first; the retry callback of the error view already
// copies a pointer to it. That QPointer turns null with the model, so a late retry ends without
// loading. The callback reads its capture only before the co_await, so nothing depends on the
// lambda outliving the suspension.
MacChatView::MacChatView(DMConversation initial, QWidget* parent, std::unique_ptr<VoiceCapture> capture,
                         VoicePlayer* player)
    : QWidget(parent), model_(new MacChatModel(std::move(initial), std::move(capture), player, this)),
      phase_(new WindowPhaseWatcher(this)), title_(new QLabel(this)), settingsButton_(new QToolButton(this)),
      loadMore_(new QPushButton(this)),
      error_(new MacErrorView(QString(),
                              [model = QPointer<MacChatModel>(model_)]() -> QCoro::Task<void> {
                                  if (!model)
                                      co_return;
                                  auto loading = model->loadMessages(false);
                                  co_await std::move(loading);
                              })),
      list_(new QListView(this)), status_(new QLabel(this)), photoButton_(new QToolButton(this)),
      voiceButton_(new QToolButton(this)), field_(new QPlainTextEdit(this)), send_(new QPushButton(this)) {
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 10, 12, 10);
    title_->setTextFormat(Qt::PlainText);
    applyTextStyle(title_, TextStyle::Headline);
    header->addWidget(title_, 1);
    settingsButton_->setIcon(symbolIcon(QStringLiteral("ellipsis.circle")));
    settingsButton_->setAutoRaise(true);
    header->addWidget(settingsButton_);
    layout->addLayout(header);

    auto* topLine = new QFrame(this);
    topLine->setFrameShape(QFrame::HLine);
    topLine->setFrameShadow(QFrame::Sunken);
    layout->addWidget(topLine);

    loadMore_->setFlat(true);
    loadMore_->setVisible(false);
    layout->addWidget(loadMore_, 0, Qt::AlignHCenter);
    // The error view was created without a parent; adding it to the layout below makes this widget
    // its parent and owner.
    error_->setObjectName(QStringLiteral("chatLoadError"));
    error_->hide();
    layout->addWidget(error_);

    list_->setModel(model_);
    list_->setItemDelegate(new ChatMessageDelegate(model_, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    // Batched layout places 100 rows at a time and lets the event loop run in between, so a long
    // history does not block the window.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(100);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setMouseTracking(true);
    layout->addWidget(list_, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setContentsMargins(8, 8, 8, 8);
    applyTextStyle(status_, TextStyle::Caption);
    applySecondaryTextColor(status_, palette());
    status_->setVisible(false);
    layout->addWidget(status_);

    auto* compose = new QHBoxLayout();
    compose->setContentsMargins(16, 16, 16, 4);
    photoButton_->setIcon(symbolIcon(QStringLiteral("photo")));
    photoButton_->setAutoRaise(true);
    voiceButton_->setAutoRaise(true);
    compose->addWidget(photoButton_, 0, Qt::AlignVCenter);
    compose->addWidget(voiceButton_, 0, Qt::AlignVCenter);
    field_->setTabChangesFocus(true);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    compose->addWidget(field_, 1, Qt::AlignVCenter);
    send_->setDefault(false);
    compose->addWidget(send_, 0, Qt::AlignVCenter);
    layout->addLayout(compose);
    auto* hint = new SendKeyHint(ComposeField::MultiLine, this);
    hint->setContentsMargins(16, 0, 16, 10);
    layout->addWidget(hint);

    new ActionAlert(this, model_->action());

    connect(settingsButton_, &QToolButton::clicked, this, [this] { openSettings(); });
    connect(photoButton_, &QToolButton::clicked, this, [this] { openPhotoPicker(); });
    // The task is held only until the lambda returns. QCoro coroutines start at once and run on
    // after their Task object is dropped, so letting go of it does not cancel the work. The other
    // handlers here use the same pattern.
    connect(voiceButton_, &QToolButton::clicked, this, [this] { auto toggling = model_->toggleVoice(); });
    connect(send_, &QPushButton::clicked, this, [this] {
        // The button's enabled state already combines the busy flag and canSendText() from
        // syncControls(), so it serves as the one test for whether sending is allowed.
        if (send_->isEnabled())
            auto sending = model_->sendText();
    });
    sendOnControlReturn(this, send_);
    connect(loadMore_, &QPushButton::clicked, this, [this] { auto loading = model_->loadMessages(true); });
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        model_->setText(field_->toPlainText());
        fitFieldHeight();
    });
    connect(model_, &MacChatModel::textChanged, this, [this](const QString& text) {
        // Breaks the loop between field and model: typed text goes to setText(), and when the same
        // text is signalled back the field is left alone. Without the comparison setPlainText()
        // would move the caret to the start and drop the undo history while the member types.
        if (field_->toPlainText() != text)
            field_->setPlainText(text);
        syncControls();
    });
    connect(model_, &MacChatModel::conversationChanged, this, &MacChatView::syncConversation);
    connect(model_, &MacChatModel::loadFailureChanged, this, &MacChatView::syncLoadFailure);
    connect(model_, &MacChatModel::hasMoreChanged, loadMore_, &QWidget::setVisible);
    connect(model_->action(), &MacActionState::busyChanged, this, &MacChatView::syncControls);
    connect(model_->voice(), &MacVoiceRecorder::recordingChanged, this, &MacChatView::syncControls);
    connect(list_, &QListView::clicked, this, &MacChatView::activateRow);
    connect(list_, &QListView::customContextMenuRequested, this, &MacChatView::showRowMenu);
    // The chat opens at its newest message and stays there while new ones arrive at the bottom;
    // older pages and a member scrolled up keep their place.
    connect(
        model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int) {
            // This has to be read before the insertion, while rowCount() is still the old count
            // and the scroll range has not grown. With 40 rows, a message appended at 40 sticks if
            // the bar is at its end; an older page inserted at 0 does not, as 0 is not 40. In an
            // empty list first and count are both 0, so the first load goes to the bottom.
            const QScrollBar* bar = list_->verticalScrollBar();
            stickToBottom_ = first == model_->rowCount() && (first == 0 || bar->value() >= bar->maximum());
        });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (stickToBottom_)
            QTimer::singleShot(0, list_, &QListView::scrollToBottom);
    });

    // Copied out once, so the load's key stays the same for the life of the view, whatever later
    // copies of the conversation hold.
    const qint64 conversationID = model_->initial().id;
    QPointer<WindowPhaseWatcher> watcher = phase_;
    load_ = new KeyedLoad(
        this,
        [this, watcher](KeyedLoad::Run run) {
            // The poll gets the run's token for cancellation and a check it can call for whether
            // the application is active. The check holds a QPointer, so it answers false instead
            // of touching a destroyed watcher.
            return model_->poll(run.token(), [watcher] { return watcher && watcher->applicationActive(); });
        },
        [conversationID] { return QString::number(conversationID); });

    // Signals report only later changes, so the initial state is put into the widgets by hand
    // here.
    fitFieldHeight();
    syncConversation();
    retranslate();
}

MacChatView::~MacChatView() {
    // Child objects are deleted by the base class destructors, after this body, so the model is
    // still alive here. A view that was hidden first calls leave() a second time, so leave() must
    // allow repeated calls.
    model_->leave();
}

// Returns the sheet that exists rather than stacking a second one on it. The QPointer clears
// itself when the sheet is deleted, and only then does the next call build a new one from the
// model's current conversation. open() returns at once, so the caller gets the sheet while it is
// showing.
QWidget* MacChatView::openSettings() {
    if (settingsSheet_)
        return settingsSheet_;
    QPointer<MacChatModel> model = model_;
    auto* sheet = new MacChatSettings(
        model_->current(),
        [model](const DMConversation& conversation) {
            if (model)
                model->setConversation(conversation);
        },
        this);
    settingsSheet_ = sheet;
    sheet->open();
    return sheet;
}

QWidget* MacChatView::openPhotoPicker() {
    if (photoSheet_)
        return photoSheet_;
    // The callback holds the model weakly, so a choice that arrives after the view and its model
    // are gone does nothing.
    QPointer<MacChatModel> model = model_;
    auto* sheet = new MacChatPhotoPicker(
        [model](QList<qint64> ids) {
            if (model)
                auto sending = model->sendPhotos(std::move(ids));
        },
        this);
    photoSheet_ = sheet;
    sheet->open();
    return sheet;
}

void MacChatView::syncConversation() {
    const DMConversation& current = model_->current();
    title_->setText(current.peer.username);
    setWindowTitle(current.peer.username);
    const bool hasStatus = current.statusMessage && !current.statusMessage->isEmpty();
    status_->setText(hasStatus ? *current.statusMessage : QString());
    status_->setVisible(hasStatus);
    // The delegate paints the other member's name from current(), so a changed name needs a
    // repaint although no row has changed.
    list_->viewport()->update();
    syncControls();
}

void MacChatView::syncLoadFailure() {
    error_->setFailure(model_->loadFailure());
}

// The one place that works out which controls are usable, called on any change of conversation,
// text, busy state or recording. The text field ignores the busy flag, so typing can go on while a
// message is being sent.
void MacChatView::syncControls() {
    const DMConversation& current = model_->current();
    const bool busy = model_->action()->busy();
    const bool recording = model_->voice()->recording();
    photoButton_->setEnabled(current.canSendPhoto && !busy);
    voiceButton_->setEnabled(current.canSendVoice && !busy);
    voiceButton_->setIcon(symbolIcon(recording ? QStringLiteral("stop.fill") : QStringLiteral("mic")));
    const QString voiceLabel =
        localizedText(recording ? QStringLiteral("停止录音") : QStringLiteral("录制语音"));
    voiceButton_->setToolTip(voiceLabel);
    voiceButton_->setAccessibleName(voiceLabel);
    field_->setEnabled(current.canSendText);
    send_->setEnabled(!busy && model_->canSendText());
    loadMore_->setVisible(model_->hasMore());
}

// Sizes the field to its text, counting wrapped lines and not just paragraphs. A block that has no
// lines laid out yet counts as one. With a line spacing of 16, a frame of 1 and a document margin
// of 4, three lines give 48 + 10 = 58 pixels; ten lines are clamped to six, giving 106, and the
// rest scrolls.
void MacChatView::fitFieldHeight() {
    const QFontMetrics metrics(field_->font());
    int lines = 0;
    for (QTextBlock block = field_->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, kChatFieldMaxLines);
    const int frame = 2 * field_->frameWidth() + int(2 * field_->document()->documentMargin());
    field_->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

void MacChatView::activateRow(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const DMMessage& message = model_->messageAt(index.row());
    if (message.isRecalled)
        return;
    // The clicked signal carries only the index, so the place within the row is taken from the
    // cursor. The row spans the whole viewport, and a click beside the photo or voice button must
    // not open anything.
    const QPoint position = list_->viewport()->mapFromGlobal(QCursor::pos());
    auto* delegate = static_cast<ChatMessageDelegate*>(list_->itemDelegate());
    if (!delegate->hitsContent(index, position))
        return;
    // Photo before voice, as in the delegate, so the action matches what is drawn. A click on a
    // text message passes the hit test but matches neither case.
    if (message.photo)
        openWindow(scene::kPhoto, message.photo->id);
    else if (message.voiceURL && !message.voiceURL->isEmpty())
        auto playing = model_->playVoice(apiURL(*message.voiceURL));
}

void MacChatView::showRowMenu(const QPoint& position) {
    // For a scroll area the position arrives in viewport coordinates, which indexAt() expects;
    // that is also why exec() below maps from the viewport and not from the list.
    const QModelIndex index = list_->indexAt(position);
    if (!index.isValid())
        return;
    const DMMessage message = model_->messageAt(index.row());
    QMenu menu(this);
    if (MacChatModel::canRecall(message)) {
        QAction* recall = menu.addAction(localizedText(QStringLiteral("撤回")));
        recall->setObjectName(QStringLiteral("recallAction"));
        // The action keeps the message's id, not its row: exec() runs an event loop, and a poll
        // may insert rows while the menu is open.
        const qint64 id = message.id;
        connect(recall, &QAction::triggered, this, [this, id] { auto recalling = model_->recall(id); });
    }
    if (message.photo && !message.isRecalled)
        addPhotoActions(&menu, message.photo->id);
    if (menu.isEmpty())
        return;
    menu.exec(list_->viewport()->mapToGlobal(position));
}

// Sets every fixed label again in the current language. The voice button's label depends on
// recording, so syncControls() sets it, and the repaint refreshes the words the delegate draws
// itself.
void MacChatView::retranslate() {
    settingsButton_->setToolTip(localizedText(QStringLiteral("聊天设置")));
    settingsButton_->setAccessibleName(localizedText(QStringLiteral("聊天设置")));
    loadMore_->setText(localizedText(QStringLiteral("加载更多")));
    photoButton_->setToolTip(localizedText(QStringLiteral("发送照片")));
    photoButton_->setAccessibleName(localizedText(QStringLiteral("发送照片")));
    field_->setPlaceholderText(localizedText(QStringLiteral("消息")));
    send_->setText(localizedText(QStringLiteral("发送")));
    syncControls();
    list_->viewport()->update();
}

void MacChatView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MacChatView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Going away (not a minimised window): no sound goes on and no recording is kept.
    if (!event->spontaneous()) {
        model_->leave();
    }
}

} // namespace skyvane
