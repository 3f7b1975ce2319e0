#pragma once

// The one way a page loads what it shows: a load runs when the view is shown and again whenever
// its key changes (the signed-in member, plus whatever the page adds: a filter, the window phase),
// a new run cancels the one before, and a run's reply counts only while the run is current and
// the member it started for is still signed in.
//
// A page in a few lines:
//
//     load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(std::move(run)); },
//                           [this] { return filterText_; });
//     QCoro::Task<void> Page::load(KeyedLoad::Run run) {
//         auto fetching = fetchThings(run.token());
//         const Reply reply = co_await std::move(fetching);
//         if (!run.isCurrent()) // before touching `this`: the page may be gone
//             co_return;
//         show(reply);
//     }
//
// and, when what the extra key reads changes, load_->keyMayHaveChanged(). A load that follows the
// window phase keys on it:
//
//     auto* phase = new WindowPhaseWatcher(this);
//     load_ = new KeyedLoad(this, ..., [phase] { return rawValue(phase->phase()); });
//     connect(phase, &WindowPhaseWatcher::phaseChanged, load_, &KeyedLoad::keyMayHaveChanged);

#include "net/CancellationToken.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace skyvane {

class KeyedLoad : public QObject {
    Q_OBJECT
public:
    // One run of the load; cheap to copy, safe to keep after the helper and the page are gone.
    class Run {
    public:
        const CancellationToken& token() const { return token_; }
        // The member the run started for (none when signed out) and the whole key it ran under.
        std::optional<qint64> memberID() const { return memberID_; }
        const QString& key() const { return key_; }
        // The run may still change what the view shows: no newer run, hide or destruction
        // superseded it, and the member it started for is still the one signed in.
        bool isCurrent() const;
        // Throws CancelledError unless current; the helper swallows it.
        void throwIfStale() const;

    private:
        friend class KeyedLoad;
        CancellationToken token_;
        std::optional<qint64> memberID_;
        QString key_;
    };

    using Loader = std::function<QCoro::Task<void>(Run run)>;
    using KeyPart = std::function<QString()>;

    // A child of `view`. The first run starts when the view is shown (at once if it already is).
    KeyedLoad(QWidget* view, Loader loader, KeyPart extraKey = {});
    ~KeyedLoad() override; // cancels the running run

    // The key now: the member id (0 when signed out), "|", and the extra key.
    QString key() const;
    // Reads the key again; while the view is shown, a changed key starts a new run.
    void keyMayHaveChanged();
    // Starts a new run now whatever the key (a retry, a forced refresh), while the view is shown.
    void reload();
    // The current run has not finished yet.
    bool running() const { return running_; }

Q_SIGNALS:
    // An error escaped the loader of the current run; `message` is in the interface language.
    // Errors of runs that are no longer current, and cancellations, are dropped.
    void failed(const QString& message);
    void runningChanged(bool running);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void stop();
    QCoro::Task<void> execute(Run run);
    void setRunning(bool running);

    QPointer<QWidget> view_;
    Loader loader_;
    KeyPart extraKey_;
    CancellationSource runs_;
    std::optional<QString> ranKey_; // none: no run since the view was last shown
    bool running_ = false;
};

} // namespace skyvane
