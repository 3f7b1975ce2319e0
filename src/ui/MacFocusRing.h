#pragma once

#include <QWidget>

namespace skyvane {

// The keyboard-focus frame of a control that draws none of its own, such as a frameless scroll
// area whose content covers all of it: the style's focus frame drawn just inside the control's
// edges, over its content, while the control holds the focus. It takes no input.
class MacFocusRing : public QWidget {
    Q_OBJECT
public:
    // Gives `target` a ring; the ring lives as the target's child.
    static MacFocusRing* attach(QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit MacFocusRing(QWidget* target);

    QWidget* target_;
};

} // namespace skyvane
