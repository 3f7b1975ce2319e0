#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <string>

namespace skyvane {

// Every failure the client shows to a person derives from this; the shared alert shows
// description(), which is produced when it is read so a language change applies at once.
class Error : public std::exception {
public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string what_;
};

class APIError : public Error {
public:
    enum class Kind { Server, Unauthorized, InvalidURL };

    static APIError server(QString message) { return APIError(Kind::Server, std::move(message)); }
    static APIError unauthorized() { return APIError(Kind::Unauthorized, {}); }
    static APIError invalidURL() { return APIError(Kind::InvalidURL, {}); }

    Kind kind() const { return kind_; }
    // The server's (or the caller's) message of a `server` error, untranslated.
    const QString& message() const { return message_; }
    QString description() const override;

private:
    APIError(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    QString message_;
};

// A failed transfer: no connection, time-out, TLS failure, a dropped connection.
class TransportError : public Error {
public:
    TransportError(QNetworkReply::NetworkError code, QString detail)
        : code_(code), detail_(std::move(detail)) {}
    QNetworkReply::NetworkError code() const { return code_; }
    // Qt's own English wording, for diagnostics only.
    const QString& detail() const { return detail_; }
    QString description() const override;

private:
    QNetworkReply::NetworkError code_;
    QString detail_;
};

// The failure of a transfer that ended in `error`, once the caller has ruled out its own reasons to
// end it (the member's cancellation, a size cap, a refused redirect): Qt ends a transfer that
// outlived its timeout as an abort, so any abort left is that timeout, and the member reads it as
// one, never as a cancellation.
TransportError transferFailure(QNetworkReply::NetworkError error, QString detail);

// The caller's work was cancelled (its owner went away or a newer load superseded it).
class CancelledError : public Error {
public:
    QString description() const override;
};

// The text to show for any exception that reached a view.
QString describeError(const std::exception_ptr& error);

} // namespace skyvane
