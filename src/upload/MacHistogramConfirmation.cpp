/*
 * Keeps one message box in step with the model's showHistogramConfirmation flag. A change of the
 * flag runs sync(), which opens or closes the box; the member's answer lowers the flag again and,
 * if it is to upload, submits with the check confirmed. alert_ names the box whose answer still
 * counts.
 */
#include "upload/MacHistogramConfirmation.h"

#include "net/Localization.h"
#include "upload/LocalPhotoHistogram.h"
#include "upload/MacUploadModel.h"

#include <QMessageBox>
#include <QPushButton>

namespace skyvane {

MacHistogramConfirmation::MacHistogramConfirmation(MacUploadModel* model, QWidget* host)
    : QObject(host), model_(model), host_(host) {
    connect(model_, &MacUploadModel::showHistogramConfirmationChanged, this, &MacHistogramConfirmation::sync);
    sync();
}

// The box is a child of the host, not of this object. If the host has already deleted it, alert_
// is null.
MacHistogramConfirmation::~MacHistogramConfirmation() {
    if (alert_)
        delete alert_.data();
}

QString MacHistogramConfirmation::messageFor(const MacUploadModel& model) {
    const QList<SVHistogramIssue> issues =
        model.histogram() ? model.histogram()->issues() : QList<SVHistogramIssue>();
    return localizedFormat(QStringLiteral("检测到直方图%@，确定要上传吗？"), localizedIssueNames(issues));
}

void MacHistogramConfirmation::sync() {
    if (!model_->showHistogramConfirmation()) {
        if (alert_) {
            QMessageBox* box = alert_;
            // Cleared before close(), which emits finished: the handler then sees another value
            // and does not take the closing for an answer.
            alert_ = nullptr;
            box->close();
            box->deleteLater();
        }
        return;
    }
    if (alert_)
        return;
    auto* box = new QMessageBox(host_);
    box->setObjectName(QStringLiteral("histogramConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(localizedText(QStringLiteral("上传前检查")));
    box->setText(localizedText(QStringLiteral("上传前检查")) + u'\n' + messageFor(*model_));
    QPushButton* upload = box->addButton(localizedLabel(QStringLiteral("仍要上传")), QMessageBox::AcceptRole);
    upload->setObjectName(QStringLiteral("histogramUploadButton"));
    QPushButton* cancel = box->addButton(localizedLabel(QStringLiteral("取消上传")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("histogramCancelButton"));
    box->setDefaultButton(upload);
    box->setEscapeButton(cancel);
    connect(box, &QDialog::finished, this, [this, box, upload] {
        if (alert_ != box)
            return;
        // Cleared before answered() lowers the flag, so the sync() this sets off finds no box to
        // close.
        alert_ = nullptr;
        box->deleteLater();
        answered(box->clickedButton() == upload);
    });
    alert_ = box;
    box->open();
}

void MacHistogramConfirmation::answered(bool upload) {
    model_->setShowHistogramConfirmation(false);
    // A submission already under way is not started twice.
    if (!upload || model_->hasSubmission())
        return;
    // A QCoro task starts at the call and runs on after its handle is dropped, so nothing waits
    // for it here.
    auto submitting = model_->submit(true);
    Q_UNUSED(submitting);
}

} // namespace skyvane
