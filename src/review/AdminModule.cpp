/*
 * Describes the console's modules in one table and answers questions about them from it. The name,
 * title and symbol lookups index the table by enum value, while allCases and fromRawValue walk it
 * from the top. isAccessible takes most permission keys from the same rows, but decides three
 * modules by rules of their own.
 */
#include "review/AdminModule.h"

#include "net/Localization.h"
#include "net/Roles.h"

#include <array>

namespace skyvane {

namespace {

struct AdminModuleRow {
    AdminModule module;
    const char* rawValue;
    const char* title; // UTF-8
    const char* symbol;
    const char* permission; // the key the access rule tests, when it is a plain permission
};

// Row order must equal enum order, since adminModuleRow uses the enum value as the index: users is
// 3 and has to be the fourth row. A new module needs its row at the same place and a larger array
// size.
constexpr std::array<AdminModuleRow, 14> kAdminModuleRows{{
    {AdminModule::pending, "pending", "待审核照片", "clock.badge.questionmark", nullptr},
    {AdminModule::approved, "approved", "已通过照片", "checkmark.seal", "review"},
    {AdminModule::rejected, "rejected", "已拒绝照片", "xmark.seal", "review"},
    {AdminModule::users, "users", "用户管理", "person.2", "users.read"},
    {AdminModule::featured, "featured", "编辑精选照片", "sparkles", "featured"},
    {AdminModule::appeals, "appeals", "待审核申诉", "exclamationmark.bubble", "appeals"},
    {AdminModule::activities, "activities", "待审核活动", "calendar.badge.clock", "activities"},
    {AdminModule::activitiesAll, "activitiesAll", "全部活动", "calendar", "activities"},
    {AdminModule::regnum, "regnum", "自动填充数据库", "tablecells", "database"},
    {AdminModule::announcement, "announcement", "编辑公告", "megaphone", "announcement"},
    {AdminModule::customerService, "customerService", "客服处理", "headphones.circle", "support"},
    {AdminModule::uploadQuota, "uploadQuota", "上传次数管理", "arrow.clockwise.circle", "quota"},
    {AdminModule::hotspots, "hotspots", "热点管理", "newspaper", "hotspots"},
    {AdminModule::officialGroup, "officialGroup", "官方群二维码", "qrcode", nullptr},
}};

const AdminModuleRow& adminModuleRow(AdminModule module) {
    return kAdminModuleRows[static_cast<size_t>(module)];
}

} // namespace

namespace AdminModules {

// Built on the first call and shared afterwards, so the returned reference stays valid.
const QList<AdminModule>& allCases() {
    static const QList<AdminModule> cases = [] {
        QList<AdminModule> out;
        for (const AdminModuleRow& row : kAdminModuleRows)
            out.append(row.module);
        return out;
    }();
    return cases;
}

std::optional<AdminModule> fromRawValue(const QString& rawValue) {
    for (const AdminModuleRow& row : kAdminModuleRows) {
        if (rawValue == QLatin1String(row.rawValue))
            return row.module;
    }
    return std::nullopt;
}

} // namespace AdminModules

QString rawValue(AdminModule module) {
    return QString::fromLatin1(adminModuleRow(module).rawValue);
}

QString title(AdminModule module) {
    return localizedText(QString::fromUtf8(adminModuleRow(module).title));
}

QString systemImage(AdminModule module) {
    return QString::fromLatin1(adminModuleRow(module).symbol);
}

// A module whose row has no permission key needs a case of its own, because the default branch
// reads that key. The customerService case names "support" itself, so changing the key in its row
// alone has no effect here.
bool isAccessible(AdminModule module, const QString& role, bool customerService) {
    switch (module) {
    case AdminModule::pending:
        return reviewStagesForRole(role).contains(QStringLiteral("first"), Qt::CaseSensitive);
    case AdminModule::officialGroup:
        return role == u"admin";
    case AdminModule::customerService:
        return customerService || canAccessModule(QStringLiteral("support"), role);
    default:
        return canAccessModule(QString::fromLatin1(adminModuleRow(module).permission), role);
    }
}

} // namespace skyvane
