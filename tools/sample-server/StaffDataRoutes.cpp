// The staff data page: the activity forecast and each staff member's own review summary.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <vector>

#include <cmath>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;
using Json = nlohmann::ordered_json;

// Produces the figures of the staff pages by formula instead of from stored history: sine waves
// over time give the forecasts and daily series, and member ids and review counts give the
// personal totals. Both entry handlers check for a member and then for a staff role before they
// build anything. staffForecast assembles series and evaluations from forecastPoint, while
// staffStatsHub picks one of three replies by the action parameter. As the curves depend only on
// time and a base level, asking again for the same moment gives the same numbers.
constexpr qint64 kForecastDay = 86400;

bool isStatsStaff(const SampleMember& member) {
    return member.role == u"admin" || member.role == u"reviewer" || member.role == u"senior_reviewer";
}

// A day's activity of a metric: a weekly rhythm around the metric's own level.
double forecastLevel(double base, qint64 time) {
    // Time is turned into fractional days since the epoch. The first wave repeats every 7 days and
    // the second about every 4.8, and together they keep the level between 0.67 and 1.33 times the
    // base.
    const double day = double(time) / double(kForecastDay);
    return base * (1.0 + 0.25 * std::sin(day * 2.0 * M_PI / 7.0) + 0.08 * std::sin(day * 1.3));
}

// The level is an amount per day, so it is scaled by the share of a day that the period covers: a
// level of 24 over 3600 seconds gives 1.0. The result is rounded to one decimal.
Json forecastPoint(double base, qint64 time, qint64 period, bool withRange, bool withActual) {
    const double predicted =
        std::round(forecastLevel(base, time) * double(period) / double(kForecastDay) * 10) / 10;
    Json point = {{"time", time}, {"predicted", predicted}};
    if (withRange) {
        // Multiplying by 7.8 and dividing by 10 after rounding gives 78 percent of the prediction
        // to one decimal, and the upper bound is 124 percent. A prediction of 10 gets the range
        // 7.8 to 12.4.
        point["lower"] = std::round(predicted * 7.8) / 10;
        point["upper"] = std::round(predicted * 12.4) / 10;
    }
    // The invented actual lies between 0.85 and 1.15 times the prediction before rounding. It
    // comes from the sine of the time and not from a random source, so it stays the same between
    // requests.
    if (withActual)
        point["actual"] = std::round(predicted * (0.85 + 0.3 * std::fabs(std::sin(double(time)))) * 10) / 10;
    return point;
}

// Point times lie after asof: the first is one day later and the last is asof plus the number of
// days.
Json forecastSeries(double base, qint64 asof, int days) {
    Json points = Json::array();
    double total = 0;
    for (int day = 1; day <= days; ++day) {
        Json point = forecastPoint(base, asof + day * kForecastDay, kForecastDay, true, false);
        // Summing the rounded values keeps the total in line with the points the client lists. The
        // value has to be read before the point is moved into the array.
        total += point["predicted"].get<double>();
        points.push_back(std::move(point));
    }
    Json series = {{"points", points}, {"total", std::round(total * 10) / 10}};
    // Only the 30-day series carries finer points: four periods of six hours a day, 120 in all,
    // the first six hours after asof.
    if (days == 30) {
        Json detail = Json::array();
        for (int period = 1; period <= days * 4; ++period)
            detail.push_back(
                forecastPoint(base, asof + period * (kForecastDay / 4), kForecastDay / 4, true, false));
        series["detail_points"] = detail;
    }
    return series;
}

// Compares prediction and actual hour by hour. Each hour gets a point, but only the first observed
// hours have an actual and enter the sums, so with 48 of 168 hours observed the last 120 points
// show a prediction alone.
Json forecastComparison(double base, qint64 from, int hours, int observed) {
    Json points = Json::array();
    double predicted = 0;
    double actual = 0;
    for (int hour = 1; hour <= hours; ++hour) {
        Json point = forecastPoint(base, from + hour * 3600, 3600, false, hour <= observed);
        // The error compares only the hours that have happened.
        if (hour <= observed)
            predicted += point["predicted"].get<double>();
        if (point.contains("actual"))
            actual += point["actual"].get<double>();
        points.push_back(std::move(point));
    }
    // Positive when more happened than was predicted; absolute_error drops the sign.
    const double difference = std::round((actual - predicted) * 10) / 10;
    Json comparison = {{"predicted", std::round(predicted * 10) / 10},
                       {"actual", std::round(actual * 10) / 10},
                       {"difference", difference},
                       {"absolute_error", std::fabs(difference)},
                       {"points", points}};
    // The guard avoids dividing by zero, and the key is simply absent when nothing was observed. A
    // difference of 5 against an actual of 40 gives 12.5.
    if (actual > 0)
        comparison["percentage_error"] = std::round(std::fabs(difference) / actual * 1000) / 10;
    return comparison;
}

