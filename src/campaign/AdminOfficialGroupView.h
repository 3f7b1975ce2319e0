#pragma once

#include "campaign/SVOfficialGroup.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace skyvane {

class KeyedLoad;
class MacPlainButton;
class OfficialGroupQRView;

// Where an administrator's new QR image comes from: a file path, none when they cancel.
using OfficialGroupImagePicker = std::function<std::optional<QString>()>;
// Replaces the open dialog (tests); an empty picker brings the dialog back.
void setOfficialGroupImagePicker(OfficialGroupImagePicker picker);

// The staff console page on which an administrator replaces the official group's QR code: the
// current code with its times, a picked image checked for a code and previewed as the PNG that
// will be sent, and its submission with the version last loaded. Everyone but an administrator
// sees the page inert, and nothing is sent for them.
class AdminOfficialGroupView : public QWidget {
    Q_OBJECT
public:
    explicit AdminOfficialGroupView(QWidget* parent = nullptr);
    ~AdminOfficialGroupView() override;

    const std::optional<SVOfficialGroupInfo>& info() const { return info_; }
    const std::optional<QString>& selected() const { return selected_; }
    const std::optional<QByteArray>& pending() const { return pending_; }
    bool busy() const { return busy_; }
    bool loaded() const { return loaded_; }
    const std::optional<QString>& message() const { return message_; }

    OfficialGroupQRView* preview() const { return preview_; }
    MacPlainButton* pickButton() const { return pick_; }
    MacPlainButton* submitButton() const { return submit_; }
    QLabel* messageLabel() const { return messageLabel_; }
    QLabel* expiredLabel() const { return expired_; }
    QLabel* uploadedLabel() const { return uploaded_; }
    QLabel* expiresLabel() const { return expires_; }

    // Reloads the current record (also the refresh key, F5).
    void refresh();
    // Takes a picked file as `selected` and runs the intake on it (the picker's answer).
    void pickFile(const QString& path);
    // Starts the submission of the prepared image.
    void submit();

Q_SIGNALS:
    // Emitted when an intake or a submission has ended, for tests and the busy indicator.
    void busyChanged(bool busy);

protected:
    void changeEvent(QEvent* event) override;

private:
    static bool adminSignedIn();
    QCoro::Task<void> load(CancellationToken token, std::optional<qint64> member);
    QCoro::Task<void> intake(QString path);
    QCoro::Task<void> runSubmit();
    void choose();
    void setBusy(bool busy);
    void render();
    void retranslate();

    std::optional<SVOfficialGroupInfo> info_;
    std::optional<QString> selected_;
    std::optional<QByteArray> pending_;
    QImage pendingPreview_; // `pending` decoded on the worker, at most the preview's size
    bool busy_ = false;
    bool loaded_ = false;
    std::optional<QString> message_;

    KeyedLoad* load_;
    QLabel* heading_;
    OfficialGroupQRView* preview_;
    QWidget* times_;
    QLabel* uploadedTitle_;
    QLabel* uploaded_;
    QLabel* expiresTitle_;
    QLabel* expires_;
    QLabel* expired_;
    QLabel* note_;
    MacPlainButton* pick_;
    QLabel* pickLabel_;
    MacPlainButton* submit_;
    QLabel* submitLabel_;
    QProgressBar* submitProgress_;
    QLabel* messageLabel_;
    CancellationSource tasks_;
};

} // namespace skyvane
