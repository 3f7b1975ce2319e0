/*
 * Builds the campaign's detail page and paints its ranking by hand. The page's constructor lays
 * out one scrolling column, and from then on render() refills the changing parts from the store
 * whenever its report or error changes, while tick() rewrites the status line alone. render()
 * hands the ranking and the rows to list to setEntries(), whose row numbers the painting and mouse
 * code then share. Painting drives the avatars: a row drawn without one starts a delayed fetch,
 * and a finished image asks for another paint. A left press and release on the same row opens that
 * member's profile.
 */
#include "campaign/SVNovemberCampaignDetail.h"

#include "campaign/CampaignGlass.h"
#include "campaign/CampaignText.h"
#include "campaign/SVNovemberCampaignStatus.h"
#include "campaign/SVNovemberCampaignTerms.h"
#include "campaign/SVNovemberRanking.h"
#include "campaign/SVNovemberRefreshLoop.h"
#include "net/Clock.h"
#include "net/Localization.h"
#include "ui/MacCollapsibleSection.h"
#include "ui/MacNavigationStack.h"
#include "ui/PageParts.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kDetailColumnWidth = 850;
// Avatars kept beyond the rows in view before the list lets the others go.
constexpr int kDetailAvatarBudget = 256;

// Plain UTF-8 literals keep the table constexpr; they become QString through fromUtf8 when the
// panel is built.
struct NovemberPrize {
    const char* place;
    const char* prize;
};
constexpr NovemberPrize kNovemberPrizes[] = {
    {"第一名", "擦镜布、腕带、刺绣挂件，各一件。"},
    {"第二名", "三种周边任选两种，每种一件。"},
    {"第三名", "三种周边任选一种，获得一件。"},
};

