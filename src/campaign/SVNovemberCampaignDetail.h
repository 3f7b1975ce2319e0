#pragma once

#include "campaign/SVNovemberLeaderboard.h"
#include "campaign/SVNovemberRanking.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace skyvane {

class MacCollapsibleSection;
class SVNovemberAvatarImage;
class SVNovemberRankRow;
class SVNovemberRefreshLoop;

// The whole ranking as one painted list of fixed 56-point rows: only the rows in view are drawn
// and only their avatars are fetched, so a ranking of any length costs no widget per row. A
// click opens the member's public profile on the enclosing navigation stack.
class SVNovemberRankingList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    // How long the list rests before the avatars of the rows in view are asked for.
    static constexpr qint64 kAvatarRestMs = 120;

    explicit SVNovemberRankingList(QWidget* parent = nullptr);

    // The rankings in server order and which of them to list.
    void setEntries(QList<SVNovemberRank> rankings, QList<int> indexes);
    int rowCount() const { return int(indexes_.size()); }
    const SVNovemberRank& entryAt(int row) const { return rankings_[indexes_[row]]; }
    // The row under a point of the widget; -1 outside every row.
    int rowAt(const QPoint& point) const;
    int avatarsHeld() const { return int(avatars_.size()); }
    // How many rows the last paint drew: those in view only.
    int rowsPaintedLast() const { return rowsPaintedLast_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void entryActivated(qint64 userID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const SVNovemberAvatarImage* avatarFor(const SVNovemberRank& entry) const;
    // Fetches the avatars of the rows in view once the list has rested a moment, so rows that
    // only fly past while scrolling ask for nothing.
    QCoro::Task<void> fetchVisibleAvatars(CancellationToken cancel);
    QRect visibleRows() const;

    QList<SVNovemberRank> rankings_; // shared with the report, never copied
    QList<int> indexes_;
    QHash<QUrl, SVNovemberAvatarImage*> avatars_;
    CancellationSource avatarRest_;
    int rowsPaintedLast_ = 0;
    int hovered_ = -1;
    int pressed_ = -1;
};

// The campaign's detail view, titled "活动详情": dates and the live status, the prizes, the terms,
// and the whole ranking with the viewer's own row on top. Owns its own store; the content of the
// "november-campaign" window and the page the campaign card opens.
class SVNovemberCampaignDetail : public QWidget {
    Q_OBJECT
public:
    SVNovemberCampaignDetail(std::optional<qint64> viewerID, std::optional<QString> viewerRole,
                             QWidget* parent = nullptr);

    std::optional<qint64> viewerID() const { return viewerID_; }
    const std::optional<QString>& viewerRole() const { return viewerRole_; }
    // The window keeps its view when the member changes and tells it whose it is now.
    void setViewer(std::optional<qint64> viewerID, std::optional<QString> viewerRole);

    SVNovemberLeaderboardStore* store() const { return store_; }
    SVNovemberRefreshLoop* refreshLoop() const { return loop_; }
    QLabel* statusLine() const { return status_; }
    MacCollapsibleSection* terms() const { return terms_; }
    SVNovemberRankingList* list() const { return list_; }
    SVNovemberRankRow* ownRow() const { return ownRow_; }
    QLabel* emptyText() const { return empty_; }
    QWidget* failure() const { return failure_; }
    QPushButton* retryButton() const { return retry_; }
    QWidget* progress() const { return progress_; }
    QAction* refreshAction() const { return refresh_; }
    QProgressBar* refreshIndicator() const { return refreshIndicator_; }

    // Redraws the status line for the time now (the per-second tick does this).
    void tick();
    // What Ctrl+R and F5 do: load the whole ranking, with the small indicator until it returns.
    QCoro::Task<void> refreshNow();

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    std::optional<qint64> viewerID_;
    std::optional<QString> viewerRole_;
    SVNovemberLeaderboardStore* store_;
    QLabel* status_;
    MacCollapsibleSection* terms_;
    QWidget* ownHost_;
    QPointer<SVNovemberRankRow> ownRow_;
    SVNovemberRankingList* list_;
    QLabel* empty_;
    QWidget* failure_;
    QPushButton* retry_;
    QWidget* progress_;
    QAction* refresh_;
    QProgressBar* refreshIndicator_;
    SVNovemberRefreshLoop* loop_;
    int refreshing_ = 0;
};

} // namespace skyvane
