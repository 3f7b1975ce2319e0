/*
 * Describes the kinds of answer through one table and keeps finished answers for a limited time
 * under random ids. save stamps an answer with its expiry and makes room for it; answer checks the
 * expiry on each read and, for account kinds, that the current token still matches the owner's
 * fingerprint. The store does not set ownerToken itself, so it must be in the answer before save.
 */
#include "intents/SVIntentAnswer.h"

#include "net/APIClient.h"
#include "net/Clock.h"

#include <QCryptographicHash>
#include <QUuid>

namespace skyvane {

namespace {

struct AnswerKindRow {
    SVIntentAnswerKind kind;
    const char* raw;
    const char* title;
    bool account;
};

// The rows are reached by position, so they must follow the declaration order of
// SVIntentAnswerKind with none left out. A row out of place would give a kind another's name,
// title and account flag, and with that flag the wrong owner check.
constexpr AnswerKindRow kAnswerKindRows[] = {
    {SVIntentAnswerKind::dailyAircraft, "dailyAircraft", "每日飞机", false},
    {SVIntentAnswerKind::myPhotos, "myPhotos", "我的照片", true},
    {SVIntentAnswerKind::reviewProgress, "reviewProgress", "审核进度", true},
    {SVIntentAnswerKind::uploadQuota, "uploadQuota", "上传额度", true},
    {SVIntentAnswerKind::resetCards, "resetCards", "重置卡", true},
    {SVIntentAnswerKind::dailyPhotographer, "dailyPhotographer", "每日摄影师", false},
    {SVIntentAnswerKind::airport, "airport", "机场信息", false},
    {SVIntentAnswerKind::nearbyAirports, "nearbyAirports", "附近机场", false},
    {SVIntentAnswerKind::campaign, "campaign", "活动排名", true},
    {SVIntentAnswerKind::achievements, "achievements", "我的成就", true},
};

const AnswerKindRow& answerKindRow(SVIntentAnswerKind kind) {
    return kAnswerKindRows[int(kind)];
}

} // namespace

QString rawValue(SVIntentAnswerKind kind) {
    return QString::fromLatin1(answerKindRow(kind).raw);
}

std::optional<SVIntentAnswerKind> answerKindFromRaw(const QString& raw) {
    for (const AnswerKindRow& row : kAnswerKindRows) {
        if (raw == QLatin1String(row.raw))
            return row.kind;
    }
    return std::nullopt;
}

QString titleKey(SVIntentAnswerKind kind) {
    return QString::fromUtf8(answerKindRow(kind).title);
}

bool isAccountKind(SVIntentAnswerKind kind) {
    return answerKindRow(kind).account;
}

// The place an answer leads to by its kind alone. Review progress opens the member's photos
// limited to pending ones, and both airport kinds open the map, since a kind carries no airport
// id.
SVAppIntentDestination defaultDestination(SVIntentAnswerKind kind) {
    switch (kind) {
    case SVIntentAnswerKind::dailyAircraft:
        return SVAppIntentDestination::dailyAircraft();
    case SVIntentAnswerKind::myPhotos:
        return SVAppIntentDestination::myPhotos(false);
    case SVIntentAnswerKind::reviewProgress:
        return SVAppIntentDestination::myPhotos(true);
    case SVIntentAnswerKind::uploadQuota:
    case SVIntentAnswerKind::resetCards:
        return SVAppIntentDestination::upload();
    case SVIntentAnswerKind::dailyPhotographer:
        return SVAppIntentDestination::home();
    case SVIntentAnswerKind::airport:
    case SVIntentAnswerKind::nearbyAirports:
        return SVAppIntentDestination::map();
    case SVIntentAnswerKind::campaign:
        return SVAppIntentDestination::campaign();
    case SVIntentAnswerKind::achievements:
        return SVAppIntentDestination::achievements();
    }
    return SVAppIntentDestination::home();
}

// Equal tokens give equal hashes, so ownership can be compared without keeping the token in the
// store. ownerToken must be made with this same function, or the check in answer will not match.
QByteArray tokenFingerprint(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QString pageValue(const SVIntentAnswer& answer) {
    const QByteArray json = encodeDestination(answer.effectiveDestination());
    if (json.isEmpty())
        return rawValue(answer.kind);
    return QString::fromUtf8(json);
}

SVIntentAnswerStore& SVIntentAnswerStore::shared() {
    static auto* store = new SVIntentAnswerStore();
    return *store;
}

QString SVIntentAnswerStore::save(SVIntentAnswer answer) {
    const qint64 now = Clock::shared().monotonicMs();
    // Expired entries go first so that they do not count towards the capacity. If the store is
    // still full, all of it is dropped, including answers not yet expired, and their ids then find
    // nothing.
    answers_.removeIf([now](const auto& entry) { return entry.value().expiresAtMs <= now; });
    if (answers_.size() >= kCapacity)
        answers_.clear();
    // The id is upper case without braces, and lookups compare it exactly, so it has to be passed
    // back unchanged.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    answers_.insert(id, Entry{now + kLifetimeMs, std::move(answer)});
    return id;
}

std::optional<SVIntentAnswer> SVIntentAnswerStore::answer(const QString& id) const {
    const auto entry = answers_.constFind(id);
    // Uses the same limit as the sweep in save: an answer is gone at the very millisecond it
    // expires. This method is const, so an expired entry is only hidden here and removed by a
    // later save.
    if (entry == answers_.cend() || entry->expiresAtMs <= Clock::shared().monotonicMs())
        return std::nullopt;
    if (isAccountKind(entry->answer.kind)) {
        // Bound to the member who asked: gone once they sign out or someone else signs in.
        const std::optional<QString> token = APIClient::shared().token();
        // Signed out, there is no current fingerprint, which differs from any stored one. A new
        // token for the same member also gives a different hash, so answers saved under the old
        // token are no longer returned.
        const std::optional<QByteArray> current =
            token ? std::optional<QByteArray>(tokenFingerprint(*token)) : std::nullopt;
        if (current != entry->answer.ownerToken)
            return std::nullopt;
    }
    return entry->answer;
}

} // namespace skyvane
