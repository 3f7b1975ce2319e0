/*
 * Shows the conversation list beside the chat of the selected conversation. The model holds the
 * selection: a new current row goes to setSelectedID, the model's selectionChanged leads to
 * showSelected, which swaps the chat, and syncListSelection then writes the model's choice back to
 * the list. That last step blocks the selection model's signals, so the circle ends there. Loads
 * start from KeyedLoad, the refresh button or the error view's retry, and their failures arrive
 * through the model's action. The delegate paints rows straight from the model.
 */
#include "community/MacFriendsView.h"

#include "community/MacChatModel.h"
#include "community/MacChatView.h"
#include "community/MacConversationListModel.h"
#include "net/Localization.h"
#include "ui/KeyedLoad.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacErrorView.h"
#include "ui/MacRemoteImage.h"
#include "ui/RowImageCache.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kFriendsAvatarSize = 36;
constexpr int kFriendsRowSpacing = 12;
constexpr int kFriendsListMin = 240;
constexpr int kFriendsListIdeal = 300;
constexpr int kFriendsListMax = 380;

// A conversation row: the round avatar, the name over a one-line preview, and the unread count.
class ConversationRowDelegate : public QStyledItemDelegate {
public:
    // The view is both the delegate's parent and the source of the style and viewport, so the
    // delegate lives as long as the list it paints for.
    ConversationRowDelegate(MacConversationListModel* model, QListView* view)
        : QStyledItemDelegate(view), model_(model), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const int text = QFontMetrics(textStyleFont(TextStyle::Headline)).height() + 5 +
                         QFontMetrics(textStyleFont(TextStyle::Callout)).height();
        // The 12 is the pair of 6-pixel insets that paint takes off, and the 4 is spare height.
        // With font heights of 17 and 16 the text needs 17 + 5 + 16 = 38, more than the 36 of the
        // avatar, so the row is 54 high. Change the 5 and the 12 together with paint.
        return {200, std::max(kFriendsAvatarSize, text) + 12 + 4};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const DMConversation& conversation = model_->conversationAt(index.row());
        painter->save();
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // With text and icon emptied the style draws just the row's background and selection; the
        // content is painted by hand below.
        background.text.clear();
        background.icon = QIcon();
        view_->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, view_);
        const bool selected = option.state & QStyle::State_Selected;
        const QRect rect = option.rect.adjusted(10, 6, -10, -6);
        const QRect avatar(rect.left(), rect.center().y() - kFriendsAvatarSize / 2, kFriendsAvatarSize,
                           kFriendsAvatarSize);
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(avatar));
        // The clip cuts the square picture to a circle. It has to be lifted again before the count
        // and the text, which lie outside the circle and would not appear.
        painter->setClipPath(circle);
        const RemoteImageLoader* loader = avatarFor(conversation.peer);
        MacRemoteImage::paintPicture(*painter, QRectF(avatar), loader->state(), loader->pixmap(), false,
                                     option.palette, false);
        painter->setClipping(false);

        // The text gets what the avatar and count leave. In a row 300 wide starting at 0, rect
        // runs from 10 to 289, the avatar ends at 45 and the text starts at 57, so its width is
        // 289 - 57 = 232. A count 14 wide moves right to 267 and leaves 210.
        int right = rect.right();
        if (conversation.unreadCount > 0) {
            const QFont caption = textStyleFont(TextStyle::Caption);
            painter->setFont(caption);
            const QString count = QString::number(conversation.unreadCount);
            const int width = painter->fontMetrics().horizontalAdvance(count);
            painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                     : option.palette.color(QPalette::Highlight));
            painter->drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignVCenter,
                              count);
            right -= width + 8;
        }
        const int textLeft = avatar.right() + kFriendsRowSpacing;
        // A very narrow row would give a negative width, which is held at 0.
        const int width = std::max(0, right - textLeft);
        const QFont headline = textStyleFont(TextStyle::Headline);
        const QFont callout = textStyleFont(TextStyle::Callout);
        // Centres the two text lines as one block on the same middle line as the avatar.
        const int top =
            rect.center().y() - (QFontMetrics(headline).height() + 5 + QFontMetrics(callout).height()) / 2;
        painter->setFont(headline);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::Text));
        painter->drawText(
            QRect(textLeft, top, width, painter->fontMetrics().height()), Qt::AlignLeft | Qt::TextSingleLine,
            painter->fontMetrics().elidedText(conversation.peer.username, Qt::ElideRight, width));
        painter->setFont(callout);
        // A selected row keeps the highlighted text colour set for the name, since the secondary
        // colour is meant for the normal background.
        if (!selected)
            painter->setPen(secondaryTextColor(option.palette));
        // One line of plain text, whatever the preview holds.
        QString preview = conversation.lastMessagePreview.left(500);
        // Each character is swapped for one space, so the length stays the same. The line and
        // paragraph separators need their own tests because Unicode puts them outside the control
        // category.
        for (QChar& c : preview) {
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator)
                c = QLatin1Char(' ');
        }
        painter->drawText(QRect(textLeft, top + QFontMetrics(headline).height() + 5, width,
                                painter->fontMetrics().height()),
                          Qt::AlignLeft | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(preview, Qt::ElideRight, width));
        painter->restore();
    }

