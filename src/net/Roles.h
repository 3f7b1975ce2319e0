#pragma once

#include <QString>
#include <QStringList>

namespace skyvane {

// Staff roles and what they may open. Role and module keys are compared exactly.
QString roleDisplayName(const QString& role);
QStringList reviewStagesForRole(const QString& role);
bool canAccessModule(const QString& module, const QString& role);
bool stringListContains(const QString& text, const QStringList& list);

} // namespace skyvane
