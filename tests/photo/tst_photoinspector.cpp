/*
 * Shows one fixed photo in the inspector under each interface language and compares the last rows
 * of its forms with the expected label and value texts. The texts are read back from the label
 * widgets, so the check covers what the form displays and not what the model holds. The language
 * is a stored preference shared by the whole process: the test stores it before it builds the
 * inspector, and cleanup() removes it again.
 */
#include "support/TestMain.h"

#include "model/PhotoDetail.h"
#include "net/Preferences.h"
#include "photo/MacPhotoInspector.h"

#include <QFormLayout>
#include <QLabel>

#include <nlohmann/json.hpp>

using namespace skyvane;

namespace {

using InspectorRowTexts = QList<std::pair<QString, QString>>;

// The label and value texts of every row of the inspector's forms, in order.
InspectorRowTexts inspectorRows(const MacPhotoInspector& inspector) {
    InspectorRowTexts rows;
    for (const QFormLayout* form : inspector.widget()->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            // itemAt() gives null for an empty cell, and a row that spans both columns has no
            // label item. Such rows, and rows whose field is not a QLabel, are left out of the
            // result.
            const QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            const QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            const auto* name = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            const auto* value = field ? qobject_cast<QLabel*>(field->widget()) : nullptr;
            if (name && value)
                rows.append({name->text(), value->text()});
        }
    }
    return rows;
}

} // namespace

class TestPhotoInspector : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each data row, also after a failed one, so the language of one row cannot reach
    // the next.
    void cleanup() { Preferences::shared().remove(QString::fromLatin1(kLanguageKey)); }

    // The photo types the server joins and the reviewers' stage labels are interface texts: they
    // follow the language as the rest of the form does.
    void typesAndReviewStagesFollowTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<InspectorRowTexts>("expected");
        QTest::newRow("Simplified Chinese")
            << QStringLiteral("zh-Hans")
            << InspectorRowTexts{{QStringLiteral("拍摄类型"), QStringLiteral("普通涂装；军用飞机")},
                                 {QStringLiteral("一审"), QStringLiteral("ann")},
                                 {QStringLiteral("复审"), QStringLiteral("bo")}};
        // The separator between the types changes with the language too: "; " here, the full-width
        // "；" in both Chinese rows. Usernames stay as they are.
        QTest::newRow("English") << QStringLiteral("en")
                                 << InspectorRowTexts{
                                        {QStringLiteral("Photo Type"),
                                         QStringLiteral("Standard livery; Military aircraft")},
                                        {QStringLiteral("First Review"), QStringLiteral("ann")},
                                        {QStringLiteral("Second Review"), QStringLiteral("bo")}};
        QTest::newRow("Traditional Chinese")
            << QStringLiteral("zh-Hant")
            << InspectorRowTexts{{QStringLiteral("拍攝類型"), QStringLiteral("普通塗裝；軍用飛機")},
                                 {QStringLiteral("一審"), QStringLiteral("ann")},
                                 {QStringLiteral("複審"), QStringLiteral("bo")}};
    }
    void typesAndReviewStagesFollowTheLanguage() {
        QFETCH(QString, language);
        // The alias is needed here: the comma inside std::pair<QString, QString> would split the
        // macro's arguments.
        QFETCH(InspectorRowTexts, expected);
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        // The input is the same Simplified Chinese for every row, so a difference between rows can
        // only come from the stored language.
        const PhotoDetail photo = nlohmann::json::parse(R"({"id":7,"title":"B-1234",
            "photo_types_display":["普通涂装","军用飞机"],
            "reviewers":[{"label":"一审","username":"ann"},{"label":"复审","username":"bo"}]})")
                                      .get<PhotoDetail>();
        MacPhotoInspector inspector;
        inspector.setPhoto(photo);
        const InspectorRowTexts rows = inspectorRows(inspector);
        // The information section ends with the photo types and then the reviewer credits.
        QVERIFY(rows.size() >= expected.size());
        // Only the tail is compared: with 10 rows and 3 expected, the comparison starts at row 7.
        // The size check above keeps that start from going negative.
        QCOMPARE(rows.mid(rows.size() - expected.size()), expected);
    }
};

SKYVANE_TEST_MAIN(TestPhotoInspector)
#include "tst_photoinspector.moc"
