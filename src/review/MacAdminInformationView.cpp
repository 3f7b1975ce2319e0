/*
 * Stacks two labels for one staff-panel row and keeps only the caption in step with the language.
 * The constructor sets the value once from the stored field and ends with retranslate(), which a
 * LanguageChange event runs again, so a language switch changes the caption and leaves the value
 * as it was given.
 */
#include "review/MacAdminInformationView.h"

#include "net/Localization.h"
#include "ui/MacTextTone.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace skyvane {

MacAdminInformationView::MacAdminInformationView(MacAdminInformationField field, QWidget* parent)
    : QWidget(parent), field_(std::move(field)), label_(new QLabel()), value_(new QLabel()) {
    setObjectName(QStringLiteral("adminInformation"));
    label_->setObjectName(QStringLiteral("adminInformationLabel"));
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    applyTextStyle(label_, TextStyle::Caption);
    applyTextTone(label_, TextTone::Secondary);

    value_->setObjectName(QStringLiteral("adminInformationValue"));
    // Plain text keeps Qt from detecting markup: a value such as "<b>x</b>" appears with its tags,
    // not in bold.
    value_->setTextFormat(Qt::PlainText);
    value_->setWordWrap(true);
    value_->setText(field_.value);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    applyTextStyle(value_, TextStyle::Callout);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(label_);
    layout->addWidget(value_);
    retranslate();
}

void MacAdminInformationView::retranslate() {
    label_->setText(localizedText(field_.label));
}

void MacAdminInformationView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
