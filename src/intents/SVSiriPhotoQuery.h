#pragma once

// Finding public photos for the system intents: by id, in batches of at most three, and by text.
// Every request is anonymous and fresh; nothing is kept.

#include "intents/SVSiriPhotoEntity.h"
#include "net/CancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace skyvane {

// The snapshot of a detail reply's bytes: throws the reading error or SVSiriPhotoError.
SVSiriPhotoSnapshot photoSnapshot(const QByteArray& bytes);

// One public photo with a fresh preview. Throws SVSiriPhotoError when it is not (or no longer)
// public, the intent path's other errors as they are, and CancelledError.
QCoro::Task<SVSiriPhotoEntity> loadPhotoEntity(qint64 id, CancellationToken cancel = {});
// The public photos among the first three distinct valid ids, looked up together, in request
// order; unavailable ones are left out, any other failure fails the whole batch.
QCoro::Task<QList<SVSiriPhotoEntity>> loadPhotoEntities(QList<qint64> ids, CancellationToken cancel = {});
// At most three public photos found by the gallery search; an empty text sends nothing.
QCoro::Task<QList<SVSiriPhotoEntity>> searchPhotoEntities(QString text, CancellationToken cancel = {});

// The entity query the intents resolve their photo parameters through.
class SVSiriPhotoQuery {
public:
    static QCoro::Task<QList<SVSiriPhotoEntity>> entities(QList<qint64> identifiers);
    static QCoro::Task<QList<SVSiriPhotoEntity>> entitiesMatching(QString text);
    // No suggestions: the system offers nothing before the user names a photo.
    static QList<SVSiriPhotoEntity> suggestedEntities() { return {}; }
};

} // namespace skyvane
