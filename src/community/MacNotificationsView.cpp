/*
 * Paints the member's notifications as rows of varying height and offers marking, reloading and
 * copying. The delegate measures a row in sizeHint and draws it in paint with the same fonts and
 * spacings, so the two have to change together. Clicks and buttons call the model, which resets
 * its rows after a reload and so refreshes the list. Both marking and loading report through the
 * model's one action, which also drives the mark-all button and the alert.
 */
#include "community/MacNotificationsView.h"

#include "community/MacNotificationsModel.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/KeyedLoad.h"
#include "ui/MacActionState.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kNoticeMark = 7;
constexpr int kNoticeMarkTop = 5;
constexpr int kNoticeSpacing = 12;
constexpr int kNoticeLineSpacing = 6;
constexpr int kNoticeVerticalPadding = 8;
constexpr int kNoticeSidePadding = 12;

// Server text drawn as plain text: never markup, control characters as spaces.
QString noticePlainText(QString text) {
    // Line feeds are kept because the content is drawn over several lines and may break where the
    // server broke it. Other control characters, such as tabs, become a space each.
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return text;
}

// Draws the unread mark, title, wrapped content and time of a notification, reading them through
// the model's roles.
class NoticeRowDelegate : public QStyledItemDelegate {
public:
    explicit NoticeRowDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int width = textWidth();
        const QFontMetrics headline(textStyleFont(TextStyle::Headline));
        const QFontMetrics body(textStyleFont(TextStyle::Body));
        const QFontMetrics caption(textStyleFont(TextStyle::Caption));
        const QString content = noticePlainText(index.data(MacNotificationsModel::ContentRole).toString());
        // The height of 100000 is just room to measure in, so that wrapping at the given width
        // alone decides how tall the text is.
        const int contentHeight =
            body.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::TextExpandTabs, content)
                .height();
        // With a headline of 17, three content lines of 16 and a caption of 13 this is 17 + 6 + 48
        // + 6 + 13 = 90, and the padding makes the row 106. Empty content still counts as one body
        // line, which paint repeats when it places the time.
        const int height = headline.height() + kNoticeLineSpacing + std::max(body.height(), contentHeight) +
                           kNoticeLineSpacing + caption.height();
        return {width, height + 2 * kNoticeVerticalPadding};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // Leaves the style to draw just the background and selection; otherwise it would print the
        // title under the painted text.
        background.text.clear();
        view_->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, view_);
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect.adjusted(kNoticeSidePadding, kNoticeVerticalPadding,
                                                -kNoticeSidePadding, -kNoticeVerticalPadding);
        if (index.data(MacNotificationsModel::UnreadRole).toBool()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(option.palette.color(QPalette::Highlight));
            painter->drawEllipse(QRect(rect.left(), rect.top() + kNoticeMarkTop, kNoticeMark, kNoticeMark));
        }
        // The room for the mark is kept in read rows too, so the text does not shift sideways when
        // a notification turns read.
        const int left = rect.left() + kNoticeMark + kNoticeSpacing;
        const int width = std::max(0, rect.right() - left);
        // From here top moves down past each part, by its height and the line spacing.
        int top = rect.top();
        const QFont headline = textStyleFont(TextStyle::Headline);
        painter->setFont(headline);
        painter->setPen(option.palette.color(QPalette::Text));
        const QString title = noticePlainText(index.data(MacNotificationsModel::TitleRole).toString());
        painter->drawText(QRect(left, top, width, painter->fontMetrics().height()), Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(title, Qt::ElideRight, width));
        top += painter->fontMetrics().height() + kNoticeLineSpacing;
        painter->setFont(textStyleFont(TextStyle::Body));
        const QString content = noticePlainText(index.data(MacNotificationsModel::ContentRole).toString());
        const QRect contentRect = painter->fontMetrics().boundingRect(
            QRect(left, top, width, 100000), Qt::TextWordWrap | Qt::TextExpandTabs, content);
        painter->drawText(QRect(left, top, width, contentRect.height()),
                          Qt::TextWordWrap | Qt::TextExpandTabs, content);
        // The same maximum as in sizeHint. A different rule here would push the time line out of
        // the measured row or leave a gap.
        top += std::max(painter->fontMetrics().height(), contentRect.height()) + kNoticeLineSpacing;
        painter->setFont(textStyleFont(TextStyle::Caption));
        painter->setPen(secondaryTextColor(option.palette));
        painter->drawText(QRect(left, top, width, painter->fontMetrics().height()), Qt::TextSingleLine,
                          noticePlainText(index.data(MacNotificationsModel::TimeRole).toString()));
        painter->restore();
    }

