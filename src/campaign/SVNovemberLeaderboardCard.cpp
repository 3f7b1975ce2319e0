/*
 * Shows the campaign as a card: a header link, a 4:3 panel with the countdown or the ranking, and
 * a footer with a disclaimer link and a button. tick() is the centre: it derives the panel's state
 * from the store's report, error flag and server time, and rebuilds the panel only when a key made
 * of these inputs changes. Store signals, the refresh loop, a change of compactness and language
 * or palette changes all lead there. Between rebuilds the countdown is updated in place, through
 * label pointers that rebuildPanel() resets each time.
 */
#include "campaign/SVNovemberLeaderboardCard.h"

#include "campaign/CampaignGlass.h"
#include "campaign/CampaignText.h"
#include "campaign/SVNovemberCampaignDetail.h"
#include "campaign/SVNovemberLeaderboard.h"
#include "campaign/SVNovemberRanking.h"
#include "campaign/SVNovemberRefreshLoop.h"
#include "net/Localization.h"
#include "ui/MonospacedFont.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kCardMaxWidth = 650;
// Shared by the glass shape and the tint path, so that their outlines match.
constexpr qreal kCardPanelRadius = 14;

// The panel: a link to the detail view over its whole 4:3 area; the countdown tints it.
class NovemberCardPanelLink : public MacNavigationLink {
public:
    using MacNavigationLink::MacNavigationLink;
    // A plain field that triggers no repaint by itself; rebuildPanel() sets it and calls update()
    // afterwards.
    bool tinted = false;

    bool hasHeightForWidth() const override { return true; }
    // Integer division rounds down: a width of 650 gives 487. eventFilter() uses the same formula,
    // and the two must agree.
    int heightForWidth(int width) const override { return width * 3 / 4; }
    QSize sizeHint() const override { return QSize(kCardMaxWidth, heightForWidth(kCardMaxWidth)); }
    QSize minimumSizeHint() const override { return QSize(240, 180); }

protected:
    // The tint is filled before the base class paints, so the link's own drawing lies on top of
    // it.
    void paintEvent(QPaintEvent* event) override {
        if (tinted) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor tint = secondaryTextColor(palette());
            tint.setAlphaF(0.035);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), kCardPanelRadius, kCardPanelRadius);
            painter.fillPath(path, tint);
        }
        MacNavigationLink::paintEvent(event);
    }
};

// The label lets mouse events through, so a click on the symbol reaches the link underneath.
QLabel* novemberSymbolLabel(const QString& symbol, int side, QWidget* parent) {
    auto* label = new QLabel(parent);
    showSymbol(label, symbol, side);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QFont novemberMonospace(qreal pointSize, QFont::Weight weight) {
    QFont like;
    like.setPointSizeF(pointSize);
    like.setWeight(weight);
    return monospacedFont(like);
}

} // namespace

// The order of the tests sets the priority. Before the start the countdown wins, even over a
// report or an error. After that a held report wins over the error flag, so a failed refresh
// leaves the last ranking on show; Failed appears only when there is no report at all.
NovemberPanelState novemberPanelState(NovemberCampaignStatus status,
                                      const std::optional<SVNovemberReport>& report, bool error) {
    if (status == NovemberCampaignStatus::NotStarted)
        return NovemberPanelState::Countdown;
    if (report)
        return report->rankings.isEmpty() ? NovemberPanelState::Empty : NovemberPanelState::Standings;
    return error ? NovemberPanelState::Failed : NovemberPanelState::Loading;
}

// Turns the widget's picture grey pixel by pixel and keeps its alpha. In premultiplied form a
// half-transparent red of (128, 0, 0) with alpha 128 becomes grey 44, since qGray weighs red by
// 11/32. A null source pixmap draws nothing.
void NovemberGreyEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap source =
        sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int grey = qGray(pixel); // premultiplied stays premultiplied: grey ≤ alpha
            line[x] = qRgba(grey, grey, grey, qAlpha(pixel));
        }
    }
    // The pixmap and its offset are in device coordinates, so the painter's transform must be the
    // identity while the image is drawn, or it would be applied twice. The former transform is put
    // back for the caller.
    const QTransform previous = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, image);
    painter->setWorldTransform(previous);
}

