// The official chat group: its QR record, each member's wish not to be offered it, and the
// administrators' upload of a new code.

#include "OfficialGroupRoutes.h"

#include "RouteContext.h"
#include "SampleQRCode.h"
#include "SampleServer.h"

#include <QDateTime>
#include <QImage>
#include <QSet>
#include <QTimeZone>

#include <memory>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;
using Json = nlohmann::ordered_json;

// Serves one path with two methods: GET returns the current group record, and POST either uploads
// a new code or hides the offer for the caller. Each server has its own state, held by the route
// handlers and also listed in a static table, through which setSampleOfficialGroupStart() reaches
// it from outside. Uploads and seeded records both go through storeGroupImage(), which assigns
// version, path and expiry together. Expiry is worked out when a reply is built, so an expired
// record stays and is merely marked.
const QString kGroupRoutePath = QStringLiteral("api/official_group.php");
constexpr qint64 kGroupLifetimeSeconds = 7 * 24 * 3600;

struct SampleGroupRecord {
    QString imagePath;
    qint64 version = 0;
    QDateTime uploadedAt;
    QDateTime expiresAt;
};

struct SampleGroupState {
    std::optional<SampleGroupRecord> record;
    qint64 version = 0; // the last version handed out, also once a record is gone
    // Ids of members who hid the offer. A new upload does not clear it.
    QSet<qint64> hiddenFor;
};

// One state per server, so tests that start several servers never share one.
QHash<const SampleServer*, std::shared_ptr<SampleGroupState>>& sampleGroupStates() {
    static QHash<const SampleServer*, std::shared_ptr<SampleGroupState>> states;
    return states;
}

QString groupServerTime(const QDateTime& instant) {
    // The text is Shanghai time and carries no offset; expires_timestamp gives the same expiry as
    // a plain instant.
    return instant.toTimeZone(QTimeZone("Asia/Shanghai")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Json groupRecordJSON(const SampleGroupRecord& record) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {{"image_path", utf8(record.imagePath)},
            {"version", record.version},
            {"uploaded_at", utf8(groupServerTime(record.uploadedAt))},
            {"expires_at", utf8(groupServerTime(record.expiresAt))},
            {"expires_timestamp", double(record.expiresAt.toSecsSinceEpoch())},
            {"is_expired", record.expiresAt <= now}};
}

Json groupReply(const SampleGroupState& state, const SampleMember* member) {
    // Without a record, data is sent as null. The reply has hidden and viewer_id only for a
    // signed-in member.
    Json reply = {{"success", true}, {"data", state.record ? groupRecordJSON(*state.record) : Json()}};
    if (member) {
        reply["hidden"] = state.hiddenFor.contains(member->id);
        reply["viewer_id"] = member->id;
    }
    return reply;
}

void storeGroupImage(SampleServer& server, SampleGroupState& state, const QByteArray& png,
                     const QDateTime& uploadedAt) {
    // Raised first because the path contains it: each upload gets a new path and leaves earlier
    // pictures as they are.
    ++state.version;
    SampleGroupRecord record;
    record.imagePath = QStringLiteral("uploads/official-group-%1.png").arg(state.version);
    record.version = state.version;
    record.uploadedAt = uploadedAt;
    record.expiresAt = uploadedAt.addSecs(kGroupLifetimeSeconds);
    server.data().setImage(record.imagePath, SampleImage{png, "image/png"});
    state.record = record;
}

ScriptedReply groupUpload(SampleServer& server, SampleGroupState& state, RouteContext& context,
                          const SampleMember& member) {
    if (member.role != u"admin")
        return failed(QStringLiteral("仅管理员可以更换二维码"), 403);
    const std::optional<MultipartFields> fields = parseMultipart(context.request());
    const QByteArray& body = context.request().body;
    // The upload must match exactly: one text field, the version, and a file part whose headers
    // appear in the raw body with this very name, file name and type, in this order.
    if (!fields || !fields->hasFile || fields->text.size() != 1 ||
        !fields->text.contains(QStringLiteral("version")) ||
        !body.contains("Content-Disposition: form-data; name=\"qrcode\"; filename=\"official-group.png\"\r\n"
                       "Content-Type: image/png\r\n"))
        return failed(QStringLiteral("上传字段不正确"), 400);
    const std::optional<qint64> version = integerText(fields->text.value(QStringLiteral("version")));
    if (!version)
        return failed(QStringLiteral("版本号无效"), 400);
    // The sender states the version it last saw, 0 if there was no record. If two administrators
    // both saw 3, the first upload creates 4 and the second, still sending 3, is refused and does
    // not replace it.
    const qint64 current = state.record ? state.record->version : 0;
    if (*version != current)
        return failed(QStringLiteral("二维码已被其他管理员更新，请刷新后再提交"));
    // Both the PNG signature and a successful decode are required; the stored bytes are the ones
    // received.
    if (!fields->file.startsWith("\x89PNG\r\n\x1a\n") || QImage::fromData(fields->file, "PNG").isNull())
        return failed(QStringLiteral("二维码图片无效"), 400);
    // The limit is 8 * 1024 * 1024 bytes, and a file of exactly that size is accepted.
    if (fields->file.size() > 8'388'608)
        return failed(QStringLiteral("图片不能超过8MB"), 413);
    storeGroupImage(server, state, fields->file, QDateTime::currentDateTimeUtc());
    Json reply = groupReply(state, &member);
    reply["message"] = "二维码已更新";
    return jsonReply(reply);
}

} // namespace

