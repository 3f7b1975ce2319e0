/*
 * Turns failures into text for the member: each error class picks its message when description()
 * is called, and describeError() rethrows a stored exception to reach that text. A server's own
 * message is passed on as it came, while the other texts go through localizedText(). what() gives
 * the same text to code that knows only std::exception.
 */
#include "net/Errors.h"

#include "net/Localization.h"

namespace skyvane {

const char* Error::what() const noexcept {
    try {
        // Kept in the object because the caller gets a bare pointer, good only until the next
        // what() call or the error's end.
        what_ = description().toStdString();
    } catch (...) {
        return "error";
    }
    return what_.c_str();
}

QString APIError::description() const {
    switch (kind_) {
    case Kind::Server:
        return message_;
    case Kind::Unauthorized:
        return localizedText(QStringLiteral("登录已过期，请重新登录"));
    case Kind::InvalidURL:
        return localizedText(QStringLiteral("网络请求失败，请稍后重试"));
    }
    return message_;
}

QString TransportError::description() const {
    switch (code_) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return localizedText(QStringLiteral("无法连接到服务器，请检查网络后重试"));
    case QNetworkReply::TimeoutError:
        return localizedText(QStringLiteral("请求超时，请稍后重试"));
    case QNetworkReply::SslHandshakeFailedError:
        return localizedText(QStringLiteral("安全连接失败，请稍后重试"));
    case QNetworkReply::OperationCanceledError:
        return localizedText(QStringLiteral("已取消"));
    default:
        return localizedText(QStringLiteral("网络连接中断，请稍后重试"));
    }
}

TransportError transferFailure(QNetworkReply::NetworkError error, QString detail) {
    // OperationCanceledError becomes TimeoutError, so description() speaks of a time-out;
    // ConnectionRefusedError, say, passes unchanged.
    return TransportError(error == QNetworkReply::OperationCanceledError ? QNetworkReply::TimeoutError
                                                                         : error,
                          std::move(detail));
}

QString CancelledError::description() const {
    return localizedText(QStringLiteral("已取消"));
}

QString describeError(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (...) {
    }
    // Reached for a null pointer and for exceptions not derived from Error.
    return localizedText(QStringLiteral("请求失败"));
}

} // namespace skyvane
