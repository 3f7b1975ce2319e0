#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

class MacActionState;
class MacCodeCountdown;

// A new password after an e-mail code: the forgotten-password mode signs in whoever the reply
// names; the change mode works only for the member who was signed in when the view appeared, and
// ends itself when another member (or none) takes over. Replies that arrive after the signed-in
// member changed, or after the change mode ended, are dropped. Main thread only.
class MacPasswordFlowModel : public QObject {
    Q_OBJECT
public:
    explicit MacPasswordFlowModel(bool changing = false, QObject* parent = nullptr);

    bool changing() const { return changing_; }
    MacActionState* action() const { return action_; }
    MacCodeCountdown* countdown() const { return countdown_; }

    const QString& email() const { return email_; }
    const QString& flow() const { return flow_; }
    const QString& code() const { return code_; }
    const QString& password() const { return password_; }
    const QString& confirmation() const { return confirmation_; }
    bool verified() const { return verified_; }
    std::optional<qint64> owner() const { return owner_; }

    void setEmail(const QString& text);
    void setCode(const QString& text);
    void setPassword(const QString& text);
    void setConfirmation(const QString& text);

    // The e-mail is the member's own in change mode, and fixed once a code was sent.
    bool emailEditable() const { return !changing_ && flow_.isEmpty(); }
    bool canSendCode() const;
    // The code as typed must be exactly four characters.
    bool canVerify() const;
    bool canSubmit() const;

    // The view appeared: remember the signed-in member (change mode: and take their address).
    void appear();
    // The view went away: the code and the passwords are forgotten.
    void disappear();

    // The steps; each returns when it is over and never throws (failures go to action()).
    QCoro::Task<void> sendCode();
    QCoro::Task<void> verifyCode();
    QCoro::Task<void> submit();

Q_SIGNALS:
    void changed();
    // The password was set, or (change mode) the member it was for is no longer signed in.
    void finished();

private:
    QCoro::Task<void> sendCodeStep();
    QCoro::Task<void> verifyCodeStep();
    QCoro::Task<void> submitStep();
    void memberChanged();
    template <class T> void assign(T& field, T value);

    const bool changing_;
    MacActionState* action_;
    MacCodeCountdown* countdown_;
    QString email_;
    QString flow_;
    QString code_;
    QString password_;
    QString confirmation_;
    bool verified_ = false;
    bool appeared_ = false;
    std::optional<qint64> owner_;
    // Bumped when the change mode ends, so that late replies find their flow gone.
    quint64 generation_ = 0;
};

} // namespace skyvane
