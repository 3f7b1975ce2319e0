#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace skyvane {

class AppleIdentityProvider;
class MacActionState;
class MacCodeCountdown;

// The account deletion flow for the member who was signed in when the page appeared: an identity
// check (password, or an Apple identity token), an e-mail code on the password road, then the
// final confirmation. Every step checks that member before it starts and again on its reply, so a
// reply that arrives after someone else signed in changes nothing. Main thread only.
class MacAccountDeletionModel : public QObject {
    Q_OBJECT
public:
    // The rows the page shows; the first that holds wins.
    enum class Case { Locked, Final, Code, Apple, Password };

    explicit MacAccountDeletionModel(QObject* parent = nullptr);
    ~MacAccountDeletionModel() override;

    MacActionState* action() const { return action_; }
    MacCodeCountdown* countdown() const { return countdown_; }
    AppleIdentityProvider& appleProvider() const { return *apple_; }
    void setAppleProvider(std::shared_ptr<AppleIdentityProvider> provider);

    Case currentCase() const;
    // The rule behind currentCase(): the lock first, then the final rows, the code, the Apple step.
    static Case caseFor(bool locked, bool verified, bool hasFlow, bool usesApple);
    std::optional<qint64> owner() const { return owner_; }
    const QString& password() const { return password_; }
    const QString& flow() const { return flow_; }
    const QString& code() const { return code_; }
    const QString& email() const { return email_; }
    bool verified() const { return verified_; }
    bool confirmEmail() const { return confirmEmail_; }
    bool confirmDelete() const { return confirmDelete_; }
    // The lock text of the member record, or the fallback when it has none.
    QString lockedText() const;

    void setPassword(const QString& text);
    void setCode(const QString& text);
    bool canAuthenticate() const { return !password_.isEmpty(); }
    // Exactly four characters as typed, before trimming; an emoji is one character.
    bool canVerify() const;
    bool canResend() const;

    // The page appeared (remembers the member) or went away (forgets the secrets).
    void appear();
    void disappear();

    // "取消" in the dialog before the code is sent: back to the identity check.
    void cancelEmailConfirmation();
    // The same dialog closed without a choice.
    void dismissEmailConfirmation();
    void setConfirmDelete(bool shown);

    // The steps; each returns when it is over and never throws (failures go to action()).
    QCoro::Task<void> authenticate();
    QCoro::Task<void> signInWithApple();
    QCoro::Task<void> sendCode();
    QCoro::Task<void> verifyCode();
    QCoro::Task<void> confirmDeletion();

Q_SIGNALS:
    void changed();
    // The page should close: the account is gone, or the member it was opened for is not signed in.
    void closeRequested();

private:
    void ensureOwner() const;
    QCoro::Task<void> authenticateStep(std::optional<QString> appleToken);
    QCoro::Task<void> appleStep();
    QCoro::Task<void> sendCodeStep();
    QCoro::Task<void> verifyCodeStep();
    QCoro::Task<void> confirmStep();
    void memberChanged();

    MacActionState* action_;
    MacCodeCountdown* countdown_;
    std::shared_ptr<AppleIdentityProvider> apple_;
    std::optional<qint64> owner_;
    bool appeared_ = false;
    QString password_;
    QString flow_;
    QString code_;
    QString email_;
    bool verified_ = false;
    bool confirmEmail_ = false;
    bool confirmDelete_ = false;
};

} // namespace skyvane