private:
    int textWidth() const {
        // A viewport 400 wide leaves 400 - 24 - 7 - 12 = 357 for text. The floor of 120 keeps a
        // list that is tiny or not yet laid out from measuring its text at a width near or below
        // zero.
        return std::max(120,
                        view_->viewport()->width() - 2 * kNoticeSidePadding - kNoticeMark - kNoticeSpacing);
    }

    QListView* view_;
};

} // namespace

// Builds the toolbar and list, then wires them to the model. The delegate is set after the model,
// and the first texts come from retranslate at the end.
MacNotificationsView::MacNotificationsView(QWidget* parent)
    : QWidget(parent), model_(new MacNotificationsModel(this)), list_(new QListView(this)),
      markAll_(new QPushButton(this)), refresh_(new QPushButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QHBoxLayout();
    toolbar->setContentsMargins(12, 8, 12, 8);
    toolbar->addStretch(1);
    markAll_->setObjectName(QStringLiteral("notificationsMarkAll"));
    refresh_->setObjectName(QStringLiteral("notificationsRefresh"));
    refresh_->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    toolbar->addWidget(markAll_);
    toolbar->addWidget(refresh_);
    layout->addLayout(toolbar);

    list_->setObjectName(QStringLiteral("notificationsList"));
    list_->setModel(model_);
    list_->setItemDelegate(new NoticeRowDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(true);
    // Rows are measured in batches as they come into view, so 5,000 notifications show at once.
    list_->setLayoutMode(QListView::Batched);
    // Qt lays out 100 rows, returns to the event loop and goes on with the next batch, so 5,000
    // rows take 50 batches.
    list_->setBatchSize(100);
    // Row heights depend on the viewport's width through textWidth, so a resize has to lay the
    // rows out again.
    list_->setResizeMode(QListView::Adjust);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(list_, 1);

    auto* copy = new QAction(this);
    copy->setObjectName(QStringLiteral("notificationsCopy"));
    copy->setShortcut(QKeySequence::Copy);
    // Keeps the copy shortcut to the time when the focus is in this page or one of its children,
    // so it does not take the key from the rest of the window.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &MacNotificationsView::copyCurrent);
    addAction(copy);
    connect(list_, &QWidget::customContextMenuRequested, this, [this, copy](const QPoint& at) {
        if (!list_->indexAt(at).isValid())
            return;
        // copyCurrent reads the current row, so the row under the pointer has to become current
        // first. This emits no clicked signal and therefore marks nothing read.
        list_->setCurrentIndex(list_->indexAt(at));
        QMenu menu(this);
        // Set on each opening, so the text follows the language without a line in retranslate. The
        // action belongs to the page, and the menu on the stack does not delete it.
        copy->setText(localizedText(QStringLiteral("拷贝")));
        menu.addAction(copy);
        menu.exec(list_->viewport()->mapToGlobal(at));
    });

    // Bound to clicks and not to the current row, so walking through the list with the arrow keys
    // sends no marks.
    connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        auto marking = model_->markRead(index.data(MacNotificationsModel::IDRole).toLongLong());
    });
    connect(markAll_, &QPushButton::clicked, this, [this] { auto marking = model_->markAllRead(); });
    // Row clicks and the button share one action, so marking a single row also disables the button
    // until its reload has ended.
    connect(model_->action(), &MacActionState::busyChanged, this,
            [this] { markAll_->setEnabled(!model_->action()->busy()); });

    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) -> QCoro::Task<void> {
        auto loading = model_->load(run.token());
        co_await std::move(loading);
    });
    // Passes no token, so a late reply is dropped only if the model is gone or the member has
    // changed.
    connect(refresh_, &QPushButton::clicked, this, [this] { auto loading = model_->load(); });
    // Another member's notifications leave at once; the keyed load then fetches the new ones.
    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] { model_->clear(); });
    // Shows the messages of the shared action, whether a load or a mark failed.
    new ActionAlert(this, model_->action());
    retranslate();
}

// Takes the content as the model holds it, without the spaces that noticePlainText puts in for
// drawing. Without a current row the clipboard is left as it was.
void MacNotificationsView::copyCurrent() const {
    const QModelIndex current = list_->currentIndex();
    if (current.isValid())
        QApplication::clipboard()->setText(current.data(MacNotificationsModel::ContentRole).toString());
}

void MacNotificationsView::retranslate() {
    setWindowTitle(localizedText(QStringLiteral("消息通知")));
    markAll_->setText(localizedText(QStringLiteral("全部已读")));
    refresh_->setText(localizedText(QStringLiteral("刷新")));
}

void MacNotificationsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
