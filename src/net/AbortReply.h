#pragma once

class QNetworkReply;

namespace skyvane {

// Ends a reply the client no longer wants, as QNetworkReply::abort() does, and only once. Qt 6.4
// still delivers to an aborted reply what it had received or queued for it before the abort, and
// fails it a second time ("QNetworkReplyImplPrivate::error: Internal problem, this method must only
// be called once"); a request with a body aborted before Qt started it is even sent, and finished
// twice. A session's end does that to every request out: the server answers them together, and the
// first answer handled cancels the others while Qt holds theirs. Here what Qt holds for the reply
// is dropped first, so a request not yet started is never sent. A reply that has ended, or whose
// failure is being delivered (its end follows), is left as it is. On the reply's own thread; true
// when this call ended the reply.
bool abortReply(QNetworkReply* reply);

} // namespace skyvane
