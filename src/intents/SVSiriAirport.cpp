/*
 * Turns the server's airport list into records and takes them along one of two ways. A name search
 * goes through matchAirports and, for several matches, airportForChoice to the one airport that
 * airportAnswerText describes; a position goes through nearestAirports to
 * nearbyAirportsAnswerText. The label ties the first way together: it is what is offered, what
 * comes back as the choice, and what opens the answer. Input of the wrong shape gives an empty
 * optional rather than an exception, and no results are kept between calls.
 */
#include "intents/SVSiriAirport.h"

#include "intents/IntentHTTP.h"
#include "intents/SVIntentText.h"
#include "model/JsonRead.h"
#include "net/UserPerceivedText.h"

#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {

constexpr int kMaxAirportChoices = 10;
constexpr qsizetype kAirportQueryLength = 100;
constexpr qsizetype kAirportIntroLength = 160;
constexpr int kNearestAirportCount = 3;

// None means that the key is missing or its value is not a string. An empty string is returned as
// a value, so callers that want text must test for that themselves.
std::optional<QString> airportJsonText(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

bool airportHasUsableCoordinates(const SVSiriAirport& airport) {
    if (!airport.latitude || !airport.longitude)
        return false;
    const double latitude = *airport.latitude;
    const double longitude = *airport.longitude;
    // The finite test is needed beside the ranges: every comparison with NaN is false, so NaN
    // would pass the two limits. Exactly 90 and 180 are accepted.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 ||
        std::abs(longitude) > 180)
        return false;
    // Airports placed at the origin are unplaced ones.
    return !(std::abs(latitude) <= 0.000001 && std::abs(longitude) <= 0.000001);
}

} // namespace

std::optional<QList<SVSiriAirport>> airportList(const nlohmann::json& reply) {
    if (!reply.is_object())
        return std::nullopt;
    const auto results = reply.find("results");
    if (results == reply.end() || !results->is_array())
        return std::nullopt;
    // One element that is not an object refuses the whole list, while an object with a bad id or
    // name is only skipped below. An empty array passes and gives an empty list, which is a
    // different result from none.
    if (!std::all_of(results->begin(), results->end(), [](const nlohmann::json& v) { return v.is_object(); }))
        return std::nullopt;
    QList<SVSiriAirport> airports;
    QSet<qint64> seen;
    for (const nlohmann::json& object : *results) {
        const auto id = object.find("id");
        const std::optional<qint64> airportID = nonNegativeInt(id == object.end() ? nullptr : &*id);
        if (!airportID || *airportID <= 0 || seen.contains(*airportID))
            continue;
        // The id is marked before the name is read, so an entry without a name still uses up its
        // id and a later entry with the same id is skipped.
        seen.insert(*airportID);
        const std::optional<QString> name = airportJsonText(object, "airport_name");
        if (!name)
            continue;
        // Joined in the order IATA, ICAO: both give "CAN / ZGGG", a single one stands without the
        // separator, and none leaves the text empty, which airportLabel relies on to omit the
        // brackets.
        QStringList codes;
        for (const char* key : {"iata_code", "icao_code"})
            if (const std::optional<QString> code = airportJsonText(object, key); code && !code->isEmpty())
                codes.append(*code);
        airports.append(SVSiriAirport{*airportID, *name, codes.join(QStringLiteral(" / ")),
                                      json::realOrIntOrText(object, "latitude"),
                                      json::realOrIntOrText(object, "longitude")});
    }
    return airports;
}

QString airportLabel(const SVSiriAirport& airport) {
    if (airport.codes.isEmpty())
        return airport.name;
    return airport.name + QStringLiteral(" (") + airport.codes + u')';
}

// Filters, sorts, then rounds. The order comes from the unrounded metres: airports at 11600 m and
// 12400 m both read 12 km, yet the nearer one stays first.
QList<std::pair<SVSiriAirport, qint64>> nearestAirports(const QList<SVSiriAirport>& airports,
                                                        const GeoCoordinate& location) {
    QList<std::pair<SVSiriAirport, double>> measured;
    for (const SVSiriAirport& airport : airports)
        if (airportHasUsableCoordinates(airport))
            measured.append(
                {airport, location.distanceTo(GeoCoordinate(*airport.latitude, *airport.longitude))});
    // The id settles equal distances, so the result does not depend on the order in which the
    // server listed the airports.
    std::stable_sort(measured.begin(), measured.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second < b.second;
        return a.first.id < b.first.id;
    });
    QList<std::pair<SVSiriAirport, qint64>> nearest;
    for (const auto& [airport, metres] : measured) {
        if (nearest.size() == kNearestAirportCount)
            break;
        nearest.append({airport, qint64(std::llround(metres / 1000.0))});
    }
    return nearest;
}

