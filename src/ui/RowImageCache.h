#pragma once

#include <QHash>
#include <QUrl>

class QAbstractItemView;

namespace skyvane {

class RemoteImageLoader;

// The images of painted list rows, loaded the first time a row asks for one (rows that are never
// painted load nothing) and repainting the view as they arrive. Owned by a delegate of `view`.
class RowImageCache {
public:
    RowImageCache(QAbstractItemView* view, int limit) : view_(view), limit_(limit) {}
    const RemoteImageLoader& loader(const QUrl& url);

private:
    QAbstractItemView* view_;
    int limit_;
    QHash<QUrl, RemoteImageLoader*> loaders_; // children of the view
};

} // namespace skyvane
