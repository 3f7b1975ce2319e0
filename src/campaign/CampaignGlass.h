#pragma once

#include "ui/MacGlass.h"

#include <QPointer>
#include <QWidget>

namespace skyvane {

// The campaign's glass: the shape the surface fills and whether it answers the pointer. Applied
// to the campaign's buttons and cards.
struct CampaignGlass {
    GlassShape shape;
    bool interactive = false;
    GlassBacking backing = GlassBacking::Translucent;

    MacGlass* apply(QWidget* target) const { return MacGlass::apply(target, shape, interactive, backing); }
};

// The plain window colour behind the campaign's full-window pages, edge to edge. The pages on it
// keep their texts in the current language and palette, and hand the keyboard to one control
// when they appear, so that their keys work at once.
class CampaignBackground : public QWidget {
    Q_OBJECT
public:
    explicit CampaignBackground(QWidget* parent = nullptr);

protected:
    void setInitialFocus(QWidget* target) { initialFocus_ = target; }
    // Called on a language or palette change, after the campaign texts are redone.
    virtual void retranslate() {}

    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> initialFocus_;
};

} // namespace skyvane
