#include "net/DownloadLimits.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace skyvane {

namespace {

constexpr const char* kOverCapProperty = "skyvaneDownloadOverCap";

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
    const QPointer<QNetworkReply> guarded(reply);
    const auto stopIfOver = [guarded, limit](qint64 received) {
        if (!guarded || guarded->property(kOverCapProperty).toBool())
            return;
        const QVariant announced = guarded->header(QNetworkRequest::ContentLengthHeader);
        if (received <= limit && !(announced.isValid() && announced.toLongLong() > limit))
            return;
        guarded->setProperty(kOverCapProperty, true);
        guarded->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [stopIfOver] { stopIfOver(0); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [stopIfOver](qint64 received, qint64) { stopIfOver(received); });
}

bool downloadExceededCap(const QNetworkReply* reply) {
    return reply && reply->property(kOverCapProperty).toBool();
}

} // namespace skyvane
