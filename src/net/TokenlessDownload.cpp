/*
 * Fetches a URL without the sign-in token and reports status, error and body as one outcome,
 * leaving the judgement to the caller. When the session lives on the calling thread, the coroutine
 * waits on the reply itself. Otherwise the request is posted to the session's thread, and the
 * outcome comes back through a promise and its future. Both paths apply the same size cap and end
 * in a cancellation check, so a cancelled download throws even if its body had arrived.
 */
#include "net/TokenlessDownload.h"

#include "net/APIClient.h"
#include "net/AbortReply.h"
#include "net/DownloadLimits.h"
#include "net/DownloadThread.h"
#include "net/NetworkTrust.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace skyvane {

namespace {

QNetworkRequest tokenlessRequest(const QUrl& url, int timeoutMs) {
    QNetworkRequest request(upgradeProductURLToHTTPS(url));
    request.setTransferTimeout(timeoutMs);
    request.setSslConfiguration(NetworkTrust::configuration());
    return request;
}

// What a finished reply came to, its body read on the reply's own thread.
TokenlessDownload outcomeOf(QNetworkReply* reply) {
    TokenlessDownload outcome;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        outcome.status = status.toInt();
    outcome.error = reply->error();
    outcome.errorText = reply->errorString();
    // The body is read only for a reply that neither failed nor passed the cap. An HTTP 404, for
    // instance, keeps status 404 and its error, with `bytes` left empty.
    outcome.exceededCap = downloadExceededCap(reply);
    if (!outcome.exceededCap && outcome.error == QNetworkReply::NoError)
        outcome.bytes = reply->readAll();
    return outcome;
}

// A transfer on a session of another thread: everything but the promise's future is that thread's.
struct ThreadTransfer {
    QPromise<TokenlessDownload> promise;
    QPointer<QNetworkReply> reply;
    // Read and written only in calls posted to the session's thread, so it needs no lock.
    bool stopped = false;

    // Reached once for a transfer, from either the stopped branch or the finished handler; a
    // promise cannot be finished twice with a new result.
    void settle(TokenlessDownload outcome) {
        promise.addResult(std::move(outcome));
        promise.finish();
    }
};

void startTransfer(QNetworkAccessManager* session, QNetworkRequest request, qint64 cap,
                   std::shared_ptr<ThreadTransfer> transfer) {
    // A QNetworkAccessManager may be used only on its own thread, so the call is posted there. The
    // lambda's copy of the shared pointer keeps the transfer alive until it has run.
    QMetaObject::invokeMethod(session, [session, request = std::move(request), cap, transfer] {
        if (transfer->stopped) {
            TokenlessDownload stopped;
            stopped.error = QNetworkReply::OperationCanceledError;
            transfer->settle(std::move(stopped));
            return;
        }
        QNetworkReply* reply = session->get(request);
        transfer->reply = reply;
        capDownload(reply, cap);
        QObject::connect(reply, &QNetworkReply::finished, session, [reply, transfer] {
            transfer->settle(outcomeOf(reply));
            reply->deleteLater();
        });
    });
}

void stopTransfer(QNetworkAccessManager* session, std::shared_ptr<ThreadTransfer> transfer) {
    // Aborting has to happen on the reply's thread as well. The QPointer gives null once the reply
    // has been deleted.
    QMetaObject::invokeMethod(session, [transfer = std::move(transfer)] {
        transfer->stopped = true;
        abortReply(transfer->reply.data());
    });
}

} // namespace

QCoro::Task<TokenlessDownload> downloadWithoutToken(QNetworkAccessManager* session, QUrl url, int timeoutMs,
                                                    qint64 cap, CancellationToken cancel) {
    QNetworkRequest request = tokenlessRequest(url, timeoutMs);
    if (session->thread() != QThread::currentThread()) {
        auto transfer = std::make_shared<ThreadTransfer>();
        // Started before the request is posted, so that the promise is already running when the
        // other thread settles it.
        transfer->promise.start();
        QFuture<TokenlessDownload> transferred = transfer->promise.future();
        startTransfer(session, std::move(request), cap, transfer);
        // Registered after the start was posted, so a stop is queued behind it on the session's
        // thread and finds the reply already made.
        const auto onCancel = cancel.onCancel([session, transfer] { stopTransfer(session, transfer); });
        TokenlessDownload outcome = co_await std::move(transferred);
        cancel.throwIfCancelled();
        co_return outcome;
    }
    QNetworkReply* raw = session->get(request);
    // Deletion is deferred because this coroutine may resume from within the reply's own finished
    // signal, where deleting it directly would destroy the emitter.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });
    capDownload(raw, cap);
    QPointer<QNetworkReply> watchedReply(raw);
    const auto onCancel = cancel.onCancel([watchedReply] { abortReply(watchedReply.data()); });
    if (!raw->isFinished()) {
        auto watched = qCoro(raw);
        auto finishing = watched.waitForFinished();
        co_await std::move(finishing);
    }
    cancel.throwIfCancelled();
    co_return outcomeOf(raw);
}

// The session is made without a parent because a QObject with a parent cannot be moved to another
// thread. Downloads on it take the posted path of downloadWithoutToken.
QNetworkAccessManager* tokenlessSessionOnThread(const QString& threadName, int timeoutMs) {
    QNetworkAccessManager* session = NetworkTrust::makeSession(nullptr, timeoutMs);
    new DownloadThread(session, threadName, DownloadThread::Worker::Kept);
    return session;
}

} // namespace skyvane
