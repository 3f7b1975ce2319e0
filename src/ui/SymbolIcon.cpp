/*
 * Turns design symbol names into icons that match the current palette. symbolIcon finds the name
 * in a fixed table, loads the theme icon listed there and wraps it in an engine that colours it at
 * painting time; if the theme has no such icon, the style's standard icon is returned uncoloured.
 * A label holds a finished pixmap that cannot follow the palette, so showSymbol attaches a
 * SymbolRepainter to it, which renders the symbol again on a palette change. The icon theme is
 * settled once, before the first theme lookup in symbolIcon.
 */
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QEvent>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>

namespace skyvane {

namespace {

// One symbol with its theme icon and the standard icon used when the theme lacks it. Symbols may
// share a theme icon: "lock" and "lock.fill" both use "changes-prevent-symbolic".
struct SymbolRow {
    const char* symbol;
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

// The one table from design symbols to freedesktop icon names.
constexpr SymbolRow kSymbols[] = {
    {"house", "go-home-symbolic", QStyle::SP_DirHomeIcon},
    {"photo.on.rectangle", "folder-pictures-symbolic", QStyle::SP_DirIcon},
    {"map", "mark-location-symbolic", QStyle::SP_DriveNetIcon},
    {"person.3", "system-users-symbolic", QStyle::SP_DirHomeIcon},
    {"airplane", "airplane-mode-symbolic", QStyle::SP_ArrowUp},
    {"photo.stack", "emblem-photos-symbolic", QStyle::SP_FileDialogContentsView},
    {"person.crop.circle", "avatar-default-symbolic", QStyle::SP_DirHomeIcon},
    {"person.crop.circle.fill", "avatar-default-symbolic", QStyle::SP_DirHomeIcon},
    {"xmark.circle.fill", "edit-clear-symbolic", QStyle::SP_LineEditClearButton},
    {"calendar", "x-office-calendar-symbolic", QStyle::SP_FileDialogDetailedView},
    {"person.2", "contact-new-symbolic", QStyle::SP_DirHomeIcon},
    {"bell", "preferences-system-notifications-symbolic", QStyle::SP_MessageBoxInformation},
    {"medal", "starred-symbolic", QStyle::SP_DialogApplyButton},
    {"bubble.left.and.bubble.right", "chat-message-new-symbolic", QStyle::SP_MessageBoxQuestion},
    {"lock.shield", "security-high-symbolic", QStyle::SP_VistaShield},
    {"chart.xyaxis.line", "x-office-presentation-symbolic", QStyle::SP_FileDialogInfoView},
    {"rectangle.split.2x1", "view-dual-symbolic", QStyle::SP_TitleBarNormalButton},
    {"magnifyingglass", "edit-find-symbolic", QStyle::SP_FileDialogContentsView},
    {"plus", "list-add-symbolic", QStyle::SP_FileDialogNewFolder},
    {"gearshape", "emblem-system-symbolic", QStyle::SP_ComputerIcon},
    {"lock", "changes-prevent-symbolic", QStyle::SP_VistaShield},
    {"lock.fill", "changes-prevent-symbolic", QStyle::SP_VistaShield},
    {"clock", "preferences-system-time-symbolic", QStyle::SP_MessageBoxInformation},
    {"photo", "image-x-generic-symbolic", QStyle::SP_FileIcon},
    {"sidebar.left", "sidebar-show-symbolic", QStyle::SP_TitleBarNormalButton},
    {"sidebar.right", "sidebar-show-right-symbolic", QStyle::SP_TitleBarNormalButton},
    {"doc.text", "x-office-document-symbolic", QStyle::SP_FileIcon},
    {"exclamationmark.triangle", "dialog-warning-symbolic", QStyle::SP_MessageBoxWarning},
    {"square.grid.2x2", "view-grid-symbolic", QStyle::SP_FileDialogListView},
    {"list.bullet", "view-list-symbolic", QStyle::SP_FileDialogDetailedView},
    {"arrow.clockwise", "view-refresh-symbolic", QStyle::SP_BrowserReload},
    {"line.3.horizontal.decrease", "view-sort-descending-symbolic",
     QStyle::SP_ToolBarVerticalExtensionButton},
    {"photo.badge.plus", "insert-image-symbolic", QStyle::SP_FileIcon},
    {"tray", "document-open-recent-symbolic", QStyle::SP_DirOpenIcon},
    {"chevron.right", "go-next-symbolic", QStyle::SP_ArrowRight},
    {"chevron.left", "go-previous-symbolic", QStyle::SP_ArrowLeft},
    {"ellipsis", "view-more-horizontal-symbolic", QStyle::SP_ToolBarHorizontalExtensionButton},
    {"clock.badge.questionmark", "appointment-soon-symbolic", QStyle::SP_FileDialogInfoView},
    {"checkmark.seal", "emblem-ok-symbolic", QStyle::SP_DialogApplyButton},
    {"xmark.seal", "window-close-symbolic", QStyle::SP_DialogCancelButton},
    {"sparkles", "starred-symbolic", QStyle::SP_DialogYesButton},
    {"exclamationmark.bubble", "dialog-question-symbolic", QStyle::SP_MessageBoxQuestion},
    {"calendar.badge.clock", "alarm-symbolic", QStyle::SP_FileDialogDetailedView},
    {"tablecells", "x-office-spreadsheet-symbolic", QStyle::SP_FileDialogListView},
    {"megaphone", "emblem-important-symbolic", QStyle::SP_MessageBoxInformation},
    {"headphones.circle", "audio-headphones-symbolic", QStyle::SP_MediaVolume},
    {"arrow.clockwise.circle", "emblem-synchronizing-symbolic", QStyle::SP_BrowserReload},
    {"arrow.up.forward.app", "window-new-symbolic", QStyle::SP_ArrowForward},
    {"newspaper", "emblem-documents-symbolic", QStyle::SP_FileIcon},
    {"qrcode", "view-app-grid-symbolic", QStyle::SP_FileDialogContentsView},
    {"stopwatch", "preferences-system-time-symbolic", QStyle::SP_BrowserReload},
    {"pin.fill", "view-pin-symbolic", QStyle::SP_ArrowDown},
    {"photo.badge.checkmark", "camera-photo-symbolic", QStyle::SP_FileIcon},
    {"pause.circle", "media-playback-pause-symbolic", QStyle::SP_MediaPause},
    {"message", "chat-message-new-symbolic", QStyle::SP_MessageBoxQuestion},
    {"ellipsis.circle", "view-more-symbolic", QStyle::SP_ToolBarHorizontalExtensionButton},
    {"mic", "audio-input-microphone-symbolic", QStyle::SP_MediaVolume},
    {"stop.fill", "media-playback-stop-symbolic", QStyle::SP_MediaStop},
    {"play.fill", "media-playback-start-symbolic", QStyle::SP_MediaPlay},
    {"checkmark.circle.fill", "radio-checked-symbolic", QStyle::SP_DialogApplyButton},
    {"circle", "radio-symbolic", QStyle::SP_DialogCancelButton},
    {"checkmark.circle", "emblem-ok-symbolic", QStyle::SP_DialogApplyButton},
    {"checkmark", "object-select-symbolic", QStyle::SP_DialogApplyButton},
    {"xmark", "window-close-symbolic", QStyle::SP_DialogCloseButton},
    {"mappin.and.ellipse", "mark-location-symbolic", QStyle::SP_DriveNetIcon},
};

// Compares the whole name, case included, and returns the first match or null. The row lies in a
// constant table, so the pointer stays valid for the whole run.
const SymbolRow* findRow(const QString& symbol) {
    for (const SymbolRow& row : kSymbols) {
        if (symbol == QLatin1String(row.symbol))
            return &row;
    }
    return nullptr;
}

void ensureIconTheme() {
    // The initialiser of a static runs once, on the first call, so a theme set later is not
    // overridden by further icons.
    static const bool done = [] {
        // Without a desktop theme Qt only knows "hicolor", which has none of the symbolic icons.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor")
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        // Only a missing theme name is filled in. A desktop theme stays in charge, and the
        // fallback theme serves the names it lacks.
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    // The variable exists only to run its initialiser.
    Q_UNUSED(done);
}

// Draws the theme's symbolic icon as a mask in the colour of the current palette, looked up when
// painted, so icons follow an appearance change without being rebuilt.
class TintedIconEngine : public QIconEngine {
public:
    explicit TintedIconEngine(QIcon source) : source_(std::move(source)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Asks for the pixmap in device pixels: a 16 by 16 rectangle on a screen with ratio 2
        // requests 32 by 32, which is then drawn into the 16 by 16 rectangle without being
        // enlarged. Without a device the ratio is taken as 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap tinted = pixmap(rect.size() * ratio, mode, state);
        tinted.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, tinted);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Asks for the normal look whatever the mode is, since the mode is expressed by the colour
        // below; a disabled variant from the source could bring its own fading into the shape.
        QPixmap shape = source_.pixmap(size, QIcon::Normal, state);
        // Returned before a painter is opened, as a null pixmap cannot be painted on.
        if (shape.isNull())
            return shape;
        // The application's palette, because an icon engine is not told which widget it paints
        // for. A palette set on a single widget therefore has no effect on the icon.
        const QPalette palette = QApplication::palette();
        QColor color = palette.color(QPalette::Active, QPalette::WindowText);
        // Normal and Active both keep the window text colour; only Disabled and Selected differ.
        if (mode == QIcon::Disabled)
            color = palette.color(QPalette::Disabled, QPalette::WindowText);
        else if (mode == QIcon::Selected)
            color = palette.color(QPalette::Active, QPalette::HighlightedText);
        QPainter painter(&shape);
        // SourceIn keeps the transparency of the shape and replaces its colour: a clear pixel
        // stays clear, and a half-transparent edge pixel becomes the new colour at half strength,
        // so edges stay smooth.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shape.rect(), color);
        return shape;
    }

    // Tinting does not change dimensions, so size questions go straight to the source icon.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return source_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return source_.availableSizes(mode, state);
    }
    // Names the kind of engine, not the symbol, and so is the same for each icon.
    QString key() const override { return QStringLiteral("skyvane-tinted"); }
    // QIcon needs this to detach a shared copy. The source is itself an implicitly shared QIcon,
    // so the clone is cheap.
    QIconEngine* clone() const override { return new TintedIconEngine(source_); }

private:
    QIcon source_;
};

// Paints the symbol of its label again on each change of palette.
class SymbolRepainter : public QObject {
public:
    // The label is the parent, so the repainter is destroyed with it and its plain pointer stays
    // valid for as long as it is used. The object name is what showSymbol searches for, and
    // painting here makes the symbol appear at once.
    SymbolRepainter(QLabel* label, QString symbol, int side, QIcon::Mode mode)
        : QObject(label), label_(label), symbol_(std::move(symbol)), side_(side), mode_(mode) {
        setObjectName(QString::fromLatin1(kRepainterName));
        label->installEventFilter(this);
        paint();
    }

