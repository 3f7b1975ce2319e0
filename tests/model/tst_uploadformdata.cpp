/*
 * Checks the upload form's photo type names, the order in which validation reports problems, and
 * the JSON in which a form is stored and read back. A complete form and a JSON text with the same
 * content are the common base; the row tests break or edit a fresh copy, so rows do not affect one
 * another. Decoding goes through dumped text, as a saved form would, and not through the document
 * in memory. Messages and display names follow a shared language preference, which some tests set
 * to English and cleanup() removes again.
 */
#include "support/TestMain.h"

#include "model/JsonRead.h"
#include "model/UploadFormData.h"
#include "net/Preferences.h"

using namespace skyvane;

namespace {

// A form that passes every check.
UploadFormData completeUploadForm() {
    // Members not set here keep their defaults, such as a custom position, size 900 and opacity
    // 60. kStoredUploadForm spells out the same values, and the "as stored" row compares the two,
    // so a changed default or member must be changed in both places.
    UploadFormData form;
    form.title = QStringLiteral("Evening arrival");
    form.registrationNumber = QStringLiteral("B-1234");
    form.airline = QStringLiteral("Skyline");
    form.airport = QStringLiteral("ZSPD");
    form.aircraftType = QStringLiteral("A320");
    form.aircraftStatus = QStringLiteral("在役");
    form.selectedPhotoTypes = {UploadPhotoType::Normal};
    return form;
}

// The stored form of completeUploadForm(), as a JSON text the tests edit.
const char* const kStoredUploadForm = R"({
  "title": "Evening arrival", "registrationNumber": "B-1234", "airline": "Skyline", "airport": "ZSPD",
  "aircraftType": "A320", "aircraftStatus": "在役", "selectedPhotoTypes": ["normal"], "isHot": false,
  "hotReason": "", "selectedHotReasons": [], "allowSocialSharing": false, "watermarkPosition": "custom",
  "watermarkSize": 900, "watermarkColorHex": "#000000", "watermarkOpacity": 60})";

std::optional<UploadFormData> decodeUploadForm(const nlohmann::json& document) {
    return json::decode<UploadFormData>(QByteArray::fromStdString(document.dump()));
}

} // namespace

