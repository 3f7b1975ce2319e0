/*
 * Builds the upload form's controls and ties them to the model in both directions. An edit copies
 * the model's form record, changes one part and hands the copy back; the model's change signal
 * then runs sync(), which writes the record into the controls. The syncing_ flag breaks that
 * circle, because check boxes, sliders and the combo box also signal when code sets them. sync()
 * must run once after the controls exist, and it also notices hot going from on to off and tells
 * the model to stop proposing it.
 */
#include "upload/MacUploadForm.h"

#include "net/Localization.h"
#include "ui/MacTextTone.h"
#include "ui/MacViewFactory.h"
#include "ui/TextStyle.h"
#include "ui/WindowFit.h"
#include "upload/MacUploadModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

// The slider moves in whole steps; the size it stands for is a double between the range's ends.
constexpr int kUploadSizeSliderSteps = 1000;

// The order is a contract with uploadFormField(): position n here names the member returned for
// index n there. Each key is also the text passed to localizedText() for the row's label and the
// key that field() looks up, so changing one affects all three uses.
const QStringList& uploadFormFieldKeys() {
    static const QStringList keys{QStringLiteral("作品名称"), QStringLiteral("注册号"),
                                  QStringLiteral("航空公司"), QStringLiteral("机型"),
                                  QStringLiteral("拍摄机场"), QStringLiteral("飞机状态")};
    return keys;
}

// Returns a reference so that one function serves both writing an edit and reading in sync(). The
// last key, index 5, falls to the default branch; a seventh key without its own case would
// silently share the aircraft status.
QString& uploadFormField(UploadFormData& form, int index) {
    switch (index) {
    case 0:
        return form.title;
    case 1:
        return form.registrationNumber;
    case 2:
        return form.airline;
    case 3:
        return form.aircraftType;
    case 4:
        return form.airport;
    default:
        return form.aircraftStatus;
    }
}

// The list order is the order in which the reason check boxes are stacked in the form.
const QList<UploadHotReason>& allUploadHotReasons() {
    static const QList<UploadHotReason> reasons{
        UploadHotReason::NotInGallery, UploadHotReason::AircraftChanged, UploadHotReason::LiveryChanged};
    return reasons;
}

void applyCaptionTone(QLabel* label) {
    applyTextStyle(label, TextStyle::Caption);
    applyTextTone(label, TextTone::Secondary);
}

} // namespace

// Takes only the upper bound from watermarkSizeBounds(), since its lower bound can equal the upper
// one, which would leave the slider no span to move over.
WatermarkSizeBounds uploadSizeSliderRange(const QSize& photo, double aspect) {
    const double largest = watermarkSizeBounds(photo, aspect).upper;
    // A 600 by 400 photo with aspect 4.7 allows at most 0.92 * 600 = 552, so the range becomes 552
    // to 553.
    if (largest < 600)
        return {largest, largest + 1};
    // A 2000 by 1500 photo gives 600 to 1840. The 601 matters only when the largest size is 600 or
    // barely above it, where the range would otherwise be narrower than one pixel.
    return {600, std::max(largest, 601.0)};
}

