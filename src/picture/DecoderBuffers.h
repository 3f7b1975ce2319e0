#pragma once

// Steps 4 and 5 of the picture path (README, "Where a picture goes"): the buffers a decoder's
// pictures go in and its small pixels come back through.

#include <QByteArray>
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
//   the client, with the client's read-only mapping of it: copying out of a mapping made once takes
//   half the time of reading the memfd. The client's mapping drops its pages as they are copied.
// Their pages are given back once the decoder has idled (kGiveBackIdleMs), not after each picture:
// the next one would take each page again, a fault a page, which on a page of thumbnails costs more
// than the decode of many of them.
// Plain data, copied with the decoder's record; release() frees them.
struct DecoderBuffers {
    int input = -1;
    int inputForDecoder = -1;
    void* inputMap = nullptr;
    size_t inputCapacity = 0;
    int pixels = -1;
    const void* pixelsMap = nullptr;

    // Makes the pixels' memfd and the client's mapping of it; false when it cannot.
    bool makePixels();
    // Copies `bytes` into the input, made anew first when they do not fit: the fd the decoder is to
    // be handed, or -1.
    int fillInput(const QByteArray& bytes);
    // Empties the first `length` bytes of the input, where the last picture was.
    void wipeInput(size_t length);
    // Copies `length` bytes of pixels out of the pixels' mapping into `to`, a stretch at a time,
    // each dropped from the mapping once copied, so that the mapped part never passes one stretch in
    // the client's resident set (the memfd keeps its pages for the decoder's next picture).
    void copyPixels(void* to, qint64 length) const;
    // Gives back the pages of both memfds, and drops them from every mapping of them: what was in
    // them is gone, and reads as zeros.
    void giveBack();
    // Frees the input (its memfd, the client's mapping and the decoder's fd of it), or everything.
    void releaseInput();
    void release();
};

} // namespace skyvane
