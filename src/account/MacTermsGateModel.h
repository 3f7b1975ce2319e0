#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

// The terms gate's consent box, its request and the last failure. Everything here belongs to the
// member the gate is shown for: when another member (or none) takes over, the tick and the
// message are cleared and a reply still out for the previous member is dropped. Main thread only.
class MacTermsGateModel : public QObject {
    Q_OBJECT
public:
    explicit MacTermsGateModel(QObject* parent = nullptr);

    bool agreed() const { return agreed_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    void setAgreed(bool agreed);

    bool canAccept() const { return agreed_ && !busy_; }
    bool canSignOut() const { return !busy_; }

    // Records the consent through the session; a failure becomes error(). Never throws.
    QCoro::Task<void> accept();
    // Signs out; never fails.
    static QCoro::Task<void> signOut();

Q_SIGNALS:
    void changed();

private:
    void memberChanged();

    bool agreed_ = false;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<qint64> member_;
    quint64 generation_ = 0;
};

} // namespace skyvane
