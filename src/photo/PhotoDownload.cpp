#include "photo/PhotoDownload.h"

#include "net/APIClient.h"
#include "net/APIRequest.h"
#include "net/AbortReply.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacActionResponse.h"
#include "net/MacSession.h"
#include "net/NetworkTrust.h"
#include "photo/MacPhotoDetail.h"
#include "picture/DecodeQueue.h"
#include "picture/PictureSize.h"
#include "ui/FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace skyvane {

namespace {

constexpr int kDownloadTimeoutMs = 60'000;
// What the transfer may hold in memory before it waits for the file: the download streams to disk.
constexpr qint64 kDownloadReadBuffer = 4 * 1024 * 1024;
constexpr int kMaxFileNameBytes = 255;
// Marks the request of a download that carries the token, for its redirect rule.
constexpr auto kCarriesTokenAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 20);

SaveLocationChooser& saveLocationChooserHook() {
    static SaveLocationChooser chooser;
    return chooser;
}

// Texts of our own for failures of the file work; Qt's English ones never reach the member.
APIError saveFailure() {
    return APIError::server(localizedText(QStringLiteral("无法保存到所选位置")));
}

APIError downloadFailure() {
    return APIError::server(localizedText(QStringLiteral("下载失败")));
}

// The permissions a new file gets from the member's umask, or those of the file it replaces.
QFileDevice::Permissions permissionsFor(const QString& destination) {
    const QFileInfo existing(destination);
    if (existing.exists())
        return existing.permissions();
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    if (mode & S_IRUSR)
        permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR)
        permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP)
        permissions |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP)
        permissions |= QFileDevice::WriteGroup;
    if (mode & S_IROTH)
        permissions |= QFileDevice::ReadOther;
    if (mode & S_IWOTH)
        permissions |= QFileDevice::WriteOther;
    return permissions;
}

// The move into place, away from the main thread.
bool placeDownload(const QString& temporary, const QString& destination) {
    // rename(2) replaces an existing file atomically: whoever looks sees the old file or the new one.
    return std::rename(QFile::encodeName(temporary).constData(),
                       QFile::encodeName(destination).constData()) == 0;
}

// Characters a file name must not hold because they are not seen as what they do: controls; format
// characters, which reorder the text around them ("exe.png") or take no room (a byte-order mark
// in front of ".bashrc"); and line and paragraph separators, a line break inside a name.
bool isUnseenInFileName(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return c == u'\\' || c == u'/';
    }
}

// Read a code point at a time, so that a format character outside the basic plane is seen whole.
QString withoutUnseenCharacters(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const bool pair =
            at + 1 < text.size() && text.at(at).isHighSurrogate() && text.at(at + 1).isLowSurrogate();
        const char32_t c =
            pair ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1)) : text.at(at).unicode();
        const qsizetype length = pair ? 2 : 1;
        if (!isUnseenInFileName(c))
            kept.append(QStringView(text).mid(at, length));
        at += length;
    }
    return kept;
}

// The longest start of `text` within `maxBytes` of UTF-8 that ends between two characters as
// they are seen: never inside a surrogate pair, nor between a letter and its accent.
QString leadingCharactersWithin(const QString& text, qsizetype maxBytes) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        bytes += QStringView(text).mid(end, next - end).toUtf8().size();
        if (bytes > maxBytes)
            break;
        end = next;
    }
    return text.left(end);
}

// The hidden file a download of the photo streams to, beside the destination. Named after the
// photo, not the destination, so that every name the file system takes can be saved.
QString partialFileTemplate(qint64 photoID) {
    return QStringLiteral(".skyvane-%1.XXXXXX.part").arg(photoID);
}

// The partial files of the downloads that run now: never stale, whatever their name.
QSet<QString>& runningPartialFiles() {
    static QSet<QString> paths;
    return paths;
}

// A download ended with the client (killed, crashed, the computer off) leaves its partial file
// behind. The next download of the photo into that folder removes those: only regular files
// named exactly as partialFileTemplate names them for this photo, none that runs now.
void removeStalePartialFiles(const QDir& folder, qint64 photoID) {
    const QString pattern = QRegularExpression::escape(partialFileTemplate(photoID))
                                .replace(QStringLiteral("XXXXXX"), QStringLiteral("[A-Za-z0-9]{6}"));
    const QRegularExpression own(QRegularExpression::anchoredPattern(pattern));
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QString& name : names) {
        const QString path = folder.absoluteFilePath(name);
        if (own.match(name).hasMatch() && !runningPartialFiles().contains(path))
            QFile::remove(path);
    }
}

} // namespace

void setSaveLocationChooser(SaveLocationChooser chooser) {
    saveLocationChooserHook() = std::move(chooser);
}

