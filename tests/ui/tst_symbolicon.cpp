#include "support/TestMain.h"

#include "ui/SymbolIcon.h"

using namespace skyvane;

// Every symbol a page asks for must be in the table: a name missing from it silently draws
// nothing (the upload window's empty state did).
class TestSymbolIcon : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        const QString themeName = themeIconName(symbol);
        QVERIFY2(!themeName.isEmpty(), "the symbol table does not know it");
    }

    void unknownSymbolHasNoThemeName() { QVERIFY(themeIconName(QStringLiteral("no.such.symbol")).isEmpty()); }
};

SKYVANE_TEST_MAIN(TestSymbolIcon)
#include "tst_symbolicon.moc"
