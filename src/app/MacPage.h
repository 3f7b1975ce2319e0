#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace skyvane {

// The main window's pages, in declaration order. The raw value is the case name exactly.
enum class MacPage {
    home,
    gallery,
    map,
    activities,
    dailyAircraft,
    photos,
    account,
    myActivities,
    friends,
    notifications,
    achievements,
    support,
    security,
    data,
};

const QList<MacPage>& allMacPages();
QString rawValue(MacPage page);
// Exact comparison; none for any other text.
std::optional<MacPage> macPageFromRawValue(const QString& rawValue);
// The page's title through localizedText.
QString pageTitle(MacPage page);
// The untranslated title.
QString pageTitleKey(MacPage page);
QString pageSymbol(MacPage page);

} // namespace skyvane
