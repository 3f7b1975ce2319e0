#pragma once

// The generic reply envelope and the common action reply. The envelope's reader is a template:
// include this header from .cpp files (it pulls in the JSON reader).

#include "model/JsonRead.h"
#include "model/User.h"

#include <QString>

#include <optional>

namespace skyvane {

template <class T> struct APIResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<T> data;
    std::optional<User> user;
    std::optional<QString> token;
    std::optional<qint64> total;
    std::optional<QString> expiresAt;
};

namespace json {
template <class T> struct Reader<APIResponse<T>> {
    static APIResponse<T> read(const Json& value) {
        requireObject(value);
        APIResponse<T> out;
        out.success = required<bool>(value, "success");
        out.message = optional<QString>(value, "message");
        out.data = optional<T>(value, "data");
        out.user = optional<User>(value, "user");
        out.token = optional<QString>(value, "token");
        out.total = optional<qint64>(value, "total");
        out.expiresAt = optional<QString>(value, "expires_at");
        return out;
    }
};
} // namespace json

} // namespace skyvane
