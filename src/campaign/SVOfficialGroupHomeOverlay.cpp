/*
 * Floats a round button over a page and opens the group's sheet from it, unless a stored flag says
 * the current viewer has hidden it. That flag is the shared state: hiding writes it, a refresh on
 * window activation copies the server's answer into it, and the preference's change signal updates
 * the button. A revision counter keeps a refresh that began before a hide from undoing it. A
 * change of signed-in member switches to another flag and drops the open sheet.
 */
#include "campaign/SVOfficialGroupHomeOverlay.h"

#include "campaign/SVOfficialGroup.h"
#include "campaign/SVOfficialGroupDialog.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Preferences.h"
#include "ui/KeyedLoad.h"
#include "ui/MacGlass.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowPhaseWatcher.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QRegion>

#include <algorithm>

namespace skyvane {

namespace {

// The glass circle around the 26-point symbol frame: the large control size.
constexpr int kGroupButtonDiameter = 44;

// Hides the group for a member; touches no overlay, which may be gone when the reply comes.
QCoro::Task<void> hideOfficialGroupFor(std::optional<qint64> viewer, QString key) {
    if (!viewer) {
        Preferences::shared().setValue(key, true);
        co_return;
    }
    // A refusal throws out of this wait, so the flag is written after the server has agreed. The
    // key was passed by value, so a change of member meanwhile cannot send the flag to someone
    // else.
    auto hiding = hideOfficialGroup(*viewer);
    co_await std::move(hiding);
    Preferences::shared().setValue(key, true);
}

} // namespace

SVOfficialGroupHomeOverlay::SVOfficialGroupHomeOverlay(QWidget* area, std::optional<qint64> viewerID)
    : QObject(area), area_(area), viewerID_(viewerID) {
    setObjectName(QStringLiteral("SVOfficialGroupHomeOverlay"));
    button_ = new MacPlainButton(area);
    button_->setObjectName(QStringLiteral("officialGroupButton"));
    button_->setIcon(symbolIcon(QStringLiteral("bubble.left.and.bubble.right")));
    button_->setIconSize(QSize(21, 21));
    button_->setFixedSize(kGroupButtonDiameter, kGroupButtonDiameter);
    button_->setMask(QRegion(button_->rect(), QRegion::Ellipse)); // a circular hit area
    button_->setCursor(Qt::PointingHandCursor);
    // It floats over the page, which scrolls beneath it.
    MacGlass::apply(button_, GlassShape::circle(), true, GlassBacking::Opaque);
    connect(button_, &QAbstractButton::clicked, this, &SVOfficialGroupHomeOverlay::present);

    // Created before the load below, whose functions read phase_.
    phase_ = new WindowPhaseWatcher(area);
    // The key is "active" or "inactive", so coming back to the window gives a new one; a run for
    // "inactive" returns at once in refreshHidden().
    refresh_ = new KeyedLoad(
        area, [this](KeyedLoad::Run run) { return refreshHidden(run.token(), run.memberID()); },
        [this] {
            return phase_->phase() == ScenePhase::Active ? QStringLiteral("active")
                                                         : QStringLiteral("inactive");
        });
    connect(phase_, &WindowPhaseWatcher::phaseChanged, refresh_, &KeyedLoad::keyMayHaveChanged);
    // Writers of the flag need not touch the button themselves. viewerID_ is read when the signal
    // arrives, so changes to another member's flag are ignored.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        if (key == hiddenKey(viewerID_))
            syncButton();
    });
    connect(&MacSession::shared(), &MacSession::userChanged, this,
            &SVOfficialGroupHomeOverlay::viewerChanged);

    area->installEventFilter(this);
    // The viewport can move or resize apart from the scroll area, for instance when a scroll bar
    // appears, and the button is placed by the viewport.
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(area))
        scroll->viewport()->installEventFilter(this);
    retranslate();
    placeButton();
    syncButton();
}

SVOfficialGroupHomeOverlay::~SVOfficialGroupHomeOverlay() {
    // The sheet is a child of the window, not of the page, so it would outlive this object if left
    // alone.
    if (sheet_)
        sheet_->deleteLater();
}

QPointF SVOfficialGroupHomeOverlay::buttonCentre(const QSizeF& size) {
    // A layer of 800 by 600 gives (765, 424). In one of 50 by 100 both limits apply and give (25,
    // 65); the lower limit on height takes over below 177.
    return {std::max(size.width() - 35, 25.0), std::min(2 * size.height() / 3 + 24, size.height() - 35)};
}

QString SVOfficialGroupHomeOverlay::hiddenKey(std::optional<qint64> viewerID) {
    return QStringLiteral("sv.officialGroup.hidden.") +
           (viewerID ? QString::number(*viewerID) : QStringLiteral("guest"));
}

