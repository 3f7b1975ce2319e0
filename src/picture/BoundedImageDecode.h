#pragma once

// Step 2 of the picture path (README, "Where a picture goes"): a picture's bytes become a queued
// decode, its reader and budgets chosen by its header. The way in for a server's picture and for a
// member's own.

#include <QByteArray>
#include <QFuture>
#include <QImage>

#include "picture/DecodeBudgets.h"
#include "picture/PictureDecoder.h"

#include <memory>

namespace skyvane {

class DecodeDrop;

// Pictures from the server are decoded here and nowhere else, in the client's decoder process
// (PictureDecoder.h), which the kernel bounds in memory and the client in processor time.
//
// The picture's own header (PictureHeader.h) chooses the reader, and sizes the decode by the budgets
// of DecodeBudgets.h:
// - memory: decodeFirstTryBytes(), and decodeMemoryBytes() for the one retry of a first try that
//   fails, within the room all server decodes share (serverDecodeRoomBytes()), which the decode
//   holds while it runs and waits for in the client's own decode queue when others hold it;
// - processor time: decodeCpuMilliseconds() of the pixels it declares;
// - the size the decoder may say it decoded: the pixels the header declares.
// The decoder's limits are what bound the decode; the header only keeps them fitting an ordinary
// picture, so that every ordinary picture of up to kMostDecodedPixels shows at any size asked for.

// Decodes picture bytes to at most `limit` pixels on the longest side, turned upright by the
// picture's orientation. A null image, exactly as for bytes that are no picture, when:
// - the bytes are not of a format whose header the client reads (JPEG, PNG, GIF, WebP, BMP, TIFF):
//   an icon's header, for one, names 16 x 16 while the PNG inside it is of any size;
// - the header gives no size, declares more than kMostDecodedPixels, or is refused
//   (readPictureHeader);
// - the decoder fails, passes its limits, ends or cannot be started.
// queueServerPicture() gives the result once the client's decode queue has run it, holding no
// thread meanwhile: `urgent` for what the member asked for last (an opened photo, a preview), which
// goes ahead of a page's backlog; `drop` to drop it once nobody waits for it (DecodeQueue.h).
// decodeBoundedImage() waits for it on its own thread, urgent: only code that runs on a thread of its
// own may call it, never on the shared pool.
QFuture<DecodedPicture> queueServerPicture(const QByteArray& data, int limit, bool urgent = false,
                                           std::shared_ptr<DecodeDrop> drop = {});
// How queueServerPicture() sizes the decode from the picture's header, or why it refuses it without a
// decode (`refused`, which it logs). For the queue, and for a tool that must judge pictures as it does.
struct ServerPictureSizing {
    QByteArray format;
    qint64 firstMemoryBytes = 0;
    // What the picture's size asks of memory; the queue gives a large decode at most
    // largestServerDecodeBytes() of it.
    qint64 fullMemoryBytes = 0;
    qint64 cpuMilliseconds = 0;
    qint64 mostDecodedPixels = 0;
    // Empty when it is decoded.
    QString refused;
};
ServerPictureSizing sizeServerPicture(const QByteArray& data, int limit);
QImage decodeBoundedImage(const QByteArray& data, int limit);
// For the tests: how many times decodeBoundedImage() was called on the window's thread.
int boundedDecodesOnMainThread();

// A picture the member picked is their own: it is decoded one at a time, outside the room of the
// server's pictures, under kPickedDecodeBytes and the processor time of kMostPickedPixels
// (DecodeBudgets.h).
DecodeLimits pickedPictureLimits();

// Decodes a picked picture's bytes, of any format a reader takes, to at most `limit` pixels on the
// longest side (0: as it is; a reduced side rounded to the nearest pixel), turned upright; decodedSize gives
// the size the reader decoded, which the caller holds to its own rules. Picked pictures are decoded
// one at a time, in decoders that never had a server's picture. queuePickedPicture() holds no thread
// meanwhile; decodePickedPicture() waits on its own. `session`: the member's session the flow that
// picked it started in (decoderSession()), -1 for the one now; no image once it has ended.
QFuture<DecodedPicture> queuePickedPicture(const QByteArray& data, int limit, int session = -1);
DecodedPicture decodePickedPicture(const QByteArray& data, int limit);

} // namespace skyvane
