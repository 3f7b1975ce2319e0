/*
 * Shows a symbol, a title and an optional description in the middle of the space it gets. The
 * constructor settles styles and layout once, while retranslate() fills in what depends on
 * language or palette: both texts and the symbol. changeEvent() repeats that step from the stored
 * keys, because the labels hold only the translated result.
 */
#include "ui/MacContentUnavailableView.h"

#include "net/Localization.h"
#include "ui/MacTextTone.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace skyvane {

namespace {
constexpr int kSymbolSize = 44;
}

// Passes an empty description key, which marks a view without a description.
MacContentUnavailableView::MacContentUnavailableView(QString titleKey, QString symbol, QWidget* parent)
    : MacContentUnavailableView(std::move(titleKey), std::move(symbol), QString(), parent) {}

MacContentUnavailableView::MacContentUnavailableView(QString titleKey, QString symbol, QString descriptionKey,
                                                     QWidget* parent)
    : QWidget(parent), titleKey_(std::move(titleKey)), symbol_(std::move(symbol)),
      descriptionKey_(std::move(descriptionKey)), icon_(new QLabel(this)), title_(new QLabel(this)),
      description_(new QLabel(this)) {
    icon_->setAlignment(Qt::AlignCenter);
    title_->setObjectName(QStringLiteral("unavailableTitle"));
    title_->setAlignment(Qt::AlignCenter);
    // Keeps Qt from guessing the format, so a text that looks like markup is shown literally.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    applyTextStyle(title_, TextStyle::Title, QFont::DemiBold);
    description_->setObjectName(QStringLiteral("unavailableDescription"));
    description_->setAlignment(Qt::AlignCenter);
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    applyTextTone(description_, TextTone::Secondary);
    // The key cannot change after construction, so visibility is decided once. A hidden label
    // takes neither room nor spacing in the layout.
    description_->setVisible(!descriptionKey_.isEmpty());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    // Equal stretches above and below share the spare height and so hold the group in the vertical
    // centre.
    layout->addStretch(1);
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addWidget(description_);
    layout->addStretch(1);
    retranslate();
}

QString MacContentUnavailableView::title() const {
    return title_->text();
}

QString MacContentUnavailableView::description() const {
    return description_->text();
}

void MacContentUnavailableView::retranslate() {
    title_->setText(localizedText(titleKey_));
    // An empty key is not looked up, so description() stays empty whatever the language.
    description_->setText(descriptionKey_.isEmpty() ? QString() : localizedText(descriptionKey_));
    // A label keeps the pixmap it was given, so the symbol has to be drawn again here rather than
    // follow the palette as text does.
    icon_->setPixmap(symbolIcon(symbol_).pixmap(kSymbolSize, kSymbolSize, QIcon::Disabled));
}

void MacContentUnavailableView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change repaints the symbol in the new text colour.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

} // namespace skyvane
