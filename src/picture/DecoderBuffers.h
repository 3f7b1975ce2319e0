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
//   the client, and are read out of it, never mapped: the client then holds its copy alone. A mapping
//   would hold the memfd's pages in the client's resident set beside the copy, or, dropping them as
//   they are copied, take a fault for each of them again on every picture: 3.7 times the read's time
//   for a 1600-px photo.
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

    // Makes the pixels' memfd; false when it cannot.
    bool makePixels();
    // Copies `bytes` into the input, made anew first when they do not fit: the fd the decoder is to
    // be handed, or -1.
    int fillInput(const QByteArray& bytes);
    // Empties the first `length` bytes of the input, where the last picture was.
    void wipeInput(size_t length);
    // Reads the first `length` bytes of pixels into `to`; false when they could not all be read.
    bool readPixels(void* to, qint64 length) const;
    // Gives back the pages of both memfds, and drops them from every mapping of them: what was in
    // them is gone, and reads as zeros.
    void giveBack();
    // Frees the input (its memfd, the client's mapping and the decoder's fd of it), or everything.
    void releaseInput();
    void release();
};

} // namespace skyvane
