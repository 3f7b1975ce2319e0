#pragma once

// Step 2 of the picture path (README, "Where a picture goes") for the steps in front of a picture:
// whether bytes, or a downloaded file, are a picture the views show, and its size.

#include "picture/PictureDecoder.h"

#include <QByteArray>
#include <QFuture>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace skyvane {

class DecodeDrop;

// Whether picture bytes are a picture, answered as the views answer it, and the size its reader
// decoded: the bytes are decoded whole at a small size in the client's decode queue
// (BoundedImageDecode.h), a server's as the gallery decodes them, a member's as a pick is, so that a
// picture whose data ends early, or that the views refuse for any other reason, gets no size here
// either. Nothing when it is no picture they show. The queued forms hold no thread while the decode
// waits; the others wait for it on their own thread, which must be neither the window's nor one of
// the shared pool's. A check is a step in front of its caller's picture: `urgent` where the member
// waits for that picture (an opened code, a download they asked for), so that it goes ahead of a
// page's backlog as the picture itself would (DecodeQueue.h); `drop` to drop it once nobody waits.
QFuture<std::optional<QSize>> queuePictureSize(const QByteArray& bytes,
                                               PictureOrigin origin = PictureOrigin::Server,
                                               bool urgent = false, std::shared_ptr<DecodeDrop> drop = {});
std::optional<QSize> pictureSize(const QByteArray& bytes, PictureOrigin origin = PictureOrigin::Server);
// The same for the server's picture in the file at `path` (a download), read by the client into
// memory of its own, never handed to a decoder; nothing for a path that is no regular file, or a
// file longer than any picture the views take (kMaxImageBytes). The file is read on the shared
// pool, which holds nothing while the decode waits; `drop` drops it once nobody waits.
QFuture<std::optional<QSize>> queuePictureFileSize(const QString& path, bool urgent = false,
                                                   std::shared_ptr<DecodeDrop> drop = {});
std::optional<QSize> pictureFileSize(const QString& path);

} // namespace skyvane
