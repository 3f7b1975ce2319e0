/*
 * Turns a photo record into a read-only column of labelled rows. Both a new record from setPhoto
 * and a language change end in rebuild, which makes a whole new form from the stored record and
 * swaps it for the old one. No row is updated in place, so a pointer to a label or to the
 * photographer link is good just until the next rebuild.
 */
#include "photo/MacPhotoInspector.h"

#include "net/CodePointOrder.h"
#include "net/Localization.h"
#include "ui/MacFocusRing.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacTextTone.h"
#include "ui/MacViewFactory.h"
#include "ui/PageParts.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// Plain text format makes markup in a value appear as typed: a title of "<b>A</b>" shows its tags.
QLabel* inspectorText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Qt guesses a tooltip's format from its content, so the text goes through plainToolTip
    // instead of being set as it is.
    if (!text.isEmpty())
        label->setToolTip(plainToolTip(text));
    return label;
}

// Without a header the rows start straight away, as in the summary. The form layout belongs to the
// column, while the labels put in it are children of `parent`.
QFormLayout* inspectorSection(QVBoxLayout* column, QWidget* parent, const std::optional<QString>& header) {
    if (header) {
        QLabel* title = inspectorText(*header, parent);
        applyTextStyle(title, TextStyle::Footnote, QFont::DemiBold);
        applyTextTone(title, TextTone::Secondary);
        column->addWidget(title);
    }
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // In a narrow column a field that does not fit beside its label moves to the line below it.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    column->addLayout(form);
    return form;
}

void addInspectorRow(QFormLayout* form, QWidget* parent, const QString& label, const QString& value) {
    QLabel* name = inspectorText(label, parent);
    applyTextTone(name, TextTone::Secondary);
    form->addRow(name, inspectorText(value, parent));
}

} // namespace

MacPhotoInspector::MacPhotoInspector(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("photoInspector"));
    setWidgetResizable(true);
    // The form follows the viewport's width, so long values have to wrap: there is no way to
    // scroll sideways to them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    MacFocusRing::attach(this);
    keepKeyboardFocusInView(this);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
    rebuild();
}

// The preferred width stays at 300, between the limits of 260 and 420, whatever the record holds;
// the height is still the scroll area's own.
QSize MacPhotoInspector::sizeHint() const {
    return QSize(kIdealWidth, QScrollArea::sizeHint().height());
}

void MacPhotoInspector::setPhoto(std::optional<PhotoDetail> photo) {
    photo_ = std::move(photo);
    rebuild();
}

// QMap gives its keys in QString order, which compares UTF-16 units. An order by code points
// differs from it where a character above U+FFFF meets one from U+E000 to U+FFFF.
QStringList MacPhotoInspector::exifKeysInOrder(const QMap<QString, QString>& exif) {
    QStringList keys = exif.keys();
    sortByCodePoints(keys);
    return keys;
}

// With no record the form holds nothing but the stretch, so setPhoto(std::nullopt) clears the
// column.
void MacPhotoInspector::rebuild() {
    form_ = new QWidget();
    form_->setObjectName(QStringLiteral("photoInspectorForm"));
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    if (photo_) {
        const PhotoDetail& photo = *photo_;
        QFormLayout* summary = inspectorSection(column, form_, std::nullopt);
        QLabel* title = inspectorText(photo.title, form_);
        title->setObjectName(QStringLiteral("inspectorTitle"));
        applyTextStyle(title, TextStyle::Headline);
        summary->addRow(title);
        // The link needs the name as its text and the id as its destination; if either is missing
        // the row is left out.
        if (photo.username && photo.userID) {
            // The lambda keeps its own copy of the id, because `photo` refers into photo_, which a
            // later setPhoto replaces.
            const qint64 userID = *photo.userID;
            auto* link =
                new MacNavigationLink([userID] { return MacViewFactory::shared().makePublicProfile(userID); },
                                      *photo.username, form_, false);
            link->setObjectName(QStringLiteral("inspectorPhotographer"));
            auto* linkLayout = new QHBoxLayout(link);
            linkLayout->setContentsMargins(0, 2, 0, 2);
            QLabel* name = inspectorText(*photo.username, link);
            // A selectable label would take mouse presses for itself; without interaction they
            // pass on to the link around it.
            name->setTextInteractionFlags(Qt::NoTextInteraction);
            QPalette linkColour = name->palette();
            linkColour.setColor(QPalette::WindowText, linkColour.color(QPalette::Link));
            name->setPalette(linkColour);
            linkLayout->addWidget(name);
            linkLayout->addStretch(1);
            summary->addRow(link);
        }
        // A missing date leaves an empty row and a missing count shows 0, so the rows keep their
        // places.
        QLabel* created = inspectorText(photo.createdAt.value_or(QString()), form_);
        applyTextTone(created, TextTone::Secondary);
        summary->addRow(created);
        addInspectorRow(summary, form_, localizedText(QStringLiteral("浏览")),
                        QString::number(photo.viewsCount.value_or(0)));
        addInspectorRow(summary, form_, localizedText(QStringLiteral("点赞")),
                        QString::number(photo.likesCount.value_or(0)));

        QFormLayout* info = inspectorSection(column, form_, localizedText(QStringLiteral("照片信息")));
        // Kept in a local because the table below stores its address; it has to live until the
        // loop has read it.
        const std::optional<QString> photoTypes =
            localizedPhotoTypes(photo.photoTypesDisplay.value_or(QString()));
        const std::pair<const char16_t*, const std::optional<QString>*> rows[] = {
            {u"注册号", &photo.registrationNumber},
            {u"航空公司", &photo.airline},
            {u"机型", &photo.aircraftType},
            {u"拍摄机场", &photo.airport},
            {u"拍摄类型", &photoTypes},
        };
        // An absent value still gets its row, with the value left blank.
        for (const auto& [label, value] : rows)
            addInspectorRow(info, form_, localizedText(QString::fromUtf16(label)),
                            value->value_or(QString()));
        for (const PhotoReviewAttribution& credit : photo.reviewerAttributions())
            addInspectorRow(info, form_, localizedText(credit.label), credit.username);

        // A record whose EXIF map is present but empty still shows the heading, with no rows under
        // it.
        if (photo.exif) {
            QFormLayout* exif = inspectorSection(column, form_, QStringLiteral("EXIF"));
            for (const QString& key : exifKeysInOrder(*photo.exif)) {
                const QString value = photo.exif->value(key);
                // Keys are translated here, after sorting, so the order is the same in each
                // language. Of the values, just the one under "白平衡" is translated; the others
                // appear as received.
                addInspectorRow(exif, form_, localizedText(key),
                                key == QStringLiteral("白平衡") ? localizedText(value) : value);
            }
        }
    }
    column->addStretch(1);
    setWidget(form_); // deletes the previous form
}

// The labels hold text translated when they were made, so a new language needs new labels.
void MacPhotoInspector::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

} // namespace skyvane
