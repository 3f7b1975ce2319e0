#include "ui/MacFocusRing.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace skyvane {

MacFocusRing* MacFocusRing::attach(QWidget* target) {
    return new MacFocusRing(target);
}

MacFocusRing::MacFocusRing(QWidget* target) : QWidget(target), target_(target) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target->installEventFilter(this);
}

bool MacFocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        setGeometry(target_->rect());
        // Above whatever the target made since (scroll bars, pages of its own).
        raise();
        show();
        break;
    case QEvent::FocusOut:
        hide();
        break;
    case QEvent::Resize:
        setGeometry(target_->rect());
        break;
    default:
        break;
    }
    return false;
}

void MacFocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFocusRect option;
    // The target's state: focus, and whether the keyboard moved it there (styles frame only that).
    option.initFrom(target_);
    option.rect = rect();
    option.backgroundColor = target_->palette().color(target_->backgroundRole());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, target_);
}

} // namespace skyvane
