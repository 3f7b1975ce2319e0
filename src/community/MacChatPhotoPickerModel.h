#pragma once

#include "community/DMRecords.h"
#include "net/CancellationToken.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

inline constexpr int kChatPhotoPickerLimit = 9;
inline constexpr qint64 kChatPhotoSearchDebounceMs = 250;

// The photo picker's state: the search (debounced on the shared clock), the member's photos
// loaded page by page without repeats, and a choice of at most nine. Pages of a search that a
// newer one replaced are dropped, so the list always belongs to one search. Main thread only.
class MacChatPhotoPickerModel : public QObject {
    Q_OBJECT
public:
    explicit MacChatPhotoPickerModel(QObject* parent = nullptr);
    ~MacChatPhotoPickerModel() override;

    const QString& query() const { return query_; }
    // Starts the debounced search for the new text (the first one runs when the sheet shows).
    void setQuery(const QString& query);
    // The sheet is shown: the first search runs after the debounce.
    void begin();

    const QList<DMGalleryPhoto>& photos() const { return photos_; }
    qint64 total() const { return total_; }
    const std::optional<QString>& error() const { return error_; }
    bool showsLoadMore() const { return photos_.size() < total_; }

    const QSet<qint64>& selection() const { return selection_; }
    bool isSelected(qint64 id) const { return selection_.contains(id); }
    void toggle(qint64 id);
    // The chosen ids in ascending order.
    QList<qint64> chosenIDs() const;

    // Loads the next page of the current search ("加载更多").
    QCoro::Task<void> loadMore();

Q_SIGNALS:
    void photosChanged();
    void selectionChanged();
    void errorChanged();

private:
    QCoro::Task<void> searchAfterPause(CancellationToken token);
    QCoro::Task<void> load(bool reset, CancellationToken token);

    QString query_;
    QList<DMGalleryPhoto> photos_;
    QSet<qint64> selection_;
    std::optional<QString> error_;
    qint64 total_ = 0;
    quint64 generation_ = 0; // one per search
    CancellationSource search_;
    CancellationSource lifetime_;
};

} // namespace skyvane