// Each number is the metric's level per day; forecastPoint scales it down for shorter periods. The
// keys become the JSON keys of both the forecasts and the evaluations.
const std::pair<const char*, double> kForecastMetrics[] = {
    {"uploads", 180}, {"registrations", 24}, {"reviews", 150}, {"appeals", 6}, {"approvals", 120}};

// Evaluates all metrics over one window starting at from. The complete flag is true only when the
// observed hours reach the window's length, and reconstructed is left out altogether when false.
Json forecastEvaluation(qint64 from, int hours, int observed, bool reconstructed) {
    Json metrics = Json::object();
    for (const auto& [key, base] : kForecastMetrics)
        metrics[key] = forecastComparison(base, from, hours, observed);
    Json evaluation = {{"asof", from},
                       {"end", from + hours * 3600},
                       {"observed_hours", observed},
                       {"complete", observed >= hours},
                       {"metrics", metrics}};
    if (reconstructed)
        evaluation["reconstructed"] = true;
    return evaluation;
}

ScriptedReply staffForecast(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!isStatsStaff(*member))
        return failed(QStringLiteral("无权访问"), 403);
    // Statistics reach the last whole hour.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Dropping the remainder rounds down to the full hour: 7250 becomes 7200.
    const qint64 asof = now - now % 3600;
    Json forecasts = Json::object();
    for (const auto& [key, base] : kForecastMetrics) {
        forecasts[key] = {{"3", forecastSeries(base, asof, 3)},
                          {"7", forecastSeries(base, asof, 7)},
                          {"30", forecastSeries(base, asof, 30)}};
    }
    // The forecast id follows the hour and stays between 9000 and 9999. The evaluations cover
    // different states on purpose: the 3-day window is fully observed, the 7-day one began two
    // days ago and has 48 of its 168 hours, and the 30-day one is null.
    return jsonReply({{"success", true},
                      {"viewer_id", member->id},
                      {"can_backtest", member->role == u"admin"},
                      {"asof", asof},
                      {"forecast_id", 9000 + asof / 3600 % 1000},
                      {"training_days", 412},
                      {"forecasts", forecasts},
                      {"errors",
                       {{"3", forecastEvaluation(asof - 3 * kForecastDay, 72, 72, false)},
                        {"7", forecastEvaluation(asof - 2 * kForecastDay, 168, 48, false)},
                        {"30", nullptr}}},
                      {"past24", forecastEvaluation(asof - kForecastDay, 24, 24, true)}});
}

// Daily points ending today, newest last, labelled "MM-dd"; longer ranges are weekly or monthly.
Json statsSeries(const QString& range, double base, double swing, bool rate) {
    // Ten days serve "10d" and also any range name not matched below, which is why siteDetail
    // checks the name beforehand.
    int days = 10;
    int step = 1;
    if (range == u"1m")
        days = 30;
    else if (range == u"6m")
        days = 182;
    else if (range == u"1y")
        days = 365;
    else if (range == u"all")
        days = 6 * 365; // several years of daily points
    const QDate today = QDateTime::currentDateTimeUtc().date();
    Json points = Json::array();
    // Counting down to 0 makes today the last point; ten days run from nine days ago to today.
    for (int back = days - 1; back >= 0; back -= step) {
        const QDate day = today.addDays(-back);
        // Ranges of a year or more put the year in the label, as month and day alone would repeat.
        const QString label = range == u"all" || range == u"1y" ? day.toString(QStringLiteral("yyyy-MM-dd"))
                                                                : day.toString(QStringLiteral("MM-dd"));
        const double julian = double(day.toJulianDay());
        // The two sines reach at most 1 + 0.3, so dividing by 1.3 keeps the wave within the swing:
        // base 180 with swing 60 stays between 120 and 240.
        const double wave = (std::sin(julian / 60.0) + 0.3 * std::sin(julian / 3.0)) * swing / 1.3;
        double value = std::round((base + wave) * 10) / 10;
        // A rate is a percentage and is held within 0 to 100 whatever base and swing are passed.
        if (rate)
            value = std::clamp(value, 0.0, 100.0);
        Json point = {{"label", utf8(label)}};
        // A day now and then has no figure: the client draws it as 0.
        if (day.toJulianDay() % 211 != 0)
            point["value"] = value;
        points.push_back(std::move(point));
    }
    return points;
}

