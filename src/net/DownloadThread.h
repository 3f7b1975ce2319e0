#pragma once

#include <QString>
#include <QThread>

#include <functional>

namespace skyvane {

// A thread of its own for a piece's downloads, so that the window's thread never reads the bytes
// they bring (a picture's): the image store's (skyvane-pictures), the official group's image
// (skyvane-official-group) and the intents' previews (skyvane-previews) each run theirs on one.
// Quitting the application is safe for each of them, for these reasons:
// - The worker (the downloads' object, or the network session itself) is made on the window's
//   thread and moved here before its first request: its session never serves one on the window's
//   thread.
// - The thread ends as the application is about to quit (aboutToQuit), before the application's
//   objects go: what it runs at that moment ends, what is posted to it afterwards never runs, and
//   the window's thread waits for it, so that no download runs while the application is taken
//   down. `ended` then runs on the window's thread, for the owner to forget the worker.
// - The thread is never deleted: a test program ends without aboutToQuit, its thread still
//   running, and deleting a running thread ends the program.
// - Once the thread has ended, nothing reaches a worker that has gone. A worker DeletedAtEnd goes
//   with its thread, and whatever posts to it from another thread that may outlive it (the decode
//   queue's) does so through its ThreadGate (ThreadGate.h), which it closes first thing in its
//   destructor: the work is dropped. A Kept worker stays, for those that hold its address (a
//   session handed out): what is posted to it afterwards never runs.
class DownloadThread : public QThread {
public:
    enum class Worker { DeletedAtEnd, Kept };

    // Moves `worker` to a new thread named `name`, and starts it. On the window's thread.
    DownloadThread(QObject* worker, const QString& name, Worker fate, std::function<void()> ended = {});
};

} // namespace skyvane
