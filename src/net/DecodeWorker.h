#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace skyvane {

// Every picture's bytes, the server's and the member's own, are decoded in a decoder process of the
// client's (skyvane-decoder, beside the feature modules), never in the client: a decoder's library
// may allocate, loop or crash however a picture's bytes make it, and the kernel bounds each of
// those to one picture.
//
// - A decoder decodes one picture at a time; there are at most as many as decodes run at once. One
//   starts when the first picture needs it, and ends after it has been idle a while.
// - Before each picture the client sets the decoder's address-space limit (RLIMIT_AS) to what it
//   holds then plus the picture's own bytes, mapped there, and its `memoryBytes` (and a little address space
//   for the allocator's own mappings): any allocation past it fails inside the decoder's library, whichever
//   buffer asks. The decode then fails, or the decoder ends.
// - The client ends a decoder whose processor time for the picture passes `cpuMilliseconds`
//   (measured on the decoder, so a busy machine delays it but does not trip it); the kernel ends it
//   a second or two later (RLIMIT_CPU) should the client not.
// - After its readers are loaded, a decoder can no longer open a file or a socket, start a program
//   or raise its own limits (a seccomp allow-list).
// - A decoder that ends, whatever the reason, fails only its own picture; the next picture gets a new
//   one. Nothing is retried, and there is no decoding in the client to fall back to: without the
//   decoder program, pictures fail, and one log line (skyvane.decode) says why.
// - The bytes go in and the pixels come back through memfds. Each decoder keeps one for small
//   pixels (up to 16 MiB, a thumbnail's or a fitted view's), which the client copies out; larger
//   pixels come in a new sealed memfd, which the image given back maps rather than copies.

struct DecodeLimits {
    qint64 memoryBytes = 0;
    qint64 cpuMilliseconds = 0;
};

struct WorkerDecode {
    // Null when the picture could not be decoded within its limits, for whatever reason.
    QImage image;
    // The size the reader gave, before the picture was reduced or turned upright.
    QSize decodedSize;
};

// Decodes `bytes` with the reader of `format` ("jpeg", "png", …; empty: whichever reader the bytes
// suit) to at most `limit` pixels on the longest side (0: the size it is), turned upright by its
// orientation. A reduced side is rounded down, as Qt fits a size, or to the nearest pixel when
// `roundToNearest`. Blocks its thread until the decoder answers or is ended: meant for the thread
// pool.
WorkerDecode decodeInWorker(const QByteArray& bytes, const QByteArray& format, int limit,
                            const DecodeLimits& limits, bool roundToNearest = false);

// The size a reader reads from the start of picture bytes, or of the picture file at `path`, without
// decoding it; nothing when no reader takes them (or the path is no regular file). Under the limits
// of a small picture's decode.
std::optional<QSize> pictureSize(const QByteArray& bytes);
std::optional<QSize> pictureFileSize(const QString& path);

// The processor time a decode of a picture of `pixels` pixels is given (DecodeWorker.cpp states the
// rule and where it comes from).
qint64 decodeCpuMilliseconds(qint64 pixels);

// What the last decode of this thread took, measured on its decoder: its peak of resident memory
// while it decoded (its whole life when it was ended), its processor time for the picture, and
// whether it was ended. For the tests and the figures of the benchmarks.
struct DecodeReport {
    qint64 peakResidentKiB = 0;
    qint64 cpuMilliseconds = 0;
    bool ended = false;
};
DecodeReport lastDecodeReport();

// The decoder program: skyvane-decoder in moduleDirectory(), unless a test named another.
QString decodeWorkerProgram();
// Uses `program` from now on (empty: the default again). Decoders of the old one end when idle.
void setDecodeWorkerProgram(const QString& program);
// The process ids of the decoders now running, busy or idle.
QList<qint64> decodeWorkerProcesses();
// Ends every idle decoder now.
void endIdleDecodeWorkers();

// The memory the decodes of server pictures may hold at once, in all: 1 GiB, or a quarter of the
// computer's memory when that is less.
qint64 serverDecodeRoomBytes();

// Holds `bytes` of the room above for as long as it lives, waiting until that much is free: a decode
// waits for room rather than fail for lack of it, and a small one goes ahead of a large one that
// does not fit yet. No more than the whole room is ever asked for.
class DecodeRoomReservation {
public:
    explicit DecodeRoomReservation(qint64 bytes);
    ~DecodeRoomReservation();
    DecodeRoomReservation(const DecodeRoomReservation&) = delete;
    DecodeRoomReservation& operator=(const DecodeRoomReservation&) = delete;
    qint64 bytes() const { return bytes_; }

    // The bytes held by reservations now, for the tests.
    static qint64 held();

private:
    qint64 bytes_;
};

} // namespace skyvane
