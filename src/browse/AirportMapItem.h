#pragma once

// The airport records of the map, the airport page and the activity editor's airport picker.

#include "model/PhotoItem.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// One airport. The server is loose about its kinds (ids and coordinates sometimes come as texts,
// flags as 0/1), so it is read key by key: a bad id becomes 0, bad coordinates and flags are left
// out, and only a text key holding something other than text fails the record.
struct AirportMapItem {
    qint64 id = 0;
    std::optional<QString> airportName;
    std::optional<QString> icaoCode;
    std::optional<QString> iataCode;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> introAirport;
    std::optional<QString> introCity;
    std::optional<bool> isClass4f;
    std::optional<bool> hasPhotos;
    std::optional<QString> sizeTier; // carried as the server names it

    // The trimmed name, else the IATA code, else the ICAO code (codes as stored), else
    // "机场 #<id>" in the interface language.
    QString displayName() const;
    // "IATA / ICAO" of the codes that are left after trimming; empty when none is.
    QString codeLine() const;
    // Whether the airport has a place on the map: both coordinates, within ±90 / ±180, and not
    // both (almost) zero, which the server sends for an airport it has no position for.
    bool hasMapPosition() const;

    friend bool operator==(const AirportMapItem&, const AirportMapItem&) = default;
};

size_t qHash(const AirportMapItem& item, size_t seed = 0) noexcept;

// The reply of the map and search requests. One element that is not an airport fails it.
struct AirportMapListResponse {
    bool success = false;
    std::optional<QList<AirportMapItem>> results;
    std::optional<QString> message;
};

// The reply of the airport page request.
struct AirportPageResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<AirportMapItem> airport;
    std::optional<QList<PhotoItem>> facilityPhotos;
    std::optional<QList<PhotoItem>> photos;
    std::optional<qint64> total;
};

void from_json(const nlohmann::json& json, AirportMapItem& out);
// Writes "id" always and every other key only when present.
void to_json(nlohmann::json& json, const AirportMapItem& item);
void from_json(const nlohmann::json& json, AirportMapListResponse& out);
void from_json(const nlohmann::json& json, AirportPageResponse& out);

} // namespace skyvane
