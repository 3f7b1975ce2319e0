#pragma once

#include <QMetaType>

namespace skyvane {

// A region of the map: its centre and its extent, in degrees. Spans are not clamped: a region
// larger than the world is passed on as it is.
struct CoordinateRegion {
    double latitude = 0;
    double longitude = 0;
    double latitudeDelta = 0;
    double longitudeDelta = 0;

    friend bool operator==(const CoordinateRegion&, const CoordinateRegion&) = default;
};

// Where the map opens: centred on 31.2 N 121.4 E, 8 by 8 degrees.
inline constexpr CoordinateRegion kDefaultMapRegion{31.2, 121.4, 8.0, 8.0};

} // namespace skyvane

Q_DECLARE_METATYPE(skyvane::CoordinateRegion)
