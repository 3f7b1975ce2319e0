#pragma once

// The "上传前检查" alert: raised while the model asks to confirm a photo whose histogram shows
// exposure or contrast issues. "仍要上传" submits again with the confirmation, "取消上传" and any
// other way of closing it submit nothing.

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace skyvane {

class MacUploadModel;

class MacHistogramConfirmation : public QObject {
    Q_OBJECT
public:
    // The alert is window-modal over `host`.
    MacHistogramConfirmation(MacUploadModel* model, QWidget* host);
    ~MacHistogramConfirmation() override;

    // While shown.
    QMessageBox* alert() const { return alert_; }
    // The message: the photo's issues joined into the confirmation text.
    static QString messageFor(const MacUploadModel& model);

private:
    void sync();
    void answered(bool upload);

    MacUploadModel* model_;
    QWidget* host_;
    QPointer<QMessageBox> alert_;
};

} // namespace skyvane
