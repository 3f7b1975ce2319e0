/*
 * Turns ids or a search text into photo entities through anonymous requests. A search yields only
 * ids, so its photos pass through the same batch lookup as ids given directly, and the batch
 * starts one single-photo lookup per id. Each lookup reads the detail reply into a snapshot, then
 * fetches the preview that snapshot names. SVSiriPhotoError travels as the signal for one photo
 * that is left out, while other exceptions end the batch.
 */
#include "intents/SVSiriPhotoQuery.h"

#include "intents/IntentHTTP.h"
#include "intents/SVSiriPhotoPreview.h"
#include "net/APIClient.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace skyvane {

SVSiriPhotoSnapshot photoSnapshot(const QByteArray& bytes) {
    return photoSnapshot(readSuccessObject(bytes));
}

QCoro::Task<SVSiriPhotoEntity> loadPhotoEntity(qint64 id, CancellationToken cancel) {
    if (id < 1)
        throw SVSiriPhotoError::unavailable();
    QByteArray bytes;
    try {
        auto fetching = fetchIntentData(QStringLiteral("api/get_photo_detail.php?id=") + QString::number(id),
                                        std::nullopt, cancel);
        bytes = co_await std::move(fetching);
    } catch (const URLError& error) {
        // These two codes become the photo error, so that a batch skips this photo instead of
        // failing as a whole.
        if (error.code() == URLError::Code::userAuthenticationRequired ||
            error.code() == URLError::Code::fileDoesNotExist)
            throw SVSiriPhotoError::unavailable();
        throw;
    }
    cancel.throwIfCancelled();
    const SVSiriPhotoSnapshot snapshot = photoSnapshot(bytes);
    // A reply about another photo must not be shown under the id that was asked for.
    if (snapshot.id != id)
        throw SVSiriPhotoError::unavailable();
    auto previewing = downloadPreview(snapshot.thumbnailPath);
    std::optional<SVSiriPreviewFile> preview = co_await std::move(previewing);
    // Checked again because the preview download takes no token: a cancellation during it shows up
    // only here.
    cancel.throwIfCancelled();
    co_return makePhotoEntity(snapshot, std::move(preview));
}

QCoro::Task<QList<SVSiriPhotoEntity>> loadPhotoEntities(QList<qint64> ids, CancellationToken cancel) {
    const QList<qint64> kept = photoBatchIDs(ids);
    // The children share one source: the first failure that is not "unavailable" stops the rest.
    auto children = std::make_shared<CancellationSource>();
    const auto forwardCancel = cancel.onCancel([children] { children->cancel(); });
    std::vector<QCoro::Task<SVSiriPhotoEntity>> lookups;
    lookups.reserve(size_t(kept.size()));
    // A QCoro task runs as soon as it is made, so the requests overlap; awaiting them below in
    // this order keeps the result in request order whichever ends first.
    for (const qint64 id : kept)
        lookups.push_back(loadPhotoEntity(id, children->token()));
    QList<SVSiriPhotoEntity> found;
    for (auto& lookup : lookups) {
        try {
            SVSiriPhotoEntity entity = co_await std::move(lookup);
            found.append(std::move(entity));
        } catch (const SVSiriPhotoError&) {
            // Withdrawn or not public: left out.
        } catch (...) {
            children->cancel();
            throw;
        }
    }
    cancel.throwIfCancelled();
    co_return found;
}

QCoro::Task<QList<SVSiriPhotoEntity>> searchPhotoEntities(QString text, CancellationToken cancel) {
    const QString searched = photoSearchText(text);
    if (searched.isEmpty())
        co_return QList<SVSiriPhotoEntity>{};
    auto fetching =
        fetchIntentData(QStringLiteral("api/app_search.php?q=") + APIClient::encodeQueryComponent(searched),
                        std::nullopt, cancel);
    const QByteArray bytes = co_await std::move(fetching);
    cancel.throwIfCancelled();
    const std::optional<QList<qint64>> ids = searchPhotoIDs(readSuccessObject(bytes));
    // No list means the reply could not be read and is an error; an empty list is a valid search
    // without matches and gives an empty result.
    if (!ids)
        throw URLError(URLError::Code::cannotParseResponse);
    auto loading = loadPhotoEntities(*ids, cancel);
    co_return co_await std::move(loading);
}

QCoro::Task<QList<SVSiriPhotoEntity>> SVSiriPhotoQuery::entities(QList<qint64> identifiers) {
    auto loading = loadPhotoEntities(std::move(identifiers));
    co_return co_await std::move(loading);
}

QCoro::Task<QList<SVSiriPhotoEntity>> SVSiriPhotoQuery::entitiesMatching(QString text) {
    auto searching = searchPhotoEntities(std::move(text));
    co_return co_await std::move(searching);
}

} // namespace skyvane