std::optional<QString> chooseSaveLocation(const QString& proposedName) {
    if (const SaveLocationChooser& chooser = saveLocationChooserHook())
        return chooser(proposedName);
    // Free-standing, not a sheet of the photo window.
    QFileDialog dialog(nullptr, localizedText(QStringLiteral("下载")));
    dialog.setObjectName(QStringLiteral("photoSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    prepareFileDialog(&dialog, proposedName);
    dialog.setNameFilters(
        {localizedText(QStringLiteral("图片")) +
         QStringLiteral(" (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.tif *.tiff *.heic *.avif)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QString proposedDownloadFileName(const QUrl& source, qint64 photoID) {
    const QString path = source.path(QUrl::FullyDecoded);
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    name = withoutUnseenCharacters(name);
    // A blank in front would keep a dot from being seen as leading, and the name hidden.
    name = name.trimmed();
    while (name.startsWith(u'.'))
        name = name.mid(1).trimmed();
    // Linux allows 255 bytes in a name: a longer one is shortened before its extension.
    if (name.toUtf8().size() > kMaxFileNameBytes) {
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
        const QString stem = leadingCharactersWithin(name.chopped(extension.size()),
                                                     kMaxFileNameBytes - extension.toUtf8().size());
        name = stem.isEmpty() ? QString() : stem + extension;
    }
    if (name.isEmpty())
        name = QString::number(photoID) + QStringLiteral(".jpg");
    return name;
}

QNetworkRequest photoDownloadRequest(const QUrl& source, const std::optional<QString>& token) {
    QNetworkRequest request = NetworkTrust::downloadRequest(source, kDownloadTimeoutMs);
    const bool carriesToken = token && !token->isEmpty() && isAPIOrigin(source);
    if (carriesToken)
        request.setRawHeader("Authorization", ("Bearer " + *token).toUtf8());
    request.setAttribute(kCarriesTokenAttribute, carriesToken);
    return request;
}

bool photoDownloadRedirectAllowed(const QNetworkRequest& request, const QUrl& target) {
    if (request.attribute(kCarriesTokenAttribute).toBool()) {
        const QUrl from = request.url();
        return target.scheme() == from.scheme() && !target.host().isEmpty() &&
               target.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
               target.port(443) == from.port(443);
    }
    return target.scheme() == u"https" && !target.host().isEmpty();
}

// ---- the photo window's download -------------------------------------------------------------

void MacPhotoDetail::removeTemporaryFile(const QString& path) {
    QFile::remove(path);
}

QCoro::Task<void> MacPhotoDetail::downloadFile(QNetworkRequest request,
                                               std::shared_ptr<MacTransferProgress> progress,
                                               QString destination, qint64 photoID,
                                               CancellationToken cancel) {
    cancel.throwIfCancelled();
    const QFileInfo target(destination);
    removeStalePartialFiles(target.absoluteDir(), photoID);
    // Beside the destination, so the move into place is a rename within one file system.
    QTemporaryFile temporary(target.absoluteDir().filePath(partialFileTemplate(photoID)));
    temporary.setAutoRemove(false);
    if (!temporary.open())
        throw saveFailure();
    const QString temporaryPath = QFileInfo(temporary.fileName()).absoluteFilePath();
    runningPartialFiles().insert(temporaryPath);
    // Every path out of here but a successful move removes the temporary file.
    bool placed = false;
    const auto removeUnlessPlaced = std::shared_ptr<void>(nullptr, [&placed, temporaryPath](void*) {
        runningPartialFiles().remove(temporaryPath);
        if (!placed)
            removeTemporaryFile(temporaryPath);
    });
    temporary.setPermissions(permissionsFor(target.absoluteFilePath()));

    // A session of its own: no cookies, no cache, nothing that outlives this download.
    std::unique_ptr<QNetworkAccessManager> session(NetworkTrust::makeSession(nullptr, kDownloadTimeoutMs));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(session->get(request),
                                                                   [](QNetworkReply* r) { delete r; });
    reply->setReadBufferSize(kDownloadReadBuffer);
    bool writeFailed = false;
    bool redirectRefused = false;
    qint64 written = 0;
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::redirected, raw,
                     [raw, &request, &redirectRefused](const QUrl& url) {
                         if (photoDownloadRedirectAllowed(request, url)) {
                             Q_EMIT raw->redirectAllowed();
                         } else {
                             redirectRefused = true;
                             abortReply(raw);
                         }
                     });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &temporary, &writeFailed, &written] {
        const QByteArray chunk = raw->readAll();
        if (chunk.isEmpty() || writeFailed)
            return;
        if (temporary.write(chunk) != chunk.size()) {
            writeFailed = true;
            abortReply(raw);
            return;
        }
        written += chunk.size();
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [progress, &written](qint64 received, qint64 total) {
                         if (progress)
                             progress->didWriteData(0, std::min(received, written), total);
                     });
    // Ends with the reply, below: a cancellation after that is seen by throwIfCancelled().
    std::shared_ptr<void> cancelHook = cancel.onCancel([raw] { abortReply(raw); });
    if (!raw->isFinished()) {
        auto watched = qCoro(raw);
        auto finishing = watched.waitForFinished();
        co_await std::move(finishing);
    }
    // What the transfer still holds goes to the file too.
    if (!writeFailed && raw->bytesAvailable() > 0) {
        const QByteArray rest = raw->readAll();
        if (temporary.write(rest) != rest.size())
            writeFailed = true;
    }
    QObject::disconnect(raw, nullptr, nullptr, nullptr);
    cancel.throwIfCancelled();
    if (writeFailed)
        throw saveFailure();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (redirectRefused || (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)))
        throw downloadFailure();
    if (raw->error() != QNetworkReply::NoError)
        throw transferFailure(raw->error(), raw->errorString());
    if (!status.isValid())
        throw downloadFailure();
    cancelHook.reset();
    reply.reset();
    session.reset();
    if (!temporary.flush())
        throw saveFailure();
    temporary.close();

    // A file the photo window would show as failed is no photo: the whole file is decoded in the
    // decode queue, as the window decodes it, so that one cut short is refused too. The member waits
    // for it: it goes ahead of the pages' pictures. A cancellation ends the wait at once: the check
    // leaves the queue, or, when its decode already runs, is no longer waited for.
    auto checked = std::make_shared<QPromise<std::optional<QSize>>>();
    checked->start();
    const auto answer = [checked](std::optional<QSize> size) {
        checked->addResult(size);
        checked->finish();
    };
    auto drop = std::make_shared<DecodeDrop>();
    queuePictureFileSize(temporaryPath, true, drop).then(QtFuture::Launch::Sync, answer);
    const std::shared_ptr<void> checkCancelled = cancel.onCancel([drop, answer] {
        drop->drop();
        answer(std::nullopt);
    });
    auto checking = checked->future();
    const std::optional<QSize> size = co_await std::move(checking);
    cancel.throwIfCancelled();
    if (!size)
        throw downloadFailure();
    auto placing = QtConcurrent::run(&placeDownload, temporaryPath, target.absoluteFilePath());
    if (!co_await std::move(placing)) {
        cancel.throwIfCancelled();
        throw saveFailure();
    }
    placed = true; // a cancellation that arrives now comes too late: the file is in place
}

QCoro::Task<void> MacPhotoDetail::download() {
    if (downloadWork_ || busy_ || !photo_)
        co_return;
    const std::optional<QUrl> source = photo_->fullImageURL();
    if (!source)
        co_return;
    const QPointer<MacPhotoDetail> self(this);
    const qint64 photoID = photoID_;
    const std::optional<QString> destination = chooseSaveLocation(proposedDownloadFileName(*source, photoID));
    if (!self || !destination || destination->isEmpty() || downloadWork_ || busy_)
        co_return;

    // The client runs unsandboxed: the chosen file needs no security-scoped access.
    downloadWork_ = std::make_unique<CancellationSource>();
    downloadMember_ = MacSession::shared().userID();
    setBusy(true);
    const CancellationToken cancel = downloadWork_->token();
    setDownloadProgress(0);
    auto progress = std::make_shared<MacTransferProgress>([self](double fraction) {
        if (self && self->downloadWork_)
            self->setDownloadProgress(fraction);
    });
    const QNetworkRequest request = photoDownloadRequest(*source, APIClient::shared().token());

    std::optional<QString> failure;
    bool saved = false;
    try {
        auto transferring = downloadFile(request, std::move(progress), *destination, photoID, cancel);
        co_await std::move(transferring);
        saved = true;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (saved) {
        try {
            auto tracking = APIClient::shared().postForm<MacActionResponse>(
                QStringLiteral("api/mobile/track_download.php"), {},
                {{QStringLiteral("photo_id"), QString::number(photoID)}});
            co_await std::move(tracking);
        } catch (...) {
            // The tracking request never produces a message.
        }
    }
    if (!self)
        co_return;
    downloadWork_.reset();
    setBusy(false);
    if (failure)
        showMessage(*failure);
    Q_EMIT stateChanged();
}

void MacPhotoDetail::cancelDownload() {
    if (downloadWork_)
        downloadWork_->cancel();
}

void MacPhotoDetail::setDownloadProgress(double fraction) {
    downloadProgress_ = fraction;
    if (downloadBar_)
        downloadBar_->setValue(int(std::lround(fraction * 1000)));
}

} // namespace skyvane
