#pragma once

#include "model/CommunityStats.h"
#include "model/Leaderboard.h"
#include "ui/KeyedLoad.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QButtonGroup;
class QVBoxLayout;

namespace skyvane {

// The home page's figures: the community's ("Skyvane 数据"), the member's own ("我的数据") and the
// leaderboards ("排行榜"), each shown once it arrived, with one shared message when the community
// figures or the leaderboards are missing. Loads when shown and again for every change of member.
class MacHomeExtras : public QWidget {
    Q_OBJECT
public:
    explicit MacHomeExtras(QWidget* parent = nullptr);

    const std::optional<CommunityStats>& stats() const { return stats_; }
    const std::optional<CommunityStats>& personal() const { return personal_; }
    const std::optional<LeaderboardData>& rankings() const { return rankings_; }
    const std::optional<QString>& error() const { return error_; }
    // "approved", "reviewed" or "featured"; switching shows another list without a request.
    const QString& tab() const { return tab_; }
    void setTab(const QString& tab);
    // The entries of the selected list (approved for any other tab value).
    QList<LeaderboardEntry> rows() const;

    // Loads again from the empty state, superseding a load that runs.
    void reload();
    bool loading() const;

    // "今日+3", "今日+0", "今日-3"; green from zero up, red below.
    static QString changeLineText(qint64 change);
    static QColor changeLineColor(qint64 change);
    // Orange, gray and brown for the first three positions, the text colour after them.
    static QColor rankColor(qsizetype position, const QPalette& palette);
    // The reviewer avatars shown (at most three) and whether the ellipsis follows (four or more
    // reviewers online, whatever the number of profiles).
    static qsizetype reviewerAvatarCount(const CommunityStats& stats);
    static bool showsReviewerEllipsis(const CommunityStats& stats);

Q_SIGNALS:
    // A load finished and its outcome is shown (also when it changed nothing).
    void loadFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    void render();
    void renderRows();
    QWidget* communitySection();
    QWidget* personalSection();
    QWidget* leaderboardSection();

    std::optional<CommunityStats> stats_;
    std::optional<CommunityStats> personal_;
    std::optional<LeaderboardData> rankings_;
    QString tab_ = QStringLiteral("approved");
    std::optional<QString> error_;

    KeyedLoad* load_;
    QVBoxLayout* column_;
    QWidget* rowsHost_ = nullptr;
    QButtonGroup* tabs_ = nullptr;
};

} // namespace skyvane
