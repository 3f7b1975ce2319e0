#pragma once

// The airports of the gallery as the airport intents see them, and the pure steps of those intents:
// reading the server's list, the labels, the choice among matches, the nearest airports and the
// answer texts. Nothing here makes a request.

#include "intents/GeoCoordinate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>

namespace skyvane {

struct SVSiriAirport {
    qint64 id = 0;
    QString name;  // as the server gave it, not trimmed
    QString codes; // IATA and ICAO that are present, joined with " / "
    std::optional<double> latitude;
    std::optional<double> longitude;

    friend bool operator==(const SVSiriAirport&, const SVSiriAirport&) = default;
};

// The airports of a reply object already read as a success (its "results"), in the server's order:
// positive ids once each, a name that is a JSON text. None when "results" is not a list of objects.
std::optional<QList<SVSiriAirport>> airportList(const nlohmann::json& reply);

// The name, with the codes in brackets when there are any.
QString airportLabel(const SVSiriAirport& airport);

// At most three airports with usable coordinates nearest to `location`, with their distance in
// whole kilometres (halves away from zero); equal distances by ascending id.
QList<std::pair<SVSiriAirport, qint64>> nearestAirports(const QList<SVSiriAirport>& airports,
                                                        const GeoCoordinate& location);

// What the search's matches allow: an answer without a match, one airport, a choice among the
// labels, or a refusal asking for a more precise name.
struct SVAirportMatch {
    enum class Kind { none, one, choose, tooMany };
    Kind kind = Kind::none;
    QList<SVSiriAirport> airports;
    QStringList labels; // for choose: the label of each airport, in list order
};
SVAirportMatch matchAirports(const QList<SVSiriAirport>& airports);

// The airport whose label equals the chosen text exactly, the first in list order.
std::optional<SVSiriAirport> airportForChoice(const SVAirportMatch& match, const QString& chosen);

// The query as it is searched: trimmed and cut to 100 characters.
QString airportSearchText(const QString& query);

// The answer about one airport: its label, then the photo count and the introduction of the
// airport page's reply object when it was read as a success (none when it could not be).
QString airportAnswerText(const SVSiriAirport& airport, const std::optional<nlohmann::json>& page);

// The introduction as the answer carries it: markup tags removed, at most 160 characters.
QString airportIntroduction(const QString& markup);

// The answer naming the nearest airports, one line each; empty list: the no-airport sentence.
QString nearbyAirportsAnswerText(const QList<std::pair<SVSiriAirport, qint64>>& nearest);

// Reads "LAT,LON" in decimal degrees into a valid coordinate; anything else gives none.
std::optional<GeoCoordinate> parseIntentCoordinate(const QString& text);

} // namespace skyvane
