#pragma once

// Steps 4 and 5 of the picture path (README, "Where a picture goes"): the wire between the client and
// a decoder process, which both sides include.
//
// The messages between the client and its picture decoder (PictureDecoder.h), over a
// sequenced-packet socket. For each picture:
//   client  -> decoder  Request, with the picture's bytes in a read-only fd;
//   decoder -> client   Reply: Sized, with the pixels' size and layout (or Undecodable);
//   client  -> decoder  Pixels, with a memfd the client sized and sealed for exactly those pixels;
//   decoder -> client   Reply: Written, once they are in it.
// No message from the decoder carries an fd: everything it writes into is made by the client, so
// that nothing it does can make memory the client did not size. Plain data only: the decoder
// program includes this without the core.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <type_traits>
#include <unistd.h>

namespace skyvane::decodewire {

// fd the decoder finds its socket on; the decoder holds nothing else of the client's.
inline constexpr int kSocketFd = 3;
inline constexpr std::uint32_t kVersion = 3;

enum class Kind : std::uint32_t {
    Request = 1,
    Pixels = 2,
};

struct Request {
    std::uint32_t version = kVersion;
    Kind kind = Kind::Request;
    // Chosen at random by the client for each picture and echoed by every reply to it, so that an
    // answer the decoder sends before it has seen the request cannot pass for one.
    std::uint64_t sequence = 0;
    // At most this many pixels on the longest side; 0 for the picture as it is.
    std::int32_t limit = 0;
    // Turn the picture upright by its orientation.
    std::uint32_t upright = 1;
    // A reduced side is rounded to the nearest pixel, as the upload's import does, rather than down,
    // as Qt's own fitting does.
    std::uint32_t roundToNearest = 0;
    // The reader to use ("jpeg", "png", …), or empty to let the bytes choose among all of them.
    char format[16] = {};
    // Named, so that the four bytes the alignment of `bytes` leaves here are the client's zeros
    // rather than whatever its stack held: all that goes to the decoder is set.
    std::uint32_t unused = 0;
    // The bytes of the picture, at the start of the fd that comes with this message.
    std::uint64_t bytes = 0;
};
// Every byte of a message is one of its fields (none is padding that nobody sets).
static_assert(std::has_unique_object_representations_v<Request>);

enum class Status : std::uint32_t {
    // The decoder has loaded its readers and closed its sandbox (sent once, first).
    Ready = 0,
    // Not a picture a reader could decode whole; also what a decoder that ran out of memory ends with.
    Undecodable = 1,
    // Decoded: the fields below say what the pixels will be.
    Sized = 2,
    // The pixels are in the memfd the client sent.
    Written = 3,
    // Not a whole picture: its data ends before its last row. Like Undecodable, but no more memory
    // would decode it.
    Cut = 4,
};

// What became of a decoded picture's colour profile. The pixels are sRGB unless it is
// ProfileUnread.
enum class Colour : std::uint32_t {
    // None, or an sRGB one: the values are sRGB as stored.
    AsStored = 0,
    // Turned from the picture's profile into sRGB.
    TurnedToSRgb = 1,
    // A profile the decoder could not read or apply: the values are as stored.
    ProfileUnread = 2,
};

struct Reply {
    std::uint32_t version = kVersion;
    Status status = Status::Undecodable;
    std::uint64_t sequence = 0;
    // The pixels: `height` rows of `bytesPerLine` bytes in QImage's `format`.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerLine = 0;
    std::int32_t format = 0;
    // The size the reader gave before the picture was reduced or turned, which a caller may hold
    // to rules of its own.
    std::int32_t decodedWidth = 0;
    std::int32_t decodedHeight = 0;
    Colour colour = Colour::AsStored;
    // Set like every other field, so that no byte of a reply is left as the stack had it.
    std::uint32_t unused = 0;
};
static_assert(std::has_unique_object_representations_v<Reply>);

// The client keeps one memfd of picture bytes for each decoder, sealed against any change of size,
// while it holds at most this many bytes, and the decoder keeps its mapping of it: a larger one goes
// with its picture.
inline constexpr std::int64_t kKeptInputBytes = 8LL << 20;

// Pixels of at most this many bytes (a 2048 x 2048 picture at four bytes a pixel) go into a memfd of
// this size that the client keeps for each decoder, and the client copies them out: two copies of a
// thumbnail cost less than making and freeing the pages of a new memfd for each. Larger pixels go
// into a memfd of their size that the client makes for the picture, seals against writing once they
// are in, and maps rather than copies.
inline constexpr std::int64_t kCopiedPixelBytes = 16LL << 20;

// The bytes a row of `width` pixels of `bitsPerPixel` takes in a QImage: whole 32-bit words.
inline std::int64_t imageBytesPerLine(std::int64_t width, int bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// `width` x `height` brought to at most `limit` pixels on the longest side (any size when `limit` is
// below 1), keeping its shape, each side at least one pixel: rounded down as Qt fits a size, or to
// the nearest pixel. Both sides of the wire fit with this, so that the client knows the size it
// must get back.
inline void fitWithin(std::int64_t& width, std::int64_t& height, std::int64_t limit, bool roundToNearest) {
    const std::int64_t longest = std::max(width, height);
    if (limit < 1 || longest <= limit)
        return;
    if (roundToNearest) {
        const double scale = double(limit) / double(longest);
        width = std::max<std::int64_t>(1, std::llround(double(width) * scale));
        height = std::max<std::int64_t>(1, std::llround(double(height) * scale));
        return;
    }
    // As QSize::scaled with Qt::KeepAspectRatio: the side that reaches the limit first holds it.
    const std::int64_t scaledWidth = limit * width / height;
    if (scaledWidth <= limit) {
        width = std::max<std::int64_t>(1, scaledWidth);
        height = limit;
    } else {
        height = std::max<std::int64_t>(1, limit * height / width);
        width = limit;
    }
}

// Whether all `size` bytes were written to, or read from, `fd` at its start.
template <typename Step> bool transferWhole(std::int64_t size, Step step) {
    for (std::int64_t done = 0; done < size;) {
        const ssize_t moved = step(done, size_t(size - done));
        if (moved <= 0)
            return false;
        done += moved;
    }
    return true;
}

inline bool writeWhole(int fd, const char* data, std::int64_t size) {
    return transferWhole(size, [&](std::int64_t at, size_t left) { return pwrite(fd, data + at, left, at); });
}

inline bool readWhole(int fd, char* data, std::int64_t size) {
    return transferWhole(size, [&](std::int64_t at, size_t left) { return pread(fd, data + at, left, at); });
}

// One message of `length` bytes, with `fd` alongside unless it is -1. Without one it goes by send(),
// the only way the decoder has: its sandbox refuses sendmsg, which could carry fds.
inline bool sendMessage(int socket, const void* message, size_t length, int fd) {
    if (fd < 0)
        return send(socket, message, length, MSG_NOSIGNAL) == ssize_t(length);
    iovec part{const_cast<void*>(message), length};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    return sendmsg(socket, &header, MSG_NOSIGNAL) == ssize_t(length);
}

// One whole message of exactly `length` bytes, and the one fd that came with it into `fd` when
// `fd` is not null (-1 for none; closed on exec). False for anything else: a shorter or longer
// message, a cut one, the peer gone, an fd where none was to come, more than one. Every fd that came
// and is not handed out is closed, whatever the outcome.
inline bool receiveMessage(int socket, void* message, size_t length, int* fd, int flags = 0) {
    iovec part{message, length};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Room for a few, so that more than one is seen (and closed) rather than cut off unseen.
    alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC | flags);
    int received[8];
    int count = 0;
    if (got >= 0) {
        for (cmsghdr* rights = CMSG_FIRSTHDR(&header); rights; rights = CMSG_NXTHDR(&header, rights)) {
            if (rights->cmsg_level != SOL_SOCKET || rights->cmsg_type != SCM_RIGHTS ||
                rights->cmsg_len < CMSG_LEN(0))
                continue;
            const size_t fds = (rights->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < fds && count < 8; ++i)
                std::memcpy(&received[count++], CMSG_DATA(rights) + i * sizeof(int), sizeof(int));
        }
    }
    const bool whole = got == ssize_t(length) && !(header.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    const bool handed = whole && fd && count == 1;
    if (fd)
        *fd = handed ? received[0] : -1;
    for (int i = handed ? 1 : 0; i < count; ++i)
        close(received[i]);
    return whole && count <= (fd ? 1 : 0);
}

} // namespace skyvane::decodewire
