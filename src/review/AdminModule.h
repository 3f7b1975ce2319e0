#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace skyvane {

// The modules of the staff console, in the order the console lists them. The raw values are what
// the console window stores as its choice; they are not permission keys.
enum class AdminModule {
    pending,
    approved,
    rejected,
    users,
    featured,
    appeals,
    activities,
    activitiesAll,
    regnum,
    announcement,
    customerService,
    uploadQuota,
    hotspots,
    officialGroup,
};

namespace AdminModules {
const QList<AdminModule>& allCases();
// Exact, case-sensitive: "Pending" names no module.
std::optional<AdminModule> fromRawValue(const QString& rawValue);
} // namespace AdminModules

QString rawValue(AdminModule module);
// Shown through localizedText.
QString title(AdminModule module);
QString systemImage(AdminModule module);
// Whether a staff member of `role` ("user" when nobody is signed in) may use the module. A member
// the customer-service status calls staff sees the customer-service module whatever the role.
bool isAccessible(AdminModule module, const QString& role, bool customerService);

} // namespace skyvane
