#pragma once

#include "intents/SVIntentAnswer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace skyvane {

struct ComposedAnswer {
    QString text;
    std::optional<SVAppIntentDestination> destination;
};

// The sentences of the daily aircraft, my photos and review progress; throws URLError or the JSON
// parser's error for a reply it cannot read.
QString composeBasicAnswer(const QByteArray& bytes, SVIntentAnswerKind kind);
// The sentences of the quota, reset cards, daily photographer, campaign and achievements; none for
// the kinds composeBasicAnswer answers. Throws as composeBasicAnswer.
std::optional<ComposedAnswer> composeAccountAnswer(const QByteArray& bytes, SVIntentAnswerKind kind);

// An internet date-time exactly: "yyyy-MM-ddTHH:mm:ss" and "Z" or "±hh:mm", no fractions.
std::optional<QDateTime> parseStrictISO8601(const QString& text);

} // namespace skyvane
