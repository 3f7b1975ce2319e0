#pragma once

// The texts of the airport and photo intents: a fixed sentence or a sentence with one number
// ("%lld") or one text ("%@"), in the language the intents answer in.

#include <QString>

namespace skyvane {

QString siriText(const QString& key);
QString siriFormat(const QString& key, qlonglong value);
QString siriFormat(const QString& key, const QString& text);
// A sentence with one text ("%@") and one number ("%lld").
QString siriFormat(const QString& key, const QString& text, qlonglong value);

} // namespace skyvane
