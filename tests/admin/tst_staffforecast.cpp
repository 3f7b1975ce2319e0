/*
 * Checks how a staff forecast reply is decoded from JSON and how the decoded value is searched.
 * The decoding table takes one valid document, replaces or removes a single member through a JSON
 * pointer, and compares only whether decoding succeeds. Exceptions from the decoder become an
 * empty optional, so a row asserts acceptance or refusal but not the reason. The lookups case
 * decodes the same document unchanged and asks it for series, evaluations and comparisons by their
 * text keys.
 */
#include "support/TestMain.h"

#include "admin/SVStaffForecast.h"
#include "model/JsonRead.h"

#include <nlohmann/json.hpp>

using namespace skyvane;

namespace {

// A whole valid reply; each row of the table changes one member of it.
nlohmann::json forecastFixture() {
    // Has neither lower nor upper, so the row that writes lower alone really makes a one-sided
    // range.
    const nlohmann::json point = {{"time", 1790000000}, {"predicted", 12}};
    // The braces around point make a one-element array: nlohmann reads a braced list as an object
    // only when every element is a pair that starts with a string.
    const nlohmann::json comparison = {{"predicted", 10.0},
                                       {"actual", 12.0},
                                       {"difference", 2.0},
                                       {"absolute_error", 2},
                                       {"points", {point}}};
    // In errors, "30" is null and "7" is missing, which gives lookups one key of each kind. The
    // window of "3" is 10000 seconds long, so two whole hours fit in it.
    return {{"success", true},
            {"viewer_id", 31},
            {"can_backtest", false},
            {"asof", 1790000000},
            {"forecast_id", 7},
            {"training_days", 30},
            {"forecasts",
             {{"uploads", {{"7", {{"points", {point}}, {"total", 12}}}}},
              {"unknown_metric", {{"3", {{"points", nlohmann::json::array()}, {"total", 0}}}}}}},
            {"errors",
             {{"3",
               {{"asof", 1789990000},
                {"end", 1790000000},
                {"observed_hours", 2},
                {"complete", false},
                {"metrics", {{"uploads", comparison}}}}},
              {"30", nullptr}}},
            {"past24",
             {{"asof", 1789913600},
              {"end", 1790000000},
              {"observed_hours", 24},
              {"complete", true},
              {"metrics", {{"uploads", comparison}}}}}};
}

std::optional<SVStaffForecastResponse> decodeForecast(const nlohmann::json& body) {
    try {
        return json::read<SVStaffForecastResponse>(body);
    } catch (const DecodeError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

class TestStaffForecast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decoding_data() {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("value"); // JSON text; "<remove>" removes the member
        QTest::addColumn<bool>("accepted");
        const auto row = [](const char* name, const char* pointer, const char* value, bool accepted) {
            QTest::newRow(name) << QString::fromUtf8(pointer) << QString::fromUtf8(value) << accepted;
        };
        // Writes true over true, so this row proves the fixture itself is accepted. Without it the
        // refusal rows could pass for an unrelated reason.
        row("as sent", "/success", "true", true);
        row("success as 1", "/success", "1", false);
        row("success as text", "/success", "\"true\"", false);
        // A number with a zero fraction still counts as whole; 31.5 in the next row does not.
        row("viewer_id as 31.0", "/viewer_id", "31.0", true);
        row("viewer_id as 31.5", "/viewer_id", "31.5", false);
        // This is 2^63, one more than a signed 64-bit integer can hold. The row expects a refusal,
        // not an id that has wrapped to a negative number.
        row("viewer_id beyond 64 bits", "/viewer_id", "9223372036854775808", false);
        row("viewer_id as text", "/viewer_id", "\"31\"", false);
        row("errors absent", "/errors", "<remove>", false);
        row("errors empty", "/errors", "{}", true);
        // The fixture has no "/errors/7", so the assignment adds it. Null is allowed here but
        // refused for a metric or a series under forecasts.
        row("errors member null", "/errors/7", "null", true);
        row("forecasts member null", "/forecasts/uploads", "null", false);
        row("series member null", "/forecasts/uploads/7", "null", false);
        row("series without total", "/forecasts/uploads/7/total", "<remove>", false);
        row("total as integer", "/forecasts/uploads/7/total", "12", true);
        row("point time 1.5", "/forecasts/uploads/7/points/0/time", "1.5", false);
        row("point lower without upper", "/forecasts/uploads/7/points/0/lower", "3", true);
        row("empty detail points", "/forecasts/uploads/7/detail_points", "[]", true);
        // The replacement lacks total. An unfamiliar metric name does not excuse its series from
        // the checks.
        row("unknown metric malformed", "/forecasts/unknown_metric/3", "{\"points\": []}", false);
        row("metrics member null", "/past24/metrics/uploads", "null", false);
        row("percentage_error null", "/past24/metrics/uploads/percentage_error", "null", true);
        row("reconstructed as 1", "/past24/reconstructed", "1", false);
        row("past24 absent", "/past24", "<remove>", true);
        row("past24 null", "/past24", "null", true);
        row("comparison without points", "/errors/3/metrics/uploads/points", "<remove>", false);
        row("complete as text", "/errors/3/complete", "\"no\"", false);
    }
    void decoding() {
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        nlohmann::json body = forecastFixture();
        const nlohmann::json::json_pointer at(pointer.toStdString());
        // For "/errors" the parent pointer is the root, so the erase acts on body itself. The rows
        // with "<remove>" name object members, which erase finds by key.
        if (value == u"<remove>")
            body[at.parent_pointer()].erase(at.back());
        else
            body[at] = nlohmann::json::parse(value.toStdString());
        QCOMPARE(decodeForecast(body).has_value(), accepted);
    }

    void lookups() {
        const std::optional<SVStaffForecastResponse> reply = decodeForecast(forecastFixture());
        // A failed QVERIFY leaves the function, so the lines below do not dereference an empty
        // optional.
        QVERIFY(reply);
        QVERIFY(reply->series(QStringLiteral("uploads"), QStringLiteral("7")));
        QCOMPARE(reply->series(QStringLiteral("uploads"), QStringLiteral("7"))->total, 12.0);
        // A missing horizon under a known metric and, next, a missing metric must both give an
        // empty result.
        QVERIFY(!reply->series(QStringLiteral("uploads"), QStringLiteral("30")));
        QVERIFY(!reply->series(QStringLiteral("reviews"), QStringLiteral("7")));
        QVERIFY(reply->evaluation(QStringLiteral("3")));
        QVERIFY(!reply->evaluation(QStringLiteral("30"))); // null
        QVERIFY(!reply->evaluation(QStringLiteral("7")));  // absent
        QVERIFY(reply->backtestComparison(QStringLiteral("uploads")));
        QVERIFY(!reply->backtestComparison(QStringLiteral("appeals")));
        // The uploads comparison was found just above, so its absence after the reset shows that
        // the lookup goes through past24.
        SVStaffForecastResponse withoutPast = *reply;
        withoutPast.past24.reset();
        QVERIFY(!withoutPast.backtestComparison(QStringLiteral("uploads")));
    }
};

SKYVANE_TEST_MAIN(TestStaffForecast)

#include "tst_staffforecast.moc"
