#include "picture/DecoderBuffers.h"

#include "picture/DecodeWire.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace skyvane {

namespace {

// Gives back the pages of `length` bytes at `at` of a memfd, and drops them from every mapping of
// it: what was in them is gone, and reads as zeros.
void givePagesBack(int fd, qint64 at, qint64 length) {
    if (fd < 0 || length <= 0)
        return;
    const qint64 page = sysconf(_SC_PAGESIZE);
    fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(at),
              off_t((length + page - 1) / page * page));
}

// A memfd of `length` bytes, its size sealed, so that the decoder can neither grow it past what the
// client counts nor cut it short under the client's reads and mappings, and `more` seals besides;
// -1 when it cannot be made.
int sizedMemfd(const char* name, qint64 length, int more) {
    const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && (ftruncate(fd, off_t(length)) != 0 ||
                    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | more) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

struct PixelsMapping {
    void* address;
    size_t length;
};

void unmapPixels(void* info) {
    auto* mapping = static_cast<PixelsMapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

} // namespace

bool DecoderBuffers::makePixels() {
    pixels = sizedMemfd("skyvane-pixels", decodewire::kCopiedPixelBytes, F_SEAL_SEAL);
    return pixels >= 0;
}

int DecoderBuffers::fillInput(const QByteArray& bytes) {
    const size_t needed = size_t(bytes.size());
    if (needed > inputCapacity) {
        releaseInput();
        const size_t capacity = (needed + (1u << 20) - 1) & ~size_t((1u << 20) - 1);
        input = sizedMemfd("skyvane-picture", qint64(capacity), F_SEAL_SEAL);
        void* mapped = MAP_FAILED;
        if (input >= 0) {
            // A description of its own, read-only: the decoder cannot write into what the client
            // reads from.
            char path[64];
            std::snprintf(path, sizeof path, "/proc/self/fd/%d", input);
            inputForDecoder = open(path, O_RDONLY | O_CLOEXEC);
            if (inputForDecoder >= 0)
                mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, input, 0);
        }
        if (mapped == MAP_FAILED)
            return -1;
        inputMap = mapped;
        inputCapacity = capacity;
    }
    std::memcpy(inputMap, bytes.constData(), needed);
    return inputForDecoder;
}

void DecoderBuffers::wipeInput(size_t length) {
    std::memset(inputMap, 0, length);
}

bool DecoderBuffers::readPixels(void* to, qint64 length) const {
    return decodewire::readWhole(pixels, static_cast<char*>(to), length);
}

QImage DecoderBuffers::copyPixels(const PixelsLayout& layout) const {
    void* copy = std::malloc(size_t(layout.length()));
    if (!copy)
        return {};
    if (!readPixels(copy, layout.length())) {
        std::free(copy);
        return {};
    }
    return QImage(
        static_cast<uchar*>(copy), layout.width, layout.height, layout.bytesPerLine, layout.format,
        [](void* data) { std::free(data); }, copy);
}

void DecoderBuffers::giveBack() {
    givePagesBack(input, 0, qint64(inputCapacity));
    givePagesBack(pixels, 0, decodewire::kCopiedPixelBytes);
}

void DecoderBuffers::releaseInput() {
    if (inputMap)
        munmap(inputMap, inputCapacity);
    for (int* fd : {&input, &inputForDecoder}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    inputMap = nullptr;
    inputCapacity = 0;
}

void DecoderBuffers::release() {
    releaseInput();
    if (pixels >= 0)
        close(pixels);
    pixels = -1;
}

int makeLargePixels(qint64 length) {
    // Not sealed against sealing yet: mapLargePixels() seals it against writing once it is written.
    return sizedMemfd("skyvane-pixels", length, 0);
}

QImage mapLargePixels(int fd, const PixelsLayout& layout) {
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return {};
    const size_t length = size_t(layout.length());
    // Private: the image may be drawn on, and that stays the client's own.
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED)
        return {};
    auto* mapping = new PixelsMapping{address, length};
    return QImage(static_cast<uchar*>(address), layout.width, layout.height, layout.bytesPerLine,
                  layout.format, &unmapPixels, mapping);
}

} // namespace skyvane