SVNovemberLeaderboardCard::SVNovemberLeaderboardCard(std::optional<qint64> viewerID,
                                                     std::optional<QString> viewerRole,
                                                     std::function<void()> onParticipate, QWidget* parent)
    : QWidget(parent), viewerID_(viewerID), viewerRole_(std::move(viewerRole)),
      onParticipate_(std::move(onParticipate)), store_(makeNovemberLeaderboardStore(this)) {
    setObjectName(QStringLiteral("SVNovemberLeaderboardCard"));
    setMaximumWidth(kCardMaxWidth);
    const auto detail = [this] { return makeDetail(); };
    const QString detailTitle = QStringLiteral("活动详情");

    header_ = new MacNavigationLink(detail, detailTitle, this);
    header_->setObjectName(QStringLiteral("novemberCardHeader"));
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 4, 0, 4);
    headerRow->setSpacing(10);
    QLabel* title =
        makeCampaignText(QStringLiteral("11月传图活动"), {TextStyle::Title2, QFont::Bold}, header_);
    title->setWordWrap(false);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(title, 1);
    headerRow->addSpacing(4);
    QLabel* dates = makeCampaignText(QStringLiteral("11.01 — 11.30"),
                                     {TextStyle::Caption, std::nullopt, true, true}, header_);
    dates->setWordWrap(false);
    dates->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(dates);
    headerRow->addWidget(novemberSymbolLabel(QStringLiteral("chevron.right"), 12, header_));

    auto* panel = new NovemberCardPanelLink(detail, detailTitle, this);
    panel_ = panel;
    panel_->setObjectName(QStringLiteral("novemberCardPanel"));
    panel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    panel_->installEventFilter(this);
    panelLayout_ = new QVBoxLayout(panel_);
    CampaignGlass{GlassShape::roundedRectangle(kCardPanelRadius), false}.apply(panel_);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(12);
    disclaimer_ = new MacNavigationLink(detail, detailTitle, this);
    disclaimer_->setObjectName(QStringLiteral("novemberCardDisclaimer"));
    auto* disclaimerLayout = new QVBoxLayout(disclaimer_);
    disclaimerLayout->setContentsMargins(0, 2, 0, 2);
    QLabel* disclaimerText = makeCampaignText(QStringLiteral("最终礼品可能变更，活动解释权归Skyvane所有"),
                                              {TextStyle::Caption, std::nullopt, true}, disclaimer_);
    disclaimerText->setAttribute(Qt::WA_TransparentForMouseEvents);
    disclaimerLayout->addWidget(disclaimerText);
    footer->addWidget(disclaimer_, 1);
    participate_ = new MacPlainButton(this);
    participate_->setObjectName(QStringLiteral("participateButton"));
    applyTextStyle(participate_, TextStyle::Subheadline, QFont::DemiBold);
    participate_->setText(localizedText(QStringLiteral("去参与")));
    // Depends on the font set by applyTextStyle() above. A font height of 16 gives a minimum of
    // 36, which leaves 10 above and below the text.
    participate_->setMinimumHeight(participate_->fontMetrics().height() + 20);
    participate_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    CampaignGlass{GlassShape::capsule(), false}.apply(participate_);
    connect(participate_, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so without a callback a click does nothing.
        if (onParticipate_)
            onParticipate_();
    });
    footer->addWidget(participate_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(header_);
    column->addWidget(panel_);
    column->addLayout(footer);

    connect(store_, &SVNovemberLeaderboardStore::reportChanged, this, [this] {
        // Makes the key in tick() differ for each new report, so changed names or counts are shown
        // even when state and width class stay the same.
        ++reportGeneration_;
        tick();
    });
    connect(store_, &SVNovemberLeaderboardStore::errorChanged, this, &SVNovemberLeaderboardCard::tick);
    loop_ = new SVNovemberRefreshLoop(this, store_, false, [this] { tick(); });
    tick();
}

QWidget* SVNovemberLeaderboardCard::makeDetail() const {
    // Made without a parent: whoever calls this takes over the new page.
    return new SVNovemberCampaignDetail(viewerID_, viewerRole_);
}

