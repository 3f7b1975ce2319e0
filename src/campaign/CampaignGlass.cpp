/*
 * Both handlers run QWidget's own handling first, then redo the page's labels or place its focus.
 */
#include "campaign/CampaignGlass.h"

#include "campaign/CampaignText.h"

#include <QEvent>

namespace skyvane {

CampaignBackground::CampaignBackground(QWidget* parent) : QWidget(parent) {
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

void CampaignBackground::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Secondary labels hold a colour worked out from the palette, so a palette change must redo
    // them too.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslateCampaignTexts(this);
        retranslate();
    }
}

void CampaignBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* focus = window()->focusWidget();
    // Focus already inside the page stays put when it is shown again; a destroyed target reads as
    // null.
    if (initialFocus_ && (!focus || !isAncestorOf(focus)))
        initialFocus_->setFocus(Qt::OtherFocusReason);
}

} // namespace skyvane
