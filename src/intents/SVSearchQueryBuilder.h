#pragma once

// Turns the text of a global search into the query items of "api/app_search.php": the plain text as
// "q", and for longer texts the constraints a language model pulls out of it as "local_filters",
// when the model is there, answers within 3 seconds and its answer passes every check. Accepted
// answers are kept per text for the life of the process. Main thread only.

#include "intents/SVLanguageModel.h"
#include "intents/SVSearchFacet.h"
#include "net/APIClient.h"
#include "net/CancellationToken.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace skyvane {

class SVSearchQueryBuilder {
public:
    static constexpr qint64 kModelDeadlineMs = 3000;
    static constexpr qsizetype kFilterCacheLimit = 24;
    static constexpr qsizetype kMaximumValueLength = 40; // user-perceived characters
    static constexpr double kTemperature = 0.0;
    static constexpr int kMaximumResponseTokens = 240;

    // "q" = the text, then "local_filters" when the model's constraints were accepted now or
    // before. Throws CancelledError only, and only once `cancel` is cancelled; every other problem
    // gives "q" alone.
    static QCoro::Task<QueryItems> queryItems(QString text, CancellationToken cancel = {});

    // More than 8 user-perceived characters, or 5 to 8 with some white space.
    static bool shouldUseLanguageModel(const QString& text);

    // One fresh model call for the text. Throws the model's error, SVGenerationError or
    // CancelledError.
    static QCoro::Task<QList<SVSearchConstraint>> generateConstraints(QString text,
                                                                      CancellationToken cancel = {});

    // Between 1 and 6 constraints, no facet twice, no blank value, no value over 40 characters.
    static bool acceptsConstraints(const QList<SVSearchConstraint>& constraints);

    // What every model call is given.
    static QString instructions();
    static SVGenerationOptions generationOptions();

    // Query text → the "local_filters" JSON text sent for it.
    static QHash<QString, QString>& filterCache();
};

} // namespace skyvane
