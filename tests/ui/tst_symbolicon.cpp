/*
 * Checks the table that turns symbol names into icon theme names, and the label that shows such a
 * symbol. The table tests call only themeIconName(), so they need no installed theme. The palette
 * test goes further: it has symbolIcon() choose a theme, skips when that theme lacks the chevron,
 * then lets showSymbol() fill a QLabel and reads the pixels back under a light and a dark palette.
 * The palette belongs to the whole application, so the test's last step puts the original back.
 */
#include "support/TestMain.h"

#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QLabel>

using namespace skyvane;

// Every symbol a page asks for must be in the table: a name missing from it silently draws
// nothing (the upload window's empty state did).
class TestSymbolIcon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with the test of the same name by the _data suffix and runs that test
    // once per row, so an unknown symbol fails under its own name and the other rows still run.
    // The list is kept by hand: a symbol that a page starts to use has to be added here.
    void symbolsInUseAreInTheTable_data() {
        QTest::addColumn<QString>("symbol");
        for (const char* name : {"house",
                                 "photo.on.rectangle",
                                 "map",
                                 "person.3",
                                 "airplane",
                                 "photo.stack",
                                 "person.crop.circle",
                                 "calendar",
                                 "person.2",
                                 "bell",
                                 "medal",
                                 "bubble.left.and.bubble.right",
                                 "lock.shield",
                                 "chart.xyaxis.line",
                                 "rectangle.split.2x1",
                                 "magnifyingglass",
                                 "plus",
                                 "gearshape",
                                 "lock",
                                 "lock.fill",
                                 "photo",
                                 "sidebar.left",
                                 "sidebar.right",
                                 "doc.text",
                                 "exclamationmark.triangle",
                                 "square.grid.2x2",
                                 "list.bullet",
                                 "arrow.clockwise",
                                 "line.3.horizontal.decrease",
                                 "photo.badge.plus",
                                 "tray",
                                 "chevron.right",
                                 "chevron.left",
                                 "ellipsis",
                                 "clock.badge.questionmark",
                                 "checkmark.seal",
                                 "xmark.seal",
                                 "sparkles",
                                 "exclamationmark.bubble",
                                 "calendar.badge.clock",
                                 "tablecells",
                                 "megaphone",
                                 "headphones.circle",
                                 "arrow.clockwise.circle",
                                 "arrow.up.forward.app",
                                 "newspaper",
                                 "qrcode",
                                 "stopwatch",
                                 "pin.fill",
                                 "photo.badge.checkmark",
                                 "pause.circle",
                                 "clock",
                                 "checkmark.circle",
                                 "person.crop.circle.fill",
                                 "xmark.circle.fill",
                                 "message",
                                 "ellipsis.circle",
                                 "mic",
                                 "stop.fill",
                                 "play.fill",
                                 "checkmark.circle.fill",
                                 "circle",
                                 "checkmark.circle",
                                 "checkmark",
                                 "xmark",
                                 "mappin.and.ellipse"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void symbolsInUseAreInTheTable() {
        QFETCH(QString, symbol);
        // An empty name is the table's answer for a symbol it does not hold;
        // unknownSymbolHasNoThemeName() pins the same rule from the other side.
        const QString themeName = themeIconName(symbol);
        QVERIFY2(!themeName.isEmpty(), "the symbol table does not know it");
    }

    // A symbol shown in a label takes the text colour again when the appearance changes with the
    // window open; a picture made once stayed dark on the dark palette (the hotspot chevrons).
    void aShownSymbolFollowsThePalette() {
        // The offscreen platform looks for icon themes in the resources only; a desktop looks
        // where the system keeps them.
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
        // Has to come before the fromTheme() check, which asks whichever theme is current at that
        // moment. The returned icon is not needed.
        symbolIcon(QStringLiteral("chevron.right")); // chooses the icon theme
        // Without the icon there is no ink to measure: inked() would return 0, which passes the
        // dark-text check and then fails the light-text one, whatever the palette did.
        if (QIcon::fromTheme(themeIconName(QStringLiteral("chevron.right"))).isNull())
            QSKIP("no freedesktop icon theme with the symbolic icons is installed");
        const QPalette original = QApplication::palette();
        // Both test palettes start from the original and differ from it in two roles. setColor()
        // without a group sets the active, inactive and disabled groups alike, so the result does
        // not hang on which window has the focus.
        const auto withText = [&original](const QColor& window, const QColor& text) {
            QPalette palette = original;
            palette.setColor(QPalette::Window, window);
            palette.setColor(QPalette::WindowText, text);
            return palette;
        };
        // The lightness of the symbol's most opaque pixel.
        const auto inked = [](const QLabel& label) {
            const QImage image = label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            QColor best(Qt::transparent);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Antialiased edge pixels are partly transparent and lose to a solid one, so
                    // the colour read is the ink itself. An empty picture leaves best at
                    // transparent black.
                    if (c.alpha() > best.alpha())
                        best = c;
                }
            }
            // HSL lightness is the mean of the largest and smallest channel: the dark text gives
            // (29 + 31) / 2 = 30 and the light text (236 + 238) / 2 = 237, well clear of the
            // limits 60 and 200.
            return best.lightness();
        };
        QApplication::setPalette(withText(Qt::white, QColor(0x1d, 0x1d, 0x1f)));
        QLabel label;
        showSymbol(&label, QStringLiteral("chevron.right"), 16);
        QVERIFY(inked(label) < 60);
        QApplication::setPalette(withText(QColor(0x1e, 0x1e, 0x20), QColor(0xec, 0xec, 0xee)));
        // Polls while the event loop runs, so a redraw that comes with a later event still counts.
        QTRY_VERIFY(inked(label) > 200);
        QApplication::setPalette(original);
    }

    // Shaped like a real symbol name, so that its absence from the table is what makes the result
    // empty.
    void unknownSymbolHasNoThemeName() { QVERIFY(themeIconName(QStringLiteral("no.such.symbol")).isEmpty()); }
};

SKYVANE_TEST_MAIN(TestSymbolIcon)
#include "tst_symbolicon.moc"
