#pragma once

// The upload form: the photo's details, its types and hot proposal, the watermark and sharing.
// Every control writes straight into the model's form record; the form keeps no state of its own
// and validates nothing.

#include "model/UploadFormData.h"
#include "upload/MacUploadModel.h"

#include <QMap>

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace skyvane {

// The "大小" slider's range for a photo of `photo` pixels and a mark of width ÷ height `aspect`:
// never narrower than one pixel. Never used to clamp the stored size.
WatermarkSizeBounds uploadSizeSliderRange(const QSize& photo, double aspect);

class MacUploadForm : public QWidget {
    Q_OBJECT
public:
    explicit MacUploadForm(MacUploadModel* model, QWidget* parent = nullptr);

    QLineEdit* field(const QString& key) const { return fields_.value(key); }
    QCheckBox* typeToggle(UploadPhotoType type) const { return typeToggles_.value(type); }
    QCheckBox* hotToggle() const { return hot_; }
    QCheckBox* reasonToggle(UploadHotReason reason) const { return reasonToggles_.value(reason); }
    QLabel* automaticHotNote() const { return automaticNote_; }
    QGroupBox* watermarkSection() const { return watermark_; }
    QSlider* sizeSlider() const { return size_; }
    QSlider* opacitySlider() const { return opacity_; }
    QComboBox* colorPicker() const { return color_; }
    QCheckBox* sharingToggle() const { return sharing_; }
    WatermarkSizeBounds sizeRange() const { return range_; }
    // Moves the size slider as the member would, to `value` within its range.
    void setSizeFromSlider(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void retranslate();
    void applyEdit(const std::function<void(UploadFormData&)>& change);
    void showGuidelines();

    MacUploadModel* model_;
    bool syncing_ = false;
    bool lastHot_ = false;
    WatermarkSizeBounds range_;
    QMap<QString, QLineEdit*> fields_;
    QMap<QString, QLabel*> fieldLabels_;
    QGroupBox* basics_ = nullptr;
    QGroupBox* types_ = nullptr;
    QMap<UploadPhotoType, QCheckBox*> typeToggles_;
    QCheckBox* hot_ = nullptr;
    QLabel* automaticNote_ = nullptr;
    QMap<UploadHotReason, QCheckBox*> reasonToggles_;
    QGroupBox* watermark_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QSlider* size_ = nullptr;
    QLabel* opacityLabel_ = nullptr;
    QSlider* opacity_ = nullptr;
    QLabel* colorLabel_ = nullptr;
    QComboBox* color_ = nullptr;
    QLabel* dragHint_ = nullptr;
    QCheckBox* sharing_ = nullptr;
    QPushButton* guidelines_ = nullptr;
};

} // namespace skyvane
