#include "campaign/OfficialGroupImage.h"

#include "campaign/SVOfficialGroup.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/NetworkTrust.h"
#include "net/PictureDecoder.h"
#include "net/TokenlessDownload.h"
#include "ui/FileDialogs.h"

#include <QFileDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

#include <qcoro/qcorofuture.h>

namespace skyvane {

namespace {

constexpr int kOfficialGroupImageTimeoutMs = 30'000;

// No token, no cookies, no client headers: the image is public, and the sign-in token never
// travels outside the request routine.
QNetworkAccessManager* officialGroupImageSession() {
    // Lives as long as the process, as the request routine's own session does. Owned by the
    // application, it went with the application's teardown, when its thread closed the TLS
    // connections after Qt's TLS backend could no longer be found, and Qt warned of a connect to
    // nothing.
    static QNetworkAccessManager* const session =
        NetworkTrust::makeSession(nullptr, kOfficialGroupImageTimeoutMs);
    return session;
}

OfficialGroupSaveChooser& officialGroupSaveChooser() {
    static OfficialGroupSaveChooser chooser;
    return chooser;
}

} // namespace

QCoro::Task<QByteArray> downloadOfficialGroupImage(QUrl url, CancellationToken cancel) {
    auto downloading =
        downloadWithoutToken(officialGroupImageSession(), std::move(url), kOfficialGroupImageTimeoutMs,
                             kOfficialGroupMaxDownloadBytes, std::move(cancel));
    TokenlessDownload outcome = co_await std::move(downloading);
    const QString imageFailed = localizedText(QString::fromUtf8(kOfficialGroupImageFailedText));
    if (outcome.exceededCap)
        throw APIError::server(imageFailed);
    // A reply that came with a status is judged by it; one that never came is the transport's.
    if (!outcome.status && outcome.error != QNetworkReply::NoError)
        throw transferFailure(outcome.error, outcome.errorText);
    if (outcome.status != 200)
        throw APIError::server(imageFailed);
    if (outcome.error != QNetworkReply::NoError)
        throw transferFailure(outcome.error, outcome.errorText);
    // Asked of the decode queue as the QR view decodes it: bytes it would show as failed are refused
    // here too.
    const std::optional<QSize> size = co_await queuePictureSize(outcome.bytes);
    if (!size)
        throw APIError::server(imageFailed);
    co_return std::move(outcome.bytes);
}

void setOfficialGroupSaveChooser(OfficialGroupSaveChooser chooser) {
    officialGroupSaveChooser() = std::move(chooser);
}

std::optional<QString> chooseOfficialGroupSaveLocation(const QString& proposedName) {
    if (officialGroupSaveChooser())
        return officialGroupSaveChooser()(proposedName);
    QFileDialog dialog(nullptr, localizedText(QStringLiteral("保存二维码")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PNG (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    prepareFileDialog(&dialog, proposedName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

std::optional<QString> writeOfficialGroupImage(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return localizedText(QStringLiteral("无法保存到所选位置"));
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return localizedText(QStringLiteral("无法保存到所选位置"));
    }
    if (!file.commit())
        return localizedText(QStringLiteral("无法保存到所选位置"));
    return std::nullopt;
}

} // namespace skyvane
