/*
 * Works out what the campaign's views display from plain values: the status, the countdown and
 * which ranking entries go where. Times are seconds held in doubles, and the server's time is
 * passed in by the caller, so nothing here reads a clock or keeps state. The start and end come
 * from the report when there is one.
 */
#include "campaign/SVNovemberCampaignStatus.h"

#include "net/Localization.h"

#include <cmath>
#include <limits>

namespace skyvane {

NovemberCampaignStatus novemberCampaignStatus(double serverNow, double start, double end) {
    if (serverNow < start)
        return NovemberCampaignStatus::NotStarted;
    if (serverNow >= end)
        return NovemberCampaignStatus::Ended;
    return NovemberCampaignStatus::Running;
}

double novemberStart(const std::optional<SVNovemberReport>& report) {
    return report ? report->starts_at : kNovemberFallbackStart;
}

double novemberEnd(const std::optional<SVNovemberReport>& report) {
    return report ? report->ends_at : kNovemberFallbackEnd;
}

QString novemberStatusKey(NovemberCampaignStatus status) {
    switch (status) {
    case NovemberCampaignStatus::NotStarted:
        return QStringLiteral("活动尚未开始");
    case NovemberCampaignStatus::Running:
        return QStringLiteral("活动进行中");
    case NovemberCampaignStatus::Ended:
        // Ended shares the return after the switch, so every path yields a key.
        break;
    }
    return QStringLiteral("活动已结束");
}

// Splits one whole number of seconds, so days and clock always agree. With 93784.2 seconds left,
// rounding up gives 93785: 1 day and "02:03:05". A NaN difference counts as 0.
NovemberCountdown novemberCountdown(double start, double serverNow) {
    const double remaining = std::ceil(start - serverNow);
    qint64 s = 0;
    // Clamped before the conversion: a double at or past 2^63 has no 64-bit integer value.
    if (std::isnan(remaining) || remaining < 1)
        s = 0;
    else if (remaining >= 9223372036854775807.0)
        s = std::numeric_limits<qint64>::max();
    else
        s = qint64(remaining);
    NovemberCountdown out;
    out.seconds = s;
    out.days = s / 86400;
    out.clock = QString::asprintf("%02lld:%02lld:%02lld", (long long)(s / 3600 % 24),
                                  (long long)(s / 60 % 60), (long long)(s % 60));
    out.dayText = QString::number(out.days) + u' ' + localizedText(QStringLiteral("天"));
    return out;
}

bool novemberPanelIsCompact(qreal width) {
    return width < 400;
}

NovemberCardEntries novemberCardEntries(const QList<SVNovemberRank>& rankings) {
    NovemberCardEntries out;
    out.leading = rankings.mid(0, 3);
    // mid() stops at the end of the list, so four rankings give one row and three or fewer give
    // none.
    out.rows = rankings.mid(3, 2);
    return out;
}

QList<int> novemberListIndexes(const QList<SVNovemberRank>& rankings,
                               const std::optional<SVNovemberRank>& own) {
    QList<int> out;
    out.reserve(rankings.size());
    for (qsizetype i = 0; i < rankings.size(); ++i) {
        // Skipped entries leave gaps, as the result holds positions in the original list: with the
        // viewer second of three, it is 0 and 2.
        if (own && rankings[i].id == own->id)
            continue;
        out.append(int(i));
    }
    return out;
}

bool novemberListShowsEmptyText(const QList<SVNovemberRank>& rankings) {
    return rankings.isEmpty();
}

} // namespace skyvane
