// The member's e-mail notification choices. The categories on offer come with every reply; the
// weekly digest is newer than the members' stored choices, so it has no entry until one is saved.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <iterator>
#include <memory>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// The initial values are what a member has before saving anything: mail on, with likes off. QMap
// keeps its keys sorted, so replies list the categories alphabetically whatever order they were
// saved in.
struct MailChoices {
    bool enabled = true;
    QMap<QString, bool> categories{{QStringLiteral("review"), true},
                                   {QStringLiteral("comment"), true},
                                   {QStringLiteral("like"), false},
                                   {QStringLiteral("system"), true}};
};

using MailChoiceStore = QHash<qint64, MailChoices>;

// Titles as the server writes them; the last one is the service's own and no client table knows it.
constexpr std::pair<const char*, const char*> kMailOptions[] = {
    {"review", "审核通过"}, {"comment", "评论"},        {"like", "点赞"},
    {"system", "系统消息"}, {"digest", "每周机场摘要"},
};

// Reads and saves, accepted or refused, share this shape, so a client can refresh its view from
// any of them. A refusal differs only in "success".
nlohmann::ordered_json mailReply(qint64 memberID, const MailChoices& choices, bool success = true) {
    nlohmann::ordered_json categories = nlohmann::ordered_json::object();
    for (auto it = choices.categories.cbegin(); it != choices.categories.cend(); ++it)
        categories[utf8(it.key())] = it.value();
    nlohmann::ordered_json options = nlohmann::ordered_json::array();
    for (const auto& [key, title] : kMailOptions)
        options.push_back({{"key", key}, {"title", title}});
    return {{"success", success},
            {"user_id", memberID},
            {"enabled", choices.enabled},
            {"categories", categories},
            {"options", options}};
}

// value() returns a default record for a member with no entry and does not insert one, so reading
// never changes the store.
ScriptedReply mailRead(RouteContext& context, MailChoiceStore& store) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    return jsonReply(mailReply(member->id, store.value(member->id)));
}

ScriptedReply mailWrite(RouteContext& context, MailChoiceStore& store) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    // The [] operator creates the default record on first use, so there is something to send back
    // even when the save is refused. The reference is valid only while nothing else is inserted
    // into the hash.
    MailChoices& choices = store[member->id];
    // A save meant for another member is refused with the stored record, as the service does.
    if (integerText(context.formValue(QStringLiteral("expected_user_id"))) != member->id)
        return jsonReply(mailReply(member->id, choices, false));
    const std::optional<QString> enabled = context.formValue(QStringLiteral("enabled"));
    const std::optional<QString> text = context.formValue(QStringLiteral("categories"));
    // Both fields are required, and "enabled" must be exactly "1" or "0"; "true" is answered with
    // 400.
    if (!enabled || (*enabled != u"1" && *enabled != u"0") || !text)
        return failed(QStringLiteral("邮件设置格式错误"), 400);
    // With exceptions turned off, malformed text yields a discarded value. That is not an object,
    // so the check below also catches broken JSON.
    const nlohmann::json parsed = nlohmann::json::parse(text->toStdString(), nullptr, false);
    if (!parsed.is_object())
        return failed(QStringLiteral("邮件设置格式错误"), 400);
    // Edits go to a copy, so a bad entry halfway through leaves the stored choices untouched.
    // Starting from the stored map means categories missing from the request keep their value.
    QMap<QString, bool> categories = choices.categories;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        // The value is checked before the key, so a non-boolean rejects the whole save even under
        // an unknown category.
        if (!it.value().is_boolean())
            return failed(QStringLiteral("邮件设置格式错误"), 400);
        const QString key = QString::fromStdString(it.key());
        // Keys outside the offered options are ignored without an error: {"digest": true, "other":
        // true} stores only "digest".
        const bool offered =
            std::any_of(std::begin(kMailOptions), std::end(kMailOptions),
                        [&key](const auto& option) { return key == QLatin1String(option.first); });
        if (offered)
            categories.insert(key, it.value().get<bool>());
    }
    // Nothing is stored until every check has passed, so the switch and the categories change
    // together.
    choices.enabled = *enabled == u"1";
    choices.categories = categories;
    return jsonReply(mailReply(member->id, choices));
}

} // namespace

void SampleServer::addMailRoutes() {
    // Both handlers hold a copy of this pointer, so a GET sees what a POST saved and the store
    // lives as long as either handler does. Each call to this method starts with an empty store.
    auto store = std::make_shared<MailChoiceStore>();
    addRoute("GET", QStringLiteral("api/mail_preferences.php"),
             [store](RouteContext& context) { return mailRead(context, *store); });
    addRoute("POST", QStringLiteral("api/mail_preferences.php"),
             [store](RouteContext& context) { return mailWrite(context, *store); });
}

} // namespace skyvane::sample