private:
    const RemoteImageLoader* avatarFor(const DMUserBrief& peer) const {
        return &avatars_.loader(peer.avatarImageURL());
    }

    MacConversationListModel* model_;
    // Must stay declared before avatars_, whose initializer reads view_; members are initialized
    // in the order of declaration.
    QListView* view_;
    // Mutable so that the const paint can ask the cache for a loader.
    mutable RowImageCache avatars_{view_, 960};
};

} // namespace

// The retry closure reads model_, so model_ has to be initialized before error_, as the order of
// the members ensures. Widgets created here without a parent get one when they are added to the
// layout, the splitter or the stack.
MacFriendsView::MacFriendsView(QWidget* parent)
    : QWidget(parent), model_(new MacConversationListModel(this)), search_(new QLineEdit(this)),
      refresh_(new QPushButton(this)),
      error_(new MacErrorView(QString(),
                              [model = QPointer<MacConversationListModel>(model_)]() -> QCoro::Task<void> {
                                  // The retry can be called after the model is gone; the QPointer
                                  // is then null and the task ends without loading.
                                  if (!model)
                                      co_return;
                                  auto loading = model->loadConversations();
                                  co_await std::move(loading);
                              })),
      splitter_(new QSplitter(Qt::Horizontal, this)), list_(new QListView()), detail_(new QStackedWidget()),
      empty_(new QWidget()), emptyDescription_(new QLabel()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(12, 8, 12, 8);
    search_->setClearButtonEnabled(true);
    search_->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    search_->setMaximumWidth(320);
    bar->addWidget(search_, 1);
    bar->addStretch(1);
    refresh_->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    bar->addWidget(refresh_);
    layout->addLayout(bar);
    error_->setObjectName(QStringLiteral("friendsError"));
    error_->hide();
    layout->addWidget(error_);

    list_->setModel(model_);
    list_->setItemDelegate(new ConversationRowDelegate(model_, list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Holds because sizeHint ignores the index. A row height that depended on the conversation
    // would need this switched off.
    list_->setUniformItemSizes(true);
    list_->setMinimumWidth(kFriendsListMin);
    list_->setMaximumWidth(kFriendsListMax);
    splitter_->addWidget(list_);

    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(
        new MacContentUnavailableView(QStringLiteral("选择会话"), QStringLiteral("message")));
    emptyDescription_->setAlignment(Qt::AlignHCenter);
    emptyDescription_->setWordWrap(true);
    applySecondaryTextColor(emptyDescription_, palette());
    emptyLayout->addWidget(emptyDescription_);
    emptyLayout->addStretch(1);
    detail_->addWidget(empty_);
    detail_->setMinimumWidth(360);
    splitter_->addWidget(detail_);
    splitter_->setChildrenCollapsible(false);
    // Stretch 0 against 1 gives the extra width of a growing window to the chat, while the list
    // keeps its width between 240 and 380.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kFriendsListIdeal, 700});
    layout->addWidget(splitter_, 1);

    connect(model_->action(), &MacActionState::messageChanged, this, &MacFriendsView::syncError);
    // The run's token goes into the load, so that cancelling the run reaches the request.
    load_ =
        new KeyedLoad(this, [this](KeyedLoad::Run run) { return model_->loadConversations(run.token()); });
    // A QCoro task starts at once and runs on after its handle is destroyed, so the click handler
    // can drop it without waiting.
    connect(refresh_, &QPushButton::clicked, this, [this] { auto loading = model_->loadConversations(); });
    connect(search_, &QLineEdit::textChanged, model_, &MacConversationListModel::setQuery);
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                // An invalid index means the list lost its current row, for example when it was
                // cleared. The model's selection is left alone then.
                if (index.isValid())
                    model_->setSelectedID(model_->conversationAt(index.row()).id);
            });
    // Connected after setModel, so the selection model has already dropped its rows for the reset
    // when syncListSelection puts the selection back.
    connect(model_, &QAbstractItemModel::modelReset, this, &MacFriendsView::syncListSelection);
    connect(model_, &MacConversationListModel::selectionChanged, this, &MacFriendsView::showSelected);
    retranslate();
}