bool SVNovemberLeaderboardCard::grey() const {
    // The installed effect itself is the record of greyness, so no separate flag can drift away
    // from it.
    return qobject_cast<NovemberGreyEffect*>(panel_->graphicsEffect()) != nullptr;
}

QList<SVNovemberRankRow*> SVNovemberLeaderboardCard::panelRows() const {
    QList<SVNovemberRankRow*> rows;
    // The pointers become null when a row is deleted elsewhere; such rows are skipped.
    for (const QPointer<SVNovemberRankRow>& row : rows_)
        if (row)
            rows.append(row);
    return rows;
}

void SVNovemberLeaderboardCard::tick() {
    const std::optional<SVNovemberReport>& report = store_->report();
    const double now = store_->serverNow();
    const NovemberCampaignStatus status =
        novemberCampaignStatus(now, novemberStart(report), novemberEnd(report));
    const NovemberPanelState state = novemberPanelState(status, report, store_->error());
    const bool compact = novemberPanelIsCompact(panel_->width());
    const bool ended = status == NovemberCampaignStatus::Ended;
    const std::optional<SVNovemberRank> own = viewerEntry(report, viewerID_, viewerRole_);
    // Holds what decides the panel's structure. With report generation 3 and an own entry of id 42
    // the key ends in |3|42, and the next report turns that into |4|42 and forces a rebuild.
    // Loading and Failed without an own entry put -1 in place of the generation, as they show
    // nothing from the report.
    const QString key =
        QStringLiteral("%1|%2|%3|%4|%5")
            .arg(int(state))
            .arg(ended)
            .arg(compact)
            .arg(state == NovemberPanelState::Countdown || state == NovemberPanelState::Standings ||
                         state == NovemberPanelState::Empty || own
                     ? reportGeneration_
                     : -1)
            .arg(own ? own->id : -1);
    if (key != shownKey_) {
        // Stored before the rebuild, so a tick() that arrives during it with the same inputs does
        // not start another one.
        shownKey_ = key;
        rebuildPanel(state, ended, compact);
    }
    // Runs on an unchanged key too, because the passing seconds are not part of it. After a
    // rebuild it fills the still empty labels.
    if (state == NovemberPanelState::Countdown)
        updateCountdown();
}

void SVNovemberLeaderboardCard::updateCountdown() {
    // The labels exist only while the countdown is shown; eventFilter() can also lead here.
    if (!clock_ || !days_)
        return;
    const NovemberCountdown countdown =
        novemberCountdown(novemberStart(store_->report()), store_->serverNow());
    // Only the two texts change from second to second; the labels repaint themselves.
    if (clock_->text() != countdown.clock) {
        clock_->setText(countdown.clock);
        const int available = std::max(1, panel_->width() - 2 * panelLayout_->contentsMargins().left());
        QFont font = clock_->font();
        // The full size is 13.5% of the panel's width, at most 64: a width of 400 gives 54. If the
        // text then needs 400 and only 360 is available, the size shrinks to 48.6. It does not go
        // below 70% of the full size, here 37.8, even if the text is still too wide.
        const qreal full = std::min<qreal>(panel_->width() * 0.135, 64);
        font.setPointSizeF(std::max<qreal>(full, 1));
        const int wanted = QFontMetrics(font).horizontalAdvance(countdown.clock);
        if (wanted > available)
            font.setPointSizeF(std::max(full * 0.7, full * available / wanted));
        clock_->setFont(font);
    }
    if (days_->text() != countdown.dayText)
        days_->setText(countdown.dayText);
}

