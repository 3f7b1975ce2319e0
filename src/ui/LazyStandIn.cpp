#include "ui/LazyStandIn.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace skyvane {

LazyStandIn::LazyStandIn(Builder build, HeightEstimate estimate, QWidget* parent)
    : QWidget(parent), builder_(std::move(build)), estimate_(std::move(estimate)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LazyStandIn::build() {
    if (content_ || !builder_)
        return;
    content_ = builder_();
    // Dropped after one use, so a builder that returned null is not asked again and whatever it
    // captured is released.
    builder_ = nullptr;
    if (!content_)
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    // The fixed height policy belonged to the estimate; from here the content's own policy decides
    // how the layout may stretch it.
    setSizePolicy(content_->sizePolicy());
    content_->show();
    updateGeometry();
    Q_EMIT built(content_);
}

QSize LazyStandIn::sizeHint() const {
    if (content_)
        return QWidget::sizeHint();
    // Before the first layout the width can be 0; the estimate is given at least 1, so it may
    // divide by it.
    const int width = qMax(1, this->width());
    return {0, estimate_ ? estimate_(width) : 0};
}

QSize LazyStandIn::minimumSizeHint() const {
    return content_ ? QWidget::minimumSizeHint() : sizeHint();
}

bool LazyStandIn::hasHeightForWidth() const {
    return content_ ? QWidget::hasHeightForWidth() : bool(estimate_);
}

int LazyStandIn::heightForWidth(int width) const {
    if (content_)
        return QWidget::heightForWidth(width);
    return estimate_ ? estimate_(width) : 0;
}

LazyStandInWatcher::LazyStandInWatcher(QScrollArea* area, int reach)
    : QObject(area), area_(area), reach_(reach) {
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyStandInWatcher::scheduleBuild);
    area->viewport()->installEventFilter(this);
}

bool LazyStandInWatcher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        scheduleBuild();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LazyStandInWatcher::scheduleBuild() {
    // The content can be replaced after the watcher was made: follow its layout requests too.
    if (area_ && area_->widget() && area_->widget() != watchedContent_) {
        // Content that was replaced but is still alive must stop triggering runs here; if it was
        // deleted, the QPointer is already null.
        if (watchedContent_)
            watchedContent_->removeEventFilter(this);
        watchedContent_ = area_->widget();
        watchedContent_->installEventFilter(this);
    }
    if (scheduled_)
        return;
    // A burst of scroll and layout events shares one run, started once control returns to the
    // event loop.
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, so changes that the building itself causes can queue another
        // run.
        scheduled_ = false;
        buildInReach();
    });
}

void LazyStandInWatcher::buildInReach() {
    if (!area_ || !area_->widget() || !area_->isVisible())
        return;
    QWidget* viewport = area_->viewport();
    // With a reach of 600, a viewport 800 pixels high covers y from -600 to 1399 in viewport
    // coordinates.
    const QRect reach = viewport->rect().adjusted(0, -reach_, 0, reach_);
    // Built widgets change the heights below them: a few passes settle it.
    for (int pass = 0; pass < 8; ++pass) {
        if (QLayout* layout = area_->widget()->layout())
            layout->activate();
        bool builtAny = false;
        const QList<LazyStandIn*> standIns = area_->widget()->findChildren<LazyStandIn*>();
        for (LazyStandIn* standIn : standIns) {
            if (standIn->isBuilt() || standIn->isHidden())
                continue;
            const QRect placed(standIn->mapTo(viewport, QPoint(0, 0)), standIn->size());
            if (placed.intersects(reach) || (placed.isEmpty() && reach.contains(placed.topLeft()))) {
                standIn->build();
                builtAny = true;
            }
        }
        if (!builtAny)
            return;
    }
}

} // namespace skyvane
