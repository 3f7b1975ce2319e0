/*
 * Pins how text styles turn a base font into sizes and weights. Each row sets a base size, and the
 * test compares neighbouring styles from the largest title down, so the scale can be retuned as
 * long as its order holds. Body and Headline must equal the base size.
 */
#include "support/TestMain.h"

#include "ui/TextStyle.h"

using namespace skyvane;

class TestTextStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The scale keeps its order on any desktop font, and small text stays legible.
    void followsTheDesktopFont_data() {
        QTest::addColumn<qreal>("points");
        QTest::newRow("10 pt") << 10.0;
        QTest::newRow("16 pt") << 16.0;
        QTest::newRow("7 pt") << 7.0;
    }
    void followsTheDesktopFont() {
        QFETCH(qreal, points);
        QFont base = QApplication::font();
        base.setPointSizeF(points);
        const auto size = [&](TextStyle style) { return textStyleFont(style, base).pointSizeF(); };
        QVERIFY(size(TextStyle::LargeTitle) > size(TextStyle::Title));
        QVERIFY(size(TextStyle::Title) > size(TextStyle::Title2));
        QVERIFY(size(TextStyle::Title2) > size(TextStyle::Title3));
        QVERIFY(size(TextStyle::Title3) > size(TextStyle::Body));
        QCOMPARE(size(TextStyle::Body), points);
        QCOMPARE(size(TextStyle::Headline), points);
        // From here down neighbours may be equal, as small sizes can meet at the lower limit.
        QVERIFY(size(TextStyle::Body) >= size(TextStyle::Callout));
        QVERIFY(size(TextStyle::Callout) >= size(TextStyle::Subheadline));
        QVERIFY(size(TextStyle::Subheadline) >= size(TextStyle::Footnote));
        // At 10 pt the limit is 7.5; at 7 pt it is min(7.5, 7) = 7, so Caption may not shrink at
        // all.
        QVERIFY(size(TextStyle::Caption) >= std::min(7.5, points));
        QCOMPARE(textStyleFont(TextStyle::Headline, base).weight(), QFont::DemiBold);
        QCOMPARE(textStyleFont(TextStyle::Body, base).weight(), QFont::Normal);
    }

    void applyKeepsTheAskedWeight() {
        QWidget label;
        applyTextStyle(&label, TextStyle::Title2, QFont::Bold);
        QCOMPARE(label.font().weight(), QFont::Bold);
        QCOMPARE(label.font().pointSizeF(), textStyleFont(TextStyle::Title2).pointSizeF());
    }
};

SKYVANE_TEST_MAIN(TestTextStyle)
#include "tst_textstyle.moc"
