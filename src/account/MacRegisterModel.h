#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace skyvane {

class MacActionState;
class MacCodeCountdown;

// The registration form's state and steps: the e-mail code, the avatar and the multipart
// registration whose sign-in reply goes to the shared session. Each step runs through the form's
// own action state, one at a time; a reply that arrives after the signed-in member changed is
// dropped. Main thread only.
class MacRegisterModel : public QObject {
    Q_OBJECT
public:
    explicit MacRegisterModel(QObject* parent = nullptr);

    MacActionState* action() const { return action_; }
    MacCodeCountdown* countdown() const { return countdown_; }

    const QString& username() const { return username_; }
    const QString& email() const { return email_; }
    const QString& password() const { return password_; }
    const QString& confirmation() const { return confirmation_; }
    const QString& code() const { return code_; }
    const QString& flow() const { return flow_; }
    const std::optional<QByteArray>& avatar() const { return avatar_; }
    bool agreed() const { return agreed_; }

    void setUsername(const QString& text);
    void setEmail(const QString& text);
    void setPassword(const QString& text);
    void setConfirmation(const QString& text);
    void setCode(const QString& text);
    void setAvatar(std::optional<QByteArray> jpeg);
    void setAgreed(bool agreed);

    // The e-mail is fixed once a code was sent for it.
    bool emailEditable() const { return flow_.isEmpty(); }
    bool canSendCode() const;
    bool canSubmit() const;

    // The steps; each returns when it is over and never throws (failures go to action()).
    QCoro::Task<void> sendCode();
    QCoro::Task<void> pickAvatar(QWidget* dialogParent);
    QCoro::Task<void> submit();

Q_SIGNALS:
    void changed();
    // Registered and signed in: the form closes.
    void finished();

private:
    QCoro::Task<void> sendCodeStep();
    QCoro::Task<void> pickAvatarStep(QWidget* dialogParent);
    QCoro::Task<void> submitStep();
    template <class T> void assign(T& field, T value);

    MacActionState* action_;
    MacCodeCountdown* countdown_;
    QString username_;
    QString email_;
    QString password_;
    QString confirmation_;
    QString code_;
    QString flow_;
    std::optional<QByteArray> avatar_;
    bool agreed_ = false;
};

} // namespace skyvane