ScriptedReply reviewDetail(RouteContext& context) {
    // Reviewers by their review count, most first.
    std::vector<const SampleMember*> reviewers;
    for (const SampleMember& m : context.data().members()) {
        if (m.role == u"reviewer" || m.role == u"senior_reviewer" || m.role == u"admin")
            reviewers.push_back(&m);
    }
    // The total is derived from the member alone, so the order is repeatable. Id 3 gives 633 % 500
    // = 133, thus 1033 plus the reviews done.
    const auto total = [](const SampleMember* m) { return 900 + m->reviewsDone + (m->id * 211) % 500; };
    // Being stable, the sort leaves members with equal totals in the order of the member list.
    std::stable_sort(reviewers.begin(), reviewers.end(),
                     [&](const SampleMember* a, const SampleMember* b) { return total(a) > total(b); });
    Json rankings = Json::array();
    for (std::size_t i = 0; i < reviewers.size(); ++i) {
        const SampleMember* m = reviewers[i];
        // The rank is the position plus one, so equal totals still get different ranks.
        rankings.push_back({{"rank", qint64(i + 1)},
                            {"user_id", m->id},
                            {"username", utf8(m->username)},
                            {"total_reviews", total(m)},
                            {"is_self", context.member() && context.member()->id == m->id}});
    }
    return jsonReply({{"success", true},
                      {"review_count_series", statsSeries(QStringLiteral("10d"), 140, 40, false)},
                      {"leaderboard", {{"unlocked", true}, {"rankings", rankings}}}});
}

ScriptedReply siteDetail(const QString& range) {
    static const QStringList known = {QStringLiteral("10d"), QStringLiteral("1m"), QStringLiteral("6m"),
                                      QStringLiteral("1y"), QStringLiteral("all")};
    if (!known.contains(range))
        return failed(QStringLiteral("未知范围"), 400);
    return jsonReply({{"success", true},
                      {"range", utf8(range)},
                      {"mode", "daily"},
                      {"upload_series", statsSeries(range, 180, 60, false)},
                      {"pass_rate_series", statsSeries(range, 78, 12, true)}});
}

// The role is checked before the action is read, so someone without access gets 403 for unknown
// actions as well.
ScriptedReply staffStatsHub(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!isStatsStaff(*member))
        return failed(QStringLiteral("无权访问"), 403);
    const QString action = context.queryValue(QStringLiteral("action"));
    if (action == u"review_detail")
        return reviewDetail(context);
    if (action == u"site_detail")
        return siteDetail(context.queryValue(QStringLiteral("range")));
    if (action != u"hub")
        return failed(QStringLiteral("未知操作"), 400);
    // The same week as the review team's table shows for the member.
    const qint64 week = 40 + (member->id * 37) % 160 + member->reviewsDone;
    // Grows with each review the member has done. The rejected count is a fifth in whole numbers,
    // so 1200 and 1203 both give 240, while the approval rate is a constant.
    const qint64 reviewed = 1200 + member->reviewsDone;
    const Json self = {{"id", member->id},
                       {"username", utf8(member->username)},
                       {"role", utf8(member->role)},
                       {"availability", "available"},
                       {"version", 3},
                       {"reviewed_count", week},
                       {"daily_average", double(week) / 7.0}};
    return jsonReply({{"success", true},
                      {"review",
                       {{"self_member", self},
                        {"total_reviewed", reviewed},
                        {"rejected_count", reviewed / 5},
                        {"approval_rate", 80.2},
                        {"appeals_handled", 37}}}});
}

} // namespace

void SampleServer::addStaffDataRoutes() {
    addRoute("GET", QStringLiteral("api/staff_data_forecast.php"), staffForecast);
    addRoute("GET", QStringLiteral("api/admin_stats_dashboard.php"), staffStatsHub);
}

} // namespace skyvane::sample
