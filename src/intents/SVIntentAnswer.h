#pragma once

#include "intents/SVAppIntentDestination.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace skyvane {

// What a read intent was asked, in declaration order; the raw value is the case name.
enum class SVIntentAnswerKind {
    dailyAircraft,
    myPhotos,
    reviewProgress,
    uploadQuota,
    resetCards,
    dailyPhotographer,
    airport,
    nearbyAirports,
    campaign,
    achievements,
};

QString rawValue(SVIntentAnswerKind kind);
// Exact, case-sensitive; any other text is no kind.
std::optional<SVIntentAnswerKind> answerKindFromRaw(const QString& raw);
// The Chinese title; show it through intentText.
QString titleKey(SVIntentAnswerKind kind);
// The page that shows more of what the kind answers.
SVAppIntentDestination defaultDestination(SVIntentAnswerKind kind);
// Answers about the member's own account: they are fetched with the sign-in token and bound to it.
bool isAccountKind(SVIntentAnswerKind kind);

// The SHA-256 of a sign-in token: what an answer keeps of the token that fetched it, so the token
// itself never lives longer than the request.
QByteArray tokenFingerprint(const QString& token);

struct SVIntentAnswer {
    SVIntentAnswerKind kind = SVIntentAnswerKind::dailyAircraft;
    QString text;
    // The fingerprint of the token the answer was fetched with; none without one.
    std::optional<QByteArray> ownerToken;
    std::optional<SVAppIntentDestination> destination;

    SVAppIntentDestination effectiveDestination() const {
        return destination ? *destination : defaultDestination(kind);
    }
    friend bool operator==(const SVIntentAnswer&, const SVIntentAnswer&) = default;
};

// The JSON form of the answer's page (see encodeDestination), or the kind's raw value.
QString pageValue(const SVIntentAnswer& answer);

// The answers of the last two minutes, kept in memory for their snippets. Main thread only.
class SVIntentAnswerStore {
public:
    static constexpr qint64 kLifetimeMs = 120'000;
    static constexpr int kCapacity = 8;

    static SVIntentAnswerStore& shared();

    // Drops expired answers, empties the store when it still holds kCapacity, and keeps the answer
    // under a new id (an upper-case UUID) for kLifetimeMs.
    QString save(SVIntentAnswer answer);
    // None when unknown, expired, or about an account that is no longer the signed-in one.
    std::optional<SVIntentAnswer> answer(const QString& id) const;
    int count() const { return int(answers_.size()); }
    void clear() { answers_.clear(); }

private:
    struct Entry {
        qint64 expiresAtMs;
        SVIntentAnswer answer;
    };
    QHash<QString, Entry> answers_;
};

} // namespace skyvane
