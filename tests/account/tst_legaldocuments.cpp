/*
 * Checks how legal documents get from a JSON file to the screen: strict decoding, lookup by kind,
 * and the viewer with its list, page and placeholder. Decoding is all or nothing, and loading
 * turns a failed decode into an empty list. The viewer lists its rows whatever was loaded, so a
 * missing document only shows once its row is opened. Most inputs are built in memory by
 * document(), while one test reads the shipped resource. Language changes go through the shared
 * preferences and have to be undone before a test ends.
 */
#include "support/TestMain.h"

#include "account/MacLegalDocuments.h"
#include "account/SVNativeLegalDocument.h"
#include "net/Preferences.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QTemporaryDir>

using namespace skyvane;

namespace {

// Pastes both arguments into the JSON unescaped. `id` must therefore be plain text, while `blocks`
// has to be a whole JSON value, which lets the strict tests put an object or a faulty block there.
QByteArray document(const QByteArray& id,
                    const QByteArray& blocks = R"([{"kind":"paragraph","text":"正文"}])") {
    return R"({"id":")" + id +
           R"(","publishedDate":"2026-10-16","effectiveDate":"2026-10-23","sourceSHA256":"ab12","blocks":)" +
           blocks + "}";
}

// An empty result has two meanings, no page at all or a page without blocks, so tests that care
// pair it with showsUnavailable().
QStringList pageTexts(const MacLegalDocuments& view) {
    QStringList texts;
    const auto* page = view.findChild<QScrollArea*>(QStringLiteral("legalDocumentPage"));
    if (!page)
        return texts;
    // The labels come in child order, and viewerShowsBlocksInOrder compares them with the order of
    // the blocks.
    for (const QLabel* label : page->widget()->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

// Asks for the placeholder title and for the absence of a page, so a page left over from an
// earlier document fails the check.
bool showsUnavailable(const MacLegalDocuments& view) {
    const auto* title = view.findChild<QLabel*>(QStringLiteral("legalDocumentUnavailableTitle"));
    return title && title->text() == QStringLiteral("无法加载") &&
           !view.findChild<QScrollArea*>(QStringLiteral("legalDocumentPage"));
}

} // namespace

class TestLegalDocuments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shippedResourceHoldsTheThreeDocuments() {
        const QList<SVNativeLegalDocument>& all = SVNativeLegalDocument::all();
        QCOMPARE(all.size(), 3);
        for (const SVNativeLegalDocumentKind kind : kLegalDocumentKinds) {
            const auto found = SVNativeLegalDocument::document(kind);
            QVERIFY2(found, qPrintable(rawValue(kind)));
            QVERIFY(found->blocks.size() > 5);
            QCOMPARE(found->blocks.first().kind, SVNativeLegalDocument::Block::Kind::heading);
            // A SHA-256 digest is 32 bytes, hence 64 hexadecimal digits.
            QCOMPARE(found->sourceSHA256.size(), 64);
            for (const auto& block : found->blocks)
                QVERIFY(!block.text.trimmed().isEmpty());
        }
        // Read once: the same list every time.
        QCOMPARE(&SVNativeLegalDocument::all(), &all);
    }

    // The raw values are also the "id" strings in the JSON, so a changed spelling would stop
    // lookups from finding their document. The positions decide which row of the viewer stands for
    // which kind.
    void kindsInListOrder() {
        QCOMPARE(rawValue(kLegalDocumentKinds[0]), QStringLiteral("user_agreement"));
        QCOMPARE(rawValue(kLegalDocumentKinds[1]), QStringLiteral("privacy_policy"));
        QCOMPARE(rawValue(kLegalDocumentKinds[2]), QStringLiteral("upload_guidelines"));
        QCOMPARE(title(SVNativeLegalDocumentKind::upload), QStringLiteral("上传规范"));
    }

    void decodesEveryBlockKind() {
        const QByteArray blocks = R"([{"kind":"heading","text":"h"},{"kind":"subheading","text":"s"},)"
                                  R"({"kind":"paragraph","text":"p"},{"kind":"bullet","text":"b"},)"
                                  R"({"kind":"notice","text":"n","extra":1}])";
        // The notice block carries an unknown member, "extra", which must not spoil the decode.
        const auto decoded = SVNativeLegalDocument::decode("[" + document("user_agreement", blocks) + "]");
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), 1);
        const SVNativeLegalDocument& d = decoded->first();
        QCOMPARE(d.publishedDate, QStringLiteral("2026-10-16"));
        QCOMPARE(d.effectiveDate, QStringLiteral("2026-10-23"));
        QCOMPARE(d.sourceSHA256, QStringLiteral("ab12"));
        using Kind = SVNativeLegalDocument::Block::Kind;
        // Listed in the order of the JSON above, so the loop can compare kind by kind at the same
        // index.
        const QList<Kind> kinds{Kind::heading, Kind::subheading, Kind::paragraph, Kind::bullet, Kind::notice};
        QCOMPARE(d.blocks.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(d.blocks[i].kind, kinds[i]);
        QCOMPARE(d.blocks[4].text, QStringLiteral("n"));
    }

    void strictReading_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("documents"); // -1: the file is unusable
        const QByteArray good = document("user_agreement");
        QTest::newRow("good") << "[" + good + "," + document("privacy_policy") + "]" << 2;
        // A valid file with no documents decodes to an empty list, which is a different result
        // from the failure marked -1.
        QTest::newRow("empty array") << QByteArray("[]") << 0;
        // Members must be present and of the right type but may be empty: blank dates, a blank
        // digest and no blocks still make one document.
        QTest::newRow("unknown keys ignored")
            << QByteArray(
                   R"([{"id":"privacy_policy","publishedDate":"","effectiveDate":"","sourceSHA256":"","blocks":[],"x":[1]}])")
            << 1;
        QTest::newRow("not json") << QByteArray("[{") << -1;
        // The byte 0xFF cannot occur in UTF-8, so this fails although the brackets and quotes
        // around it are well formed.
        QTest::newRow("not utf-8") << QByteArray("[\"\xff\"]") << -1;
        // The document itself is sound, but it is not wrapped in the array that the top level must
        // be.
        QTest::newRow("object at top") << good << -1;
        QTest::newRow("element not an object") << "[" + good + ",3]" << -1;
        QTest::newRow("missing digest")
            << QByteArray(R"([{"id":"privacy_policy","publishedDate":"","effectiveDate":"","blocks":[]}])")
            << -1;
        QTest::newRow("id a number")
            << QByteArray(R"([{"id":7,"publishedDate":"","effectiveDate":"","sourceSHA256":"","blocks":[]}])")
            << -1;
        QTest::newRow("date null")
            << QByteArray(
                   R"([{"id":"a","publishedDate":null,"effectiveDate":"","sourceSHA256":"","blocks":[]}])")
            << -1;
        // Writing published_date leaves publishedDate missing, since keys have to match exactly.
        QTest::newRow("key case differs")
            << QByteArray(
                   R"([{"id":"a","published_date":"","effectiveDate":"","sourceSHA256":"","blocks":[]}])")
            << -1;
        QTest::newRow("blocks an object") << "[" + document("a", "{}") + "]" << -1;
        // One bad block in the last document spoils the whole file.
        QTest::newRow("unknown block kind")
            << "[" + good + "," + document("upload_guidelines", R"([{"kind":"quote","text":"x"}])") + "]"
            << -1;
        QTest::newRow("block kind in capitals")
            << "[" + document("a", R"([{"kind":"Heading","text":"x"}])") + "]" << -1;
        QTest::newRow("block without text") << "[" + document("a", R"([{"kind":"bullet"}])") + "]" << -1;
        QTest::newRow("block text a number")
            << "[" + document("a", R"([{"kind":"bullet","text":1}])") + "]" << -1;
    }
    // Runs each row through both entry points. decode() tells a broken file from an empty one,
    // load() does not: "[{" gives no value from the first and zero documents from the second, the
    // same count that "[]" gives. That is why -1 is raised to 0 for the last check.
    void strictReading() {
        QFETCH(QByteArray, file);
        QFETCH(int, documents);
        const auto decoded = SVNativeLegalDocument::decode(file);
        if (documents < 0) {
            QVERIFY(!decoded);
        } else {
            QVERIFY(decoded);
            QCOMPARE(decoded->size(), qsizetype(documents));
        }

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SVNativeLegalDocuments.json"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closing flushes the buffered bytes, so load() reads the complete file.
        out.close();
        QCOMPARE(SVNativeLegalDocument::load(path).size(), qsizetype(std::max(documents, 0)));
    }

    void missingFileLoadsNothing() {
        QVERIFY(SVNativeLegalDocument::load(QStringLiteral("/nonexistent/SVNativeLegalDocuments.json"))
                    .isEmpty());
    }

    // Decoding accepts a repeated id, and the lookup settles it by taking the earlier entry. A
    // kind that no entry names gives no value.
    void firstOfTwoWithTheSameId() {
        const auto decoded = SVNativeLegalDocument::decode(
            "[" + document("privacy_policy", R"([{"kind":"paragraph","text":"first"}])") + "," +
            document("privacy_policy", R"([{"kind":"paragraph","text":"second"}])") + "]");
        QVERIFY(decoded);
        const auto found = SVNativeLegalDocument::document(SVNativeLegalDocumentKind::privacy, *decoded);
        QVERIFY(found);
        QCOMPARE(found->blocks.first().text, QStringLiteral("first"));
        QVERIFY(!SVNativeLegalDocument::document(SVNativeLegalDocumentKind::upload, *decoded));
    }

    // The rows come from the fixed kinds and not from the loaded documents, so an empty list still
    // gives three rows, each leading to the placeholder.
    void viewerListsThreeRowsWithoutDocuments() {
        MacLegalDocuments view(QList<SVNativeLegalDocument>{});
        auto* list = view.findChild<QListWidget*>(QStringLiteral("legalDocumentList"));
        QVERIFY(list);
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("用户协议"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("隐私政策"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("上传规范"));
        for (const SVNativeLegalDocumentKind kind : kLegalDocumentKinds) {
            view.openDocument(kind);
            QVERIFY(showsUnavailable(view));
            view.showList();
        }
    }

    // Every row shows a sign at its trailing edge that it opens a page.
    void rowsShowTheirDisclosureSign() {
        MacLegalDocuments view(QList<SVNativeLegalDocument>{});
        view.resize(420, 300);
        view.show();
        // The window has to be up before the rows are measured and painted, and isVisible()
        // further down is false for children of a hidden window.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* list = view.findChild<QListWidget*>(QStringLiteral("legalDocumentList"));
        // visualItemRect() answers in viewport coordinates, so the viewport is grabbed and not the
        // whole list.
        const QImage painted = list->viewport()->grab().toImage();
        const QColor background = list->viewport()->palette().color(QPalette::Base);
        for (int row = 0; row < list->count(); ++row) {
            const QRect rect = list->visualItemRect(list->item(row));
            // The trailing 40 pixels hold ink only where the sign is.
            bool ink = false;
            for (int y = rect.top(); y <= rect.bottom() && !ink; ++y) {
                for (int x = rect.right() - 40; x <= rect.right(); ++x) {
                    // A pixel counts as ink only if it differs from the base colour and also from
                    // the rightmost pixel of its own line. The second test rules out row shading
                    // or a separator that runs evenly to the edge.
                    if (painted.pixelColor(x, y) != background &&
                        painted.pixelColor(x, y) != painted.pixelColor(rect.right(), y))
                        ink = true;
                }
            }
            QVERIFY2(ink, qPrintable(QStringLiteral("row %1").arg(row)));
        }
        // The list's title shows unless the host titles the viewer itself.
        auto* title = view.findChild<QLabel*>(QStringLiteral("legalDocumentListTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("条款"));
        QVERIFY(title->isVisible());
        // A host with its own heading turns the title off; the label stays in the tree and is only
        // hidden.
        view.setListTitleVisible(false);
        QVERIFY(!title->isVisible());
    }

    void viewerShowsBlocksInOrder() {
        const auto decoded = SVNativeLegalDocument::decode(
            "[" + document("user_agreement", "[]") + "," +
            document("privacy_policy",
                     R"([{"kind":"heading","text":"隐私"},{"kind":"bullet","text":"• <b>一</b>"}])") +
            "]");
        QVERIFY(decoded);
        MacLegalDocuments view(*decoded);
        auto* list = view.findChild<QListWidget*>(QStringLiteral("legalDocumentList"));
        // Emitting the signal directly takes the path of a real click without depending on mouse
        // positions. Row 1 is the privacy policy.
        Q_EMIT list->itemClicked(list->item(1));
        QCOMPARE(view.openKind(), std::optional(SVNativeLegalDocumentKind::privacy));
        // The tags and the bullet sign must arrive as typed: the text of a document is never read
        // as markup.
        QCOMPARE(pageTexts(view), (QStringList{QStringLiteral("隐私"), QStringLiteral("• <b>一</b>")}));
        const auto labels = view.findChild<QScrollArea*>(QStringLiteral("legalDocumentPage"))
                                ->widget()
                                ->findChildren<QLabel*>();
        for (const QLabel* label : labels) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        // A document without blocks is an empty page, not the placeholder.
        view.showList();
        // This document was decoded with an empty block list, so it is present and merely has
        // nothing to show.
        view.openDocument(SVNativeLegalDocumentKind::userAgreement);
        QVERIFY(!showsUnavailable(view));
        QVERIFY(pageTexts(view).isEmpty());
        // Not in the file.
        view.openDocument(SVNativeLegalDocumentKind::upload);
        QVERIFY(showsUnavailable(view));
    }

    void blockTextsPassThroughTheTranslationTable() {
        const auto decoded = SVNativeLegalDocument::decode(
            "[" +
            document(
                "upload_guidelines",
                R"([{"kind":"heading","text":"上传规范"},{"kind":"paragraph","text":"不在表中的句子"}])") +
            "]");
        // Set before the viewer is built, so that the row titles and the page are both made under
        // English.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        MacLegalDocuments view(*decoded);
        view.openDocument(SVNativeLegalDocumentKind::upload);
        // Both results are copied out before the language is reset and only then compared. A
        // failed comparison returns at once and would otherwise leave English set for the tests
        // that follow.
        const QStringList texts = pageTexts(view);
        const QString row =
            view.findChild<QListWidget*>(QStringLiteral("legalDocumentList"))->item(2)->text();
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
        // The heading is in the table and is translated; the sentence is not and comes through
        // unchanged. The heading shares its Chinese text with the row title, so both end up as the
        // same English words.
        QCOMPARE(texts, (QStringList{QStringLiteral("Upload Guidelines"), QStringLiteral("不在表中的句子")}));
        QCOMPARE(row, QStringLiteral("Upload Guidelines"));
    }
};

SKYVANE_TEST_MAIN(TestLegalDocuments)
#include "tst_legaldocuments.moc"
