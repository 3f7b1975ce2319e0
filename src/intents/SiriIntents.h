#pragma once

// The airport read intents and the voice-assistant photo intents, as `skyvane intent` runs them.

#include "intents/GeoCoordinate.h"
#include "intents/SVIntent.h"
#include "intents/SVIntentAnswer.h"
#include "intents/SVSiriPhotoEntity.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

void registerAirportIntents(SVIntentRegistry& registry);
void registerSiriPhotoIntents(SVIntentRegistry& registry);

// The read-intent result of an airport answer: saved for its snippet, the text as the dialog.
SVIntentOutcome airportAnswerResult(SVIntentAnswer answer);

// `location=`: "LAT,LON", or "current" for one fix from the desktop's location service within 5 s.
QCoro::Task<std::optional<GeoCoordinate>> intentLocation(QString given);

// How the command shows an entity: its name, subtitle and link, one a line.
QString photoEntityLines(const SVSiriPhotoEntity& entity);

// The snippet of photo entities: their cards, kept for two minutes under an id of their own.
bool isPhotoCardSnippetID(const QString& id);
QWidget* presentPhotoCardSnippet(const QString& id);

} // namespace skyvane