// Labels are filled for a choice only; the other kinds leave them empty, so airportForChoice finds
// nothing for them.
SVAirportMatch matchAirports(const QList<SVSiriAirport>& airports) {
    SVAirportMatch match;
    match.airports = airports;
    if (airports.isEmpty()) {
        match.kind = SVAirportMatch::Kind::none;
        return match;
    }
    if (airports.size() == 1) {
        match.kind = SVAirportMatch::Kind::one;
        return match;
    }
    QStringList labels;
    for (const SVSiriAirport& airport : airports)
        labels.append(airportLabel(airport));
    // The chosen text is the only thing that leads back to an airport, so two equal labels could
    // not be told apart. Ten airports with different labels give a choice; eleven, or just two
    // with the same label, count as too many.
    const bool distinct = QSet<QString>(labels.begin(), labels.end()).size() == labels.size();
    if (airports.size() > kMaxAirportChoices || !distinct) {
        match.kind = SVAirportMatch::Kind::tooMany;
        return match;
    }
    match.kind = SVAirportMatch::Kind::choose;
    match.labels = labels;
    return match;
}

std::optional<SVSiriAirport> airportForChoice(const SVAirportMatch& match, const QString& chosen) {
    // Labels and airports are parallel lists joined by index. Both sizes are tested so that a
    // match filled in unevenly cannot be read past its end.
    for (qsizetype i = 0; i < match.labels.size() && i < match.airports.size(); ++i)
        if (match.labels.at(i) == chosen)
            return match.airports.at(i);
    return std::nullopt;
}

QString airportSearchText(const QString& query) {
    // Trimming comes first, so spaces in front of the query do not use up the 100 characters.
    return userPerceivedPrefix(query.trimmed(), kAirportQueryLength);
}

QString airportIntroduction(const QString& markup) {
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString text = markup;
    // Tags go before the cut, so they do not count towards the limit and the cut cannot leave half
    // a tag: "<p>ab</p>" counts as the two characters "ab". A "<" with no ">" after it stays in
    // the text.
    text.remove(tag);
    return userPerceivedPrefix(text, kAirportIntroLength);
}

// Each part is added on its own: a page without a usable total can still bring its introduction,
// and the reverse. Without a page object the answer is the label alone.
QString airportAnswerText(const SVSiriAirport& airport, const std::optional<nlohmann::json>& page) {
    QString text = airportLabel(airport);
    if (!page || !page->is_object())
        return text;
    const auto total = page->find("total");
    if (const std::optional<qint64> count = nonNegativeInt(total == page->end() ? nullptr : &*total))
        text += intentFormat(QStringLiteral("。图库中有 %lld 张相关照片。"), {qlonglong(*count)});
    const auto details = page->find("airport");
    if (details != page->end() && details->is_object())
        if (const std::optional<QString> intro = airportJsonText(*details, "intro_airport");
            intro && !intro->isEmpty())
            text += intentSentenceGap() + airportIntroduction(*intro);
    return text;
}

QString nearbyAirportsAnswerText(const QList<std::pair<SVSiriAirport, qint64>>& nearest) {
    if (nearest.isEmpty())
        return intentText(QStringLiteral("图库中暂无可用于距离查询的机场。"));
    QStringList lines{intentText(QStringLiteral("图库中距离该位置最近的机场："))};
    for (const auto& [airport, kilometres] : nearest)
        lines.append(intentFormat(QStringLiteral("%@，直线距离约 %lld 公里"),
                                  {airportLabel(airport), qlonglong(kilometres)}));
    return lines.join(u'\n');
}

std::optional<GeoCoordinate> parseIntentCoordinate(const QString& text) {
    // Exactly one comma is allowed, as it separates the two numbers: "23.39, 113.31" is read,
    // while "23,39,113,31" splits into four parts and gives none.
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    bool latitudeOK = false;
    bool longitudeOK = false;
    const QString latitudeText = parts.at(0).trimmed();
    const QString longitudeText = parts.at(1).trimmed();
    const double latitude = latitudeText.toDouble(&latitudeOK);
    const double longitude = longitudeText.toDouble(&longitudeOK);
    if (!latitudeOK || !longitudeOK || !std::isfinite(latitude) || !std::isfinite(longitude))
        return std::nullopt;
    const GeoCoordinate coordinate(latitude, longitude);
    if (!coordinate.isValid())
        return std::nullopt;
    return coordinate;
}

} // namespace skyvane
