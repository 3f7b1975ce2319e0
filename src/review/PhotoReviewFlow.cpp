/*
 * Holds a reviewer's decision and sends it in two steps: submit() renews the review lock first and
 * posts the decision only if the renewal succeeds. Nothing can be chosen or sent until the flow is
 * ready, which prepare() sets while clearing the previous decision. Each setter signals only on a
 * real change, so a view that writes a value back in answer to a signal causes no loop. While busy
 * is set, choose() and canSubmit() refuse.
 */
#include "review/PhotoReviewFlow.h"

#include "review/AdminAPI.h"

#include "net/CodePointOrder.h"
#include "net/Errors.h"
#include "net/Localization.h"

#include <QPointer>

namespace skyvane {

namespace {

// A reply's message, or the fallback when it sent none. A blank message counts as none: the
// reviewer would otherwise be told nothing at all.
QString reviewReplyText(const std::optional<QString>& message, const char* fallback) {
    if (message && !message->trimmed().isEmpty())
        return *message;
    return localizedText(QString::fromUtf8(fallback));
}

// Rethrows the stored exception to sort it by type: an Error supplies its own description, and
// anything else gets the general text.
QString reviewErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (...) {
        return localizedText(QStringLiteral("请求失败"));
    }
}

} // namespace

PhotoReviewFlow::PhotoReviewFlow(QObject* parent) : QObject(parent) {}

void PhotoReviewFlow::setChoice(std::optional<QString> choice) {
    if (choice_ == choice)
        return;
    choice_ = std::move(choice);
    Q_EMIT choiceChanged();
}

void PhotoReviewFlow::setReady(bool ready) {
    if (ready_ == ready)
        return;
    ready_ = ready;
    Q_EMIT readyChanged();
}

void PhotoReviewFlow::setBusy(bool busy) {
    if (busy_ == busy)
        return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

void PhotoReviewFlow::setFailure(std::optional<QString> failure) {
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    Q_EMIT failureChanged();
}

void PhotoReviewFlow::setReasons(QSet<QString> reasons) {
    if (reasons_ == reasons)
        return;
    reasons_ = std::move(reasons);
    Q_EMIT reasonsChanged();
}

void PhotoReviewFlow::setCustom(QString custom) {
    if (custom_ == custom)
        return;
    custom_ = std::move(custom);
    Q_EMIT customChanged();
}

// Leaves busy as it is, since a submission that is still running ends it on its own.
void PhotoReviewFlow::prepare() {
    setReady(true);
    setChoice(std::nullopt);
    setReasons({});
    setCustom(QString());
    setFailure(std::nullopt);
}

bool PhotoReviewFlow::choose(const QString& action) {
    if (!ready_ || busy_ || (action != u"approve" && action != u"reject"))
        return false;
    setChoice(action);
    setFailure(std::nullopt);
    return true;
}

QStringList PhotoReviewFlow::selectedReasons() const {
    // A QSet has no fixed order, so sorting makes the same ticks give the same list. The free text
    // is added after the sort and not compared with the ticks: ticks "b" and "a" with the text " a
    // " give "a", "b", "a".
    QStringList out(reasons_.begin(), reasons_.end());
    sortByCodePoints(out);
    const QString extra = custom_.trimmed();
    if (!extra.isEmpty())
        out.append(extra);
    return out;
}

bool PhotoReviewFlow::canSubmit() const {
    if (!ready_ || busy_ || !choice_)
        return false;
    if (*choice_ == u"approve")
        return true;
    // A rejection needs a tick or a free text that is not blank. Any other string stored through
    // setChoice() cannot be submitted.
    return *choice_ == u"reject" && !selectedReasons().isEmpty();
}

void PhotoReviewFlow::failSubmission(const QString& text) {
    // Set before busy ends, so a listener to busyChanged already finds the failure text.
    setFailure(text);
    setBusy(false);
}

QCoro::Task<std::optional<QString>> PhotoReviewFlow::submit(qint64 photoID) {
    if (!canSubmit() || !choice_)
        co_return std::nullopt;
    // Set before the first co_await, so a second submit() started meanwhile fails canSubmit() and
    // gives none.
    setBusy(true);
    setFailure(std::nullopt);
    // The workspace may go away while a request is out: nothing of this object is touched then.
    const QPointer<PhotoReviewFlow> self(this);

    std::optional<ActionMessageResponse> lock;
    // The error is carried out of the catch block, so a single check of self covers both outcomes
    // before any member is used.
    std::exception_ptr lockError;
    try {
        auto renewing = AdminAPI::acquireReviewLock(photoID);
        lock = co_await std::move(renewing);
    } catch (...) {
        lockError = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (lockError) {
        failSubmission(reviewErrorText(lockError));
        co_return std::nullopt;
    }
    if (!lock->success) {
        failSubmission(reviewReplyText(lock->message, "审核锁已过期"));
        co_return std::nullopt;
    }

    // The reasons as they are now: the reviewer may have changed them during the renewal.
    HandlePhotoBody body;
    body.id = photoID;
    body.action = *choice_;
    body.reasons = selectedReasons();
    body.useAI = false;

    std::optional<ActionMessageResponse> reply;
    std::exception_ptr replyError;
    try {
        auto posting = AdminAPI::handlePhoto(std::move(body));
        reply = co_await std::move(posting);
    } catch (...) {
        replyError = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (replyError) {
        failSubmission(reviewErrorText(replyError));
        co_return std::nullopt;
    }
    if (!reply->success) {
        failSubmission(reviewReplyText(reply->message, "提交失败"));
        co_return std::nullopt;
    }
    // The choice and the reasons stay set after a success; prepare() clears them for the next
    // photo.
    setBusy(false);
    co_return reviewReplyText(reply->message, "审核已完成");
}

} // namespace skyvane
