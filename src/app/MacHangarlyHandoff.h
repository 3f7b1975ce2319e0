#pragma once

#include "app/MacHangarlyRequest.h"
#include "net/CancellationToken.h"
#include "ui/MacActionState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace skyvane {

class MacHangarlySheet;

// The sign-in handoff to the sibling app Hangarly for one window: the pending request, the sheet
// that shows it, the authorisation with the server and the answer handed back to Hangarly through
// its callback address. Main thread only; lives as long as its window.
class MacHangarlyHandoff : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "api/mobile/app_handoff_auth.php";
    static constexpr const char* kClientID = "hangarly_ios";
    static constexpr const char* kRefusal = "access_denied";

    // The handoff of `window`'s top-level window, made on first use. Its failures go to `action`;
    // without one the handoff keeps its own action state with an alert on the window.
    static MacHangarlyHandoff* forWindow(QWidget* window, MacActionState* action = nullptr);
    // None when the window has none yet.
    static MacHangarlyHandoff* find(QWidget* window);

    const std::optional<MacHangarlyRequest>& request() const { return request_; }
    // A request opens its sheet (a new request replaces the pending one and its sheet); none
    // closes it.
    void setRequest(std::optional<MacHangarlyRequest> request);
    MacActionState* action() const { return action_; }
    MacHangarlySheet* sheet() const { return sheet_; }

    // Confirm: asks the server for a one-time code for the pending request and hands it to
    // Hangarly. Runs through the action state (ignored while it is busy). An expired or refused
    // request stays pending.
    QCoro::Task<void> authorizeHangarly();
    // Answers Hangarly with the refusal and ends the request.
    void cancelHangarly();
    // Hands Hangarly the code, or the refusal without one, through its callback address. When no
    // application takes the address, the action state gets the message.
    void replyToHangarly(const MacHangarlyRequest& request, const std::optional<QString>& code);

    // hangarly://auth/callback?state=…&code=… (or &error=access_denied), names and values
    // percent-encoded so that nothing in them can add or split a query item. None when no address
    // can be formed.
    static std::optional<QUrl> callbackURL(const QString& state, const std::optional<QString>& code);

Q_SIGNALS:
    void requestChanged();

private:
    MacHangarlyHandoff(QWidget* window, MacActionState* action);
    static QCoro::Task<void> authorize(QPointer<MacHangarlyHandoff> self, MacHangarlyRequest request,
                                       CancellationToken cancel);
    static QCoro::Task<void> openCallback(QPointer<MacHangarlyHandoff> self, QUrl url);
    // Ends the request `id` unless a newer one replaced it meanwhile.
    void finishRequest(const QUuid& id);

    QPointer<QWidget> window_;
    QPointer<MacActionState> action_;
    std::optional<MacHangarlyRequest> request_;
    QPointer<MacHangarlySheet> sheet_;
    CancellationSource cancel_;
};

} // namespace skyvane
