/*
 * Answers a read intent from credentials to finished sentence. makeIntentAnswer loads the token,
 * fetches the kind's endpoint through fetchIntentData, passes the bytes to the composers and turns
 * a failure of that path into a fixed sentence. fetchIntentData uses a throwaway session, limits
 * the request by idle time, total time and size, and sorts the outcome into URLError,
 * TransportError or CancelledError. The JSON readers at the end are shared with the composers and
 * take a null pointer as a missing member.
 */
#include "intents/IntentHTTP.h"

#include "intents/IntentComposers.h"
#include "intents/SVIntentText.h"
#include "net/APIClient.h"
#include "net/AbortReply.h"
#include "net/Clock.h"
#include "net/DownloadLimits.h"
#include "net/NetworkTrust.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>

#include <cmath>
#include <memory>

namespace skyvane {

namespace {

// Marks a reply that the deadline ended, so that fetchIntentData can report a time-out instead of
// whatever error the abort left behind.
constexpr const char* kIntentDeadlineProperty = "sv.intent.deadline";

const QString& noTokenSentence() {
    static const QString text = QStringLiteral("请先打开 Skyvane 登录，再查询账户信息。");
    return text;
}

// Ends the reply once the whole request has taken `ms`; quietly over when `token` is cancelled
// first.
QCoro::Task<void> abortIntentReplyAfter(qint64 ms, QPointer<QNetworkReply> reply, CancellationToken token) {
    try {
        auto waiting = Clock::shared().wait(ms, token);
        co_await std::move(waiting);
    } catch (const CancelledError&) {
        // The usual end: fetchIntentData cancels this token as soon as its reply has finished.
        co_return;
    }
    if (abortReply(reply.data()))
        reply->setProperty(kIntentDeadlineProperty, true);
}

// Takes an optional sign and ASCII digits, with no spaces or decimal point; "007" is 7, while "+"
// and " 5" give nothing. For "12" the value runs 0, -1, -12 and is negated at the end.
std::optional<qint64> parseDecimalInteger(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    size_t at = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        at = 1;
    }
    if (at == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range holds the smallest 64-bit value.
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests for overflow before it can happen, as signed overflow is undefined. The division
        // rounds toward zero: for digit 8 the bound is -922337203685477580, which may still take
        // that digit and lands exactly on the minimum, while for digit 9 the bound is
        // -922337203685477579 and the same value is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The positive twin of the minimum is one more than a qint64 can hold, so it cannot be
    // negated.
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

// The value must be a string, as get_ref throws otherwise. "-0" is accepted as 0.
std::optional<qint64> nonNegativeFromText(const nlohmann::json& value) {
    const std::optional<qint64> parsed = parseDecimalInteger(value.get_ref<const std::string&>());
    if (!parsed || *parsed < 0)
        return std::nullopt;
    return parsed;
}

} // namespace

QString URLError::description() const {
    switch (code_) {
    case Code::badServerResponse:
        return QStringLiteral("bad server response");
    case Code::userAuthenticationRequired:
        return QStringLiteral("user authentication required");
    case Code::fileDoesNotExist:
        return QStringLiteral("file does not exist");
    case Code::cannotParseResponse:
        return QStringLiteral("cannot parse response");
    }
    return {};
}

// The parameters are taken by value because the coroutine suspends, and references to a caller's
// temporaries could dangle by the time it resumes.
QCoro::Task<QByteArray> fetchIntentData(QString path, std::optional<QString> token,
                                        CancellationToken cancel) {
    const QUrl url = apiURL(path);
    QNetworkRequest request(url);
    request.setTransferTimeout(kIntentTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setSslConfiguration(NetworkTrust::configuration());
    request.setRawHeader("X-Skyvane-Client", ("Skyvane-iOS/" + appVersionString()).toUtf8());
    request.setRawHeader("X-Skyvane-Role-Schema", "2");
    request.setRawHeader("Cache-Control", "no-store");
    // For any other origin the request is still sent, but without the Host override and the token.
    if (isAPIOrigin(url)) {
        if (const auto host = apiHostHeader())
            request.setRawHeader("Host", host->toUtf8());
        if (token)
            request.setRawHeader("Authorization", ("Bearer " + *token).toUtf8());
    }

    // A session of its own, gone with this call: intent traffic shares nothing with the client's.
    std::unique_ptr<QNetworkAccessManager> session(
        NetworkTrust::makeSession(nullptr, kIntentTransferTimeoutMs));
    // The session owns the reply and deletes it when this function ends, which is why the deadline
    // and the cancel hook hold a QPointer instead of this raw pointer.
    QNetworkReply* reply = session->get(request);
    capDownload(reply, kMaxIntentReplyBytes);
    CancellationSource deadlineOver;
    // Starts running at this call and is not awaited; cancelling deadlineOver ends it once the
    // reply is in.
    auto deadline = abortIntentReplyAfter(kIntentRequestDeadlineMs, reply, deadlineOver.token());
    const auto cancelHook =
        cancel.onCancel([watched = QPointer<QNetworkReply>(reply)] { abortReply(watched.data()); });
    // An abort during the set-up may already have finished the reply, in which case there is
    // nothing to wait for.
    if (!reply->isFinished()) {
        auto watched = qCoro(reply);
        auto finishing = watched.waitForFinished();
        co_await std::move(finishing);
    }
    // Stops the deadline before the checks below, each of which can leave by an exception. The
    // caller's cancellation is then tested first, because its abort also leaves an error on the
    // reply that would pass for a failed transfer.
    deadlineOver.cancel();
    cancel.throwIfCancelled();

    // Comes before the status, since an oversized reply can carry a 200.
    if (downloadExceededCap(reply))
        throw URLError(URLError::Code::badServerResponse);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP response arrived, so the transfer's own error decides, unless the
    // deadline was the cause.
    if (!status.isValid()) {
        if (reply->property(kIntentDeadlineProperty).toBool())
            throw TransportError(QNetworkReply::TimeoutError, reply->errorString());
        if (reply->error() == QNetworkReply::NoError)
            throw URLError(URLError::Code::badServerResponse);
        throw transferFailure(reply->error(), reply->errorString());
    }
    // Headers arrived but the body did not finish in time. Testing this ahead of the switch keeps
    // a partial reply from being judged by its status.
    if (reply->property(kIntentDeadlineProperty).toBool())
        throw TransportError(QNetworkReply::TimeoutError, reply->errorString());
    // The status is judged before reply->error(), because Qt also sets an error for 4xx and 5xx
    // replies and a 401 would otherwise surface as a TransportError.
    switch (status.toInt()) {
    case 200:
        break;
    case 401:
    case 403:
        throw URLError(URLError::Code::userAuthenticationRequired);
    case 404:
        throw URLError(URLError::Code::fileDoesNotExist);
    default:
        throw URLError(URLError::Code::badServerResponse);
    }
    // A body cut short by a dropped connection is no reply.
    if (reply->error() != QNetworkReply::NoError)
        throw TransportError(reply->error(), reply->errorString());
    co_return reply->readAll();
}

// Kinds that share an endpoint get the same reply, and the composers pick the part each one needs.
QString intentAnswerPath(SVIntentAnswerKind kind) {
    switch (kind) {
    case SVIntentAnswerKind::dailyAircraft:
    case SVIntentAnswerKind::dailyPhotographer:
        return QStringLiteral("api/daily_discovery.php");
    case SVIntentAnswerKind::myPhotos:
    case SVIntentAnswerKind::reviewProgress:
        return QStringLiteral("api/my_photos.php?type=all");
    case SVIntentAnswerKind::uploadQuota:
    case SVIntentAnswerKind::resetCards:
        return QStringLiteral("api/upload_quota.php");
    case SVIntentAnswerKind::campaign:
        return QStringLiteral("api/november_campaign.php");
    case SVIntentAnswerKind::achievements:
        return QStringLiteral("api/achievements.php");
    // Named instead of covered by a default, so a compiler that warns about unhandled enumerators
    // points here when a kind is added.
    case SVIntentAnswerKind::airport:
    case SVIntentAnswerKind::nearbyAirports:
        break;
    }
    return {};
}

QCoro::Task<SVIntentAnswer> makeIntentAnswer(SVIntentAnswerKind kind, CancellationToken cancel) {
    APIClient& client = APIClient::shared();
    auto loading = client.loadCredentials();
    co_await std::move(loading);

    // Stays empty for kinds that are not about an account; their request then carries no token and
    // their answer no owner.
    std::optional<QString> requestToken;
    if (isAccountKind(kind)) {
        const std::optional<QString> stored = client.token();
        // Without a usable token the answer is given at once and no request is made.
        if (!stored || stored->isEmpty()) {
            co_return SVIntentAnswer{
                kind, intentText(noTokenSentence()),
                stored ? std::optional<QByteArray>(tokenFingerprint(*stored)) : std::nullopt, std::nullopt};
        }
        requestToken = stored;
    }
    // Taken from the token the request is sent with, so the composed answers and the failure
    // sentence name the account that was asked about, even if the sign-in changes meanwhile.
    const std::optional<QByteArray> owner =
        requestToken ? std::optional<QByteArray>(tokenFingerprint(*requestToken)) : std::nullopt;

    std::exception_ptr failure;
    try {
        auto fetching = fetchIntentData(intentAnswerPath(kind), requestToken, cancel);
        const QByteArray bytes = co_await std::move(fetching);
        // Catches a cancellation that came after the reply had finished; like the other exceptions
        // in this block, it ends in the general sentence.
        cancel.throwIfCancelled();
        // The sign-in can change while the fetch is suspended, and the reply would then describe
        // the previous account. Signing out counts too, as a missing token differs from the one
        // sent.
        if (requestToken && client.token() != requestToken)
            co_return SVIntentAnswer{kind, intentText(QStringLiteral("账号已变更，请重新查询。")),
                                     std::nullopt, std::nullopt};
        // An empty result means the kind belongs to composeBasicAnswer, so this order must stay:
        // the basic composer does not refuse foreign kinds.
        if (auto composed = composeAccountAnswer(bytes, kind))
            co_return SVIntentAnswer{kind, composed->text, owner, composed->destination};
        co_return SVIntentAnswer{kind, composeBasicAnswer(bytes, kind), owner, std::nullopt};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return SVIntentAnswer{kind, intentFailureSentence(failure), owner, std::nullopt};
}

// Rethrowing is how the type behind an exception_ptr is told apart. A null pointer and a URLError
// with any other code both fall through to the general sentence.
QString intentFailureSentence(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const URLError& urlError) {
        if (urlError.code() == URLError::Code::userAuthenticationRequired)
            return intentText(QStringLiteral("登录已过期，请打开 Skyvane 重新登录。"));
    } catch (...) {
        // Not JSON, too deep, the wrong types, a dropped connection, a time-out, a cancellation.
    }
    return intentText(QStringLiteral("暂时无法获取最新数据，请稍后重试，或打开 Skyvane 查看。"));
}

// The object is returned by value, and the pointers jsonMember gives out lead into it, so a caller
// must keep it alive while using them.
nlohmann::json readSuccessObject(const QByteArray& bytes) {
    // Nesting deep enough to exhaust the parser's stack is no reply of the service.
    if (jsonNestingExceeds(bytes))
        throw URLError(URLError::Code::cannotParseResponse);
    nlohmann::json object = nlohmann::json::parse(bytes.cbegin(), bytes.cend());
    if (!object.is_object() || !readsAsTrue(jsonMember(&object, "success")))
        throw URLError(URLError::Code::cannotParseResponse);
    return object;
}

// The result points into `object` and holds only while that is neither changed nor destroyed.
const nlohmann::json* jsonMember(const nlohmann::json* object, const char* key) {
    if (!object || !object->is_object())
        return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

// Strings never count, so "1" and "true" both read as false, while 1 and 1.0 read as true.
bool readsAsTrue(const nlohmann::json* value) {
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_integer())
        return value->is_number_unsigned() ? value->get<quint64>() == 1 : value->get<qint64>() == 1;
    if (value->is_number_float())
        return value->get<double>() == 1.0;
    return false;
}

std::optional<qint64> nonNegativeInt(const nlohmann::json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return nonNegativeFromText(*value);
    // Has to precede the signed branch, because is_number_integer is also true for unsigned
    // values; 18446744073709551615 read as signed would turn into -1.
    if (value->is_number_unsigned()) {
        const quint64 number = value->get<quint64>();
        return number <= quint64(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(qint64(number))
                                                                     : std::nullopt;
    }
    if (value->is_number_integer()) {
        const qint64 number = value->get<qint64>();
        return number >= 0 ? std::optional<qint64>(number) : std::nullopt;
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // The bound is 2^63, the first double too large for a qint64, hence >= and not >. A whole
        // number such as 12.0 passes as 12, while 12.5 is refused.
        if (!std::isfinite(number) || number < 0 || number >= 9223372036854775808.0 ||
            std::floor(number) != number)
            return std::nullopt;
        return qint64(number);
    }
    return std::nullopt;
}

std::optional<qint64> lenientNonNegativeInt(const nlohmann::json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_number_float()) {
        // Cutting before the range test lets -0.5 become 0 instead of being refused as negative;
        // 2.9 becomes 2.
        const double number = std::trunc(value->get<double>());
        if (!std::isfinite(number) || number < 0 || number >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(number);
    }
    // Text keeps the strict rules even here: "2.9" gives nothing, although the number 2.9 is
    // accepted above.
    if (value->is_number() || value->is_string())
        return nonNegativeInt(value);
    return std::nullopt;
}

} // namespace skyvane
