#include "net/AbortReply.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkReply>

namespace skyvane {

bool abortReply(QNetworkReply* reply) {
    if (!reply || reply->isFinished() || reply->error() != QNetworkReply::NoError)
        return false;
    // What Qt has queued for the reply (its answer, its failure, the start of a request with a
    // body) would reach it after the abort. Nothing else waits on a reply that has not finished.
    QCoreApplication::removePostedEvents(reply, QEvent::MetaCall);
    reply->abort();
    return true;
}

} // namespace skyvane
