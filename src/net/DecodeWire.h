#pragma once

// The messages between the client and its picture decoder (DecodeWorker.h), one each way a
// picture, over a sequenced-packet socket. Each carries a memfd: the picture's bytes going in, its
// pixels coming back. Plain data only: the decoder program includes this without the core.

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace skyvane::decodewire {

// fd the decoder finds its socket on.
inline constexpr int kSocketFd = 3;
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::int32_t kCheckOnly = -1;

struct Request {
    std::uint32_t version = kVersion;
    // At most this many pixels on the longest side; 0 for the picture as it is; kCheckOnly to ask
    // only whether a reader takes the bytes, and the size it reads (no pixels come back).
    std::int32_t limit = 0;
    // Turn the picture upright by its orientation.
    std::uint32_t upright = 1;
    // A reduced side is rounded to the nearest pixel, as the upload's import does, rather than down,
    // as Qt's own fitting does.
    std::uint32_t roundToNearest = 0;
    // The reader to use ("jpeg", "png", …), or empty to let the bytes choose among all of them.
    char format[16] = {};
    // The bytes of the picture, at the start of the memfd that comes with this message.
    std::uint64_t bytes = 0;
};

enum class Status : std::uint32_t {
    Decoded = 0,
    // Not a picture a reader could decode; also what a decoder that ran out of memory ends with.
    Undecodable = 1,
};

// Also sent once, with no memfd, when the decoder has loaded its readers and closed its sandbox.
struct Reply {
    std::uint32_t version = kVersion;
    Status status = Status::Undecodable;
    // The pixels in the memfd that comes with a decoded reply: `height` rows of `bytesPerLine`
    // bytes in QImage's `format`.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerLine = 0;
    std::int32_t format = 0;
    // The size the reader gave before the picture was reduced or turned, which a caller may hold
    // to rules of its own.
    std::int32_t decodedWidth = 0;
    std::int32_t decodedHeight = 0;
};

// The client keeps one memfd of picture bytes for each decoder, sealed against shrinking, while it
// holds at most this many bytes, and the decoder keeps its mapping of it: a larger one goes with
// its picture.
inline constexpr std::int64_t kKeptInputBytes = 8LL << 20;

// Pixels of at most this many bytes (a 2048 x 2048 picture at four bytes a pixel) come back in a
// memfd the decoder keeps and writes again for its next picture, and the client copies them out:
// two copies of a thumbnail cost less than making and freeing the pages of a new memfd for each.
// Larger pixels come in a new sealed memfd that the client maps rather than copies.
inline constexpr std::int64_t kCopiedPixelBytes = 16LL << 20;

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

// A memfd holding `size` bytes from `data`, sealed against any change; -1 when it cannot be made.
// Written rather than mapped: a decoder's pixels so take none of the address space its decode is
// limited to.
inline int sealedMemfd(const char* name, const char* data, std::int64_t size) {
    const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (ftruncate(fd, size) != 0 || !writeWhole(fd, data, size) ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One message of `length` bytes, with `fd` alongside unless it is -1.
inline bool sendMessage(int socket, const void* message, size_t length, int fd) {
    iovec part{const_cast<void*>(message), length};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    }
    return sendmsg(socket, &header, MSG_NOSIGNAL) == ssize_t(length);
}

// One whole message of exactly `length` bytes, and the fd that came with it (-1 for none; closed on
// exec). False for anything else: a shorter or longer message, a cut one, the peer gone.
inline bool receiveMessage(int socket, void* message, size_t length, int& fd, int flags = 0) {
    iovec part{message, length};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC | flags);
    fd = -1;
    for (cmsghdr* rights = CMSG_FIRSTHDR(&header); rights; rights = CMSG_NXTHDR(&header, rights)) {
        if (rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS &&
            rights->cmsg_len == CMSG_LEN(sizeof(int)) && fd < 0)
            std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    }
    return got == ssize_t(length) && !(header.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
}

} // namespace skyvane::decodewire
