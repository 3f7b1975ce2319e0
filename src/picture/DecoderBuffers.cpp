#include "picture/DecoderBuffers.h"

#include "picture/DecodeWire.h"

#include <algorithm>
#include <cstdio>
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

} // namespace

bool DecoderBuffers::makePixels() {
    // Its size sealed, so that the decoder can neither grow it past what the client counts nor cut it
    // short under the client's reads.
    pixels = memfd_create("skyvane-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (pixels >= 0 && (ftruncate(pixels, decodewire::kCopiedPixelBytes) != 0 ||
                        fcntl(pixels, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)) {
        close(pixels);
        pixels = -1;
    }
    return pixels >= 0;
}

int DecoderBuffers::fillInput(const QByteArray& bytes) {
    const size_t needed = size_t(bytes.size());
    if (needed > inputCapacity) {
        releaseInput();
        const size_t capacity = (needed + (1u << 20) - 1) & ~size_t((1u << 20) - 1);
        input = memfd_create("skyvane-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        void* mapped = MAP_FAILED;
        if (input >= 0 && ftruncate(input, off_t(capacity)) == 0 &&
            fcntl(input, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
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

} // namespace skyvane
