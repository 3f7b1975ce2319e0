/*
 * Defines the intents that open a place in the application. Each perform function hands a
 * destination to the shared router and reports an empty outcome; the photo search first checks
 * that it has a query. registerOpenIntents() describes these intents and adds them to the
 * registry, which is how the perform functions become reachable.
 */
#include "intents/SVAppIntentRouter.h"
#include "intents/SVIntentCatalog.h"
#include "intents/SVIntentText.h"
#include "net/UserPerceivedText.h"

namespace skyvane {

namespace {

// The outcome is empty once the request is handed over; it says nothing about whether the page has
// appeared.
QCoro::Task<SVIntentOutcome> publishOpenRequest(SVAppIntentDestination destination) {
    SVAppIntentRouter::shared().open(std::move(destination));
    co_return SVIntentOutcome::empty();
}

QCoro::Task<SVIntentOutcome> performOpenUpload(SVIntentArguments) {
    return publishOpenRequest(SVAppIntentDestination::upload());
}

QCoro::Task<SVIntentOutcome> performOpenDailyAircraft(SVIntentArguments) {
    return publishOpenRequest(SVAppIntentDestination::dailyAircraft());
}

QCoro::Task<SVIntentOutcome> performOpenMyPhotos(SVIntentArguments) {
    return publishOpenRequest(SVAppIntentDestination::myPhotos(false));
}

// Uses the same destination as the photos intent; the flag alone, true here and false there, tells
// the two apart.
QCoro::Task<SVIntentOutcome> performOpenReviewProgress(SVIntentArguments) {
    return publishOpenRequest(SVAppIntentDestination::myPhotos(true));
}

QCoro::Task<SVIntentOutcome> performSearchPhotos(SVIntentArguments arguments) {
    const QString query = preparedSearchQuery(arguments.value(QStringLiteral("query")));
    // A missing or blank query asks for the value and leaves the router untouched, so no empty
    // search opens.
    if (query.isEmpty())
        co_return SVIntentOutcome::needsValue(QStringLiteral("query"),
                                              intentText(QStringLiteral("请提供搜索内容")));
    SVAppIntentRouter::shared().open(SVAppIntentDestination::search(query));
    co_return SVIntentOutcome::empty();
}

SVIntentDefinition openIntent(const char* typeName, const char* title, SVIntentPerform perform) {
    SVIntentDefinition definition;
    definition.typeName = QString::fromLatin1(typeName);
    // The titles hold Chinese text and must be read as UTF-8, while the type names are plain
    // ASCII.
    definition.title = QString::fromUtf8(title);
    definition.opensApplication = true;
    definition.perform = perform;
    return definition;
}

} // namespace

// Trims before cutting, so surrounding blanks do not count towards the limit. A query of blanks
// becomes empty, which performSearchPhotos() treats as missing.
QString preparedSearchQuery(const QString& query) {
    return userPerceivedPrefix(query.trimmed(), kSearchIntentQueryLimit);
}

void registerOpenIntents(SVIntentRegistry& registry) {
    using Auth = SVIntentAuthentication;
    SVIntentDefinition upload = openIntent("SVOpenUploadIntent", "上传照片", performOpenUpload);
    // Requires local device authentication, as the two photo intents below do; the search and the
    // daily aircraft set no such demand here.
    upload.authentication = Auth::requiresLocalDeviceAuthentication;
    upload.toolIntent = true;
    registry.add(upload);

    SVIntentDefinition search = openIntent("SVSearchPhotosIntent", "搜索照片", performSearchPhotos);
    search.toolIntent = true;
    // The null stands where the account item in ReadIntents.cpp names its reader. This query has
    // none, so performSearchPhotos() has to trim and cut the text itself.
    search.parameters = {SVIntentParameter{QStringLiteral("query"),
                                           QStringLiteral("搜索内容"),
                                           QString(),
                                           QStringLiteral("请说出注册号、机型、机场或摄影师"),
                                           nullptr,
                                           {}}};
    registry.add(search);

    SVIntentDefinition daily =
        openIntent("SVOpenDailyAircraftIntent", "打开每日飞机", performOpenDailyAircraft);
    daily.discoverable = false;
    registry.add(daily);

    SVIntentDefinition myPhotos = openIntent("SVOpenMyPhotosIntent", "打开我的照片", performOpenMyPhotos);
    myPhotos.discoverable = false;
    myPhotos.authentication = Auth::requiresLocalDeviceAuthentication;
    registry.add(myPhotos);

    SVIntentDefinition review =
        openIntent("SVOpenReviewProgressIntent", "打开审核进度", performOpenReviewProgress);
    review.discoverable = false;
    review.authentication = Auth::requiresLocalDeviceAuthentication;
    registry.add(review);
}

} // namespace skyvane
