#include "support/TestMain.h"

#include "ui/MacGlass.h"

#include <QImage>
#include <QPainter>

using namespace skyvane;

namespace {

// The surface painted alone on the window colour, as the campaign pages show it.
QImage glassOnWindow(const GlassShape& shape, GlassPhase phase, QSize size = QSize(80, 40)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const QPalette palette = QApplication::palette();
    image.fill(palette.color(QPalette::Window));
    QPainter painter(&image);
    paintGlass(painter, QRectF(QPointF(0, 0), QSizeF(size)), shape, palette, phase);
    return image;
}

int glassLightness(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() * 3 / 4).lightness();
}

} // namespace

class TestMacGlass : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A sheet's card or a floating button lies over other content: on a dark palette the
    // translucent surface lets a red page beneath show through, the opaque one does not.
    void opaqueGlassHidesWhatIsBeneath() {
        QPalette dark = QApplication::palette();
        dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x20));
        dark.setColor(QPalette::WindowText, QColor(0xec, 0xec, 0xee));
        const auto centre = [&dark](GlassBacking backing) {
            QImage image(80, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            QPainter painter(&image);
            paintGlass(painter, QRectF(0, 0, 80, 40), GlassShape::roundedRectangle(12), dark,
                       GlassPhase::Resting, backing);
            painter.end();
            return image.pixelColor(40, 30);
        };
        const QColor seeThrough = centre(GlassBacking::Translucent);
        QVERIFY(seeThrough.red() - seeThrough.green() > 100);
        const QColor opaque = centre(GlassBacking::Opaque);
        QVERIFY2(qAbs(opaque.red() - opaque.green()) < 8, qPrintable(opaque.name()));
        QVERIFY(opaque.lightness() < 80);
    }

    // The interactive surface lightens under the pointer and darkens while pressed.
    void phasesLightenAndDarken() {
        const GlassShape capsule = GlassShape::capsule();
        const int resting = glassLightness(glassOnWindow(capsule, GlassPhase::Resting));
        QVERIFY(glassLightness(glassOnWindow(capsule, GlassPhase::Hovered)) > resting);
        QVERIFY(glassLightness(glassOnWindow(capsule, GlassPhase::Pressed)) < resting);
    }

    // Outside its outline the surface leaves the window colour alone: a circle in a wide box is
    // centred, a capsule's ends are round.
    void shapesKeepToTheirOutline_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPoint>("outside");
        QTest::addColumn<QPoint>("inside");
        QTest::newRow("circle") << int(GlassShape::Kind::Circle) << QPoint(5, 20) << QPoint(40, 20);
        QTest::newRow("capsule") << int(GlassShape::Kind::Capsule) << QPoint(1, 1) << QPoint(40, 20);
        QTest::newRow("rounded") << int(GlassShape::Kind::RoundedRectangle) << QPoint(1, 1) << QPoint(40, 20);
    }
    void shapesKeepToTheirOutline() {
        QFETCH(int, kind);
        QFETCH(QPoint, outside);
        QFETCH(QPoint, inside);
        const GlassShape shape{GlassShape::Kind(kind), 12};
        const QImage image = glassOnWindow(shape, GlassPhase::Resting);
        const QColor window = QApplication::palette().color(QPalette::Window);
        QCOMPARE(image.pixelColor(outside), window);
        QVERIFY(image.pixelColor(inside) != window);
    }

    // On a widget the modifier follows the button: pressed while down, resting otherwise, and
    // a surface that is not interactive never answers.
    void modifierFollowsTheButton() {
        MacPlainButton button;
        button.setText(QStringLiteral("下一页"));
        MacGlass* glass = MacGlass::apply(&button, GlassShape::capsule(), true);
        QCOMPARE(MacGlass::of(&button), glass);
        QCOMPARE(glass->phase(), GlassPhase::Resting);
        button.setDown(true);
        QCOMPARE(glass->phase(), GlassPhase::Pressed);
        button.setDown(false);
        button.setEnabled(false);
        QCOMPARE(glass->phase(), GlassPhase::Disabled);
        button.setEnabled(true);

        // Applying again replaces the surface rather than stacking a second one.
        MacGlass* still = MacGlass::apply(&button, GlassShape::circle(), false);
        QCOMPARE(button.findChildren<MacGlass*>().size(), 1);
        button.setDown(true);
        QCOMPARE(still->phase(), GlassPhase::Resting);
    }
};

SKYVANE_TEST_MAIN(TestMacGlass)
#include "tst_macglass.moc"
