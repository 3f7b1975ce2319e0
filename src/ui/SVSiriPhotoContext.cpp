/*
 * Keeps a list of views with their photos in which the last entry is the current one. setPhoto
 * replaces a view's entry with a new one at the end and has the view's window watched; the watcher
 * moves a window's entries to the end when it is activated and drops them when it closes. Access
 * goes through siriPhotoEntries, which first removes entries whose view was destroyed.
 */
#include "ui/SVSiriPhotoContext.h"

#include <QEvent>
#include <QList>
#include <QWidget>

namespace skyvane {

namespace {

struct SiriPhotoEntry {
    QPointer<QObject> view;
    PhotoDetail photo;
};

QList<SiriPhotoEntry>& siriPhotoEntries() {
    static QList<SiriPhotoEntry> entries;
    entries.removeIf([](const SiriPhotoEntry& entry) { return entry.view.isNull(); });
    return entries;
}

QWidget* siriPhotoWindowOf(const QObject* view) {
    const auto* widget = qobject_cast<const QWidget*>(view);
    return widget ? widget->window() : nullptr;
}

// Keeps the entries in the order their windows came to the front, and drops those of a window
// that is closed.
class SiriPhotoWindowWatcher : public QObject {
public:
    static SiriPhotoWindowWatcher& instance() {
        // Never deleted, so no destructor runs during static teardown at exit.
        static auto* watcher = new SiriPhotoWindowWatcher;
        return *watcher;
    }

    void watch(QWidget* window) {
        watched_.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
        if (window && !watched_.contains(window)) {
            watched_.append(window);
            window->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::WindowActivate && event->type() != QEvent::Close)
            return false;
        auto& entries = siriPhotoEntries();
        QList<SiriPhotoEntry> moved;
        // Walks backwards so that takeAt does not shift entries still to be visited; prepend
        // restores their order. If window A holds a1 and a2 in the list a1, b1, a2, activating A
        // gives b1, a1, a2.
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            if (siriPhotoWindowOf(entries.at(i).view) == object) {
                moved.prepend(entries.takeAt(i));
            }
        }
        // On a close the collected entries are simply not put back.
        if (event->type() == QEvent::WindowActivate)
            entries.append(moved);
        // The filter only observes; the window still handles the event.
        return false;
    }

private:
    QList<QPointer<QWidget>> watched_;
};

} // namespace

void SVSiriPhotoContext::setPhoto(QObject* view, std::optional<PhotoDetail> photo) {
    auto& entries = siriPhotoEntries();
    // Runs even without a new photo, which is how a view clears its record.
    entries.removeIf([view](const SiriPhotoEntry& entry) { return entry.view == view; });
    if (view && photo) {
        SiriPhotoWindowWatcher::instance().watch(siriPhotoWindowOf(view));
        entries.append(SiriPhotoEntry{view, std::move(*photo)});
    }
}

std::optional<PhotoDetail> SVSiriPhotoContext::photo(const QObject* view) {
    for (const SiriPhotoEntry& entry : siriPhotoEntries())
        if (entry.view == view)
            return entry.photo;
    return std::nullopt;
}

std::optional<PhotoDetail> SVSiriPhotoContext::latest() {
    const auto& entries = siriPhotoEntries();
    if (entries.isEmpty())
        return std::nullopt;
    return entries.last().photo;
}

} // namespace skyvane
