/*
 * Checks the map of text fields that reuploadFields() builds from an upload form and an image's
 * width and height. The default form is compared as a complete map, which is what exposes an added
 * or lost key. The row tests instead fill a form from their columns and join chosen fields into
 * one text, so a mismatch shows them side by side. Together they cover rounding, position names,
 * the conditions for sending coordinates, and the hot and sharing flags; the last test covers form
 * equality.
 */
#include "support/TestMain.h"

#include "model/UploadFormData.h"

using namespace skyvane;

namespace {

// QMap iterates in ascending key order, so the text is the same however the map was filled, and an
// expected text must list its keys alphabetically. For example, b=2 inserted before a=1 still
// gives "a=1&b=2".
QString show(const QMap<QString, QString>& fields) {
    QStringList parts;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        parts << it.key() + u'=' + it.value();
    return parts.join(u'&');
}

} // namespace

class TestReuploadFields : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The defaults of a fresh form, laid out on a 4000×3000 image.
    void defaults() {
        const UploadFormData form;
        // The position is custom, yet no watermark_custom_x or watermark_custom_y appears, because
        // a fresh form has no coordinates. The preview size repeats the watermark size, while the
        // preview width and height are the two arguments.
        QCOMPARE(
            show(form.reuploadFields(4000, 3000)),
            QStringLiteral("allow_social_sharing=0&hot_reason=&is_hot=0&watermark_color=#000000&"
                           "watermark_opacity=60&watermark_position=custom&watermark_preview_height=3000&"
                           "watermark_preview_size=900&watermark_preview_width=4000&watermark_size=900"));
    }

    void fields_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QString>("customX"); // "~": absent
        QTest::addColumn<QString>("customY");
        QTest::addColumn<QString>("expected"); // the fields other than colour, preview size, sharing and hot
        const int custom = int(WatermarkPosition::Custom);
        // Sizes and opacity are sent as whole numbers: 900.5 becomes 901 and 59.5 becomes 60.
        QTest::newRow("halves away from zero") << custom << 900.5 << 59.5 << "~"
                                               << "~"
                                               << "opacity=60|position=custom|size=901|preview=901|x=~|y=~";
        // Rounding away from zero turns -2.5 into -3 and -0.5 into -1, where rounding halves
        // upwards would give -2 and 0. Negative values are not clamped.
        QTest::newRow("negative half") << custom << -2.5 << 0.4 << "10.5"
                                       << "-0.5"
                                       << "opacity=0|position=custom|size=-3|preview=-3|x=11|y=-1";
        // Coordinates are sent only as a pair, so x without y sends neither.
        QTest::newRow("custom with only x") << custom << 900.0 << 60.0 << "10"
                                            << "~"
                                            << "opacity=60|position=custom|size=900|preview=900|x=~|y=~";
        // Both coordinates are set, but they are held back because the position is not custom.
        QTest::newRow("bottom right with both")
            << int(WatermarkPosition::BottomRight) << 900.0 << 60.0 << "10"
            << "20"
            << "opacity=60|position=bottom-right|size=900|preview=900|x=~|y=~";
        QTest::newRow("top left") << int(WatermarkPosition::TopLeft) << 1.0 << 100.0 << "~"
                                  << "~"
                                  << "opacity=100|position=top-left|size=1|preview=1|x=~|y=~";
        QTest::newRow("top right") << int(WatermarkPosition::TopRight) << 1.0 << 100.0 << "~"
                                   << "~"
                                   << "opacity=100|position=top-right|size=1|preview=1|x=~|y=~";
        QTest::newRow("bottom left") << int(WatermarkPosition::BottomLeft) << 1.0 << 100.0 << "~"
                                     << "~"
                                     << "opacity=100|position=bottom-left|size=1|preview=1|x=~|y=~";
        // Values outside the 64-bit range stop at its limits, so 1e300 becomes the largest and
        // -1e300 the smallest integer, and NaN becomes 0. A bare cast of such doubles would be
        // undefined behaviour in C++.
        QTest::newRow("not finite, beyond range")
            << custom << qQNaN() << 1e300 << "-1e300"
            << "0"
            << "opacity=9223372036854775807|position=custom|size=0|preview=0|"
               "x=-9223372036854775808|y=0";
    }
    void fields() {
        QFETCH(int, position);
        QFETCH(double, size);
        QFETCH(double, opacity);
        QFETCH(QString, customX);
        QFETCH(QString, customY);
        QFETCH(QString, expected);
        UploadFormData form;
        form.watermarkPosition = WatermarkPosition(position);
        form.watermarkSize = size;
        form.watermarkOpacity = opacity;
        // The coordinate columns are text so that "~" can leave the optional unset. No number
        // could stand for that, since 0 is itself a valid coordinate, as the last row shows.
        if (customX != u"~")
            form.watermarkCustomX = customX.toDouble();
        if (customY != u"~")
            form.watermarkCustomY = customY.toDouble();
        // Width and height differ so that swapping them would fail the last two checks.
        const auto fields = form.reuploadFields(1, 2);
        // A missing key reads as "~", which keeps it distinct from a field sent with an empty
        // value.
        const auto get = [&](const char* name) {
            return fields.value(QLatin1String(name), QStringLiteral("~"));
        };
        // Passing all six values to one arg() call replaces the markers in a single pass, so a
        // percent sign inside a value cannot be taken for a marker.
        const QString got =
            QStringLiteral("opacity=%1|position=%2|size=%3|preview=%4|x=%5|y=%6")
                .arg(get("watermark_opacity"), get("watermark_position"), get("watermark_size"),
                     get("watermark_preview_size"), get("watermark_custom_x"), get("watermark_custom_y"));
        QCOMPARE(got, expected);
        QVERIFY(!fields.contains(QStringLiteral("photo_id")));
        QCOMPARE(fields.value(QStringLiteral("watermark_preview_width")), QStringLiteral("1"));
        QCOMPARE(fields.value(QStringLiteral("watermark_preview_height")), QStringLiteral("2"));
    }

    // Hot reasons go in their fixed order whatever the order of selection, and only when hot.
    void hotAndSharing_data() {
        QTest::addColumn<bool>("hot");
        QTest::addColumn<QList<int>>("reasons");
        QTest::addColumn<bool>("sharing");
        QTest::addColumn<QString>("expected"); // is_hot|hot_reason|allow_social_sharing
        const int notInGallery = int(UploadHotReason::NotInGallery);
        const int aircraft = int(UploadHotReason::AircraftChanged);
        const int livery = int(UploadHotReason::LiveryChanged);
        // The chosen reasons become one text, joined by a full-width semicolon with none at the
        // end.
        QTest::newRow("livery then gallery")
            << true << QList<int>{livery, notInGallery} << false << "1|图库中没有的飞机；飞机涂装有改动|0";
        QTest::newRow("all three") << true << QList<int>{aircraft, livery, notInGallery} << true
                                   << "1|图库中没有的飞机；飞机自身有改动；飞机涂装有改动|1";
        // The selected reason stays in the form but is sent as an empty text, and sharing is sent
        // regardless of the hot flag.
        QTest::newRow("not hot, reasons kept out") << false << QList<int>{aircraft} << true << "0||1";
        // Building the fields does not validate them: a hot form without reasons still yields
        // is_hot=1 with an empty reason. Rejecting that form is the job of validationMessage().
        QTest::newRow("hot without reasons") << true << QList<int>{} << false << "1||0";
    }
    void hotAndSharing() {
        QFETCH(bool, hot);
        QFETCH(QList<int>, reasons);
        QFETCH(bool, sharing);
        QFETCH(QString, expected);
        UploadFormData form;
        form.isHot = hot;
        form.allowSocialSharing = sharing;
        for (int reason : reasons)
            form.selectedHotReasons.insert(UploadHotReason(reason));
        const auto fields = form.reuploadFields(10, 10);
        // value() returns an empty text for a missing key, so this comparison cannot tell a
        // missing hot_reason from an empty one. The full map in defaults() shows that the key is
        // present even when empty.
        QCOMPARE(fields.value(QStringLiteral("is_hot")) + u'|' + fields.value(QStringLiteral("hot_reason")) +
                     u'|' + fields.value(QStringLiteral("allow_social_sharing")),
                 expected);
    }

    // The colour is passed on with its leading # and in the same letter case.
    void colourAsStored() {
        UploadFormData form;
        form.watermarkColorHex = QStringLiteral("#ffffff");
        QCOMPARE(form.reuploadFields(1, 1).value(QStringLiteral("watermark_color")),
                 QStringLiteral("#ffffff"));
    }

    void equality() {
        UploadFormData a;
        // The same two reasons are given in opposite order, so equality must ignore the order of
        // selection. A single coordinate set on one side is then enough to make the forms differ.
        a.selectedHotReasons = {UploadHotReason::LiveryChanged, UploadHotReason::NotInGallery};
        UploadFormData b;
        b.selectedHotReasons = {UploadHotReason::NotInGallery, UploadHotReason::LiveryChanged};
        QCOMPARE(a, b);
        b.watermarkCustomX = 1;
        QVERIFY(!(a == b));
    }
};

SKYVANE_TEST_MAIN(TestReuploadFields)
#include "tst_reuploadfields.moc"