class TestUploadFormData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, even a failed one, so an
    // English setting cannot leak into later tests that expect the Chinese texts. The key is
    // removed and not restored to an earlier value.
    void cleanup() { Preferences::shared().remove(QString::fromLatin1(kLanguageKey)); }

    void photoTypesInCaseOrder() {
        QStringList raw;
        QStringList names;
        for (UploadPhotoType type : allUploadPhotoTypes()) {
            raw << rawValue(type);
            names << displayName(type);
            // Each raw value must lead back to the type it came from, so two types cannot share
            // one.
            QCOMPARE(uploadPhotoTypeFromRawValue(rawValue(type)), std::optional(type));
        }
        // Stored forms contain these raw values. Renaming one would make forms saved earlier fail
        // to decode, since an unknown type rejects the whole form.
        QCOMPARE(raw.join(u','), QStringLiteral("military,airport,normal,style,special,commemorative,wreck"));
        QCOMPARE(names.join(u','),
                 QStringLiteral("军用飞机,机场设施,普通涂装,风格图,特殊涂装,纪念/特殊飞行,停产/残骸"));
        // Matching is case-sensitive, and an unknown name gives no value instead of a default
        // type.
        QCOMPARE(uploadPhotoTypeFromRawValue(QStringLiteral("Military")), std::nullopt);
        // The display name is looked up again on each call, so a changed preference takes effect
        // at once.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        QCOMPARE(displayName(UploadPhotoType::Military), QStringLiteral("Military aircraft"));
    }

    // Each row breaks the complete form in some ways; the first failing check wins.
    void validationOrder_data() {
        QTest::addColumn<bool>("hasPhoto");
        QTest::addColumn<QStringList>("blank"); // text members set to " \n\t"
        QTest::addColumn<bool>("noTypes");
        QTest::addColumn<bool>("hot");
        QTest::addColumn<bool>("hotReasons");
        QTest::addColumn<QString>("expected"); // "" for none
        // The names stand in the order of the checks, so all.mid(n) leaves the first n members
        // filled and blanks the rest. With mid(2), for example, title and registration number are
        // filled and the airline must be the one reported.
        const QStringList all{"title",   "registrationNumber", "airline",
                              "airport", "aircraftType",       "aircraftStatus"};
        QTest::newRow("complete") << true << QStringList{} << false << false << false << "";
        // Everything is wrong at once here, so the message proves that the photo is checked before
        // the text members.
        QTest::newRow("no photo, empty form") << false << all << true << true << false << "请选择照片";
        QTest::newRow("blank title first") << true << all << true << false << false << "请填写作品名称";
        QTest::newRow("registration") << true << all.mid(1) << true << false << false << "请填写飞机注册号";
        QTest::newRow("airline") << true << all.mid(2) << true << false << false << "请填写航空公司";
        QTest::newRow("airport") << true << all.mid(3) << false << false << false << "请填写拍摄机场";
        QTest::newRow("type") << true << all.mid(4) << false << false << false << "请填写飞机型号";
        // Only the status is blank, but photo types and hot reasons are missing too, which places
        // the text members ahead of both.
        QTest::newRow("status") << true << all.mid(5) << true << true << false << "请填写飞机状态";
        // Hot reasons are missing as well, so this row places the photo type check before the hot
        // check.
        QTest::newRow("no photo types")
            << true << QStringList{} << true << true << false << "请至少选择一种照片类型";
        QTest::newRow("hot without reasons")
            << true << QStringList{} << false << true << false << "勾选 hot 照片后必须选择至少一个原因";
        QTest::newRow("hot with a reason") << true << QStringList{} << false << true << true << "";
        // Reasons left selected while hot is off do not matter to validation.
        QTest::newRow("reasons but not hot") << true << QStringList{} << false << false << true << "";
    }
    void validationOrder() {
        QFETCH(bool, hasPhoto);
        QFETCH(QStringList, blank);
        QFETCH(bool, noTypes);
        QFETCH(bool, hot);
        QFETCH(bool, hotReasons);
        QFETCH(QString, expected);
        UploadFormData form = completeUploadForm();
        // Pointers to members let a row name the fields it blanks as text. Each name used in a row
        // must be a key here, because value() returns a null member pointer for an unknown name
        // and writing through that is undefined.
        const QMap<QString, QString UploadFormData::*> members{
            {"title", &UploadFormData::title},
            {"registrationNumber", &UploadFormData::registrationNumber},
            {"airline", &UploadFormData::airline},
            {"airport", &UploadFormData::airport},
            {"aircraftType", &UploadFormData::aircraftType},
            {"aircraftStatus", &UploadFormData::aircraftStatus}};
        // The blank text ends with U+3000, the ideographic space, so trimming has to cover more
        // than ASCII whitespace.
        for (const QString& name : blank)
            form.*members.value(name) = QStringLiteral(" \n\t\u3000");
        if (noTypes)
            form.selectedPhotoTypes.clear();
        form.isHot = hot;
        // The text is set in all rows, so "hot without reasons" also shows that free text cannot
        // replace a selected reason.
        form.hotReason = QStringLiteral("free text is never checked");
        if (hotReasons)
            form.selectedHotReasons = {UploadHotReason::LiveryChanged};
        // No message is turned into an empty text to match the rows that expect none.
        QCOMPARE(form.validationMessage(hasPhoto).value_or(QString()), expected);
    }

    void validationTrimsButKeepsText() {
        UploadFormData form = completeUploadForm();
        form.title = QStringLiteral(" a ");
        // The surrounding spaces are ignored for the check only; the form must keep the title
        // exactly as typed.
        QCOMPARE(form.validationMessage(true), std::nullopt);
        QCOMPARE(form.title, QStringLiteral(" a "));
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        QCOMPARE(form.validationMessage(false), std::optional(QStringLiteral("Please choose a photo")));
    }

    // Every field survives writing and reading, and sets read back whatever their order.
    void storedFormRoundTrip() {
        // The hot, sharing and watermark members are moved off their defaults, so a value lost on
        // the way cannot read back as equal by chance.
        UploadFormData form = completeUploadForm();
        form.selectedPhotoTypes = {UploadPhotoType::Wreck, UploadPhotoType::Military};
        form.isHot = true;
        form.hotReason = QStringLiteral("why");
        form.selectedHotReasons = {UploadHotReason::LiveryChanged, UploadHotReason::NotInGallery};
        form.allowSocialSharing = true;
        form.watermarkPosition = WatermarkPosition::BottomLeft;
        form.watermarkSize = 812.25;
        form.watermarkColorHex = QStringLiteral("#ffffff");
        form.watermarkOpacity = 33.5;
        form.watermarkCustomX = 10.5;
        form.watermarkCustomY = -4;
        // The ordered document keeps the order in which the members are written, so its first key
        // is title. The plain one sorts its keys and would begin with aircraftStatus.
        nlohmann::ordered_json ordered = form;
        const nlohmann::json stored = form;
        // Wreck was given first but is written last: a set of types is stored in case order, so
        // equal forms give the same text.
        QCOMPARE(stored["selectedPhotoTypes"].dump(), std::string(R"(["military","wreck"])"));
        QCOMPARE(QString::fromStdString(ordered.begin().key()), QStringLiteral("title"));
        QCOMPARE(decodeUploadForm(stored), std::optional(form));

        nlohmann::json reordered = nlohmann::json::parse(kStoredUploadForm);
        // The repeated "style" collapses because the selection is a set, so three entries read
        // back as two types.
        reordered["selectedPhotoTypes"] = {"style", "normal", "style"};
        UploadFormData expected = completeUploadForm();
        expected.selectedPhotoTypes = {UploadPhotoType::Normal, UploadPhotoType::Style};
        QCOMPARE(decodeUploadForm(reordered), std::optional(expected));
    }

    // Absent coordinates are left out; values JSON cannot hold are stored so the draft still reads.
    void storedFormOfUnusualValues() {
        UploadFormData form = completeUploadForm();
        const nlohmann::json plain = form;
        QVERIFY(!plain.contains("watermarkCustomX"));
        QVERIFY(!plain.contains("watermarkCustomY"));
        QCOMPARE(decodeUploadForm(plain), std::optional(form));

        // JSON has no NaN or infinity, and nlohmann writes them as null, which the decoder refuses
        // for size and opacity. Those two must therefore be stored as 0, while an unusable
        // coordinate may simply read back as absent. The valid y survives without its x.
        form.watermarkSize = qQNaN();
        form.watermarkOpacity = qInf();
        form.watermarkCustomX = qQNaN();
        form.watermarkCustomY = 7;
        const auto back = decodeUploadForm(nlohmann::json(form));
        QVERIFY(back);
        QCOMPARE(back->watermarkSize, 0.0);
        QCOMPARE(back->watermarkOpacity, 0.0);
        QCOMPARE(back->watermarkCustomX, std::nullopt);
        QCOMPARE(back->watermarkCustomY, std::optional(7.0));
    }

    // Each row edits the stored complete form: set a key to a JSON value, or remove it ("-").
    void strictDecoding_data() {
        QTest::addColumn<QString>("key");
        // The value is JSON text, so a string needs quotes of its own: R"("12")" is a string,
        // while 900 is a number. A lone "-" is not valid JSON and so cannot clash with a real
        // value.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("as stored") << ""
                                   << "" << true;
        QTest::newRow("no custom x") << "watermarkCustomX"
                                     << "-" << true;
        // For a coordinate, null counts as absent, unlike the required keys in the loop below.
        QTest::newRow("custom x null") << "watermarkCustomX"
                                       << "null" << true;
        QTest::newRow("custom x text") << "watermarkCustomX"
                                       << R"("12")" << false;
        QTest::newRow("size integer") << "watermarkSize"
                                      << "900" << true;
        QTest::newRow("unknown key ignored") << "somethingNew"
                                             << "1" << true;
        // These are the keys of kStoredUploadForm, all of them required. Each gives two rows, one
        // with the key removed and one with it set to null, so a new required member belongs in
        // this list as well as in the stored text.
        for (const char* key :
             {"title", "registrationNumber", "airline", "airport", "aircraftType", "aircraftStatus",
              "selectedPhotoTypes", "isHot", "hotReason", "selectedHotReasons", "allowSocialSharing",
              "watermarkPosition", "watermarkSize", "watermarkColorHex", "watermarkOpacity"}) {
            QTest::addRow("missing %s", key) << key << "-" << false;
            QTest::addRow("null %s", key) << key << "null" << false;
        }
        QTest::newRow("title number") << "title"
                                      << "5" << false;
        // One unknown entry rejects the whole form, even next to a valid one; it is not dropped.
        QTest::newRow("unknown photo type") << "selectedPhotoTypes"
                                            << R"(["normal","cargo"])" << false;
        // Display names change with the language, so only raw values are accepted in a stored
        // form.
        QTest::newRow("photo type by display name") << "selectedPhotoTypes"
                                                    << R"(["普通涂装"])" << false;
        // A single value is not treated as a list of one.
        QTest::newRow("photo types not array") << "selectedPhotoTypes"
                                               << R"("normal")" << false;
        QTest::newRow("photo type number") << "selectedPhotoTypes"
                                           << "[1]" << false;
        QTest::newRow("unknown hot reason") << "selectedHotReasons"
                                            << R"(["other"])" << false;
        QTest::newRow("isHot as 1") << "isHot"
                                    << "1" << false;
        QTest::newRow("sharing as text") << "allowSocialSharing"
                                         << R"("true")" << false;
        QTest::newRow("unknown position") << "watermarkPosition"
                                          << R"("center")" << false;
        QTest::newRow("position case") << "watermarkPosition"
                                       << R"("Custom")" << false;
        QTest::newRow("size text") << "watermarkSize"
                                   << R"("900")" << false;
        // A boolean does not count as a number, so true is not read as 1.
        QTest::newRow("opacity flag") << "watermarkOpacity"
                                      << "true" << false;
        QTest::newRow("colour number") << "watermarkColorHex"
                                       << "0" << false;
    }
    void strictDecoding() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, decodes);
        nlohmann::json document = nlohmann::json::parse(kStoredUploadForm);
        // The "-" marker is tested first because parsing it would throw. The second test does the
        // same for the "as stored" row, whose empty value is not JSON either and whose document
        // stays unedited.
        if (value == u"-")
            document.erase(key.toStdString());
        else if (!key.isEmpty())
            document[key.toStdString()] = nlohmann::json::parse(value.toStdString());
        const auto form = decodeUploadForm(document);
        QCOMPARE(form.has_value(), decodes);
        // Only the unedited document has to equal the base form; the other accepted rows check
        // nothing beyond acceptance.
        if (decodes && key.isEmpty())
            QCOMPARE(*form, completeUploadForm());
    }

    // Valid JSON that is not an object gives no value, where a lenient reader might return a form
    // of defaults.
    void notAnObject() {
        QCOMPARE(json::decode<UploadFormData>("[]"), std::nullopt);
        QCOMPARE(json::decode<UploadFormData>("null"), std::nullopt);
    }
};

SKYVANE_TEST_MAIN(TestUploadFormData)
#include "tst_uploadformdata.moc"