// The panel is returned without a parent, so the caller has to put it in a layout, which takes
// ownership.
QWidget* makeNovemberPrizePanel() {
    auto* panel = new QWidget();
    panel->setObjectName(QStringLiteral("novemberPrizes"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(20);
    layout->addWidget(makeCampaignText(QStringLiteral("活动奖品"), {TextStyle::Title2, QFont::Bold}));
    bool first = true;
    for (const NovemberPrize& prize : kNovemberPrizes) {
        // A divider goes before every row but the first, so three prizes get two dividers and none
        // at the edges.
        if (!first)
            layout->addWidget(makeDivider());
        first = false;
        auto* row = new QHBoxLayout();
        row->setSpacing(20);
        QLabel* place = makeCampaignText(QString::fromUtf8(prize.place), {TextStyle::Headline});
        // Without wrapping and with a shared minimum width, place names of up to 62 pixels leave
        // the prize texts beside them starting at the same x.
        place->setWordWrap(false);
        place->setMinimumWidth(62);
        row->addWidget(place, 0, Qt::AlignTop);
        row->addWidget(
            makeCampaignText(QString::fromUtf8(prize.prize), {TextStyle::Body, std::nullopt, true}), 1,
            Qt::AlignTop);
        layout->addLayout(row);
    }
    CampaignGlass{GlassShape::roundedRectangle(24), false}.apply(panel);
    return panel;
}

QWidget* makeNovemberDetailTermSection(const NovemberCampaignTermSection& section) {
    auto* block = new QWidget();
    block->setObjectName(QStringLiteral("novemberDetailTermSection"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeCampaignText(section.title, {TextStyle::Headline}));
    QLabel* body = makeCampaignText(section.body, {TextStyle::Subheadline, std::nullopt, true});
    // Labels do not let their text be selected by default; this lets a reader select and copy a
    // term.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);
    return block;
}

} // namespace

SVNovemberRankingList::SVNovemberRankingList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("novemberRankingList"));
    // Without tracking, move events arrive only while a button is held, and rows would not light
    // up under a resting pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Each index must be a valid position in rankings, since entryAt() looks it up with no check of
// its own. Hover and press are reset because their row numbers may now mean other members. The
// avatars stay, being keyed by address, so a refresh does not load them again.
void SVNovemberRankingList::setEntries(QList<SVNovemberRank> rankings, QList<int> indexes) {
    rankings_ = std::move(rankings);
    indexes_ = std::move(indexes);
    hovered_ = pressed_ = -1;
    // The product is taken in 64 bits and capped at the largest height Qt gives a widget, so a
    // huge count cannot overflow int here. Ten rows make 560 pixels.
    setFixedHeight(int(std::min<qint64>(qint64(indexes_.size()) * kRowHeight, QWIDGETSIZE_MAX)));
    updateGeometry();
    update();
}

// Negative coordinates are turned away before the division, which rounds toward zero: y = -10
// would otherwise give row 0. With three rows, y = 55 is row 0, y = 56 is row 1, and y = 168 gives
// 3, which is past the end and becomes -1.
int SVNovemberRankingList::rowAt(const QPoint& point) const {
    if (point.y() < 0 || point.x() < 0 || point.x() >= width())
        return -1;
    const int row = point.y() / kRowHeight;
    return row < rowCount() ? row : -1;
}

QSize SVNovemberRankingList::sizeHint() const {
    return QSize(400, rowCount() * kRowHeight);
}

QSize SVNovemberRankingList::minimumSizeHint() const {
    return QSize(200, rowCount() * kRowHeight);
}

// Null means no image object exists yet for the entry's address; paintEvent() takes that as its
// cue to ask for a fetch.
const SVNovemberAvatarImage* SVNovemberRankingList::avatarFor(const SVNovemberRank& entry) const {
    return avatars_.value(novemberAvatarURL(entry), nullptr);
}

// A rectangle in the widget's own pixels, not row numbers. The visible region is clipped by the
// enclosing scroll area, so it is the part of the list scrolled into view.
QRect SVNovemberRankingList::visibleRows() const {
    return visibleRegion().boundingRect();
}

QCoro::Task<void> SVNovemberRankingList::fetchVisibleAvatars(CancellationToken cancel) {
    auto resting = Clock::shared().wait(kAvatarRestMs, cancel);
    co_await std::move(resting); // a newer paint or the list's end cancels the wait
    // Read after the wait, so it is the place where scrolling came to rest that counts, not the
    // one where the paint began.
    const QRect visible = visibleRows();
    if (visible.isEmpty())
        co_return;
    const int first = std::max(0, visible.top() / kRowHeight);
    // QRect::bottom() is the last pixel inside, so no extra row is taken: a view from y = 100 to
    // 399 covers rows 1 to 7. With no entries this is -1 and the loop below does not run.
    const int last = std::min(rowCount() - 1, visible.bottom() / kRowHeight);
    // A set, so entries that share an address get one image between them.
    QSet<QUrl> inView;
    for (int row = first; row <= last; ++row)
        inView.insert(novemberAvatarURL(entryAt(row)));
    // The sum counts an avatar twice when it is both held and in view, so the clearing can start
    // early: 250 held and 10 in view make 260, over 256, even if those 10 are among the 250.
    if (avatars_.size() + inView.size() > kDetailAvatarBudget) {
        // Let go of the avatars of rows out of view; those in view stay.
        for (auto it = avatars_.begin(); it != avatars_.end();) {
            if (inView.contains(it.key())) {
                ++it;
            } else {
                (*it)->deleteLater();
                // erase() returns the next entry, so the iterator moves on exactly once in either
                // branch. The image itself is deleted later, from the event loop.
                it = avatars_.erase(it);
            }
        }
    }
    for (const QUrl& url : inView) {
        if (avatars_.contains(url))
            continue;
        // The list is the parent, so images still held when it is destroyed go with it.
        auto* image = new SVNovemberAvatarImage(url, novemberRowAvatarDiameter(kRowHeight) * 2, this);
        // The repaint finds the image in avatars_, so this row no longer counts as missing and
        // starts no new fetch.
        connect(image, &SVNovemberAvatarImage::changed, this, qOverload<>(&QWidget::update));
        avatars_.insert(url, image);
    }
}

// Draws just the rows that meet the exposed rectangle, so repainting one hovered row does not draw
// the rest.
void SVNovemberRankingList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect visible = event->rect();
    const int first = std::max(0, visible.top() / kRowHeight);
    const int last = std::min(rowCount() - 1, visible.bottom() / kRowHeight);
    bool missing = false;
    // With no entries, last is -1 and first is 0 or more, so the count is held at 0 instead of
    // going negative.
    rowsPaintedLast_ = std::max(0, last - first + 1);
    for (int row = first; row <= last; ++row) {
        const QRect frame(0, row * kRowHeight, width(), kRowHeight);
        if (row == hovered_) {
            QColor tint = palette().color(QPalette::Highlight);
            // The stronger tint needs the row to be both pressed and hovered; dragging off a
            // pressed row takes its tint away.
            tint.setAlphaF(row == pressed_ ? 0.16 : 0.08);
            painter.fillRect(frame, tint);
        }
        const SVNovemberRank& entry = entryAt(row);
        const SVNovemberAvatarImage* avatar = avatarFor(entry);
        missing = missing || !avatar;
        paintNovemberRankRow(painter, frame.adjusted(4, 0, -4, 0), entry, false,
                             avatar ? avatar->pixmap() : QPixmap(), *this);
    }
    // renew() gives up the wait of an earlier paint, so while scrolling keeps exposing new rows
    // the rest period starts over each time. Dropping the returned task does not stop the
    // coroutine, which carries on by itself.
    if (missing) {
        auto fetching = fetchVisibleAvatars(avatarRest_.renew());
        Q_UNUSED(fetching);
    }
}