bool SVOfficialGroupHomeOverlay::hidden() const {
    return Preferences::shared().value(hiddenKey(viewerID_), false).toBool();
}

bool SVOfficialGroupHomeOverlay::showing() const {
    // Stays true through the closing animation, since sheet_ is cleared when the dialog reports
    // its end.
    return !sheet_.isNull();
}

SVOfficialGroupDialog* SVOfficialGroupHomeOverlay::dialog() const {
    return sheet_ ? sheet_->findChild<SVOfficialGroupDialog*>() : nullptr;
}

void SVOfficialGroupHomeOverlay::present() {
    if (sheet_ || !area_)
        return;
    // The sheet may outlast this object for a moment, so both callbacks go through a guarded
    // pointer.
    QPointer<SVOfficialGroupHomeOverlay> self(this);
    auto* dialog = new SVOfficialGroupDialog(
        [self]() -> QCoro::Task<void> {
            if (!self)
                throw CancelledError();
            // The captured pointer lives in the function object the dialog holds, not in the
            // coroutine, so it must not be used after this wait: the dialog may be gone by then.
            auto hiding = self->hide();
            co_await std::move(hiding);
        },
        [self] {
            if (self)
                self->dismissSheet();
        });
    sheet_ = new OfficialGroupSheetLayer(area_->window(), dialog);
}

void SVOfficialGroupHomeOverlay::dismissSheet() {
    // Deletion is deferred because the dialog calls this from its own animation's end. Clearing
    // the pointer right away lets present() open a new sheet before the old one is gone.
    if (sheet_)
        sheet_->deleteLater();
    sheet_.clear();
}

QCoro::Task<void> SVOfficialGroupHomeOverlay::hide() {
    // Raised before the request goes out, so a refresh already under way finds its number
    // outdated.
    ++preferenceRevision_;
    auto hiding = hideOfficialGroupFor(viewerID_, hiddenKey(viewerID_));
    co_await std::move(hiding);
}

QCoro::Task<void> SVOfficialGroupHomeOverlay::refreshHidden(CancellationToken token,
                                                            std::optional<qint64> viewer) {
    if (phase_->phase() != ScenePhase::Active || !viewer)
        co_return;
    const qint64 revision = preferenceRevision_;
    // Built from the viewer the request is for, not from viewerID_, which can change during the
    // wait.
    const QString key = hiddenKey(viewer);
    bool serverHidden = false;
    try {
        auto fetching = fetchOfficialGroupHidden(*viewer, token);
        serverHidden = co_await std::move(fetching);
    } catch (...) {
        co_return; // silent: the flag stays as it was
    }
    // Say a refresh starts at revision 3 and the member hides the group, making it 4. The late
    // answer "not hidden" is dropped; otherwise the button would come back.
    if (token.isCancelled() || preferenceRevision_ != revision)
        co_return;
    Preferences::shared().setValue(key, serverHidden);
}

void SVOfficialGroupHomeOverlay::viewerChanged() {
    const std::optional<qint64> viewer = MacSession::shared().userID();
    if (viewer == viewerID_)
        return;
    // Comes before syncButton(), which looks up the flag by this id. No preference has changed
    // here, so the button is updated by hand.
    viewerID_ = viewer;
    // The open sheet belongs to the member who opened it: it goes at once, without animation.
    dismissSheet();
    syncButton();
}

bool SVOfficialGroupHomeOverlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutRequest:
        placeButton();
        break;
    case QEvent::ChildAdded:
        // A child added later would lie above the button and cover it.
        if (watched == area_)
            button_->raise();
        break;
    case QEvent::LanguageChange:
        if (watched == area_)
            retranslate();
        break;
    default:
        break;
    }
    return false;
}

void SVOfficialGroupHomeOverlay::placeButton() {
    if (!area_)
        return;
    // The layer is the visible part of the page: the viewport of a scroll area.
    QRect layer = area_->rect();
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(area_.data()))
        layer = scroll->viewport()->geometry();
    // The centre is worked out within the layer and then shifted by the layer's corner into the
    // page's coordinates, where the button lives. For 800 by 600 at the origin, the 44-wide
    // button's corner lands at (743, 402).
    const QPointF centre = buttonCentre(QSizeF(layer.size())) + QPointF(layer.topLeft());
    button_->move(qRound(centre.x() - button_->width() / 2.0), qRound(centre.y() - button_->height() / 2.0));
    button_->raise();
}

void SVOfficialGroupHomeOverlay::syncButton() {
    button_->setVisible(!hidden());
}

void SVOfficialGroupHomeOverlay::retranslate() {
    button_->setAccessibleName(localizedText(QStringLiteral("Skyvane 官方交流群")));
    button_->setToolTip(button_->accessibleName());
}

} // namespace skyvane
