#pragma once

// Beside the picture path (README, "Where a picture goes"): Qt's limit on what the client decodes
// of its own, its resources. The decoder of step 4 sets the same for itself.

#include <QtGlobal>

namespace skyvane {

// Qt refuses to decode an image whose pixels would take more memory than a process-wide limit, by
// default 128 MiB: too little for a 6000 x 6000 photo (137 MiB at 4 bytes a pixel). The limit is set
// once, at start and before any decode can run on a worker thread, to what the largest picture the
// client decodes whole takes: a side of 16384 px at 4 bytes a pixel (a photo shown at actual
// pixels), which also holds an upload of the most pixels a picture may declare, decoded whole by
// formats that cannot decode at a reduced size. Anything larger is refused as undecodable rather
// than allowed to take the machine's memory.
//
// Pictures from outside are decoded in the picture decoder (PictureDecoder.h), which sets the same
// limit; there the kernel bounds whatever else a reader allocates. In the client it guards what the
// client decodes of its own: its resources.
inline constexpr int kLargestDecodedImageSide = 16384;
inline constexpr qint64 kLargestDecodedImageBytes =
    qint64(kLargestDecodedImageSide) * kLargestDecodedImageSide * 4;
inline constexpr int kImageAllocationLimitMiB = int(kLargestDecodedImageBytes >> 20);

// Sets Qt's image allocation limit to kImageAllocationLimitMiB. Called first thing by every
// program of the client, the decoder among them, and by whatever means to decode as it does.
void applyImageAllocationLimit();

} // namespace skyvane
