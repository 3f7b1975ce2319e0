// The desktop's location service (GeoClue) through Qt Positioning.

#include "intents/LocationModule.h"

#include <QGeoPositionInfoSource>
#include <QtPlugin>

namespace skyvane {

namespace {

// Reports at most once, through `settle`. The source is also the context object of both
// connections, so destroying the request destroys the source and cuts the lambdas that hold
// `this`; if nothing had arrived by then, `done` stays uncalled.
class QtLocationRequest final : public LocationRequest {
public:
    QtLocationRequest(std::unique_ptr<QGeoPositionInfoSource> source, int timeoutMs,
                      std::function<void(std::optional<GeoCoordinate>)> done)
        : source_(std::move(source)), done_(std::move(done)) {
        // Both signals are connected before requestUpdate, since a source may report an error
        // during that very call. `done` can then run before the constructor has returned.
        QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, source_.get(),
                         [this](const QGeoPositionInfo& info) { settle(usablePosition(info)); });
        QObject::connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, source_.get(),
                         [this](QGeoPositionInfoSource::Error) { settle(std::nullopt); });
        source_->requestUpdate(timeoutMs);
    }

private:
    static std::optional<GeoCoordinate> usablePosition(const QGeoPositionInfo& info) {
        if (!info.isValid() || !info.coordinate().isValid())
            return std::nullopt;
        // Accuracy is optional: a fix that lacks it is accepted, while a negative one such as -1
        // makes the fix unusable.
        if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy) &&
            info.attribute(QGeoPositionInfo::HorizontalAccuracy) < 0)
            return std::nullopt;
        return GeoCoordinate(info.coordinate().latitude(), info.coordinate().longitude());
    }

    void settle(std::optional<GeoCoordinate> fix) {
        if (!done_)
            return;
        const auto done = std::move(done_);
        // A moved-from std::function is in an unspecified state, so it is cleared explicitly. A
        // second signal, even one raised while `done` runs, then stops at the test above.
        done_ = nullptr;
        done(fix);
    }

    std::unique_ptr<QGeoPositionInfoSource> source_;
    std::function<void(std::optional<GeoCoordinate>)> done_;
};

} // namespace

class QtLocationModule final : public QObject, public LocationModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.skyvane.LocationModule/1")
    Q_INTERFACES(skyvane::LocationModule)
public:
    std::unique_ptr<LocationRequest>
    requestFix(int timeoutMs, std::function<void(std::optional<GeoCoordinate>)> done) override {
        std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
        // With no default source the caller gets null and `done` is never called.
        if (!source)
            return nullptr;
        return std::make_unique<QtLocationRequest>(std::move(source), timeoutMs, std::move(done));
    }
};

} // namespace skyvane

#include "QtLocationModule.moc"
