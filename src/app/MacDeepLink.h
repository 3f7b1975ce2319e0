#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace skyvane {

// A link into the application ("skyvane://photo/12", "skyvane-mac://user?id=5", the campaign
// link, or a sign-in request of the sibling app Hangarly), as the parser accepted it.
struct MacDeepLink {
    enum class Case { photo, profile, activity, hangarly, novemberCampaign };

    Case kind = Case::photo;
    qint64 id = 0;     // photo, profile, activity: at least 1
    QString state;     // hangarly: 32 to 256 characters, returned unchanged
    QString challenge; // hangarly: 43 to 128 of A-Z a-z 0-9 _ -

    static MacDeepLink photo(qint64 id) { return {Case::photo, id, {}, {}}; }
    static MacDeepLink profile(qint64 id) { return {Case::profile, id, {}, {}}; }
    static MacDeepLink activity(qint64 id) { return {Case::activity, id, {}, {}}; }
    static MacDeepLink hangarly(QString state, QString challenge) {
        return {Case::hangarly, 0, std::move(state), std::move(challenge)};
    }
    static MacDeepLink novemberCampaign() { return {Case::novemberCampaign, 0, {}, {}}; }

    // None when the address is not a valid link. Pure.
    static std::optional<MacDeepLink> parse(const QUrl& url);

    friend bool operator==(const MacDeepLink&, const MacDeepLink&) = default;
};

// A query item: its name and its value, none for a bare name without "=".
using MacQueryItem = std::pair<QString, std::optional<QString>>;

// The query split at "&" and "=", names and values percent-decoded ("+" stays "+").
QList<MacQueryItem> deepLinkQueryItems(const QUrl& url);
// The value of the one item named exactly `name`; none when no item or several items have that
// name, or when the one item has no value.
std::optional<QString> uniqueQueryValue(const QString& name, const QList<MacQueryItem>& items);

// A command-line argument or forwarded text as an address, read strictly (a text that is not a
// well-formed address gives an address that no link accepts).
QUrl deepLinkURL(const QString& text);
// Whether a command-line argument is meant as a link: its scheme is one of ours.
bool looksLikeDeepLink(const QString& text);

} // namespace skyvane
