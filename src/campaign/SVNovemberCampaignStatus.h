#pragma once

#include "campaign/SVNovemberLeaderboard.h"

#include <QString>

namespace skyvane {

// The campaign's dates while no report says otherwise: 2026-11-01 and 2026-12-01, 00:00 in UTC+8.
inline constexpr double kNovemberFallbackStart = 1793462400;
inline constexpr double kNovemberFallbackEnd = 1796054400;
// How often the views ask for the ranking again, counted from the end of the previous load.
inline constexpr qint64 kNovemberReloadIntervalMs = 60'000;

enum class NovemberCampaignStatus { NotStarted, Running, Ended };

// Not started strictly before the start; ended from the end instant on.
NovemberCampaignStatus novemberCampaignStatus(double serverNow, double start, double end);
// The start and end of the report, or the fallbacks without one.
double novemberStart(const std::optional<SVNovemberReport>& report);
double novemberEnd(const std::optional<SVNovemberReport>& report);
// "活动尚未开始", "活动进行中" or "活动已结束", as keys.
QString novemberStatusKey(NovemberCampaignStatus status);

// The countdown to the start: the remaining time taken up to the next whole second, never below
// 0, and clamped to the largest 64-bit count when the start is beyond that range.
struct NovemberCountdown {
    qint64 seconds = 0;
    qint64 days = 0;
    QString clock;   // "HH:MM:SS", the hours within the day
    QString dayText; // "2 天"
};
NovemberCountdown novemberCountdown(double start, double serverNow);

// The card's panel is compact strictly below 400 points.
bool novemberPanelIsCompact(qreal width);

// Which entries the card shows: the first three as leaders, the fourth and fifth as rows.
struct NovemberCardEntries {
    QList<SVNovemberRank> leading;
    QList<SVNovemberRank> rows;
};
NovemberCardEntries novemberCardEntries(const QList<SVNovemberRank>& rankings);

// The campaign window's list: the rankings in server order without the viewer's own entries
// (every entry with the id of `own`, when there is one).
QList<int> novemberListIndexes(const QList<SVNovemberRank>& rankings,
                               const std::optional<SVNovemberRank>& own);
// The window says "暂无符合条件的照片" only when the rankings themselves are empty.
bool novemberListShowsEmptyText(const QList<SVNovemberRank>& rankings);

} // namespace skyvane