void setSampleOfficialGroupStart(SampleServer& server, SampleOfficialGroupStart start) {
    // The server must already be in the table, so its routes have to be added before this is
    // called.
    SampleGroupState& state = *sampleGroupStates().value(&server);
    // Only the record goes; the version counter runs on, so a later record does not reuse a number
    // or path.
    state.record.reset();
    if (start == SampleOfficialGroupStart::Empty)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With a lifetime of seven days, an upload nine days ago expired two days ago, and one from
    // two days ago has five days left.
    const QDateTime uploaded = start == SampleOfficialGroupStart::Expired ? now.addDays(-9) : now.addDays(-2);
    // The seconds are taken off the upload time, so 10:15:42 becomes 10:15:00 and the expiry ends
    // on a full minute too.
    storeGroupImage(server, state,
                    sampleQRCodePNG(QStringLiteral("https://www.skyvane.example/group/official")),
                    uploaded.addSecs(-uploaded.time().second()));
}

void SampleServer::addOfficialGroupRoutes() {
    auto state = std::make_shared<SampleGroupState>();
    // Has to come before setSampleOfficialGroupStart() below, which looks the state up in this
    // table.
    sampleGroupStates().insert(this, state);
    // The pointer serves only as a key here and is not dereferenced, since the server is already
    // being destroyed. Removing it keeps a later server at the same address from finding an old
    // entry.
    connect(this, &QObject::destroyed, [server = this] { sampleGroupStates().remove(server); });
    setSampleOfficialGroupStart(*this, SampleOfficialGroupStart::Current);

    addRoute("GET", kGroupRoutePath,
             [state](RouteContext& context) { return jsonReply(groupReply(*state, context.member())); });
    addRoute("POST", kGroupRoutePath, [this, state](RouteContext& context) {
        SampleMember* member = context.member();
        if (!member)
            return unauthorized();
        // The body's form decides the operation: multipart means an upload, anything else must
        // carry the action "hide".
        if (context.isMultipart())
            return groupUpload(*this, *state, context, *member);
        if (context.formValue(QStringLiteral("action")) != QStringLiteral("hide"))
            return failed(QStringLiteral("未知操作"), 400);
        // A set, so hiding twice has the same result as hiding once.
        state->hiddenFor.insert(member->id);
        return jsonReply(groupReply(*state, member));
    });
}

} // namespace skyvane::sample
