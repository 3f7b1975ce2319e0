#pragma once

// Steps 4 and 5 of the picture path (README, "Where a picture goes"): the buffers a decoder's
// pictures go in and its pixels come back through.

#include <QByteArray>
#include <QImage>
#include <QtGlobal>

#include <cstddef>

namespace skyvane {

// The two memfds the client keeps for each decoder between pictures (DecoderProcess.h), with its
// mappings of them: their whole life, from their making to their end, is here.
// - The input: each picture's bytes are copied into it, and the decoder is handed a read-only fd of
//   it of its own. Its size is sealed, so that the decoder can neither cut it short under the
//   client's mapping nor grow it; a picture that does not fit makes a larger one, by whole MiB.
//   What a picture wrote into it is wiped once the picture is decoded: nothing of it stays for
//   anyone to read back.
// - The pixels: small pixels come back in it (decodewire::kCopiedPixelBytes), sized and sealed by
//   the client, and are read out of it, never mapped: the client then holds its copy alone. A mapping
//   would hold the memfd's pages in the client's resident set beside the copy, or, dropping them as
//   they are copied, take a fault for each of them again on every picture: 3.7 times the read's time
//   for a 1600-px photo.
// Their pages are given back once the decoder has idled (kGiveBackIdleMs), not after each picture:
// the next one would take each page again, a fault a page, which on a page of thumbnails costs more
// than the decode of many of them.
// Large pixels come back in a memfd of their own, made for the one picture (makeLargePixels()).
// Plain data, copied with the decoder's record; release() frees them.
// A picture's pixels as the decoder lays them out: QImage's own layout.
struct PixelsLayout {
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    QImage::Format format = QImage::Format_Invalid;

    qint64 length() const { return qint64(bytesPerLine) * height; }
};

struct DecoderBuffers {
    int input = -1;
    int inputForDecoder = -1;
    void* inputMap = nullptr;
    size_t inputCapacity = 0;
    int pixels = -1;

    // Makes the pixels' memfd; false when it cannot.
    bool makePixels();
    // Copies `bytes` into the input, made anew first when they do not fit: the fd the decoder is to
    // be handed, or -1.
    int fillInput(const QByteArray& bytes);
    // Empties the first `length` bytes of the input, where the last picture was.
    void wipeInput(size_t length);
    // Reads the first `length` bytes of pixels into `to`; false when they could not all be read.
    bool readPixels(void* to, qint64 length) const;
    // The small pixels of `layout` read out of the pixels' memfd into an image of the client's own;
    // null when they could not all be read.
    QImage copyPixels(const PixelsLayout& layout) const;
    // Gives back the pages of both memfds, and drops them from every mapping of them: what was in
    // them is gone, and reads as zeros.
    void giveBack();
    // Frees the input (its memfd, the client's mapping and the decoder's fd of it), or everything.
    void releaseInput();
    void release();
};

// A memfd of exactly `length` bytes for one picture's pixels too large to copy
// (decodewire::kCopiedPixelBytes), its size sealed; -1 when it cannot be made. The caller closes it.
int makeLargePixels(qint64 length);
// The large pixels of `layout` in `fd` once the decoder has written them, mapped after the memfd is
// sealed against writing, so that the decoder can no longer change them under the image (a decoder
// that kept a writable mapping of it cannot be sealed out); null when it cannot be sealed or mapped.
// The image holds the mapping, not the fd.
QImage mapLargePixels(int fd, const PixelsLayout& layout);

} // namespace skyvane
