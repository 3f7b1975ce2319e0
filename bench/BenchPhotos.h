#pragma once

// Photos the benchmarks decode: JPEGs that hold about as much detail as a camera's.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <algorithm>

namespace skyvane::bench {

// A smooth gradient with noise of about ±`amplitude` levels (a camera's, at the default), so the
// JPEG holds about as much detail as a photo; `seed` makes each one distinct.
inline QImage benchPhotoImage(QSize size, quint32 seed, int amplitude = 8) {
    QImage image(size, QImage::Format_RGB32);
    quint32 state = seed * 2654435761u + 1;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int((state >> 28) * quint32(amplitude) / 8) - amplitude;
            const int r = std::clamp(x * 255 / size.width() + noise, 0, 255);
            const int g = std::clamp(y * 255 / size.height() + noise, 0, 255);
            const int b = std::clamp(int((seed * 37) % 256) + noise, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

inline QByteArray benchJpeg(const QImage& image, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

inline QByteArray benchPhoto(QSize size, quint32 seed) {
    return benchJpeg(benchPhotoImage(size, seed));
}

} // namespace skyvane::bench
