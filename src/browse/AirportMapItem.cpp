/*
 * Turns airport JSON into records and back, and derives display texts and the map-position test
 * from a record. Reading tolerates odd kinds in ids, coordinates and flags through local helpers,
 * while the other keys go through the shared readers. Writing uses the typed fields, so an id that
 * arrived as text leaves as a number. The list and page replies hold the same airport record.
 */
#include "browse/AirportMapItem.h"

#include "model/RecordHash.h"

#include "model/JsonRead.h"
#include "net/Localization.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <string_view>

namespace skyvane {

namespace {

// A JSON number, else a text that is a whole C-locale decimal number ("31.15", "-7", "1e3").
std::optional<double> airportCoordinate(const nlohmann::json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number())
        return it->get<double>();
    if (!it->is_string())
        return std::nullopt;
    std::string_view text = it->get_ref<const std::string&>();
    // from_chars takes no "+", which a number text may carry (but not as "+-1").
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this check "+-1" would lose its plus and be read as -1.
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: from_chars stops at the first character it cannot use and still
    // reports success, so "31.15N" gives 31.15 with end at the N. An out-of-range text such as
    // "1e999" sets the error instead. Leading blanks fail too, since from_chars does not skip
    // them. The texts "nan" and "inf" do parse; hasMapPosition() turns such values down later.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// true or false, else an integer with non-zero meaning true; texts are not read.
std::optional<bool> airportFlag(const nlohmann::json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_boolean())
        return it->get<bool>();
    // A value that is no integer gives none rather than false, so an unreadable flag stays
    // distinct from one that is off.
    if (auto number = json::optionalOrNone<qint64>(object, key))
        return *number != 0;
    return std::nullopt;
}

// An integer (5 or 5.0), else an integer text; 0 for anything else.
qint64 airportIdentifier(const nlohmann::json& object) {
    const auto it = object.find("id");
    if (it == object.end())
        return 0;
    // A missing key, an unreadable text and a real "0" all end up as 0, so records with id 0
    // cannot be told apart by id.
    if (it->is_string())
        return json::parseIntegerText(it->get_ref<const std::string&>()).value_or(0);
    return json::optionalOrNone<qint64>(object, "id").value_or(0);
}

std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    // Blank text counts as absent, which lets displayName() fall through to the codes and
    // codeLine() skip an entry.
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

QString AirportMapItem::displayName() const {
    if (auto name = trimmedNonEmpty(airportName))
        return *name;
    // Only emptiness is tested, because the code is returned as stored; codeLine() trims instead.
    if (iataCode && !iataCode->isEmpty())
        return *iataCode;
    if (icaoCode && !icaoCode->isEmpty())
        return *icaoCode;
    return localizedFormat(QStringLiteral("机场 #%d"), id);
}

QString AirportMapItem::codeLine() const {
    QStringList codes;
    // IATA comes first: "PVG" and "ZSPD" give "PVG / ZSPD", and a single code stands without the
    // separator.
    for (const auto& code : {iataCode, icaoCode}) {
        if (auto trimmed = trimmedNonEmpty(code))
            codes.append(*trimmed);
    }
    return codes.join(QStringLiteral(" / "));
}

bool AirportMapItem::hasMapPosition() const {
    if (!latitude || !longitude)
        return false;
    const double lat = std::fabs(*latitude);
    const double lng = std::fabs(*longitude);
    // Written so that NaN fails every comparison and so the test.
    if (!(lat <= 90.0) || !(lng <= 180.0))
        return false;
    // One coordinate away from zero is enough, so an airport on the equator at 0, 6.5 passes,
    // while 0, 0 and 0.0000005, 0 do not.
    return lat > 0.000001 || lng > 0.000001;
}

size_t qHash(const AirportMapItem& item, size_t seed) noexcept {
    // Lists the fields the defaulted operator== compares. A field that equality ignored must not
    // be added, or equal records could hash differently.
    return hashRecord(seed, item.id, item.airportName, item.icaoCode, item.iataCode, item.latitude,
                      item.longitude, item.introAirport, item.introCity, item.isClass4f, item.hasPhotos,
                      item.sizeTier);
}

void from_json(const nlohmann::json& json, AirportMapItem& out) {
    // Has to come first: find() on a non-object merely reports the key as absent, so the local
    // helpers would take a stray number for an airport with id 0 and no coordinates.
    json::requireObject(json);
    out.id = airportIdentifier(json);
    out.airportName = json::optional<QString>(json, "airport_name");
    out.icaoCode = json::optional<QString>(json, "icao_code");
    out.iataCode = json::optional<QString>(json, "iata_code");
    out.latitude = airportCoordinate(json, "latitude");
    out.longitude = airportCoordinate(json, "longitude");
    out.introAirport = json::optional<QString>(json, "intro_airport");
    out.introCity = json::optional<QString>(json, "intro_city");
    out.isClass4f = airportFlag(json, "is_class_4f");
    out.hasPhotos = airportFlag(json, "has_photos");
    out.sizeTier = json::optional<QString>(json, "size_tier");
}

void to_json(nlohmann::json& json, const AirportMapItem& item) {
    json = nlohmann::json::object();
    json["id"] = item.id;
    json::putOptional(json, "airport_name", item.airportName);
    json::putOptional(json, "icao_code", item.icaoCode);
    json::putOptional(json, "iata_code", item.iataCode);
    json::putOptional(json, "latitude", item.latitude);
    json::putOptional(json, "longitude", item.longitude);
    json::putOptional(json, "intro_airport", item.introAirport);
    json::putOptional(json, "intro_city", item.introCity);
    json::putOptional(json, "is_class_4f", item.isClass4f);
    json::putOptional(json, "has_photos", item.hasPhotos);
    json::putOptional(json, "size_tier", item.sizeTier);
}

void from_json(const nlohmann::json& json, AirportMapListResponse& out) {
    json::requireObject(json);
    // The reply must carry this key. Results may be absent, which stays distinct from an empty
    // list.
    out.success = json::required<bool>(json, "success");
    out.results = json::optional<QList<AirportMapItem>>(json, "results");
    out.message = json::optional<QString>(json, "message");
}

void from_json(const nlohmann::json& json, AirportPageResponse& out) {
    json::requireObject(json);
    // Again the one required key, so a failed reply can consist of it and a message alone.
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.airport = json::optional<AirportMapItem>(json, "airport");
    out.facilityPhotos = json::optional<QList<PhotoItem>>(json, "facility_photos");
    out.photos = json::optional<QList<PhotoItem>>(json, "photos");
    out.total = json::optional<qint64>(json, "total");
}

} // namespace skyvane
