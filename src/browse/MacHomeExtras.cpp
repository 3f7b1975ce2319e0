/*
 * Fetches community figures, a member's own figures and leaderboards, and draws them as a column
 * of sections. load() keeps the answers in optionals, and render() rebuilds the whole column from
 * them, so a section exists only while its optional holds a value. A run checks that it is still
 * current after waiting and before it stores an answer, because a newer run shares the same
 * fields. Changing the tab goes through setTab() to renderRows(), which replaces only the
 * leaderboard rows from the stored rankings.
 */
#include "browse/MacHomeExtras.h"

#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/KeyedView.h"
#include "ui/MacAdaptiveGridLayout.h"
#include "ui/MacErrorView.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacViewFactory.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

const char* const kExtrasPartialFailure = "部分内容加载失败，请重试";

// Both text roles: on a page with the base background a label draws with the Text role.
void setTextColour(QWidget* widget, const QColor& colour) {
    // Edits a copy of the widget's current palette, so the roles not set here keep their colours.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// A panel on a translucent, rounded background, as the counters sit on.
class StatTileFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        QColor fill = palette().color(QPalette::AlternateBase);
        // The theme's colour is kept and only its opacity changes, so the page behind shows
        // through a little.
        fill.setAlphaF(0.85);
        painter.fillPath(path, fill);
    }
};

// A circular remote picture: avatars.
MacRemoteImage* roundAvatar(const std::optional<QUrl>& url, int side, QWidget* parent) {
    auto* image = new MacRemoteImage(url, false, 960, parent);
    image->setFixedSize(side, side);
    // The mask is computed once from side, so it fits only because the size is fixed on the line
    // before.
    image->setMask(QRegion(0, 0, side, side, QRegion::Ellipse));
    return image;
}

std::optional<QUrl> avatarAddress(const std::optional<QString>& avatar) {
    // An empty address is no address: it would ask the API base for an image.
    if (!avatar || avatar->trimmed().isEmpty())
        return std::nullopt;
    return apiURL(*avatar);
}

// A finished tile and the layout inside it, so a caller can append lines below the count. The
// struct owns neither; the tile belongs to its parent widget and the layout to the tile.
struct StatTileParts {
    QFrame* tile;
    QVBoxLayout* lines;
};

// Counts are plain digits without grouping. Qt 6.4 cannot ask a font for tabular figures; the
// desktop's sans fonts draw digits of one width anyway.
StatTileParts statTile(const char* labelKey, std::optional<qint64> count, QWidget* parent) {
    // A missing count is drawn as 0, so a tile always has a label and a figure, in that order.
    auto* tile = new StatTileFrame(parent);
    tile->setObjectName(QStringLiteral("statTile"));
    // Keeps the untranslated key on the tile, so it can be identified whatever language the label
    // shows.
    tile->setProperty("labelKey", QString::fromUtf8(labelKey));
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* lines = new QVBoxLayout(tile);
    lines->setContentsMargins(18, 18, 18, 18);
    lines->setSpacing(10);
    auto* label = makeStyledLabel(localizedText(QString::fromUtf8(labelKey)), TextStyle::Body, tile);
    applySecondaryTextColor(label, parent->palette());
    lines->addWidget(label);
    auto* figure = makeStyledLabel(QString::number(count.value_or(0)), TextStyle::Title, tile);
    figure->setObjectName(QStringLiteral("statCount"));
    lines->addWidget(figure);
    return {tile, lines};
}

// No change value means no line at all, while a change of zero still gets one. The line lands
// under whatever the tile already holds, so call this right after statTile().
void addChangeLine(const StatTileParts& parts, std::optional<qint64> change) {
    if (!change)
        return;
    auto* line = makeStyledLabel(MacHomeExtras::changeLineText(*change), TextStyle::Caption, parts.tile);
    line->setObjectName(QStringLiteral("changeLine"));
    setTextColour(line, MacHomeExtras::changeLineColor(*change));
    parts.lines->addWidget(line);
}

QWidget* sectionTitle(const char* key, QWidget* parent) {
    return makeStyledLabel(localizedText(QString::fromUtf8(key)), TextStyle::Title2, parent, QFont::DemiBold);
}

} // namespace

MacHomeExtras::MacHomeExtras(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeExtras"));
    // load() begins by rendering into this column, so the column is set up before the loader is
    // created.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(24);
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(std::move(run)); });
}

void MacHomeExtras::reload() {
    load_->reload();
}

bool MacHomeExtras::loading() const {
    return load_->running();
}

