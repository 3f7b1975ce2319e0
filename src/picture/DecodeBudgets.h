#pragma once

// The picture path's budgets (README, "Where a picture goes"): what one decode may take, sized in
// step 2, and what the whole path may hold.

#include "picture/DecodeWire.h"

#include <QtGlobal>

namespace skyvane {

struct PictureHeader;

// What one decode may take, and what the decoders may hold together: every budget of the client's
// picture decodes, each with where it comes from. The decoder's kept buffers are the wire's
// (decodewire::kKeptInputBytes, decodewire::kCopiedPixelBytes in DecodeWire.h), which the decoder
// program reads too.

// ---- Memory of one server decode, from its picture's header (PictureHeader.h)

// The memory a decode to at most `limit` pixels a side is given, from the picture's header:
//     kDecodeBytesPerPixel * D + kReducedBytesPerPixel * R + kDecodeFixedBytes,
// with D the pixels the reader decodes (the whole picture, or for a one-pass JPEG at most four times
// the reduced size) and R the reduced size's. Sixteen bytes a pixel holds what any of the readers
// keeps at once for an ordinary picture: a 16-bit PNG's eight and its conversion, a progressive
// JPEG's coefficients beside its rows, a lossless WebP's or an animation's second canvas, libtiff's
// strip beside the image. The reduced copy and its upright copy take four bytes a pixel each.
inline constexpr qint64 kDecodeBytesPerPixel = 16;
inline constexpr qint64 kReducedBytesPerPixel = 8;
inline constexpr qint64 kDecodeFixedBytes = 16LL << 20;
qint64 decodeMemoryBytes(const PictureHeader& header, int limit);

// What a first try of the decode is given: the reader's own image at up to six bytes a pixel (an
// ordinary progressive JPEG's coefficients and rows, a PNG's rows beside its conversion), the reduced
// copies and the fixed part. Most pictures need far less than decodeMemoryBytes(); one that needs
// more fails and is tried once more with that (DecodeQueue.h), so that large pictures decode side by
// side where their full budgets would not. A picture of 16-bit samples (a PNG's IHDR says so) makes
// an image of eight bytes a pixel: its first try is given ten, so that an ordinary one needs no retry.
inline constexpr qint64 kFirstTryBytesPerPixel = 6;
inline constexpr qint64 kWideFirstTryBytesPerPixel = 10;
qint64 decodeFirstTryBytes(const PictureHeader& header, int limit, int bitsPerSample = 8);

// ---- Pixels

// No picture that declares more pixels is given to a reader: 134 Mpx, past any camera's photo, so
// that a few bytes cannot buy the longest processor time a decode may have.
inline constexpr qint64 kMostDecodedPixels = 1LL << 27;

// A picture the member picked is their own: it is decoded one at a time, outside the room of the
// server's pictures, under a budget that holds the largest picture the client takes from a file: a
// 250 Mpx progressive JPEG's coefficients (six bytes a pixel) beside the largest image Qt makes
// (ImageAllocationLimit.h), and a processor time for that many pixels.
inline constexpr qint64 kPickedDecodeBytes = 3LL << 30;
inline constexpr qint64 kMostPickedPixels = 250'000'000;

// ---- Processor time

// The processor time a decode of a picture of `pixels` pixels is given.
constexpr qint64 decodeCpuMilliseconds(qint64 pixels) {
    // The slowest ordinary decodes measured, per pixel of the picture, on the development machine: a
    // 6000 x 4000 16-bit PNG reduced to 4096 (44 ns a pixel), an 8256 x 5504 4:4:4 progressive JPEG
    // at actual pixels (38 ns), a 6000 x 4000 LZW TIFF (35 ns); times eight, as processor time grows
    // up to three times on a machine whose cores are all busy (the same JPEG took 1.71 s idle and
    // 4.94 s beside busy loops on its core's sibling), with a margin on that; and a base for the
    // decoder's fixed costs, far above the few milliseconds a small picture takes. 50 Mpx: 18.5 s.
    constexpr qint64 kBaseMs = 500;
    constexpr qint64 kNanosecondsPerPixel = 360;
    return kBaseMs + pixels * kNanosecondsPerPixel / 1'000'000;
}

// Should the client's watch of a decode's processor time not end a decoder (the client stopped, say),
// the kernel's limit does, this much later.
inline constexpr qint64 kKernelCpuGraceSeconds = 2;

// Processor time an idle decoder may take, for the allocator's and Qt's own upkeep; past a second
// of it the kernel ends it.
inline constexpr qint64 kIdleCpuMs = 50;

// Processor time a decoder may take over its life past what getting ready took: a few of the
// largest pictures' allowances. Past it the kernel ends it whatever it does with its signals, so a
// decoder that has taken it is replaced before a picture would need more than it has left.
inline constexpr qint64 kLifetimeCpuSeconds =
    4 * (decodeCpuMilliseconds(kMostPickedPixels) / 1000 + kKernelCpuGraceSeconds);

// ---- Address space of a decoder

// Address space a decode may take beyond its memory, reserved but barely touched: the allocator's
// and the libraries' own mappings as they grow.
inline constexpr qint64 kThreadAddressSlack = 32LL << 20;

// What an idle decoder may hold past what it held when it got ready and the mapping of its kept
// bytes: the allocator's freed pages, which the decoder keeps up to 32 MiB for the next picture,
// and what they are scattered over.
inline constexpr qint64 kIdleGrowthBytes = 48LL << 20;

// What each decoder holds of its own, besides its decode: its pages once its readers are loaded
// (measured: 22 MiB resident, 19 of them the code of Qt and the readers, which every decoder shares,
// and 2 MiB of its own), the freed pages it keeps between pictures (at most kIdleGrowthBytes, as the
// client checks), its kept picture bytes and pixels, and the address space it is given for its
// allocator's own mappings.
inline constexpr qint64 kDecoderOwnBytes = (32LL << 20) + kIdleGrowthBytes + decodewire::kKeptInputBytes +
                                           decodewire::kCopiedPixelBytes + kThreadAddressSlack;

// ---- The room of the client's decode queue (DecodeQueue.h)

// The memory decodes of server pictures may hold at once, in all: 1 GiB, or a quarter of the
// computer's memory when that is less.
qint64 serverDecodeRoomBytes();
// The part of it kept for ordinary pictures, and the most any one large picture is given.
qint64 lightDecodeRoomBytes();
qint64 largestServerDecodeBytes();
// A decode is light when its full budget is at most this: any ordinary picture at the sizes a page
// asks for, a camera photo reduced to a thumbnail among them. Its processor time does not make it
// large; a decode allowed more than kLightDecodeCpuMs is long, and long ones, light or large, take
// at most decodeSlots() - 1 of the slots, so that one holding its processor time for seconds never
// holds every slot.
inline constexpr qint64 kLightDecodeBytes = 64LL << 20;
inline constexpr qint64 kLightDecodeCpuMs = 2'000;
// Server decodes that run at once: one for each processor, and at least two.
int decodeSlots();
// The picture bytes the image store (MacImageStore.h) holds at once, besides what it downloads: the
// bodies it has read and that wait for their decodes or are being decoded. A page's download starts
// only below it; at most kMostPictureDownloads download at once, each of at most kMaxImageBytes.
qint64 pictureBytesRoomBytes();
// Qt's connections to one host: more would only wait inside Qt, in an order of its own.
inline constexpr int kMostPictureDownloads = 6;
// Of those, kLatestPictureDownloads are kept for the pictures asked for last, so that what the member
// has just scrolled to is not held behind a page's backlog. They wait for no room: while it is full
// they still start, as long as the bodies that the lane started past the room (read, or waiting for
// their decodes) hold less than kLatestPicturesPastRoomBytes. A body there is at most
// kLatestPictureBytes (a thumbnail's): one found larger leaves the lane's place, going on among the
// page's downloads (past their places if need be) where one of those could start, else waiting again
// in its place. So the lane adds at most kLatestPicturesPastRoomBytes + kLatestPictureDownloads *
// kLatestPictureBytes (32 MiB) to what the room holds. A picture asked for after the page's bodies
// that took the lane's places were found large takes one back: the page's large body that has
// received the fewest bytes waits again in its place; so does a body that started in the lane past
// the room and whose header declares a large decode, whose bytes would hold the allowance until that
// decode ends. A picture asked for a while after a lane's download started takes its place once it
// has had its turn, whatever that body does (it may stall or never answer). An urgent download takes
// the place of the page's that has received the fewest bytes, when the cap below lets it start.
inline constexpr int kLatestPictureDownloads = 2;
inline constexpr qint64 kLatestPictureBytes = 8LL << 20;
inline constexpr qint64 kLatestPicturesPastRoomBytes = 16LL << 20;
// The most picture bytes the image store holds, read or waiting for their decodes: the room is a
// bound on when a download starts, not on what it brings, so a download that starts below it brings
// its whole body whatever the room holds by then (with a server that sends at loopback speed the
// page's bodies are all in before their first decode ends). So: the room, a whole body for each
// download (kMostPictureDownloads of at most kMaxImageBytes) and the lane's 32 MiB; 672 MiB on a
// 256 MiB room.
qint64 pictureBytesMostBytes();
// The most the client and all its decoders hold for the server's pictures, whatever the page:
// - the bytes (pictureBytesMostBytes()): the room above, a body of each download (an urgent one starts
//   above the room only while the room and these hold it), and the lane's allowance past the room;
// - the decodes' room (serverDecodeRoomBytes());
// - each decoder's own (an idle decoder, its kept buffers and its slack), and its input memfd past
//   the kept part, which holds a picture's bytes while it decodes and is kept for the next one: at
//   most a download's cap.
// decodeMemoryCapBytes() adds a member's picture decoded meanwhile.
qint64 serverDecodeMemoryCapBytes();
qint64 decodeMemoryCapBytes();

} // namespace skyvane