// Creates the controls with empty texts, connects them, then lets retranslate() and sync() fill in
// labels and values. Children are owned by their group boxes through Qt parenting, so the raw
// pointers kept in the members need no deletion.
MacUploadForm::MacUploadForm(MacUploadModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("uploadForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    basics_ = new QGroupBox(this);
    auto* basicsLayout = new QFormLayout(basics_);
    const QStringList& keys = uploadFormFieldKeys();
    for (int index = 0; index < keys.size(); ++index) {
        auto* edit = new QLineEdit(basics_);
        edit->setObjectName(QStringLiteral("uploadField%1").arg(index));
        auto* label = new QLabel(basics_);
        basicsLayout->addRow(label, edit);
        fields_.insert(keys[index], edit);
        fieldLabels_.insert(keys[index], label);
        // textEdited fires for typing but not for setText(), so sync() filling the field does not
        // come back as an edit. The lambda keeps the index rather than the key because
        // uploadFormField() works by position.
        connect(edit, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            applyEdit([index, text](UploadFormData& form) { uploadFormField(form, index) = text; });
        });
        // Index 1 is the registration number; Return there asks the model to fill in the airline
        // and aircraft type.
        if (index == 1) {
            connect(edit, &QLineEdit::returnPressed, this, [this] {
                // A QCoro task starts at once and goes on running after its handle is dropped, so
                // the lookup needs no one to wait for it.
                auto lookup = model_->lookupRegistration();
                Q_UNUSED(lookup);
            });
        }
    }
    layout->addWidget(basics_);

    types_ = new QGroupBox(this);
    auto* typesLayout = new QVBoxLayout(types_);
    for (UploadPhotoType type : allUploadPhotoTypes()) {
        auto* toggle = new QCheckBox(types_);
        toggle->setObjectName(QStringLiteral("photoType_") + rawValue(type));
        typeToggles_.insert(type, toggle);
        typesLayout->addWidget(toggle);
        // toggled also fires when sync() calls setChecked(); applyEdit() ignores those calls while
        // syncing_ is set.
        connect(toggle, &QCheckBox::toggled, this, [this, type](bool on) {
            applyEdit([type, on](UploadFormData& form) {
                if (on)
                    form.selectedPhotoTypes.insert(type);
                else
                    form.selectedPhotoTypes.remove(type);
            });
        });
    }
    hot_ = new QCheckBox(types_);
    hot_->setObjectName(QStringLiteral("hotToggle"));
    typesLayout->addWidget(hot_);
    connect(hot_, &QCheckBox::toggled, this,
            [this](bool on) { applyEdit([on](UploadFormData& form) { form.isHot = on; }); });
    automaticNote_ = new QLabel(types_);
    automaticNote_->setObjectName(QStringLiteral("automaticHotNote"));
    applyCaptionTone(automaticNote_);
    typesLayout->addWidget(automaticNote_);
    for (UploadHotReason reason : allUploadHotReasons()) {
        auto* toggle = new QCheckBox(types_);
        toggle->setObjectName(QStringLiteral("hotReason%1").arg(int(reason)));
        reasonToggles_.insert(reason, toggle);
        typesLayout->addWidget(toggle);
        connect(toggle, &QCheckBox::toggled, this, [this, reason](bool on) {
            applyEdit([reason, on](UploadFormData& form) {
                if (on)
                    form.selectedHotReasons.insert(reason);
                else
                    form.selectedHotReasons.remove(reason);
            });
        });
    }
    layout->addWidget(types_);

    watermark_ = new QGroupBox(this);
    watermark_->setObjectName(QStringLiteral("watermarkSection"));
    auto* markLayout = new QFormLayout(watermark_);
    size_ = new QSlider(Qt::Horizontal, watermark_);
    size_->setObjectName(QStringLiteral("watermarkSizeSlider"));
    size_->setRange(0, kUploadSizeSliderSteps);
    sizeLabel_ = new QLabel(watermark_);
    markLayout->addRow(sizeLabel_, size_);
    // Maps the step linearly onto range_. With a range of 600 to 2400, step 250 stands for 600 +
    // 1800 * 250 / 1000 = 1050. sync() does the inverse, so both must use the same range_ and step
    // count.
    connect(size_, &QSlider::valueChanged, this, [this](int step) {
        setSizeFromSlider(range_.lower + (range_.upper - range_.lower) * step / kUploadSizeSliderSteps);
    });
    opacity_ = new QSlider(Qt::Horizontal, watermark_);
    opacity_->setObjectName(QStringLiteral("watermarkOpacitySlider"));
    opacity_->setRange(0, 100);
    opacityLabel_ = new QLabel(watermark_);
    markLayout->addRow(opacityLabel_, opacity_);
    connect(opacity_, &QSlider::valueChanged, this, [this](int value) {
        applyEdit([value](UploadFormData& form) { form.watermarkOpacity = value; });
    });
    color_ = new QComboBox(watermark_);
    color_->setObjectName(QStringLiteral("watermarkColorPicker"));
    // The items go in before the signal is connected: the first item added to an empty combo box
    // becomes current, and a connected slot would then write black into the form during
    // construction. The hex value travels as item data, so translating the visible text does not
    // affect it.
    color_->addItem(QString(), QStringLiteral("#000000"));
    color_->addItem(QString(), QStringLiteral("#FFFFFF"));
    colorLabel_ = new QLabel(watermark_);
    markLayout->addRow(colorLabel_, color_);
    connect(color_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString hex = color_->itemData(index).toString();
        applyEdit([hex](UploadFormData& form) { form.watermarkColorHex = hex; });
    });
    dragHint_ = new QLabel(watermark_);
    dragHint_->setWordWrap(true);
    applyCaptionTone(dragHint_);
    markLayout->addRow(dragHint_);
    layout->addWidget(watermark_);

    auto* last = new QGroupBox(this);
    auto* lastLayout = new QVBoxLayout(last);
    sharing_ = new QCheckBox(last);
    sharing_->setObjectName(QStringLiteral("sharingToggle"));
    lastLayout->addWidget(sharing_);
    connect(sharing_, &QCheckBox::toggled, this,
            [this](bool on) { applyEdit([on](UploadFormData& form) { form.allowSocialSharing = on; }); });
    guidelines_ = new QPushButton(last);
    guidelines_->setObjectName(QStringLiteral("guidelinesButton"));
    guidelines_->setFlat(true);
    lastLayout->addWidget(guidelines_, 0, Qt::AlignLeft);
    connect(guidelines_, &QPushButton::clicked, this, &MacUploadForm::showGuidelines);
    layout->addWidget(last);
    layout->addStretch(1);

    lastHot_ = model_->form().isHot;
    connect(model_, &MacUploadModel::formChanged, this, &MacUploadForm::sync);
    connect(model_, &MacUploadModel::automaticHotChanged, this, &MacUploadForm::sync);
    connect(model_, &MacUploadModel::sourceChanged, this, &MacUploadForm::sync);
    // The whole form is disabled during a submission, so the member cannot edit a record that is
    // already being rendered and sent.
    connect(model_, &MacUploadModel::busyChanged, this, [this] { setEnabled(!model_->busy()); });
    retranslate();
    sync();
}

