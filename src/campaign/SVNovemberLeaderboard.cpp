/*
 * Fetches the campaign ranking, decodes it field by field and keeps the last accepted reply in a
 * store. The small readers report a wrong type or a missing field through json::fail, which must
 * not return, and the from_json functions are built from them. load() runs one request at a time,
 * then sets the clock offset before it publishes the report, so listeners that ask serverNow() get
 * the matching time. The loading and error signals mark real changes, while reportChanged()
 * follows each accepted reply.
 */
#include "campaign/SVNovemberLeaderboard.h"

#include "net/APIRequest.h"
#include "net/Clock.h"
#include "net/Errors.h"

#include <QPointer>

namespace skyvane {

namespace {

using json::Json;

// Null counts as missing, so a required field sent as null is refused. The result refers into
// `object` and is valid only as long as that is.
const Json& novemberMember(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        json::fail(std::string("missing ") + std::string(key));
    return *it;
}

bool novemberHas(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

// A JSON integer in the signed 64-bit range; 5.0, "5" and true are refused.
qint64 novemberInteger(const Json& value) {
    // A non-negative number is normally parsed as unsigned, so it needs its own range check:
    // 9223372036854775807 passes, 9223372036854775808 is refused.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            json::fail("integer out of range");
        return qint64(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer())
        json::fail("expected an integer");
    return value.get<std::int64_t>();
}

double novemberReal(const Json& value) {
    if (!value.is_number())
        json::fail("expected a number");
    return value.get<double>();
}

QString novemberText(const Json& value) {
    if (!value.is_string())
        json::fail("expected a string");
    return QString::fromStdString(value.get_ref<const std::string&>());
}

bool novemberFlag(const Json& value) {
    if (!value.is_boolean())
        json::fail("expected true or false");
    return value.get<bool>();
}

} // namespace

void from_json(const Json& value, SVNovemberRank& out) {
    json::requireObject(value);
    out.id = novemberInteger(novemberMember(value, "id"));
    out.username = novemberText(novemberMember(value, "username"));
    // novemberHas() must come first: indexing a const object with an absent key is undefined.
    // Absent and null both give an empty optional, but a present value of the wrong type still
    // fails.
    out.avatar = novemberHas(value, "avatar") ? std::optional(novemberText(value["avatar"])) : std::nullopt;
    out.count = novemberInteger(novemberMember(value, "count"));
    out.rank = novemberHas(value, "rank") ? std::optional(novemberInteger(value["rank"])) : std::nullopt;
    out.tied = novemberFlag(novemberMember(value, "tied"));
}

void from_json(const Json& value, SVNovemberReport& out) {
    json::requireObject(value);
    out.success = novemberFlag(novemberMember(value, "success"));
    out.server_time = novemberReal(novemberMember(value, "server_time"));
    out.starts_at = novemberReal(novemberMember(value, "starts_at"));
    out.ends_at = novemberReal(novemberMember(value, "ends_at"));
    const Json& rankings = novemberMember(value, "rankings");
    if (!rankings.is_array())
        json::fail("expected an array");
    out.rankings.clear();
    out.rankings.reserve(qsizetype(rankings.size()));
    for (const Json& entry : rankings)
        out.rankings.append(json::read<SVNovemberRank>(entry));
    out.me = novemberHas(value, "me") ? std::optional(json::read<SVNovemberRank>(value["me"])) : std::nullopt;
    out.viewer_id =
        novemberHas(value, "viewer_id") ? std::optional(novemberInteger(value["viewer_id"])) : std::nullopt;
}

std::optional<SVNovemberReport> decodeNovemberReport(const QByteArray& body) {
    return json::decode<SVNovemberReport>(body);
}

double novemberLocalNow() {
    return double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0;
}

SVNovemberLeaderboardStore::SVNovemberLeaderboardStore(QObject* parent) : QObject(parent) {}

SVNovemberLeaderboardStore::~SVNovemberLeaderboardStore() {
    lifetime_.cancel();
}

double SVNovemberLeaderboardStore::serverNow() const {
    return novemberLocalNow() + offset_;
}

void SVNovemberLeaderboardStore::setLoading(bool loading) {
    if (loading_ == loading)
        return;
    loading_ = loading;
    Q_EMIT loadingChanged();
}

void SVNovemberLeaderboardStore::setError(bool error) {
    if (error_ == error)
        return;
    error_ = error;
    Q_EMIT errorChanged();
}

QCoro::Task<void> SVNovemberLeaderboardStore::load(bool full, CancellationToken cancel) {
    if (loading_)
        co_return;
    setLoading(true);
    // The caller's cancellation and the store's own end both stop the request.
    CancellationSource request;
    // Both results are held in locals declared after `request`, so they are destroyed before the
    // source that their callbacks refer to.
    const auto byCaller = cancel.onCancel([&request] { request.cancel(); });
    const auto byOwner = lifetime_.token().onCancel([&request] { request.cancel(); });
    const CancellationToken token = request.token();
    // The store may be deleted while the coroutine waits, so this is taken before the wait and
    // tested before a member is touched again.
    QPointer<SVNovemberLeaderboardStore> self(this);
    QueryItems query;
    if (full)
        query.append({QStringLiteral("scope"), QStringLiteral("full")});
    auto requesting = APIClient::shared().request<SVNovemberReport>(
        QStringLiteral("api/november_campaign.php"), QStringLiteral("GET"), std::move(query), std::nullopt,
        std::nullopt, ProgressFunction{}, token);
    std::optional<SVNovemberReport> reply;
    bool failed = false;
    try {
        reply.emplace(co_await std::move(requesting));
    } catch (...) {
        failed = true;
    }
    if (!self) // the owner is gone, and the store with it
        co_return;
    if (!token.isCancelled()) {
        if (failed) {
            setError(true);
        } else if (reply->success) {
            // Read before the reply is moved away and set before reportChanged(). With a server
            // time of 1000.0 and a local time of 990.5 the offset is 9.5.
            offset_ = reply->server_time - novemberLocalNow();
            report_ = std::move(reply);
            Q_EMIT reportChanged();
            setError(false);
        }
    }
    // Also reached after a failure or a cancellation; without it loading_ would stay true and
    // load() would return at once from then on.
    setLoading(false);
}

SVNovemberLeaderboardStore* makeNovemberLeaderboardStore(QObject* owner) {
    return new SVNovemberLeaderboardStore(owner);
}

} // namespace skyvane