// The early return spares a rebuild when the selected tab is clicked again. The value is stored
// even when no leaderboard is on screen, and the next leaderboardSection() picks it up.
void MacHomeExtras::setTab(const QString& tab) {
    if (tab == tab_)
        return;
    tab_ = tab;
    renderRows();
}

QList<LeaderboardEntry> MacHomeExtras::rows() const {
    if (!rankings_)
        return {};
    // The result is empty both when no rankings are stored and when the chosen list itself is
    // absent, so callers can loop without a check.
    const std::optional<QList<LeaderboardEntry>>& chosen = tab_ == u"reviewed"   ? rankings_->reviewedPhotos
                                                           : tab_ == u"featured" ? rankings_->featuredPhotos
                                                                                 : rankings_->approvedPhotos;
    return chosen.value_or(QList<LeaderboardEntry>{});
}

QString MacHomeExtras::changeLineText(qint64 change) {
    // QString::number() already writes the minus of a negative value, so only the plus has to be
    // added.
    return localizedText(QStringLiteral("今日")) + (change >= 0 ? QStringLiteral("+") : QString()) +
           QString::number(change);
}

QColor MacHomeExtras::changeLineColor(qint64 change) {
    // Uses the same boundary as changeLineText(), zero included, so the sign and the colour agree.
    return change >= 0 ? QColor(0x34, 0xa8, 0x53) : QColor(0xe5, 0x39, 0x35);
}

QColor MacHomeExtras::rankColor(qsizetype position, const QPalette& palette) {
    // Positions count from zero: position 0 is the row that shows rank 1.
    switch (position) {
    case 0:
        return QColor(0xff, 0x95, 0x00);
    case 1:
        return QColor(0x8e, 0x8e, 0x93);
    case 2:
        return QColor(0xa2, 0x84, 0x5e);
    default:
        return palette.color(QPalette::WindowText);
    }
}

qsizetype MacHomeExtras::reviewerAvatarCount(const CommunityStats& stats) {
    // Absent profiles count as none; two profiles give 2 and five give 3. communitySection()
    // indexes the profile list up to this number, so it must not exceed the list's size.
    return std::min<qsizetype>(3, stats.onlineReviewerProfiles ? stats.onlineReviewerProfiles->size() : 0);
}

bool MacHomeExtras::showsReviewerEllipsis(const CommunityStats& stats) {
    // Goes by the online count, not the profiles: 4 online with 2 profiles gives two avatars and
    // the ellipsis. An absent count gives no ellipsis.
    return stats.onlineReviewers && *stats.onlineReviewers >= 4;
}

QCoro::Task<void> MacHomeExtras::load(KeyedLoad::Run run) {
    const std::optional<qint64> member = run.memberID();
    // Everything is emptied and drawn before the first wait, so figures loaded for another member
    // do not stay visible during this run.
    stats_.reset();
    personal_.reset();
    rankings_.reset();
    error_.reset();
    render();

    APIClient& client = APIClient::shared();
    // Both requests are created before either is awaited, so the leaderboard request is not held
    // back until the community answer is in.
    auto communityRequest = client.fetchCommunityStats(QStringLiteral("community"), run.token());
    auto leaderboardRequest = client.fetchLeaderboard(run.token());
    std::optional<CommunityStatsResponse> community;
    std::optional<LeaderboardResponse> leaderboard;
    try {
        // Each answer has its own try block: a failure leaves just that optional empty, and the
        // other answer can still be shown.
        community = co_await std::move(communityRequest);
    } catch (...) {
    }
    try {
        leaderboard = co_await std::move(leaderboardRequest);
    } catch (...) {
    }
    // Cancelled, superseded, or another member: nothing of this run may reach the panel.
    if (!run.isCurrent())
        co_return;
    // A reply that reports no success is treated like a failed request and leaves the field empty.
    if (community && community->success)
        stats_ = community->data;
    if (leaderboard && leaderboard->success)
        rankings_ = leaderboard->data;
    // For a member, the shared sections are drawn now, without waiting for the personal figures.
    // Without a member there is no further request, and the render at the end is the first to show
    // them.
    if (member) {
        render();
        try {
            auto personalRequest = client.fetchCommunityStats(QStringLiteral("personal"), run.token());
            const CommunityStatsResponse reply = co_await std::move(personalRequest);
            // The run may have been superseded during this wait too, so the check is repeated
            // before personal_ is written.
            if (!run.isCurrent())
                co_return;
            if (reply.success)
                personal_ = reply.data;
        } catch (...) {
            // A superseded run can also end up here through an exception. Without this check it
            // would go on to set error_ and render over the newer run. In a current run the
            // failure only leaves the personal section out.
            if (!run.isCurrent())
                co_return;
        }
    }
    // Personal figures do not count here. If the community figures arrive and the leaderboard
    // fails, the column shows the community section with the message below it.
    if (!stats_ || !rankings_)
        error_ = localizedText(QString::fromUtf8(kExtrasPartialFailure));
    render();
    // Runs that stopped at one of the isCurrent() checks return earlier and do not emit this.
    Q_EMIT loadFinished();
}

