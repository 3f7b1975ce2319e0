#pragma once

#include <QObject>

#include <optional>

namespace skyvane {

// Opens what a clicked notification points at from a main window: the photo window for a photo,
// else the notifications window. A destination waits while nobody is signed in or the member has
// not accepted the current terms, and is opened on the next change of the pending destination, the
// signed-in member or the terms state (not when the window first appears).
class MacPushNavigation : public QObject {
    Q_OBJECT
public:
    // Attaches one navigation to `window` (a main window, or the object that stands for it);
    // attaching again does nothing.
    static MacPushNavigation* attach(QObject* window);

    explicit MacPushNavigation(QObject* window);

private:
    void sessionChanged();
    void route();

    std::optional<qint64> member_;
    bool needsTerms_ = false;
};

} // namespace skyvane
