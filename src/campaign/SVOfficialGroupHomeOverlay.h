#pragma once

#include "net/CancellationToken.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

class KeyedLoad;
class MacPlainButton;
class SVOfficialGroupDialog;
class WindowPhaseWatcher;

// The official group's round button over a page's visible area (it stays put while the page
// scrolls) and the sheet it opens. The button shows unless the member asked not to be offered the
// group: a flag kept per member (or "guest") in the preferences, which for a signed-in member
// follows the server each time the window becomes active.
class SVOfficialGroupHomeOverlay : public QObject {
    Q_OBJECT
public:
    // Lays the button over `area` (a scroll area: over its viewport) for the viewer, who changes
    // with the signed-in member afterwards.
    SVOfficialGroupHomeOverlay(QWidget* area, std::optional<qint64> viewerID);
    ~SVOfficialGroupHomeOverlay() override;

    // The button's centre in a layer of `size`: x = max(W − 35, 25), y = min(2H/3 + 24, H − 35).
    static QPointF buttonCentre(const QSizeF& size);
    // "sv.officialGroup.hidden." followed by the member id, or by "guest".
    static QString hiddenKey(std::optional<qint64> viewerID);

    std::optional<qint64> viewerID() const { return viewerID_; }
    bool hidden() const;
    qint64 preferenceRevision() const { return preferenceRevision_; }
    bool showing() const;

    MacPlainButton* button() const { return button_; }
    SVOfficialGroupDialog* dialog() const;
    WindowPhaseWatcher* phaseWatcher() const { return phase_; }
    KeyedLoad* refreshLoad() const { return refresh_; }

    // Opens the sheet (the button's click).
    void present();
    // The member asks not to be offered the group: a guest's flag is kept locally, a member's
    // is asked of the server first. Throws the server's refusal.
    QCoro::Task<void> hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> refreshHidden(CancellationToken token, std::optional<qint64> viewer);
    void placeButton();
    void syncButton();
    void viewerChanged();
    void dismissSheet();
    void retranslate();

    QPointer<QWidget> area_;
    std::optional<qint64> viewerID_;
    qint64 preferenceRevision_ = 0;
    MacPlainButton* button_;
    WindowPhaseWatcher* phase_;
    KeyedLoad* refresh_;
    QPointer<QWidget> sheet_;
};

} // namespace skyvane