void MacHomeExtras::render() {
    discardLayoutItems(column_);
    // Both pointers refer to widgets of the discarded leaderboard section. They stay null unless
    // leaderboardSection() runs again, and renderRows() relies on that to know there is nothing to
    // fill.
    rowsHost_ = nullptr;
    tabs_ = nullptr;
    if (stats_)
        column_->addWidget(communitySection());
    if (personal_)
        column_->addWidget(personalSection());
    if (rankings_)
        column_->addWidget(leaderboardSection());
    if (error_) {
        auto* errorView = new MacErrorView(*error_, [this]() -> QCoro::Task<void> {
            reload();
            co_return;
        });
        errorView->setObjectName(QStringLiteral("homeExtrasError"));
        column_->addWidget(errorView);
    }
}

QWidget* MacHomeExtras::communitySection() {
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("communitySection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle("Skyvane 数据", section));
    auto* grid = new MacAdaptiveGridLayout(200, 0, 18, 18);
    // Requires stats_ to hold a value; render() checks that before calling.
    const CommunityStats& s = *stats_;

    StatTileParts gallery = statTile("图库照片数", s.galleryPhotos, section);
    addChangeLine(gallery, s.galleryTodayDelta);
    StatTileParts registered = statTile("注册账户数", s.registeredUsers, section);
    addChangeLine(registered, s.registeredTodayDelta);

    StatTileParts reviewers = statTile("在线审核员", s.onlineReviewers, section);
    auto* avatars = new QHBoxLayout();
    avatars->setSpacing(5);
    const qsizetype shown = reviewerAvatarCount(s);
    for (qsizetype i = 0; i < shown; ++i) {
        auto* avatar = roundAvatar(avatarAddress((*s.onlineReviewerProfiles)[i].avatar), 24, reviewers.tile);
        avatar->setObjectName(QStringLiteral("reviewerAvatar"));
        avatars->addWidget(avatar);
    }
    if (showsReviewerEllipsis(s)) {
        auto* more = new QLabel(reviewers.tile);
        more->setObjectName(QStringLiteral("reviewerEllipsis"));
        showSymbol(more, QStringLiteral("ellipsis"), 16);
        avatars->addWidget(more);
    }
    // The stretch takes the spare width, so the avatars and the ellipsis keep together at the
    // leading edge.
    avatars->addStretch(1);
    reviewers.lines->addLayout(avatars);

    StatTileParts pending = statTile("待审核照片数", s.pendingPhotos, section);
    auto* priority = makeStyledLabel(
        localizedFormat(QStringLiteral("优先审核 %d 张"), s.priorityPendingPhotos.value_or(0)),
        TextStyle::Caption, pending.tile);
    priority->setObjectName(QStringLiteral("priorityLine"));
    // One decimal is shown, so 12.34 reads as 12.3, and a missing rate counts as 0.0.
    auto* rate =
        makeStyledLabel(localizedFormat(QStringLiteral("每小时 %.1f 张"), s.reviewedPerHour.value_or(0.0)),
                        TextStyle::Caption, pending.tile);
    rate->setObjectName(QStringLiteral("rateLine"));
    applySecondaryTextColor(rate, section->palette());
    pending.lines->addWidget(priority);
    pending.lines->addWidget(rate);

    // This list sets the order in which the tiles enter the grid. Copying the parts copies two
    // pointers, not the widgets.
    for (const StatTileParts& parts : {gallery, registered, reviewers, pending})
        grid->addWidget(parts.tile);
    layout->addLayout(grid);
    return section;
}

QWidget* MacHomeExtras::personalSection() {
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("personalSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle("我的数据", section));
    auto* grid = new MacAdaptiveGridLayout(180, 0, 8, 8);
    // Requires personal_ to hold a value, which render() checks. These tiles get no extra lines,
    // so only the tile pointer is used.
    const CommunityStats& p = *personal_;
    grid->addWidget(statTile("上传照片数", p.uploadedPhotos, section).tile);
    grid->addWidget(statTile("已通过", p.approvedPhotos, section).tile);
    grid->addWidget(statTile("已拒绝", p.rejectedPhotos, section).tile);
    grid->addWidget(statTile("申诉", p.appealCount, section).tile);
    layout->addLayout(grid);
    return section;
}

QWidget* MacHomeExtras::leaderboardSection() {
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("leaderboardSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle("排行榜", section));

    auto* picker = new QWidget(section);
    picker->setObjectName(QStringLiteral("leaderboardPicker"));
    picker->setAccessibleName(localizedText(QStringLiteral("排行榜")));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    tabs_ = new QButtonGroup(picker);
    tabs_->setExclusive(true);
    // The first string of each pair is the stored tab value. It must match the comparisons in
    // rows() and renderRows(), and it also ends the button's object name, by which renderRows()
    // finds the selected button.
    const std::pair<const char*, const char*> choices[] = {
        {"approved", "最多通过"}, {"reviewed", "最多审核"}, {"featured", "最多精选"}};
    for (const auto& [value, titleKey] : choices) {
        auto* button = new QPushButton(localizedText(QString::fromUtf8(titleKey)), picker);
        button->setObjectName(QStringLiteral("leaderboardTab_") + QString::fromLatin1(value));
        button->setCheckable(true);
        // tab_ outlives the widgets, so a picker rebuilt after a reload or a language change comes
        // up with the same choice.
        button->setChecked(tab_ == QLatin1String(value));
        button->setAutoDefault(false);
        tabs_->addButton(button);
        segments->addWidget(button);
        // clicked is not emitted by setChecked(), so renderRows() can update the buttons without
        // calling back into setTab().
        connect(button, &QPushButton::clicked, this,
                [this, tab = QString::fromLatin1(value)] { setTab(tab); });
    }
    segments->addStretch(1);
    layout->addWidget(picker);

    rowsHost_ = new QWidget(section);
    rowsHost_->setObjectName(QStringLiteral("leaderboardRows"));
    auto* rowsLayout = new QVBoxLayout(rowsHost_);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    layout->addWidget(rowsHost_);
    // Must come after rowsHost_ and its layout are set, since renderRows() returns at once without
    // a host and fills the layout it finds there.
    renderRows();
    return section;
}

void MacHomeExtras::renderRows() {
    if (!rowsHost_)
        return;
    if (tabs_) {
        // A click has already checked its button, but a setTab() call from code has not. In an
        // exclusive group Qt ignores unchecking the checked button; checking the new one is what
        // clears the old.
        for (QAbstractButton* button : tabs_->buttons())
            button->setChecked(button->objectName() == QStringLiteral("leaderboardTab_") + tab_);
    }
    QLayout* rowsLayout = rowsHost_->layout();
    discardLayoutItems(rowsLayout);
    const QList<LeaderboardEntry> entries = rows();
    for (qsizetype position = 0; position < entries.size(); ++position) {
        const LeaderboardEntry& entry = entries[position];
        // The link's callback can run long after this function returns, when entries is gone, so
        // it captures a copy of the id and not the entry.
        const qint64 userID = entry.id;
        auto* link =
            new MacNavigationLink([userID] { return MacViewFactory::shared().makePublicProfile(userID); },
                                  QStringLiteral("摄影师"), rowsHost_);
        link->setObjectName(QStringLiteral("leaderboardRow"));
        link->setProperty("userID", userID);
        auto* row = new QHBoxLayout(link);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(14);
        auto* rank = makeStyledLabel(QString::number(position + 1), TextStyle::Headline, link);
        rank->setObjectName(QStringLiteral("rank"));
        rank->setFixedWidth(24);
        // The colour takes the zero-based position, while the printed rank is one higher.
        setTextColour(rank, rankColor(position, palette()));
        row->addWidget(rank);
        row->addWidget(roundAvatar(avatarAddress(entry.avatar), 32, link));
        auto* name = new MacElidedLabel(entry.username, link);
        applyTextStyle(name, TextStyle::Body);
        name->setObjectName(QStringLiteral("username"));
        // The stretch factor gives the name the leftover width, which pushes the count to the far
        // edge and lets a long name be elided.
        row->addWidget(name, 1);
        // These cases must mirror rows(), including the fallback to approved, or a list would show
        // another list's figure. An absent count is drawn as 0.
        const std::optional<qint64> count = tab_ == u"reviewed"   ? entry.reviewCount
                                            : tab_ == u"featured" ? entry.featuredCount
                                                                  : entry.photoCount;
        auto* figure = makeStyledLabel(QString::number(count.value_or(0)), TextStyle::Body, link);
        figure->setObjectName(QStringLiteral("count"));
        row->addWidget(figure);
        rowsLayout->addWidget(link);
    }
}

void MacHomeExtras::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Section texts are translated when their labels are built, so a language change rebuilds the
    // sections from the stored figures, without a new request.
    if (event->type() == QEvent::LanguageChange)
        render();
}

} // namespace skyvane
