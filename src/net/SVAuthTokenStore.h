#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace skyvane {

// The in-memory copy of the sign-in token: read from its source the first time it is asked for,
// and handed to `persist` whenever it is set. Main thread only.
class SVAuthTokenStore {
public:
    using Read = std::function<std::optional<QString>()>;
    using Persist = std::function<void(const std::optional<QString>&)>;

    SVAuthTokenStore(Read read, Persist persist) : read_(std::move(read)), persist_(std::move(persist)) {}

    const std::optional<QString>& value() {
        if (!loaded_) {
            cached_ = read_ ? read_() : std::nullopt;
            loaded_ = true;
        }
        return cached_;
    }

    void setValue(std::optional<QString> value) {
        cached_ = std::move(value);
        loaded_ = true;
        if (persist_)
            persist_(cached_);
    }

private:
    bool loaded_ = false;
    std::optional<QString> cached_;
    Read read_;
    Persist persist_;
};

} // namespace skyvane
