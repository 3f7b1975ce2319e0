/*
 * Holds the consent state of the terms page for one member at a time and runs the acceptance
 * through the session. A change of member resets the state and raises generation_, by which a
 * running accept() learns that its result is no longer wanted.
 */
#include "account/MacTermsGateModel.h"

#include "net/Errors.h"
#include "net/MacSession.h"

#include <QPointer>

#include <exception>

namespace skyvane {

MacTermsGateModel::MacTermsGateModel(QObject* parent)
    : QObject(parent), member_(MacSession::shared().userID()) {
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacTermsGateModel::memberChanged);
}

void MacTermsGateModel::setAgreed(bool agreed) {
    if (agreed_ == agreed)
        return;
    agreed_ = agreed;
    Q_EMIT changed();
}

// One member's tick must never stand as another member's consent.
void MacTermsGateModel::memberChanged() {
    const std::optional<qint64> member = MacSession::shared().userID();
    if (member == member_)
        return;
    member_ = member;
    // An accept() begun at generation 3 finds 4 when it resumes and leaves the new state alone, so
    // busy_ has to be cleared here.
    ++generation_;
    agreed_ = false;
    busy_ = false;
    error_.reset();
    Q_EMIT changed();
}

QCoro::Task<void> MacTermsGateModel::accept() {
    if (!canAccept())
        co_return;
    const QPointer<MacTermsGateModel> self(this);
    const quint64 generation = generation_;
    busy_ = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        auto accepting = MacSession::shared().acceptTerms();
        co_await std::move(accepting);
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first, because generation_ can be read only while the model exists.
    if (!self || generation_ != generation)
        co_return;
    // An earlier message stays until a later failure replaces it.
    if (failure)
        error_ = describeError(failure);
    busy_ = false;
    Q_EMIT changed();
}

// Uses no model state, so it can finish after the model is gone.
QCoro::Task<void> MacTermsGateModel::signOut() {
    auto signingOut = MacSession::shared().logout();
    co_await std::move(signingOut);
}

} // namespace skyvane
