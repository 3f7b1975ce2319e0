#include "campaign/OfficialGroupImage.h"

#include "campaign/SVOfficialGroup.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/NetworkTrust.h"
#include "net/TokenlessDownload.h"
#include "picture/PictureSize.h"
#include "ui/FileDialogs.h"

#include <QFileDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

#include <qcoro/qcorofuture.h>

namespace skyvane {

namespace {

constexpr int kOfficialGroupImageTimeoutMs = 30'000;

OfficialGroupSaveChooser& officialGroupSaveChooser() {
    static OfficialGroupSaveChooser chooser;
    return chooser;
}

} // namespace

// No token, no cookies, no client headers: the image is public, and the sign-in token never
// travels outside the request routine. Its own thread reads the image's bytes, up to 16 MiB, so
// that the window's thread never does.
QNetworkAccessManager* officialGroupImageSession() {
    static QNetworkAccessManager* const session =
        tokenlessSessionOnThread(QStringLiteral("skyvane-official-group"), kOfficialGroupImageTimeoutMs);
    return session;
}

QCoro::Task<QByteArray> downloadOfficialGroupImage(QUrl url, CancellationToken cancel,
                                                   std::shared_ptr<DecodeDrop> drop) {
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
    // here too. The member waits for the code: the check goes ahead of the pages' pictures.
    const std::optional<QSize> size =
        co_await queuePictureSize(outcome.bytes, PictureOrigin::Server, true, std::move(drop));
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
