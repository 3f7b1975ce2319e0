#include "support/TestMain.h"

#include "app/AppAppearance.h"
#include "app/SkyvaneStyle.h"
#include "ui/MessageBoxSizing.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QStyleOption>

using namespace skyvane;

namespace {

// A primitive of the style drawn alone on the palette's base colour.
QImage styledPrimitive(QStyle::PrimitiveElement element, const QPalette& palette, QStyle::State state,
                       QSize size = QSize(16, 16)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(palette.color(QPalette::Base));
    QStyleOptionButton option;
    option.rect = QRect(QPoint(0, 0), size);
    option.palette = palette;
    option.state = state;
    QPainter painter(&image);
    QApplication::style()->drawPrimitive(element, &option, &painter);
    return image;
}

// How far the most distinct pixel of the image is from the base colour, in lightness.
int strongestContrast(const QImage& image, const QColor& base) {
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, qAbs(image.pixelColor(x, y).lightness() - base.lightness()));
    }
    return strongest;
}

} // namespace

// What the application's style adds to the widgets every window uses.
class TestSkyvaneStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(new SkyvaneStyle()); }

    // An unchecked box or radio button shows its outline on both palettes; on the dark one
    // Fusion's outline was darker than the window, nearly black on black.
    void indicatorOutlinesRead_data() {
        QTest::addColumn<int>("element");
        QTest::addColumn<bool>("dark");
        QTest::newRow("check box, light") << int(QStyle::PE_IndicatorCheckBox) << false;
        QTest::newRow("check box, dark") << int(QStyle::PE_IndicatorCheckBox) << true;
        QTest::newRow("radio button, dark") << int(QStyle::PE_IndicatorRadioButton) << true;
        QTest::newRow("list check, dark") << int(QStyle::PE_IndicatorItemViewItemCheck) << true;
    }

    void indicatorOutlinesRead() {
        QFETCH(int, element);
        QFETCH(bool, dark);
        const QPalette palette = dark ? darkPalette() : lightPalette();
        const QImage box = styledPrimitive(QStyle::PrimitiveElement(element), palette,
                                           QStyle::State_Enabled | QStyle::State_Off);
        QVERIFY2(strongestContrast(box, palette.color(QPalette::Base)) >= 80,
                 qPrintable(QString::number(strongestContrast(box, palette.color(QPalette::Base)))));
    }

    // Where the keyboard moved the focus, the frame is drawn in the highlight colour; a click
    // leaves none.
    void keyboardFocusIsFramed() {
        for (const QPalette& palette : {lightPalette(), darkPalette()}) {
            const QColor highlight = palette.color(QPalette::Highlight);
            const QImage keyboard = styledPrimitive(QStyle::PE_FrameFocusRect, palette,
                                                    QStyle::State_Enabled | QStyle::State_HasFocus |
                                                        QStyle::State_KeyboardFocusChange,
                                                    QSize(60, 24));
            const QColor edge = keyboard.pixelColor(1, 12);
            QVERIFY2(qAbs(edge.hue() - highlight.hue()) < 10 && edge.saturation() > 150,
                     qPrintable(edge.name()));
            const QImage pointer =
                styledPrimitive(QStyle::PE_FrameFocusRect, palette,
                                QStyle::State_Enabled | QStyle::State_HasFocus, QSize(60, 24));
            QCOMPARE(strongestContrast(pointer, palette.color(QPalette::Base)), 0);
        }
    }

    // Qt sizes a message box to its text; a short text under any title made a box too narrow for
    // the title bar to show the title.
    void messageBoxesShowTheirTitleAndText_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("saved") << QStringLiteral("提示") << QStringLiteral("已保存");
        QTest::newRow("uploaded") << QStringLiteral("上传成功") << QStringLiteral("上传成功");
        QTest::newRow("long title, short text")
            << QStringLiteral("Confirm the administrative operation") << QStringLiteral("OK?");
        QTest::newRow("long text") << QStringLiteral("提示")
                                   << QStringLiteral("网络连接失败，请检查网络设置后重试。").repeated(6);
    }

    void messageBoxesShowTheirTitleAndText() {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QMessageBox box;
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(title);
        box.setText(text);
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QFont bold = box.font();
        bold.setBold(true);
        QVERIFY2(box.width() > QFontMetrics(bold).horizontalAdvance(title),
                 qPrintable(QStringLiteral("%1 px").arg(box.width())));
        QVERIFY(box.width() >= messageBoxTitleWidth(&box));
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QVERIFY(label->height() >= label->heightForWidth(label->width()));

        // A new, longer title after the box is up widens it again.
        box.setWindowTitle(title + title);
        QTRY_VERIFY(box.width() >= messageBoxTitleWidth(&box));
    }
};

SKYVANE_TEST_MAIN(TestSkyvaneStyle)
#include "tst_skyvanestyle.moc"
