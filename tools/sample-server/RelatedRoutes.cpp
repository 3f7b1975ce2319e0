// The photo window's neighbours: related photos (with items the client must drop, so the demo
// shows the filtering at work) and the download tracking.

#include "RouteContext.h"
#include "SampleData.h"
#include "SampleServer.h"

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

nlohmann::ordered_json relatedPhotoJson(const SamplePhoto& photo, std::optional<QString> registration = {}) {
    nlohmann::ordered_json out;
    out["id"] = photo.id;
    out["title"] = utf8(photo.title);
    out["registration_number"] = utf8(registration.value_or(photo.registration));
    out["file_path"] = utf8(photo.filePath());
    out["medium_url"] = utf8(photo.mediumPath());
    out["thumbnail_url"] = utf8(photo.thumbnailPath());
    out["user_id"] = photo.ownerID;
    return out;
}

ScriptedReply relatedPhotos(RouteContext& context) {
    const std::optional<qint64> id = integerText(context.queryValue(QStringLiteral("id")));
    const SamplePhoto* photo = id ? context.data().photo(*id) : nullptr;
    if (!photo)
        return failed(QStringLiteral("照片不存在"));
    const bool personalized = context.queryValue(QStringLiteral("personalized")) == u"1";
    nlohmann::ordered_json recommended = nlohmann::ordered_json::array();
    nlohmann::ordered_json aircraft = nlohmann::ordered_json::array();
    nlohmann::ordered_json photographer = nlohmann::ordered_json::array();
    // The photo itself leads every list: the client leaves it out.
    recommended.push_back(relatedPhotoJson(*photo));
    aircraft.push_back(relatedPhotoJson(*photo));
    photographer.push_back(relatedPhotoJson(*photo));
    int picked = 0;
    for (const SamplePhoto& other : context.data().photos()) {
        if (other.id == photo->id || other.status != u"approved")
            continue;
        // Personalised picks favour the same airline; the general ones are simply the next photos.
        const bool fits = personalized ? other.airline == photo->airline : other.id > photo->id;
        if (fits && picked < 6) {
            recommended.push_back(relatedPhotoJson(other));
            ++picked;
        }
        if (other.ownerID == photo->ownerID && photographer.size() < 7)
            photographer.push_back(relatedPhotoJson(other));
    }
    // The same aircraft: one written in lower case (kept), one of another aircraft and one without
    // a registration (both dropped).
    for (const SamplePhoto& other : context.data().photos()) {
        if (other.id == photo->id || other.status != u"approved")
            continue;
        if (aircraft.size() == 1)
            aircraft.push_back(relatedPhotoJson(other, photo->registration.toLower()));
        else if (aircraft.size() == 2)
            aircraft.push_back(relatedPhotoJson(other, other.registration + QStringLiteral("X")));
        else if (aircraft.size() == 3)
            aircraft.push_back(relatedPhotoJson(other, QString()));
        else if (aircraft.size() < 6)
            aircraft.push_back(relatedPhotoJson(other, photo->registration));
    }
    // One of another photographer, dropped by the client.
    for (const SamplePhoto& other : context.data().photos()) {
        if (other.ownerID != photo->ownerID) {
            photographer.push_back(relatedPhotoJson(other));
            break;
        }
    }
    return jsonReply({{"success", true},
                      {"source_photo_id", photo->id},
                      {"recommended", recommended},
                      {"aircraft", aircraft},
                      {"photographer", photographer}});
}

ScriptedReply trackDownload(RouteContext& context) {
    const std::optional<qint64> id = integerText(context.formValue(QStringLiteral("photo_id")));
    if (!id || !context.data().photo(*id))
        return failed(QStringLiteral("照片不存在"));
    return succeeded(QStringLiteral("已记录"));
}

} // namespace

// Where a photo's full-size file is fetched: even ids on the API's own host (a path under it), odd
// ids on the other name of this server (127.0.0.1 or localhost), as a storage host would be. The
// client names the API host in "Host" only when it is not the service's own address.
std::string sampleDownloadAddress(const SamplePhoto& photo, const test::RecordedRequest& request,
                                  quint16 port) {
    if (photo.id % 2 == 0)
        return utf8(photo.filePath());
    const bool apiIsLocalhost = request.header("Host").startsWith("localhost");
    const std::string other = apiIsLocalhost ? "127.0.0.1" : "localhost";
    return "https://" + other + ":" + std::to_string(port) + "/" + utf8(photo.filePath());
}

void SampleServer::addRelatedRoutes() {
    addRoute("GET", QStringLiteral("api/photo_related.php"), relatedPhotos);
    addRoute("POST", QStringLiteral("api/mobile/track_download.php"), trackDownload);
}

} // namespace skyvane::sample
