/*
 * Creates one loader per address on first request and returns the same one afterwards, so repeated
 * painting of a row starts no second loader.
 */
#include "ui/RowImageCache.h"

#include "ui/MacRemoteImage.h"

#include <QAbstractItemView>

namespace skyvane {

const RemoteImageLoader& RowImageCache::loader(const QUrl& url) {
    auto it = loaders_.find(url);
    if (it == loaders_.end()) {
        auto* created = new RemoteImageLoader(url, limit_, view_);
        // Item views paint their rows on the viewport, so that is the widget to update.
        QObject::connect(created, &RemoteImageLoader::changed, view_->viewport(),
                         [view = view_] { view->viewport()->update(); });
        it = loaders_.insert(url, created);
    }
    return **it;
}

} // namespace skyvane
