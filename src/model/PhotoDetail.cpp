/*
 * Reads one photo's full record and derives from it the images, reviewer credits and page address
 * to show. Most members go through lenient readers, and the detail reply drops a record that still
 * fails while keeping its own success and message. The image methods fall back in steps, full
 * image to preview to the upload itself, so each returns none only when its last step has nothing.
 */
#include "model/PhotoDetail.h"

#include "model/ImageAddress.h"
#include "model/JsonRead.h"
#include "net/APIClient.h"
#include "net/Localization.h"

namespace skyvane {

namespace {

// Absent or null gives none; anything else must read as a lenient flag.
std::optional<bool> optionalLenientBool(const nlohmann::json& object, std::string_view key) {
    // Looked up here first because lenientBool gives a plain flag, which could not tell "not sent"
    // from "no".
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return json::lenientBool(object, key);
}

// Never fails: whatever "success" holds that is no recognisable yes counts as no.
bool readSuccessFlag(const nlohmann::json& object) {
    // Takes an object; the reply's requireObject has run before this is called.
    const auto it = object.find("success");
    if (it == object.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    // Booleans are already handled, so this takes integers: 0 is no, and 1 or 2 is yes.
    if (auto number = json::optionalOrNone<qint64>(object, "success"))
        return *number != 0;
    if (it->is_string()) {
        const QString lowered = json::read<QString>(*it).toLower();
        return lowered == u"1" || lowered == u"true" || lowered == u"yes";
    }
    // Null, lists and objects end here as no.
    return false;
}

} // namespace

std::optional<QUrl> PhotoDetail::previewImageURL() const {
    // Largest first, passing over variants that are merely the upload under another key.
    if (auto url = distinctImage({largeURL, mediumURL, thumbnailURL}, filePath))
        return url;
    // Reached when no distinct variant exists; the upload is then better than no picture.
    if (isNonEmpty(filePath))
        return apiURL(*filePath);
    return std::nullopt;
}

std::optional<QUrl> PhotoDetail::fullImageURL() const {
    // Here the upload ranks above the variants, the reverse of the preview. previewImageURL is
    // reached only when neither address gives a URL.
    if (auto url = firstImageURL({downloadURL, filePath}))
        return url;
    return previewImageURL();
}

QList<PhotoReviewAttribution> PhotoDetail::reviewerAttributions() const {
    // An empty list sent by the server is returned as it is and does not bring in the
    // reviewerUsername credit.
    if (reviewers)
        return *reviewers;
    if (isNonEmpty(reviewerUsername))
        return {PhotoReviewAttribution{localizedText(QStringLiteral("审核员")), *reviewerUsername}};
    return {};
}

QUrl PhotoDetail::shareURL() const {
    // An id of 42 gives photo_detail.php?id=42, resolved by apiURL like the image paths.
    return apiURL(QStringLiteral("photo_detail.php?id=") + QString::number(id));
}

void from_json(const nlohmann::json& json, PhotoReviewAttribution& out) {
    json::requireObject(json);
    out.label = json::required<QString>(json, "label");
    out.username = json::required<QString>(json, "username");
}

void from_json(const nlohmann::json& json, PhotoDetail& out) {
    json::requireObject(json);
    // A missing id leaves 0, which shareURL would then put in the page address.
    out.id = json::lenientInt(json, "id").value_or(0);
    out.title = json::lenientText(json, "title").value_or(QString());
    out.registrationNumber = json::lenientText(json, "registration_number");
    out.airline = json::lenientText(json, "airline");
    out.airport = json::lenientText(json, "airport");
    out.aircraftType = json::lenientText(json, "aircraft_type");
    out.aircraftStatus = json::lenientText(json, "aircraft_status");
    out.photoTypesDisplay = json::lenientText(json, "photo_types_display");
    out.filePath = json::lenientText(json, "file_path");
    out.thumbnailURL = json::lenientText(json, "thumbnail_url");
    out.mediumURL = json::lenientText(json, "medium_url");
    out.largeURL = json::lenientText(json, "large_url");
    out.downloadURL = json::lenientText(json, "download_url");
    out.createdAt = json::lenientText(json, "created_at");
    out.reviewedAt = json::lenientText(json, "reviewed_at");
    out.viewsCount = json::lenientInt(json, "views_count");
    out.likesCount = json::lenientInt(json, "likes_count");
    out.downloadsCount = json::lenientInt(json, "downloads_count");
    out.sharesCount = json::lenientInt(json, "shares_count");
    // None means the reply did not say, which differs from a definite "not liked".
    out.isLiked = optionalLenientBool(json, "is_liked");
    out.isHot = json::lenientInt(json, "is_hot");
    out.hotReason = json::lenientText(json, "hot_reason");
    out.userID = json::lenientInt(json, "user_id");
    out.username = json::lenientText(json, "username");
    out.avatar = json::lenientText(json, "avatar");
    out.avatarURL = json::lenientText(json, "avatar_url");
    out.exif = json::lenientTextMap(json, "exif");
    out.status = json::lenientText(json, "status");
    out.isUncertain = json::lenientInt(json, "is_uncertain");
    out.uncertainReasons = json::lenientText(json, "uncertain_reasons");
    // A suggestion that cannot be read is dropped, so it does not cost the rest of the record.
    out.ai = json::optionalOrNone<AiTestSuggestion>(json, "ai");
    out.reviewerUsername = json::lenientText(json, "reviewer_username");
    // Stricter than the fields above: a credit without a label or username fails this conversion,
    // and the detail reply then holds no photo.
    out.reviewers = json::optional<QList<PhotoReviewAttribution>>(json, "reviewers");
}

void from_json(const nlohmann::json& json, PhotoDetailResponse& out) {
    json::requireObject(json);
    out.success = readSuccessFlag(json);
    // Independent of success: a reply may say yes and still hold none here, so check the photo
    // itself.
    out.photo = json::optionalOrNone<PhotoDetail>(json, "photo");
    out.message = json::lenientText(json, "message");
}

void from_json(const nlohmann::json& json, PhotoLikeResponse& out) {
    json::requireObject(json);
    // Unlike the detail reply, a "success" that is no recognisable flag fails the reading instead
    // of counting as no.
    out.success = json::lenientBool(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.liked = optionalLenientBool(json, "liked");
    out.likesCount = json::lenientInt(json, "likes_count");
}

} // namespace skyvane
