#pragma once

#include <QObject>

namespace skyvane {

// Whether the desktop asks for reduced motion. While it does, the application's style reports no
// animation duration (SH_Widget_Animation_Duration is 0) and menus, combo boxes and tooltips
// neither slide nor fade; views that animate read that style hint, so every window follows.
class SVReducedMotionBoundary : public QObject {
    Q_OBJECT
public:
    static SVReducedMotionBoundary& shared();

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    // Asks the desktop (GNOME's "enable-animations") in the background; the answer arrives later.
    void followDesktop();

Q_SIGNALS:
    void reduceMotionChanged(bool reduce);

private:
    SVReducedMotionBoundary() = default;
    bool reduceMotion_ = false;
};

} // namespace skyvane
