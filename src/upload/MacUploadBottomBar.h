#pragma once

// The row along the bottom of the upload window: leaving it, the weekly quota with the reset-card
// button, the upload's progress with a way to stop it, the retry permission after an unconfirmed
// upload, saving a draft, and sending. It keeps no state of its own beyond its two confirmations:
// every control follows the upload model.

#include "upload/UploadRecords.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QShortcut;

namespace skyvane {

class MacUploadModel;

// What the bar shows is a function of these model fields alone.
struct MacUploadBarInputs {
    bool busy = false;
    bool importing = false;
    bool succeeded = false;
    bool hasPhoto = false;
    bool uncertainSubmission = false;
    bool reupload = false;
    std::optional<UploadQuotaStatus> quota;
};

struct MacUploadBarState {
    bool cancelEnabled = true;
    bool quotaVisible = false;
    QString quotaLine;
    std::optional<QString> resetLine; // "下次重置 …", only with a readable reset time
    bool resetCardVisible = false;
    bool resetCardEnabled = false;
    QString resetCardTitle;
    bool progressVisible = false;
    bool retryVisible = false;
    bool draftsEnabled = true;
    bool submitEnabled = false;
    QString submitTitle;

    friend bool operator==(const MacUploadBarState&, const MacUploadBarState&) = default;
};

MacUploadBarState uploadBarState(const MacUploadBarInputs& inputs);
MacUploadBarInputs uploadBarInputs(const MacUploadModel& model);

class MacUploadBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit MacUploadBottomBar(MacUploadModel* model, QWidget* parent = nullptr);
    ~MacUploadBottomBar() override;

    const MacUploadBarState& state() const { return state_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* resetCardButton() const { return resetCard_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* draftButton() const { return draft_; }
    QPushButton* submitButton() const { return submit_; }
    QProgressBar* progressBar() const { return progress_; }
    QShortcut* cancelShortcut() const { return cancelShortcut_; }
    QShortcut* submitShortcut() const { return submitShortcut_; }
    QLabel* quotaLine() const { return quotaLine_; }
    QLabel* resetLine() const { return resetLine_; }
    // The confirmations, while shown.
    QMessageBox* resetCardConfirmation() const { return resetCardBox_; }
    QMessageBox* retryConfirmation() const { return retryBox_; }

    // The button actions, also reachable from their shortcuts.
    void submit();
    void saveDraft();
    void askResetCard();
    void askRetry();
    // The reset-card request with a fresh request id, then a fresh quota or the reason it failed.
    QCoro::Task<void> useResetCard();

Q_SIGNALS:
    // "取消": the window saves the recovery record and then closes.
    void cancelRequested();
    // A reset-card request came back and its outcome is shown; for tests.
    void resetCardFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    QMessageBox* makeConfirmation(const QString& title, const std::optional<QString>& message,
                                  const QString& action, const QString& name);

    QPointer<MacUploadModel> model_;
    MacUploadBarState state_;

    QPushButton* cancel_ = nullptr;
    QWidget* quotaCard_ = nullptr;
    QLabel* quotaLine_ = nullptr;
    QLabel* resetLine_ = nullptr;
    QPushButton* resetCard_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* draft_ = nullptr;
    QPushButton* submit_ = nullptr;
    QShortcut* cancelShortcut_ = nullptr;
    QShortcut* submitShortcut_ = nullptr;
    QPointer<QMessageBox> resetCardBox_;
    QPointer<QMessageBox> retryBox_;
};

} // namespace skyvane
