#pragma once

#include <QByteArray>
#include <QtGlobal>

class QNetworkReply;

namespace skyvane {

// How much of a server's reply the client takes in before giving up on it. A hostile or broken
// server must not be able to fill the memory or exhaust the stack of the main thread. Downloads
// that stream to a file (the full-size photo) are not bound by these.
inline constexpr qint64 kMaxJSONReplyBytes = 32LL * 1024 * 1024;
inline constexpr qint64 kMaxImageBytes = 64LL * 1024 * 1024;
// Arrays and objects inside one another; far beyond any record of the web API.
inline constexpr int kMaxReplyNestingDepth = 64;

// Whether the JSON text nests arrays and objects deeper than `limit`. One pass over the bytes,
// nothing parsed, so it is safe on any input.
bool jsonNestingExceeds(const QByteArray& bytes, int limit = kMaxReplyNestingDepth);

// Aborts the reply as soon as its announced length or the bytes received so far pass `limit`.
// Call right after the request is sent; downloadExceededCap() tells afterwards whether it did.
void capDownload(QNetworkReply* reply, qint64 limit);
bool downloadExceededCap(const QNetworkReply* reply);

} // namespace skyvane
