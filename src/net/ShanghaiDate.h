#pragma once

#include "net/Localization.h"

namespace skyvane {

// A moment written with formatServerDate's styles, in Shanghai time, but in the given locale rather
// than the chosen language's (the intents answer in the system's). Defined in Localization.cpp.
QString formatShanghaiDate(const QDateTime& moment, DateStyle date, DateStyle time, const QLocale& locale);

} // namespace skyvane
