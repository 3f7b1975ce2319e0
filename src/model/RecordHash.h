#pragma once

// Field-by-field hashing of value records whose equality covers every field: an absent optional
// hashes differently from any present value, and 0 and -0 hash alike as they compare equal.

#include <QHash>

#include <optional>

namespace skyvane {

inline size_t mixRecordHash(size_t seed, size_t value) noexcept {
    return seed ^ (value + size_t(0x9e3779b97f4a7c15ull) + (seed << 6) + (seed >> 2));
}

template <class T> size_t hashRecordField(size_t seed, const T& value) noexcept {
    using ::qHash; // Qt's own, next to the records' overloads found by argument lookup
    if constexpr (std::is_floating_point_v<T>)
        return mixRecordHash(seed, qHash(value + T(0))); // -0 + 0 is +0
    else
        return mixRecordHash(seed, qHash(value));
}

template <class T> size_t hashRecordField(size_t seed, const std::optional<T>& value) noexcept {
    if (!value)
        return mixRecordHash(seed, 0x51u);
    return hashRecordField(mixRecordHash(seed, 0xa7u), *value);
}

template <class... Fields> size_t hashRecord(size_t seed, const Fields&... fields) noexcept {
    ((seed = hashRecordField(seed, fields)), ...);
    return seed;
}

} // namespace skyvane