// Takes the message as the action holds it at the time of the signal, so the error view follows
// both a new failure and a changed one.
void MacFriendsView::syncError() {
    error_->setFailure(model_->action()->message());
}

void MacFriendsView::syncListSelection() {
    const int row = model_->selectedRow();
    // Without the block, setting the current index would emit currentChanged and call
    // setSelectedID again from within the model's own notification.
    QSignalBlocker block(list_->selectionModel());
    if (row < 0)
        list_->selectionModel()->clearSelection();
    else
        list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
    // The blocked signals do not reach the view either, so it would go on showing the old
    // highlight until something else repainted it.
    list_->viewport()->update();
}

// Swaps the chat when the selected id changes. Going from 7 to 9 drops the chat of 7 and builds
// one for 9; a second report of 7 returns early and keeps the chat with its unsent text. At the
// start both ids are empty and there is no chat, so it also returns, and the stack shows empty_,
// its first page.
void MacFriendsView::showSelected() {
    const std::optional<DMConversation> selected = model_->selectedConversation();
    const std::optional<qint64> id = selected ? std::optional<qint64>(selected->id) : std::nullopt;
    if (id == shownID_ && (chat_ != nullptr) == id.has_value())
        return;
    shownID_ = id;
    if (chat_) {
        detail_->removeWidget(chat_);
        // Deletion waits for the event loop, so a call still running inside the old chat can
        // finish. chat_ is cleared at once, so chat() no longer hands out the old one.
        chat_->deleteLater();
        chat_ = nullptr;
    }
    if (selected) {
        // A new chat for each conversation: its messages, text and recording start empty.
        chat_ = new MacChatView(*selected);
        // Reading and sending change the conversation on the server; its row follows the copy
        // the chat receives.
        MacChatModel* chatModel = chat_->model();
        // The closure's raw chatModel is also the sender, so the connection ends when it is
        // destroyed. With model_ as the context it ends with the list's model too.
        connect(chatModel, &MacChatModel::conversationChanged, model_,
                [list = model_, chatModel] { list->updateConversation(chatModel->current()); });
        detail_->addWidget(chat_);
        detail_->setCurrentWidget(chat_);
    } else {
        detail_->setCurrentWidget(empty_);
    }
    syncListSelection();
}

// Runs from the constructor and again on a language change. A new fixed text on this page belongs
// here, or it would keep its first language.
void MacFriendsView::retranslate() {
    setWindowTitle(localizedText(QStringLiteral("好友")));
    search_->setPlaceholderText(localizedText(QStringLiteral("搜索会话")));
    refresh_->setText(localizedText(QStringLiteral("刷新")));
    emptyDescription_->setText(localizedText(QStringLiteral("在用户主页点击「私聊」开始对话")));
}

void MacFriendsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
