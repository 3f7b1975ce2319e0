/*
 * Takes one sign-in request from its arrival to the answer. setRequest() stores it and shows the
 * sheet; authorizeHangarly() then posts the challenge and returns the issued code through the
 * callback address, while cancelHangarly() returns the refusal without asking the server. Both end
 * the request by id, so a newer one that arrived during the wait is left alone. The coroutines
 * hold a guarded pointer and their own copies, because the window or the pending request may go
 * away while they are suspended.
 */
#include "app/MacHangarlyHandoff.h"

#include "app/MacHandoffResponse.h"
#include "app/MacHangarlySheet.h"
#include "app/URLOpener.h"
#include "net/APIRequest.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"

#include <QWidget>

#include <nlohmann/json.hpp>

namespace skyvane {

namespace {

QString queryItem(const QString& name, const QString& value) {
    return APIClient::encodeQueryComponent(name) + u'=' + APIClient::encodeQueryComponent(value);
}

} // namespace

MacHangarlyHandoff::MacHangarlyHandoff(QWidget* window, MacActionState* action)
    : QObject(window), window_(window), action_(action) {
    setObjectName(QStringLiteral("hangarlyHandoff"));
    if (!action_) {
        action_ = new MacActionState(this);
        new ActionAlert(window, action_);
    }
}

MacHangarlyHandoff* MacHangarlyHandoff::find(QWidget* window) {
    if (!window)
        return nullptr;
    // The constructor parents the handoff to the top-level window, so direct children suffice, and
    // the handoff of a dialog nested below is not mistaken for this one.
    return window->window()->findChild<MacHangarlyHandoff*>(QString(), Qt::FindDirectChildrenOnly);
}

MacHangarlyHandoff* MacHangarlyHandoff::forWindow(QWidget* window, MacActionState* action) {
    if (!window)
        return nullptr;
    // An existing handoff keeps the action state it was made with; `action` is then ignored.
    if (MacHangarlyHandoff* existing = find(window))
        return existing;
    return new MacHangarlyHandoff(window->window(), action);
}

void MacHangarlyHandoff::setRequest(std::optional<MacHangarlyRequest> request) {
    // The sheet's identity is the request's: a new request gets a fresh sheet.
    if (sheet_ && (!request || !request_ || request->id != request_->id)) {
        // Cleared by hand after finishing, so the test below opens the new sheet without waiting
        // for the old one to be destroyed.
        sheet_->finish();
        sheet_ = nullptr;
    }
    // Stored before the sheet is built, so request() already gives the new one. With an unchanged
    // id the open sheet stays.
    request_ = std::move(request);
    if (request_ && !sheet_ && window_) {
        sheet_ = new MacHangarlySheet(this, window_);
        sheet_->open();
    }
    Q_EMIT requestChanged();
}

void MacHangarlyHandoff::finishRequest(const QUuid& id) {
    if (request_ && request_->id == id)
        setRequest(std::nullopt);
}

QCoro::Task<void> MacHangarlyHandoff::authorizeHangarly() {
    if (!request_ || !action_)
        co_return;
    QPointer<MacHangarlyHandoff> self(this);
    const MacHangarlyRequest request = *request_;
    const CancellationToken cancel = cancel_.token();
    MacActionState::Action work = [self, request, cancel] { return authorize(self, request, cancel); };
    auto running = action_->run(std::move(work));
    co_await std::move(running);
}

QCoro::Task<void> MacHangarlyHandoff::authorize(QPointer<MacHangarlyHandoff> self, MacHangarlyRequest request,
                                                CancellationToken cancel) {
    // Read before sending, to be compared after the wait: if member 7 asked and member 8 is signed
    // in when the reply arrives, the code is dropped.
    const std::optional<qint64> expectedMember = MacSession::shared().userID();
    if (request.isExpired())
        throw APIError::server(localizedText(QStringLiteral("登录请求已过期，请重试")));

    // The state is not sent to the server; it goes back to Hangarly in the callback.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["action"] = "authorize";
    body["client_id"] = kClientID;
    body["code_challenge"] = request.challenge.toStdString();
    QString path = QString::fromLatin1(kPath);
    auto sending = APIClient::shared().postJSON<MacHandoffResponse>(std::move(path), std::move(body), cancel);
    const MacHandoffResponse reply = co_await std::move(sending);
    cancel.throwIfCancelled();

    // A code issued while another member took over the session is not handed out.
    const bool accepted = MacSession::shared().userID() == expectedMember && reply.success && reply.code &&
                          !reply.code->isEmpty();
    if (!accepted)
        throw APIError::server(reply.message ? *reply.message : localizedText(QStringLiteral("授权失败")));
    // The window closed during the wait, so the code goes nowhere.
    if (!self)
        co_return;
    // Answers with the copied request, so the code travels with the state it was asked for even if
    // another request is pending by now.
    self->replyToHangarly(request, reply.code);
    self->finishRequest(request.id);
}

void MacHangarlyHandoff::cancelHangarly() {
    if (!request_)
        return;
    const MacHangarlyRequest request = *request_;
    replyToHangarly(request, std::nullopt);
    finishRequest(request.id);
}

std::optional<QUrl> MacHangarlyHandoff::callbackURL(const QString& state,
                                                    const std::optional<QString>& code) {
    QString query = queryItem(QStringLiteral("state"), state) + u'&';
    query += code ? queryItem(QStringLiteral("code"), *code)
                  : queryItem(QStringLiteral("error"), QString::fromLatin1(kRefusal));
    QUrl url;
    url.setScheme(QStringLiteral("hangarly"));
    url.setHost(QStringLiteral("auth"));
    url.setPath(QStringLiteral("/callback"));
    url.setQuery(query, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void MacHangarlyHandoff::replyToHangarly(const MacHangarlyRequest& request,
                                         const std::optional<QString>& code) {
    const std::optional<QUrl> url = callbackURL(request.state, code);
    if (!url)
        return;
    // The task starts at once and runs on after its handle is dropped, so callers do not wait for
    // the address to open.
    auto opening = openCallback(QPointer<MacHangarlyHandoff>(this), *url);
    Q_UNUSED(opening);
}

QCoro::Task<void> MacHangarlyHandoff::openCallback(QPointer<MacHangarlyHandoff> self, QUrl url) {
    auto opening = URLOpener::shared().open(std::move(url));
    const bool opened = co_await std::move(opening);
    if (opened || !self || !self->action_)
        co_return;
    self->action_->setMessage(
        localizedText(QStringLiteral("未能返回 Hangarly，请手动打开 Hangarly 后重试。")));
}

} // namespace skyvane