void SVNovemberRankingList::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // Moves within one row change nothing. Otherwise just the row left and the row entered are
    // repainted, and either may be -1 for no row.
    if (row != hovered_) {
        const int before = hovered_;
        hovered_ = row;
        if (before >= 0)
            update(0, before * kRowHeight, width(), kRowHeight);
        if (row >= 0)
            update(0, row * kRowHeight, width(), kRowHeight);
    }
    QWidget::mouseMoveEvent(event);
}

// Other buttons go to the base class. A left press is accepted, which keeps the matching release
// coming to this widget.
void SVNovemberRankingList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = rowAt(event->position().toPoint());
    if (pressed_ >= 0)
        update(0, pressed_ * kRowHeight, width(), kRowHeight);
    event->accept();
}

// A click counts when the left button goes down and up on the same row: pressing row 2 and
// releasing on row 3 opens nothing. Since setEntries() resets pressed_ to -1, a refresh in the
// middle of a click opens nothing either, rather than whoever moved into that row.
void SVNovemberRankingList::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    const int pressed = pressed_;
    // Cleared before either path repaints, so the pressed tint goes even when the click is
    // abandoned.
    pressed_ = -1;
    if (event->button() != Qt::LeftButton || pressed < 0 || row != pressed) {
        update();
        return;
    }
    update(0, row * kRowHeight, width(), kRowHeight);
    // Copied out before the signal, because a handler that calls setEntries() would leave a
    // reference to the entry dangling.
    const qint64 userID = entryAt(row).id;
    Q_EMIT entryActivated(userID);
    pushDestination(this, makeNovemberProfileDestination(userID), QStringLiteral("摄影师"));
}

void SVNovemberRankingList::leaveEvent(QEvent* event) {
    if (hovered_ >= 0) {
        update(0, hovered_ * kRowHeight, width(), kRowHeight);
        hovered_ = -1;
    }
    QWidget::leaveEvent(event);
}