    // Changes the symbol in place, so the event filter installed by the constructor goes on
    // serving the label.
    void show(QString symbol, int side, QIcon::Mode mode) {
        symbol_ = std::move(symbol);
        side_ = side;
        mode_ = mode;
        paint();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::PaletteChange)
            paint();
        // The label still has to handle the palette change itself.
        return false;
    }

    static constexpr const char* kRepainterName = "symbolRepainter";

private:
    // Builds the icon anew each time, so the current palette is used. An unknown symbol gives a
    // null pixmap, which leaves the label blank.
    void paint() { label_->setPixmap(symbolIcon(symbol_).pixmap(side_, side_, mode_)); }

    QLabel* label_;
    QString symbol_;
    int side_;
    QIcon::Mode mode_;
};

} // namespace

// Keeps one repainter per label. The search covers direct children only, so the repainter of a
// label nested inside this one is not taken by mistake.
void showSymbol(QLabel* label, const QString& symbol, int side, QIcon::Mode mode) {
    if (!label)
        return;
    // Not a QObject of its own meta type: found by name.
    if (auto* existing = static_cast<SymbolRepainter*>(label->findChild<QObject*>(
            QString::fromLatin1(SymbolRepainter::kRepainterName), Qt::FindDirectChildrenOnly))) {
        // The cast rests on the name alone: no other direct child of the label may be called
        // "symbolRepainter".
        existing->show(symbol, side, mode);
        return;
    }
    // Not stored, because the label owns it as its parent.
    new SymbolRepainter(label, symbol, side, mode);
}

// Returns an empty string for a symbol that is not in the table; it does not check whether the
// theme has the icon.
QString themeIconName(const QString& symbol) {
    const SymbolRow* row = findRow(symbol);
    return row ? QString::fromLatin1(row->themeName) : QString();
}

QIcon symbolIcon(const QString& symbol) {
    // Must come before fromTheme, which otherwise might search without a theme that has the
    // symbolic names.
    ensureIconTheme();
    const SymbolRow* row = findRow(symbol);
    // An unknown symbol gives a null icon, not a fallback, since the fallback is part of the row.
    if (!row)
        return QIcon();
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(row->themeName));
    // For example "map" asks for "mark-location-symbolic" and, if no theme has it, shows the
    // style's SP_DriveNetIcon in its own colours.
    if (themed.isNull())
        return QApplication::style()->standardIcon(row->fallback);
    // QIcon takes ownership of the engine.
    return QIcon(new TintedIconEngine(themed));
}

} // namespace skyvane