// The single way from a control to the model. Edits are dropped while sync() runs; without that,
// setting the first control would write a half-updated view of the record back into the model.
void MacUploadForm::applyEdit(const std::function<void(UploadFormData&)>& change) {
    if (syncing_)
        return;
    // Works on a copy because setForm() compares old and new and emits only on a difference;
    // changing the record in place would leave nothing to compare and no signal.
    UploadFormData form = model_->form();
    change(form);
    model_->setForm(form);
}

// Stores the value as given, without clamping it. The knob follows through formChanged and sync().
void MacUploadForm::setSizeFromSlider(double value) {
    applyEdit([value](UploadFormData& form) { form.watermarkSize = value; });
}

// Copies the model's state into the controls. It runs for changes to the form, the automatic hot
// flag and the source photo, and may be entered again from its own last step.
void MacUploadForm::sync() {
    syncing_ = true;
    const UploadFormData& form = model_->form();
    const QStringList& keys = uploadFormFieldKeys();
    for (int index = 0; index < keys.size(); ++index) {
        QLineEdit* edit = fields_.value(keys[index]);
        // The const_cast only lets the shared accessor be used on a const record; the reference is
        // read here and must not be written through.
        const QString& value = uploadFormField(const_cast<UploadFormData&>(form), index);
        // setText() moves the cursor to the end, so writing back the text just typed would throw
        // the cursor out of the middle of a word. Equal text is therefore left alone.
        if (edit->text() != value)
            edit->setText(value);
    }
    for (auto it = typeToggles_.cbegin(); it != typeToggles_.cend(); ++it)
        it.value()->setChecked(form.selectedPhotoTypes.contains(it.key()));
    hot_->setChecked(form.isHot);
    automaticNote_->setVisible(model_->automaticHot());
    for (auto it = reasonToggles_.cbegin(); it != reasonToggles_.cend(); ++it) {
        it.value()->setChecked(form.selectedHotReasons.contains(it.key()));
        it.value()->setVisible(form.isHot);
    }
    const bool hasPhoto = model_->source().has_value();
    watermark_->setVisible(hasPhoto);
    if (hasPhoto) {
        // Recomputed here because the range depends on the photo's size; range_ has to be current
        // before the knob is placed and before the member next moves it.
        range_ = uploadSizeSliderRange(model_->source()->image.size(), wordmarkAspectRatio());
        const double span = range_.upper - range_.lower;
        // A stored size of 1050 in 600 to 2400 lands on 450 / 1800 * 1000 = step 250, while 3000
        // is shown at step 1000.
        const double clamped = std::clamp(form.watermarkSize, range_.lower, range_.upper);
        // The knob shows the nearest end for a size outside the range; the stored size stays.
        size_->setValue(span > 0 ? qRound((clamped - range_.lower) / span * kUploadSizeSliderSteps) : 0);
        // The slider holds whole percentages. A stored 62.5 is shown rounded but stays 62.5 in the
        // record until the member moves the slider.
        opacity_->setValue(qRound(std::clamp(form.watermarkOpacity, 0.0, 100.0)));
        // White is matched whatever its letter case, and a colour other than white is shown as
        // black. The stored hex is not changed by this, since syncing_ is still set.
        color_->setCurrentIndex(
            form.watermarkColorHex.compare(QStringLiteral("#FFFFFF"), Qt::CaseInsensitive) == 0 ? 1 : 0);
    }
    syncing_ = false;

    // Hot switched off, by the member or by the model taking back its proposal: the model must
    // not propose it again for this registration.
    const bool wasHot = lastHot_;
    // Updated before the call below, because suppressAutomaticHot() can emit automaticHotChanged
    // and so enter sync() again. That inner run then finds lastHot_ already false and does not
    // suppress a second time.
    lastHot_ = form.isHot;
    if (wasHot && !form.isHot)
        model_->suppressAutomaticHot();
}

