#pragma once

#include "campaign/SVNovemberCampaignStatus.h"
#include "campaign/SVNovemberRanking.h"
#include "ui/MacNavigationStack.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace skyvane {

class MacPlainButton;
class SVNovemberLeaderboardStore;
class SVNovemberRefreshLoop;
class SVNovemberRankRow;

// What the card's panel shows.
enum class NovemberPanelState { Countdown, Standings, Empty, Failed, Loading };
NovemberPanelState novemberPanelState(NovemberCampaignStatus status,
                                      const std::optional<SVNovemberReport>& report, bool error);

// Paints a widget and its children in grey: the campaign panel before the start.
class NovemberGreyEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override;
};

// The campaign card of the home page: the header, a 4:3 panel with the countdown or the leaders,
// the viewer's own standing, and the disclaimer with "去参与". Owns its own store; the header, the
// panel and the disclaimer open the campaign's detail view on the enclosing navigation stack.
class SVNovemberLeaderboardCard : public QWidget {
    Q_OBJECT
public:
    SVNovemberLeaderboardCard(std::optional<qint64> viewerID, std::optional<QString> viewerRole,
                              std::function<void()> onParticipate, QWidget* parent = nullptr);

    std::optional<qint64> viewerID() const { return viewerID_; }
    const std::optional<QString>& viewerRole() const { return viewerRole_; }
    SVNovemberLeaderboardStore* store() const { return store_; }
    SVNovemberRefreshLoop* refreshLoop() const { return loop_; }

    MacNavigationLink* header() const { return header_; }
    MacNavigationLink* panel() const { return panel_; }
    MacNavigationLink* disclaimer() const { return disclaimer_; }
    MacPlainButton* participateButton() const { return participate_; }

    NovemberPanelState panelState() const { return shownState_; }
    bool compact() const { return shownCompact_; }
    bool grey() const;
    QLabel* clockLabel() const { return clock_; }
    QLabel* dayLabel() const { return days_; }
    QList<SVNovemberRankRow*> panelRows() const;
    SVNovemberRankRow* ownRow() const { return ownRow_; }

    // Redraws the panel for the time now (the per-second tick does this).
    void tick();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeDetail() const;
    void rebuildPanel(NovemberPanelState state, bool ended, bool compact);
    void updateCountdown();

    std::optional<qint64> viewerID_;
    std::optional<QString> viewerRole_;
    std::function<void()> onParticipate_;
    SVNovemberLeaderboardStore* store_;
    MacNavigationLink* header_;
    MacNavigationLink* panel_;
    QVBoxLayout* panelLayout_;
    MacNavigationLink* disclaimer_;
    MacPlainButton* participate_;
    SVNovemberRefreshLoop* loop_;
    QString shownKey_;
    NovemberPanelState shownState_ = NovemberPanelState::Loading;
    bool shownCompact_ = false;
    QPointer<QLabel> clock_;
    QPointer<QLabel> days_;
    QPointer<SVNovemberRankRow> ownRow_;
    QList<QPointer<SVNovemberRankRow>> rows_;
    int reportGeneration_ = 0;
};

} // namespace skyvane
