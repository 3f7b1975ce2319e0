#pragma once

// A point on the earth as the intents use it: a value, with the great-circle distance that picks
// the nearest airports. The desktop's location service itself is in the location module.

#include <cmath>

namespace skyvane {

class GeoCoordinate {
public:
    GeoCoordinate() = default;
    GeoCoordinate(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {}

    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    // Latitude within ±90 and longitude within ±180 degrees.
    bool isValid() const {
        return std::isfinite(latitude_) && std::isfinite(longitude_) && std::abs(latitude_) <= 90.0 &&
               std::abs(longitude_) <= 180.0;
    }

    // Metres along a great circle of a sphere with the earth's mean radius (haversine); 0 when
    // either point is not valid.
    double distanceTo(const GeoCoordinate& other) const {
        if (!isValid() || !other.isValid())
            return 0;
        constexpr double kEarthMeanRadiusMetres = 6'371'007.2;
        constexpr double kRadiansPerDegree = M_PI / 180.0;
        const double halfLatitude = std::sin((other.latitude_ - latitude_) * kRadiansPerDegree / 2);
        const double halfLongitude = std::sin((other.longitude_ - longitude_) * kRadiansPerDegree / 2);
        const double y = halfLatitude * halfLatitude + std::cos(latitude_ * kRadiansPerDegree) *
                                                           std::cos(other.latitude_ * kRadiansPerDegree) *
                                                           halfLongitude * halfLongitude;
        return 2 * std::asin(std::sqrt(y)) * kEarthMeanRadiusMetres;
    }

private:
    double latitude_ = NAN;
    double longitude_ = NAN;
};

} // namespace skyvane
