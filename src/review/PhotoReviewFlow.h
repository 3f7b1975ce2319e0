#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

// The decision a reviewer builds for the one photo open in the review workspace: approve or
// reject, the ticked reasons and a free-text one, whether a submission runs and why the last one
// failed. Views read and write every property; the operations apply the flow's own rules.
// Main thread only.
class PhotoReviewFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(QString custom READ custom WRITE setCustom NOTIFY customChanged)

public:
    explicit PhotoReviewFlow(QObject* parent = nullptr);

    const std::optional<QString>& choice() const { return choice_; }
    void setChoice(std::optional<QString> choice);
    bool ready() const { return ready_; }
    void setReady(bool ready);
    bool busy() const { return busy_; }
    void setBusy(bool busy);
    const std::optional<QString>& failure() const { return failure_; }
    void setFailure(std::optional<QString> failure);
    const QSet<QString>& reasons() const { return reasons_; }
    void setReasons(QSet<QString> reasons);
    const QString& custom() const { return custom_; }
    void setCustom(QString custom);

    // A fresh decision for a photo whose lock this reviewer now holds.
    void prepare();
    // Takes "approve" or "reject" (exactly) when ready and not busy; reasons stay as they are.
    bool choose(const QString& action);
    // The ticked reasons in code-point order, then the trimmed free text when it is not blank.
    QStringList selectedReasons() const;
    bool canSubmit() const;
    // Renews the review lock, then posts the decision with the reasons as they are after the
    // renewal. Gives the success text, or none: then failure() says why, or nothing was sent.
    QCoro::Task<std::optional<QString>> submit(qint64 photoID);

Q_SIGNALS:
    void choiceChanged();
    void readyChanged();
    void busyChanged();
    void failureChanged();
    void reasonsChanged();
    void customChanged();

private:
    // Ends a submission with its failure text.
    void failSubmission(const QString& text);

    std::optional<QString> choice_;
    bool ready_ = false;
    bool busy_ = false;
    std::optional<QString> failure_;
    QSet<QString> reasons_;
    QString custom_;
};

} // namespace skyvane
