/*
 * Runs a worker object on a thread of its own; at aboutToQuit it stops that thread's event loop,
 * waits for the thread to end, and only then calls the owner's `ended`.
 */
#include "net/DownloadThread.h"

#include <QCoreApplication>

namespace skyvane {

DownloadThread::DownloadThread(QObject* worker, const QString& name, Worker fate,
                               std::function<void()> ended) {
    setObjectName(name);
    // Qt moves only an object without a parent.
    worker->moveToThread(this);
    if (fate == Worker::DeletedAtEnd)
        connect(this, &QThread::finished, worker, &QObject::deleteLater);
    start();
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this, ended = std::move(ended)] {
                quit();
                wait();
                if (ended)
                    ended();
            });
}

} // namespace skyvane