void SVNovemberLeaderboardCard::rebuildPanel(NovemberPanelState state, bool ended, bool compact) {
    discardLayoutItems(panelLayout_);
    // These pointers belong to the former content and are set again only by the branches that need
    // them. Outside the countdown clock_ stays null, which updateCountdown() and eventFilter()
    // test.
    clock_.clear();
    days_.clear();
    ownRow_.clear();
    rows_.clear();
    shownState_ = state;
    // eventFilter() compares against this value to see whether a resize has crossed the compact
    // limit.
    shownCompact_ = compact;
    const int spacing = compact ? 10 : 16;
    const int margin = compact ? 14 : 20;
    const int leadingAvatar = compact ? 38 : 52;
    const int rowHeight = compact ? 30 : 42;
    const int rowSpacing = compact ? 5 : 8;
    const int ownHeight = compact ? 30 : 38;
    panelLayout_->setContentsMargins(margin, margin, margin, margin);
    panelLayout_->setSpacing(spacing);
    // The cast holds because the constructor makes panel_ as a NovemberCardPanelLink.
    static_cast<NovemberCardPanelLink*>(panel_)->tinted = state == NovemberPanelState::Countdown;
    if (state == NovemberPanelState::Countdown) {
        // The widget owns its effect and deletes it when another, or null, is set. An effect
        // already in place is kept when one countdown follows another.
        if (!grey())
            panel_->setGraphicsEffect(new NovemberGreyEffect());
    } else if (panel_->graphicsEffect()) {
        panel_->setGraphicsEffect(nullptr);
    }

    // Adds the line only after the campaign's end. Standings and Empty call it before their own
    // content, so it stands at the top.
    const auto addEnded = [&] {
        if (!ended)
            return;
        QLabel* label =
            makeCampaignText(QStringLiteral("活动已结束"), {TextStyle::Caption, QFont::Medium, true});
        label->setObjectName(QStringLiteral("novemberCardEnded"));
        panelLayout_->addWidget(label);
    };
    const std::optional<SVNovemberReport>& report = store_->report();
    switch (state) {
    case NovemberPanelState::Countdown: {
        auto* block = new QWidget();
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(12);
        auto* lockRow = new QHBoxLayout();
        lockRow->setSpacing(4);
        lockRow->addStretch(1);
        lockRow->addWidget(novemberSymbolLabel(QStringLiteral("lock.fill"), 12, block));
        lockRow->addWidget(
            makeCampaignText(QStringLiteral("距离活动开始"), {TextStyle::Caption, std::nullopt, true}));
        lockRow->addStretch(1);
        lines->addLayout(lockRow);
        clock_ = new QLabel(block);
        clock_->setObjectName(QStringLiteral("novemberCountdownClock"));
        clock_->setTextFormat(Qt::PlainText);
        clock_->setAlignment(Qt::AlignCenter);
        // A first size by the same formula as in updateCountdown(), which refits it once the text
        // is set. The lower bound of 1 matters because the panel's width may still be 0 and a
        // point size must be positive.
        clock_->setFont(novemberMonospace(std::max<qreal>(1, std::min<qreal>(panel_->width() * 0.135, 64)),
                                          QFont::Medium));
        lines->addWidget(clock_);
        days_ = new QLabel(block);
        days_->setObjectName(QStringLiteral("novemberCountdownDays"));
        days_->setTextFormat(Qt::PlainText);
        days_->setAlignment(Qt::AlignCenter);
        days_->setFont(novemberMonospace(14, QFont::Normal));
        applySecondaryTextColor(days_, palette());
        lines->addWidget(days_);
        // Must run after the layouts are joined: the text in lockRow gets its parent only through
        // lines->addLayout(), and findChildren() sees only what is under `block`. Clicks on the
        // labels then reach the panel link.
        for (QLabel* label : block->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        panelLayout_->addStretch(1);
        panelLayout_->addWidget(block);
        panelLayout_->addStretch(1);
        break;
    }
    case NovemberPanelState::Standings: {
        addEnded();
        // Standings is chosen only when a report with at least one entry is held, so `report` has
        // a value here.
        const NovemberCardEntries entries = novemberCardEntries(report->rankings);
        auto* leaders = new QHBoxLayout();
        leaders->setSpacing(12);
        for (const SVNovemberRank& entry : entries.leading)
            leaders->addWidget(new SVNovemberLeadingEntry(entry, leadingAvatar), 1, Qt::AlignTop);
        panelLayout_->addStretch(1);
        panelLayout_->addLayout(leaders);
        panelLayout_->addStretch(1);
        if (!entries.rows.isEmpty()) {
            auto* rows = new QVBoxLayout();
            rows->setSpacing(rowSpacing);
            for (const SVNovemberRank& entry : entries.rows) {
                // Created without a parent; the row gets one when its layout is added to the
                // panel's layout below. rows_ keeps it for panelRows().
                rows_.append(new SVNovemberRankRow(entry, false, rowHeight));
                rows->addWidget(rows_.last());
            }
            panelLayout_->addLayout(rows);
        }
        break;
    }
    case NovemberPanelState::Empty: {
        addEnded();
        panelLayout_->addStretch(1);
        QLabel* empty = makeCampaignText(QStringLiteral("暂无符合条件的照片"),
                                         {TextStyle::Subheadline, std::nullopt, true});
        empty->setObjectName(QStringLiteral("novemberCardEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        panelLayout_->addWidget(empty);
        panelLayout_->addStretch(1);
        break;
    }
    case NovemberPanelState::Failed: {
        panelLayout_->addStretch(1);
        QLabel* failed = makeCampaignText(QStringLiteral("活动排行榜暂时无法加载"),
                                          {TextStyle::Caption, std::nullopt, true});
        failed->setObjectName(QStringLiteral("novemberCardFailed"));
        failed->setAlignment(Qt::AlignCenter);
        panelLayout_->addWidget(failed);
        auto* retry = new QPushButton(localizedText(QStringLiteral("重试")));
        retry->setObjectName(QStringLiteral("novemberCardRetry"));
        retry->setAutoDefault(false);
        // Nothing waits for the task, as the result comes back through the store's signals. A
        // click during a running load has no effect. If the retry fails too, the error flag does
        // not change, no error signal follows and this panel stays.
        connect(retry, &QPushButton::clicked, this, [this] {
            auto loading = store_->load(false);
            Q_UNUSED(loading);
        });
        // What remains of 10 after the layout's own spacing: 0 when compact, -6 with the wide
        // spacing of 16.
        panelLayout_->addSpacing(10 - spacing);
        panelLayout_->addWidget(retry, 0, Qt::AlignHCenter);
        panelLayout_->addStretch(1);
        break;
    }
    case NovemberPanelState::Loading: {
        panelLayout_->addStretch(1);
        panelLayout_->addWidget(makeLoadingIndicator(QStringLiteral("novemberCardProgress")), 0,
                                Qt::AlignCenter);
        panelLayout_->addStretch(1);
        break;
    }
    }
    // Placed after the switch, so the viewer's own entry comes last in whichever state is shown.
    // This is why the key in tick() carries its id.
    if (const std::optional<SVNovemberRank> own = viewerEntry(report, viewerID_, viewerRole_)) {
        panelLayout_->addWidget(makeDivider());
        ownRow_ = new SVNovemberRankRow(*own, true, ownHeight);
        panelLayout_->addWidget(ownRow_);
    }
    panel_->update();
}

// Watches the panel's resizes to keep its shape and to refit its content. The event is passed on
// to the base class, so the panel still handles it itself.
bool SVNovemberLeaderboardCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::Resize) {
        // 4:3 whatever the page's layout makes of height-for-width.
        const int height = panel_->width() * 3 / 4;
        // Setting the height causes another resize, and this test ends the cycle: at a width of
        // 400 the second pass finds 300 and leaves it. The minimum is tested as well, since the
        // height may match without being fixed.
        if (panel_->height() != height || panel_->minimumHeight() != height)
            panel_->setFixedHeight(height);
        const bool compact = novemberPanelIsCompact(panel_->width());
        // Crossing the limit changes margins, avatars and row heights, so it needs the full
        // rebuild that tick() starts through the changed key.
        if (compact != shownCompact_)
            tick();
        else if (clock_) {
            // updateCountdown() computes the font only when the text differs, so clearing the text
            // forces a new fit.
            clock_->clear(); // the size of the clock follows the panel's width
            updateCountdown();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SVNovemberLeaderboardCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslateCampaignTexts(this);
        participate_->setText(localizedText(QStringLiteral("去参与")));
        // A real key contains separators and is not empty, so this makes the next tick() rebuild
        // the panel. Content made in rebuildPanel(), such as the retry button's text and the
        // secondary colour of the day line, takes its language and palette at that moment.
        shownKey_.clear();
        tick();
    }
}

} // namespace skyvane
