/*
 * Maps a staff role key to its shown label, its review stages and the modules it may open. The
 * answers come from fixed, case-sensitive comparisons and no stored state. An unknown role gets
 * the ordinary user's label, no stages and no modules.
 */
#include "net/Roles.h"

#include "net/Localization.h"

namespace skyvane {

QString roleDisplayName(const QString& role) {
    if (role == u"admin")
        return localizedText(QStringLiteral("管理员"));
    if (role == u"reviewer")
        return localizedText(QStringLiteral("审核员"));
    if (role == u"senior_reviewer")
        return localizedText(QStringLiteral("高级审核员"));
    if (role == u"operations")
        return localizedText(QStringLiteral("运营"));
    return localizedText(QStringLiteral("普通用户"));
}

QStringList reviewStagesForRole(const QString& role) {
    if (stringListContains(
            role, {QStringLiteral("admin"), QStringLiteral("senior_reviewer"), QStringLiteral("reviewer")}))
        return {QStringLiteral("first")};
    return {};
}

// Admin passes before the module key is looked at, so even an unlisted key is open to it; for
// other roles an unlisted key is refused. For example, senior_reviewer gets "support" through
// `senior`, but "hotspots" asks only for `operations`, which is false for it.
bool canAccessModule(const QString& module, const QString& role) {
    if (role == u"admin")
        return true;
    // True for senior reviewers too, so a rule that returns `reviewer` admits both.
    const bool reviewer =
        stringListContains(role, {QStringLiteral("reviewer"), QStringLiteral("senior_reviewer")});
    const bool senior = role == u"senior_reviewer";
    const bool operations = role == u"operations";
    const auto in = [&](std::initializer_list<const char16_t*> keys) {
        for (const char16_t* key : keys) {
            if (module == QStringView(key))
                return true;
        }
        return false;
    };
    if (in({u"backend", u"users.read", u"featured", u"reports"}))
        return reviewer || operations;
    if (in({u"review", u"activities", u"stats"}))
        return reviewer;
    if (in({u"legacy_admin", u"users.write", u"appeals", u"quota", u"own_review"}))
        return senior;
    if (in({u"featured.manage", u"support"}))
        return senior || operations;
    if (in({u"announcement", u"hotspots"}))
        return operations;
    return false;
}

bool stringListContains(const QString& text, const QStringList& list) {
    return list.contains(text, Qt::CaseSensitive);
}

} // namespace skyvane
