#include "ui/MacContentUnavailableView.h"

#include "net/Localization.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace skyvane {

namespace {
constexpr int kSymbolSize = 44;
}

MacContentUnavailableView::MacContentUnavailableView(QString titleKey, QString symbol, QWidget* parent)
    : QWidget(parent), titleKey_(std::move(titleKey)), symbol_(std::move(symbol)), icon_(new QLabel(this)),
      title_(new QLabel(this)) {
    icon_->setAlignment(Qt::AlignCenter);
    title_->setObjectName(QStringLiteral("unavailableTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    applyTextStyle(title_, TextStyle::Title, QFont::DemiBold);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addStretch(1);
    retranslate();
}

QString MacContentUnavailableView::title() const {
    return title_->text();
}

void MacContentUnavailableView::retranslate() {
    title_->setText(localizedText(titleKey_));
    icon_->setPixmap(symbolIcon(symbol_).pixmap(kSymbolSize, kSymbolSize, QIcon::Disabled));
}

void MacContentUnavailableView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change repaints the symbol in the new text colour.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

} // namespace skyvane
