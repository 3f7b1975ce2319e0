// Thumbnails that the intents' photo preview must refuse: one larger than a preview may be, one
// served with a type that is not an image. Both photos stay approved gallery photos.

#include "RouteContext.h"
#include "SampleImageRenderer.h"
#include "SampleServer.h"

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

constexpr qint64 kOversizedThumbnailPhoto = 311;
constexpr qint64 kTextThumbnailPhoto = 312;
// Past the preview's 2,000,000-byte cap; the picture itself stays small and valid.
constexpr qsizetype kOversizedThumbnailBytes = 2'500'000;

} // namespace

void SampleServer::addSiriPreviewRoutes() {
    for (const SamplePhoto& photo : data_.photos()) {
        if (photo.id == kOversizedThumbnailPhoto) {
            const qint64 id = photo.id;
            addRoute("GET", photo.thumbnailPath(), [id](RouteContext&) {
                static const QByteArray padded = [id] {
                    QByteArray bytes = SampleImageRenderer::photoJpeg(id, QSize(320, 213));
                    bytes.append(QByteArray(kOversizedThumbnailBytes - bytes.size(), '\0'));
                    return bytes;
                }();
                return ScriptedReply::bytes(padded, "image/jpeg");
            });
        } else if (photo.id == kTextThumbnailPhoto) {
            const qint64 id = photo.id;
            addRoute("GET", photo.thumbnailPath(), [id](RouteContext&) {
                static const QByteArray drawn = SampleImageRenderer::photoJpeg(id, QSize(320, 213));
                return ScriptedReply::bytes(drawn, "text/plain");
            });
        }
    }
}

} // namespace skyvane::sample
