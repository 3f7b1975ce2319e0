/*
 * Turns an address into a typed link by elimination: a check that fails ends in none, so the
 * caller gets either a fully checked link or nothing. Scheme, host and authority are tested first.
 * The campaign link is recognised next and returns before its query is read here. For the other
 * links the query is split once, refused if a name repeats, and passed by host to the Hangarly
 * rules or to the numeric id rules.
 */
#include "app/MacDeepLink.h"

#include "campaign/SVNovemberCampaignLink.h"
#include "model/JsonRead.h"
#include "net/UserPerceivedText.h"

#include <QRegularExpression>
#include <QSet>

namespace skyvane {

namespace {

constexpr const char* kHangarlyHost = "authorize-hangarly";
constexpr const char* kHangarlyClientID = "hangarly_ios";
constexpr const char* kHangarlyCallback = "hangarly://auth/callback";
constexpr qsizetype kStateMinimumLength = 32;
constexpr qsizetype kStateMaximumLength = 256;

bool isAcceptedScheme(const QString& scheme) {
    const QString lower = scheme.toLower();
    return lower == u"skyvane" || lower == u"skyvane-mac";
}

// The whole value must be made of the allowed characters: an anchored match, so a trailing line
// break cannot slip through the way it does past a plain "$".
bool isValidChallenge(const QString& challenge) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43,128}")));
    return pattern.match(challenge).hasMatch();
}

// Names are compared decoded and case-sensitively: "id=1&%69d=2" repeats a name, "id=1&ID=2" does
// not.
bool hasRepeatedName(const QList<MacQueryItem>& items) {
    QSet<QString> seen;
    for (const MacQueryItem& item : items) {
        if (seen.contains(item.first))
            return true;
        seen.insert(item.first);
    }
    return false;
}

// The client and callback must equal the fixed values exactly, case included, and are not carried
// further; the link keeps just state and challenge. Items with other names are ignored.
std::optional<MacDeepLink> parseHangarly(const QList<MacQueryItem>& items) {
    const std::optional<QString> clientID = uniqueQueryValue(QStringLiteral("client_id"), items);
    if (!clientID || *clientID != QLatin1String(kHangarlyClientID))
        return std::nullopt;
    const std::optional<QString> callback = uniqueQueryValue(QStringLiteral("callback"), items);
    if (!callback || *callback != QLatin1String(kHangarlyCallback))
        return std::nullopt;
    const std::optional<QString> state = uniqueQueryValue(QStringLiteral("state"), items);
    if (!state)
        return std::nullopt;
    const qsizetype stateLength = userPerceivedLength(*state);
    // Both bounds pass: 32 and 256 are accepted, 31 and 257 are not. The count comes from
    // userPerceivedLength(), not from QString::size().
    if (stateLength < kStateMinimumLength || stateLength > kStateMaximumLength)
        return std::nullopt;
    const std::optional<QString> challenge = uniqueQueryValue(QStringLiteral("code_challenge"), items);
    if (!challenge || !isValidChallenge(*challenge))
        return std::nullopt;
    return MacDeepLink::hangarly(*state, *challenge);
}

std::optional<MacDeepLink> parseIDLink(const QString& host, const QUrl& url,
                                       const QList<MacQueryItem>& items) {
    // Empty parts are dropped, so "/12" and "/12/" both give the one piece "12", while "/12/3"
    // gives two and is refused.
    const QStringList pieces = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() >= 2)
        return std::nullopt;
    const std::optional<QString> pathText =
        pieces.isEmpty() ? std::nullopt : std::optional<QString>(pieces.constFirst());
    // A bare "id" without "=" has no value, so "photo/12?id" still takes 12 from the path.
    const std::optional<QString> queryText = uniqueQueryValue(QStringLiteral("id"), items);
    const std::optional<QString> idText = queryText ? queryText : pathText;
    if (!idText)
        return std::nullopt;
    const std::optional<qint64> id = json::parseIntegerText(idText->toStdString());
    if (!id || *id < 1)
        return std::nullopt;
    // Both given: the same text, not merely the same number (12 and 012 differ).
    if (pathText && queryText && *pathText != *queryText)
        return std::nullopt;
    // The host arrives lower-cased from parse(), so exact comparison is enough. An unknown host
    // falls through to none.
    if (host == u"photo")
        return MacDeepLink::photo(*id);
    if (host == u"user" || host == u"profile")
        return MacDeepLink::profile(*id);
    if (host == u"activity")
        return MacDeepLink::activity(*id);
    return std::nullopt;
}

} // namespace

QList<MacQueryItem> deepLinkQueryItems(const QUrl& url) {
    QList<MacQueryItem> items;
    if (!url.hasQuery())
        return items;
    // Splitting the encoded text and decoding afterwards keeps an escaped separator inside its
    // value: "a=1%262" is one item with the value "1&2".
    const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
    for (const QByteArray& piece : query.split('&')) {
        // The first "=" alone divides a piece, so "a=b=c" has the value "b=c". An empty piece
        // becomes an item with an empty name; "a=1&&b=2&" yields two of those, which parse()
        // refuses as a repeated name.
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0) {
            items.append({QUrl::fromPercentEncoding(piece), std::nullopt});
        } else {
            items.append({QUrl::fromPercentEncoding(piece.left(equals)),
                          QUrl::fromPercentEncoding(piece.mid(equals + 1))});
        }
    }
    return items;
}

std::optional<QString> uniqueQueryValue(const QString& name, const QList<MacQueryItem>& items) {
    // Kept as a pointer to the item rather than its value, so that a bare "id" followed by "id=5"
    // still counts as two matches.
    const MacQueryItem* match = nullptr;
    for (const MacQueryItem& item : items) {
        if (item.first != name)
            continue;
        if (match)
            return std::nullopt;
        match = &item;
    }
    return match ? match->second : std::nullopt;
}

std::optional<MacDeepLink> MacDeepLink::parse(const QUrl& url) {
    if (!url.isValid() || !isAcceptedScheme(url.scheme()))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    // An empty user part ("@") counts as a user too.
    if (!url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(u'@') || url.port() != -1)
        return std::nullopt;
    if (isNovemberCampaignLink(url))
        return novemberCampaign();

    const QList<MacQueryItem> items = deepLinkQueryItems(url);
    // This covers names that no rule reads as well: "photo/12?x=1&x=2" is refused.
    if (hasRepeatedName(items))
        return std::nullopt;
    if (host == QLatin1String(kHangarlyHost))
        return parseHangarly(items);
    return parseIDLink(host, url, items);
}

QUrl deepLinkURL(const QString& text) {
    return QUrl(text, QUrl::StrictMode);
}

// The colon belongs to each prefix, so "skyvane-other:" matches neither. A match says nothing
// about validity: "skyvane:" alone passes here, and parse() refuses it.
bool looksLikeDeepLink(const QString& text) {
    return text.startsWith(QLatin1String("skyvane:"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("skyvane-mac:"), Qt::CaseInsensitive);
}

} // namespace skyvane