// Looks texts up from the fixed keys instead of from what the controls show, so it can be repeated
// for each language change. It needs no syncing_ guard, as changing these texts triggers none of
// the connected edit signals.
void MacUploadForm::retranslate() {
    basics_->setTitle(localizedText(QStringLiteral("基本信息")));
    for (auto it = fieldLabels_.cbegin(); it != fieldLabels_.cend(); ++it)
        it.value()->setText(localizedText(it.key()));
    types_->setTitle(localizedText(QStringLiteral("照片类型")));
    for (auto it = typeToggles_.cbegin(); it != typeToggles_.cend(); ++it)
        it.value()->setText(displayName(it.key()));
    hot_->setText(localizedText(QStringLiteral("hot 照片")));
    automaticNote_->setText(localizedText(QStringLiteral("已自动勾选")));
    for (auto it = reasonToggles_.cbegin(); it != reasonToggles_.cend(); ++it)
        // The reason's raw value is its label.
        it.value()->setText(localizedText(rawValue(it.key())));
    watermark_->setTitle(localizedText(QStringLiteral("水印")));
    sizeLabel_->setText(localizedText(QStringLiteral("大小")));
    opacityLabel_->setText(localizedText(QStringLiteral("透明度")));
    colorLabel_->setText(localizedText(QStringLiteral("颜色")));
    // Positions 0 and 1 must match the order in which the constructor added black and white.
    color_->setItemText(0, localizedText(QStringLiteral("黑色")));
    color_->setItemText(1, localizedText(QStringLiteral("白色")));
    dragHint_->setText(localizedText(QStringLiteral("可在预览图上拖动水印到自定义位置")));
    sharing_->setText(localizedText(QStringLiteral("允许社交媒体分享")));
    guidelines_->setText(localizedText(QStringLiteral("上传规范")));
}

// Qt delivers LanguageChange when a translator is installed or removed; the values are untouched
// and only the texts are set again.
void MacUploadForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// open() returns at once and leaves the dialog window-modal, so it must live on the heap. The
// close button has the reject role, which leads to reject(), and WA_DeleteOnClose then frees the
// dialog with its contents.
void MacUploadForm::showGuidelines() {
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("guidelinesSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(localizedText(QStringLiteral("上传规范")));
    sheet->resize(640, 560);
    // Comes after resize() so that it is the wanted size that gets fitted to the screen.
    fitWindowToScreen(sheet);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(MacViewFactory::shared().makeLegalDocuments(), 1);
    auto* buttons = new QDialogButtonBox(sheet);
    buttons->addButton(localizedLabel(QStringLiteral("关闭")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    layout->addWidget(buttons);
    sheet->open();
}

} // namespace skyvane
