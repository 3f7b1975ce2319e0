#pragma once

#include "intents/SVIntentAnswer.h"
#include "net/CancellationToken.h"
#include "net/Errors.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace skyvane {

// The errors of the intents' own HTTP path and of the answer composers, by the codes the answers
// tell apart.
class URLError : public Error {
public:
    enum class Code { badServerResponse, userAuthenticationRequired, fileDoesNotExist, cannotParseResponse };

    explicit URLError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;

private:
    Code code_;
};

// What an intent request may take: 8 s without progress, 10 s in all, and a bounded reply.
inline constexpr int kIntentTransferTimeoutMs = 8'000;
inline constexpr qint64 kIntentRequestDeadlineMs = 10'000;
inline constexpr qint64 kMaxIntentReplyBytes = 4LL * 1024 * 1024;

// One GET on a session of its own (no cookies, no cache), discarded afterwards; the body of a 200
// reply unchanged. The token goes only to the API's own origin. Throws URLError for the other
// statuses, TransportError when the transfer fails or runs out of time, CancelledError.
QCoro::Task<QByteArray> fetchIntentData(QString path, std::optional<QString> token,
                                        CancellationToken cancel = {});

// Fetches and composes the answer of one read intent; every failure becomes one of four fixed
// sentences, so this never throws. Never changes the sign-in state.
QCoro::Task<SVIntentAnswer> makeIntentAnswer(SVIntentAnswerKind kind, CancellationToken cancel = {});
// The sentence a read intent answers with when its data path failed, in the intents' language:
// an expired sign-in says so, every other failure (cancellation included) is the one general text.
QString intentFailureSentence(const std::exception_ptr& error);
// The endpoint a kind is answered from ("api/…"); empty for the airport kinds.
QString intentAnswerPath(SVIntentAnswerKind kind);

// The reply as a JSON object whose "success" reads as true; throws the parser's error or
// URLError::cannotParseResponse.
nlohmann::json readSuccessObject(const QByteArray& bytes);
// JSON true or a number equal to 1.
bool readsAsTrue(const nlohmann::json* value);
// A decimal text ("+"/"-" and digits only) or an integral, finite, non-boolean number; never
// negative. `value` may be null (a missing member).
std::optional<qint64> nonNegativeInt(const nlohmann::json* value);
// Also booleans (1 and 0) and numbers with a fraction (cut toward zero); never negative.
std::optional<qint64> lenientNonNegativeInt(const nlohmann::json* value);
// The member `key` of an object, or null when `object` is no object or lacks it.
const nlohmann::json* jsonMember(const nlohmann::json* object, const char* key);

} // namespace skyvane
