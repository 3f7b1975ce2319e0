#pragma once

#include "intents/SVAppIntentDestination.h"
#include "intents/SVIntent.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace skyvane {

// The registrations of the intents of this folder (SVIntentCatalog.cpp lists them).
void registerOpenIntents(SVIntentRegistry& registry);
void registerAnswerIntents(SVIntentRegistry& registry);
void registerReadIntents(SVIntentRegistry& registry);

// The search intent's query: trimmed, then at most 100 user-perceived characters.
inline constexpr qsizetype kSearchIntentQueryLimit = 100;
QString preparedSearchQuery(const QString& query);

// What SVOpenAnswerPageIntent opens for its page value: a kind's raw value, or the JSON form of a
// destination of at most 512 bytes; none for anything else.
inline constexpr qsizetype kAnswerPageMaxBytes = 512;
std::optional<SVAppIntentDestination> answerPageDestination(const QString& page);

// The account query's raw value for a raw value, display title or synonym (Chinese or in the
// intents' language).
std::optional<QString> readAccountQuery(const QString& given);

} // namespace skyvane
