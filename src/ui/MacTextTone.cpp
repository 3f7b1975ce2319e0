/*
 * Colours the text of labels and buttons through their palettes. A label is painted at once, and a
 * TextToneFollower, a child of the label, paints the tone it was made with again when the
 * application's palette changes. A button gets its red once, with nothing to follow later changes.
 */
#include "ui/MacTextTone.h"

#include "ui/TextStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>

namespace skyvane {

namespace {

void paintTextTone(QLabel* label, TextTone tone) {
    // The grey is taken from the application's palette, as the label's own may already hold a
    // colour set here before.
    const QColor color =
        tone == TextTone::Error ? QColor(0xd7, 0x3a, 0x2f) : secondaryTextColor(QApplication::palette(label));
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    label->setPalette(palette);
}

// Paints the tone again when the appearance replaces the application's palette.
class TextToneFollower : public QObject {
public:
    TextToneFollower(QLabel* label, TextTone tone) : QObject(label), label_(label), tone_(tone) {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Setting the label's palette sends it PaletteChange, a different event, so painting from
        // here does not set off this filter again.
        if (watched == label_ && event->type() == QEvent::ApplicationPaletteChange)
            paintTextTone(label_, tone_);
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel* label_;
    TextTone tone_;
};

} // namespace

void applyTextTone(QLabel* label, TextTone tone) {
    label->setForegroundRole(QPalette::WindowText);
    paintTextTone(label, tone);
    if (!label->findChild<TextToneFollower*>(QString(), Qt::FindDirectChildrenOnly))
        new TextToneFollower(label, tone);
}

void applyDestructiveTone(QAbstractButton* button) {
    QPalette palette = button->palette();
    // Only the enabled label turns red: a disabled button keeps the palette's greyed text.
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0xd7, 0x26, 0x2b));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(0xd7, 0x26, 0x2b));
    button->setPalette(palette);
}

} // namespace skyvane
