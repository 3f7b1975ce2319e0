#include "net/DownloadLimits.h"

#include "net/AbortReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace skyvane {

namespace {

constexpr const char* kOverCapProperty = "skyvaneDownloadOverCap";
constexpr const char* kCapProperty = "skyvaneDownloadCap";

} // namespace

bool jsonNestingExceeds(const QByteArray& bytes, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            // Unbalanced text is the parser's business; only the depth matters here.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

void capDownload(QNetworkReply* reply, qint64 limit) {
    reply->setProperty(kCapProperty, limit);
    const QPointer<QNetworkReply> guarded(reply);
    // Nothing is read from the reply before it ends, so what it holds is all that arrived.
    const auto stopIfOver = [guarded, limit] {
        if (!guarded || guarded->property(kOverCapProperty).toBool())
            return;
        const QVariant announced = guarded->header(QNetworkRequest::ContentLengthHeader);
        if (guarded->bytesAvailable() <= limit && !(announced.isValid() && announced.toLongLong() > limit))
            return;
        guarded->setProperty(kOverCapProperty, true);
        abortReply(guarded.data());
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, stopIfOver);
    // Not downloadProgress: Qt sends it at most every few hundred milliseconds.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, stopIfOver);
}

bool downloadExceededCap(const QNetworkReply* reply) {
    if (!reply)
        return false;
    const QVariant limit = reply->property(kCapProperty);
    // The last bytes may arrive together with the end of the reply, too late to abort it.
    return reply->property(kOverCapProperty).toBool() ||
           (limit.isValid() && reply->bytesAvailable() > limit.toLongLong());
}

} // namespace skyvane