// The order matters towards the end: render() and tick() write to widgets made above them, so the
// store's signals, the refresh loop and the first calls come after the whole column is built.
SVNovemberCampaignDetail::SVNovemberCampaignDetail(std::optional<qint64> viewerID,
                                                   std::optional<QString> viewerRole, QWidget* parent)
    : QWidget(parent), viewerID_(viewerID), viewerRole_(std::move(viewerRole)),
      store_(makeNovemberLeaderboardStore(this)) {
    setObjectName(QStringLiteral("SVNovemberCampaignDetail"));
    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("novemberDetailColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(28);

    auto* heading = new QVBoxLayout();
    heading->setSpacing(12);
    heading->addWidget(
        makeCampaignText(QStringLiteral("11月传图活动"), {TextStyle::LargeTitle, QFont::Bold}));
    heading->addWidget(makeCampaignText(QStringLiteral("2026.11.01 — 11.30"),
                                        {TextStyle::Title3, std::nullopt, false, true}));
    heading->addWidget(makeCampaignText(QStringLiteral("按审核通过数量排名，前三名获得 Skyvane 定制周边。"),
                                        {TextStyle::Body, std::nullopt, true}));
    // Starts empty; tick() gives it its text before the constructor returns.
    status_ = makeStyledLabel(QString(), TextStyle::Headline, column);
    status_->setObjectName(QStringLiteral("novemberStatusLine"));
    heading->addWidget(status_);
    layout->addLayout(heading);

    layout->addWidget(makeNovemberPrizePanel());
    layout->addWidget(makeCampaignText(QStringLiteral("最终礼品可能变更，活动解释权归Skyvane所有"),
                                       {TextStyle::Footnote, std::nullopt, true}));

    terms_ = new MacCollapsibleSection(localizedText(QStringLiteral("11月传图活动条款")), false, column);
    terms_->setObjectName(QStringLiteral("novemberTerms"));
    terms_->contentLayout()->setContentsMargins(0, 16, 0, 0);
    terms_->contentLayout()->setSpacing(20);
    for (const NovemberCampaignTermSection& section : novemberCampaignTermSections())
        terms_->contentLayout()->addWidget(makeNovemberDetailTermSection(section));
    layout->addWidget(terms_);

    auto* board = new QVBoxLayout();
    board->setSpacing(12);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    titleRow->addWidget(makeCampaignText(QStringLiteral("完整排行榜"), {TextStyle::Title2, QFont::Bold}));
    refreshIndicator_ = new QProgressBar(column);
    refreshIndicator_->setObjectName(QStringLiteral("novemberRefreshIndicator"));
    // An equal minimum and maximum turn the bar into a busy indicator with no percentage.
    refreshIndicator_->setRange(0, 0);
    refreshIndicator_->setTextVisible(false);
    refreshIndicator_->setFixedSize(48, 6);
    refreshIndicator_->hide();
    titleRow->addWidget(refreshIndicator_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    board->addLayout(titleRow);
    board->addWidget(
        makeCampaignText(QStringLiteral("最终排名以公示结果为准"), {TextStyle::Caption, std::nullopt, true}));
    // A fixed place above the list for the viewer's own row, so render() can empty and refill it
    // without disturbing the layout around it.
    ownHost_ = new QWidget(column);
    ownHost_->setObjectName(QStringLiteral("novemberOwnHost"));
    auto* ownLayout = new QVBoxLayout(ownHost_);
    ownLayout->setContentsMargins(0, 0, 0, 0);
    ownLayout->setSpacing(0);
    board->addWidget(ownHost_);
    list_ = new SVNovemberRankingList(column);
    board->addWidget(list_);
    empty_ =
        makeCampaignText(QStringLiteral("暂无符合条件的照片"), {TextStyle::Body, std::nullopt, true}, column);
    empty_->setObjectName(QStringLiteral("novemberDetailEmpty"));
    empty_->setContentsMargins(0, 8, 0, 8);
    board->addWidget(empty_);
    failure_ = new QWidget(column);
    failure_->setObjectName(QStringLiteral("novemberDetailFailure"));
    auto* failureRow = new QHBoxLayout(failure_);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(10);
    failureRow->addWidget(
        makeCampaignText(QStringLiteral("活动排行榜暂时无法加载"), {TextStyle::Body, std::nullopt, true}));
    retry_ = new QPushButton(failure_);
    retry_->setObjectName(QStringLiteral("novemberDetailRetry"));
    retry_->setAutoDefault(false);
    // Goes straight to the store rather than through refreshNow(), so the small indicator beside
    // the title stays hidden for a retry.
    connect(retry_, &QPushButton::clicked, this, [this] {
        auto loading = store_->load(true);
        Q_UNUSED(loading);
    });
    failureRow->addWidget(retry_);
    failureRow->addStretch(1);
    board->addWidget(failure_);
    progress_ = makeLoadingIndicator(QStringLiteral("novemberDetailProgress"));
    board->addWidget(progress_);
    layout->addLayout(board);
    layout->addStretch(1);

    auto* scroll = makeCentredScrollArea(column, kDetailColumnWidth);
    scroll->setObjectName(QStringLiteral("novemberDetailScroll"));
    // An ever-present bar keeps the viewport's width the same before and after the ranking
    // arrives, so the column does not shift sideways.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    refresh_ = new QAction(this);
    refresh_->setObjectName(QStringLiteral("novemberRefresh"));
    refresh_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    // The shortcut works wherever the focus is in the active window, but only because addAction()
    // below attaches the action to this widget.
    refresh_->setShortcutContext(Qt::WindowShortcut);
    connect(refresh_, &QAction::triggered, this, [this] {
        auto refreshing = refreshNow();
        Q_UNUSED(refreshing);
    });
    addAction(refresh_);

    connect(store_, &SVNovemberLeaderboardStore::reportChanged, this, &SVNovemberCampaignDetail::render);
    connect(store_, &SVNovemberLeaderboardStore::errorChanged, this, &SVNovemberCampaignDetail::render);
    loop_ = new SVNovemberRefreshLoop(this, store_, true, [this] { tick(); });
    retry_->setText(localizedText(QStringLiteral("重试")));
    // No signal has fired yet, so this first pass hides the parts that do not apply and shows the
    // loading state or a report already held.
    render();
    tick();
}

// Works from the report already in the store, so a change of member moves the own row without
// another load.
void SVNovemberCampaignDetail::setViewer(std::optional<qint64> viewerID, std::optional<QString> viewerRole) {
    viewerID_ = viewerID;
    viewerRole_ = std::move(viewerRole);
    render();
}

// Takes the time from the store's server clock, not the computer's. The label is touched only when
// the wording differs, as this runs far more often than the status changes.
void SVNovemberCampaignDetail::tick() {
    const std::optional<SVNovemberReport>& report = store_->report();
    const NovemberCampaignStatus status =
        novemberCampaignStatus(store_->serverNow(), novemberStart(report), novemberEnd(report));
    const QString text = localizedText(novemberStatusKey(status));
    if (status_->text() != text)
        status_->setText(text);
}

// Refreshes may overlap, so they are counted: pressing Ctrl+R twice makes 2, the first return
// leaves 1 with the indicator still showing, and the second reaches 0 and hides it.
QCoro::Task<void> SVNovemberCampaignDetail::refreshNow() {
    QPointer<SVNovemberCampaignDetail> self(this);
    ++refreshing_;
    refreshIndicator_->show();
    auto loading = store_->load(true);
    co_await std::move(loading);
    // The view may have been closed during the load; after that no member may be touched, not even
    // the counter.
    if (!self)
        co_return;
    if (--refreshing_ == 0)
        refreshIndicator_->hide();
}

// Brings every part that depends on the report, the error or the viewer up to date, and can be
// called at any time after construction. The own row is rebuilt rather than updated.
void SVNovemberCampaignDetail::render() {
    const std::optional<SVNovemberReport>& report = store_->report();
    const std::optional<SVNovemberRank> own = viewerEntry(report, viewerID_, viewerRole_);
    if (ownRow_)
        discardLayoutItems(ownHost_->layout());
    // Cleared at once so that ownRow() does not hand out a row that has been discarded.
    ownRow_.clear();
    if (own) {
        ownRow_ = new SVNovemberRankRow(*own, true, SVNovemberRankingList::kRowHeight, ownHost_);
        ownHost_->layout()->addWidget(ownRow_);
        ownHost_->layout()->addWidget(makeDivider());
    }
    ownHost_->setVisible(bool(own));
    if (report)
        list_->setEntries(report->rankings, novemberListIndexes(report->rankings, own));
    else
        list_->setEntries({}, {});
    // A report wins over an error: once a ranking has loaded, a failed refresh leaves it on
    // screen. The failure row needs an error and no report, and the loading indicator needs
    // neither, so at most one of the three states shows.
    list_->setVisible(bool(report));
    empty_->setVisible(report && novemberListShowsEmptyText(report->rankings));
    failure_->setVisible(!report && store_->error());
    progress_->setVisible(!report && !store_->error());
    // A new report can bring other start and end times, so the status is worked out again now
    // instead of at the next tick.
    tick();
}

// The terms title, the retry button and the status line got their text through localizedText()
// directly, so each is set again here. The ranking rows are painted, not labels, and need a
// repaint to pick up the new language or colours.
void SVNovemberCampaignDetail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslateCampaignTexts(this);
        terms_->setTitle(localizedText(QStringLiteral("11月传图活动条款")));
        retry_->setText(localizedText(QStringLiteral("重试")));
        tick();
        list_->update();
    }
}

} // namespace skyvane
