/*
 * Drives the hotspot administration page, its table model and its editor against a fake HTTP
 * server, and checks both what the widgets show and the exact form fields that are sent. Two
 * helpers write the JSON replies, and init() installs a three-row list for GET and a one-row list
 * for POST before each test. A page is shown first, its load awaited, and then a selection or
 * click starts the change under test. Because the two default lists differ in length, a drop from
 * three items to one tells a test that the answer to its change has been taken over.
 */
#include "support/TestMain.h"

#include "review/ReviewConsoleSupport.h"

#include "admin/MacAdminHotspots.h"
#include "admin/MacHotspotEditor.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacRemoteImage.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QToolButton>
#include <QUrlQuery>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// One hotspot as the server writes it; `slot` < 0 leaves it unpublished.
QByteArray hotspotRow(qint64 id, const QByteArray& title, int slot, qint64 version = 3,
                      const QByteArray& extra = {}) {
    // The title is pasted into the JSON without escaping, so a quote or backslash in it would
    // break the reply. hotspotRow(3, "a", 2, 7) gives id 3, title "a", two registrations, version
    // 7 and slot 2.
    QByteArray row = R"({"id":)" + QByteArray::number(id) + R"(,"title":")" + title +
                     R"(","body":"正文","photos":[],"registrations":["B-1234","B-5678"],"version":)" +
                     QByteArray::number(version);
    // An unpublished hotspot has no slot key at all, rather than a null or negative one. Slot 0
    // would still be written.
    if (slot >= 0)
        row += R"(,"slot":)" + QByteArray::number(slot);
    // The extra text lands directly after the last field, so it must start with its own comma, as
    // in ,"published_at":"...".
    return row + extra + "}";
}

// Wraps finished rows in a successful reply. The comma goes before each row but the first, so an
// empty list still gives valid JSON with "data":[].
QByteArray hotspotsReply(const QList<QByteArray>& rows) {
    QByteArray out = R"({"success":true,"data":[)";
    for (qsizetype i = 0; i < rows.size(); ++i)
        out += (i ? "," : "") + rows.at(i);
    return out + "]}";
}

} // namespace

// The server is shared by the tests in this class, so a test that scripts its own reply relies on
// init() to put the default back for the next one.
class TestAdminHotspots : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Waits for the rows and then for the page's action to finish, so a test does not press a
    // button while the load is still marked busy. A failed check in here returns from this helper
    // only; the calling test carries on to its next line.
    void showHotspotsPage(MacAdminHotspots& page, qsizetype rows) {
        page.show();
        QTRY_COMPARE(page.items().size(), rows);
        QTRY_VERIFY(!page.action()->busy());
    }

    // Looks the button up afresh on each call and gives null when no confirmation is open. Callers
    // check it before clicking, as the name lookup can also come back empty.
    QPushButton* confirmationButton(MacAdminHotspots& page) {
        return page.confirmation()
                   ? page.confirmation()->findChild<QPushButton*>(QStringLiteral("adminConfirmationAction"))
                   : nullptr;
    }

private Q_SLOTS:
    // Credentials are kept in memory, which keeps the run away from the user's own stored ones.
    // The server is a child of the test object and is destroyed with it.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    // Runs before each test and each data row, so recorded requests and scripted replies never
    // carry over from the one before.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        // Hotspots 1 and 3 are published and 2 is not, which makes the swap button available.
        // Hotspot 3 has version 7 while the others have 3, so a request with the wrong row's
        // version is noticed.
        server->setReply("GET", QStringLiteral("api/admin_hotspots.php"),
                         ScriptedReply::json(hotspotsReply(
                             {hotspotRow(1, "b2", 1), hotspotRow(2, "B10", -1), hotspotRow(3, "a", 2, 7)})));
        // The answer to a change is itself a whole list. It holds hotspot 1 alone, so hotspots 2
        // and 3 disappear once it is applied.
        server->setReply("POST", QStringLiteral("api/admin_hotspots.php"),
                         ScriptedReply::json(hotspotsReply({hotspotRow(1, "b2", -1, 4)})));
        signInStaff(1, QStringLiteral("operations"));
    }

    // The session and the language setting outlive a page, so both are cleared here to keep one
    // test from affecting the next.
    void cleanup() {
        MacSession::shared().expire();
        QSettings().remove(QStringLiteral("sv.mac.language"));
    }

    // The tester watches the model's signals while the rows change and reports a broken model
    // contract as a test failure. It is attached before the first setHotspots() so that going from
    // zero rows to one is covered too.
    void modelPassesTheTester() {
        AdminHotspotsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        MacHotspot topic;
        topic.id = 1;
        topic.registrations = {QStringLiteral("B-1"), QStringLiteral("B-2")};
        model.setHotspots({topic});
        QCOMPARE(model.index(0, AdminHotspotsModel::RegistrationsColumn).data().toString(),
                 QStringLiteral("B-1, B-2"));
        // The slot was not set on this hotspot, and that alone makes the status read as
        // unpublished; no separate flag is involved.
        QCOMPARE(model.index(0, AdminHotspotsModel::StatusColumn).data().toString(),
                 QStringLiteral("已下架"));
        topic.slot = 1;
        // Going from one row to two with the same id shows that the model accepts duplicates and
        // that the new slot is read in the second row.
        model.setHotspots({topic, topic});
        QCOMPARE(model.index(1, AdminHotspotsModel::StatusColumn).data().toString(),
                 QStringLiteral("已上架"));
    }

    // The server sends b2, B10, a, which matches none of the expected orders, so each comparison
    // depends on sorting. The first click changes from code point order to localized ascending
    // order, the second to descending.
    void titlesSortPlainlyUntilTheHeaderIsClicked() {
        MacAdminHotspots page;
        showHotspotsPage(page, 3);
        // Code point order first: capitals before small letters.
        QCOMPARE(page.shownTitles(), (QStringList{"B10", "a", "b2"}));
        QHeaderView* header = page.table()->horizontalHeader();
        // Emitting the header's signal stands in for a mouse click, so no pixel position of the
        // column is needed.
        Q_EMIT header->sectionClicked(AdminHotspotsModel::TitleColumn);
        QVERIFY(page.sortedModel()->localized());
        // Localized order ignores case at first and compares digits as numbers: a comes before b,
        // and 2 before 10, hence b2 before B10.
        QCOMPARE(page.shownTitles(), (QStringList{"a", "b2", "B10"}));
        Q_EMIT header->sectionClicked(AdminHotspotsModel::TitleColumn);
        QCOMPARE(page.shownTitles(), (QStringList{"B10", "b2", "a"}));
        // The other columns do not sort.
        Q_EMIT header->sectionClicked(AdminHotspotsModel::StatusColumn);
        // Both the rows and the arrow must stay with the title column; an arrow on the status
        // column would claim an order the rows do not have.
        QCOMPARE(page.shownTitles(), (QStringList{"B10", "b2", "a"}));
        QCOMPARE(header->sortIndicatorSection(), int(AdminHotspotsModel::TitleColumn));
        // A reload keeps the chosen order.
        page.refreshButton()->click();
        QTRY_VERIFY(!page.action()->busy());
        QCOMPARE(page.shownTitles(), (QStringList{"B10", "b2", "a"}));
    }

    // The version column is what the selected row carried in the default list: 3 for hotspot 2 and
    // 7 for hotspot 3.
    void eachChangeSendsItsFields_data() {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("confirms");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("version");
        QTest::newRow("publish at once") << qint64(2) << "上架" << false << "publish"
                                         << "3";
        // Hotspot 3 is in a slot, so the same button that publishes hotspot 2 now offers to take
        // this one down, and it asks first.
        QTest::newRow("unpublish after asking") << qint64(3) << "下架" << true << "unpublish"
                                                << "7";
        QTest::newRow("swap") << qint64(3) << "交换位置" << false << "swap"
                              << "7";
    }
    // Selects a row, presses the button for the change, confirms where asked, and compares the
    // single request that results. The list must then come from the reply to that request.
    void eachChangeSendsItsFields() {
        QFETCH(qint64, selected);
        QFETCH(QString, button);
        QFETCH(bool, confirms);
        QFETCH(QString, action);
        QFETCH(QString, version);
        MacAdminHotspots page;
        showHotspotsPage(page, 3);
        page.setSelection(selected);
        // Publishing and unpublishing share one button whose text follows the selected hotspot, so
        // the text is compared as well as the visibility.
        QToolButton* pressed = button == u"交换位置" ? page.swapButton() : page.publicationButton();
        QVERIFY(pressed->isVisibleTo(&page));
        QCOMPARE(pressed->text(), button);
        // Drops the page's first load from the record, so the count of one below covers the change
        // alone.
        server->clearRequests();
        pressed->click();
        if (confirms) {
            QVERIFY(confirmationButton(page));
            QCOMPARE(page.confirmation()->text(), QStringLiteral("下架此热点？"));
            QCOMPARE(page.removal()->id, selected);
            // Runs the event loop for a moment, so a request sent before the confirmation would
            // have time to arrive and be counted.
            QTest::qWait(20);
            QCOMPARE(server->requestsTo(QStringLiteral("api/admin_hotspots.php")).size(), 0);
            confirmationButton(page)->click();
            // The hotspot waiting to be taken down is held in removal() while the question is open
            // and must be given up once it is answered.
            QCOMPARE(page.removal(), std::nullopt);
        }
        // Three rows become one through the POST reply. The request count that follows also shows
        // that no separate reload was needed to get there.
        QTRY_COMPARE(page.items().size(), 1);
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/admin_hotspots.php"));
        QCOMPARE(sent.size(), 1);
        // The fields belong in the form body; an empty query shows that none of them went into the
        // address.
        QCOMPARE(sent.first().rawQuery, QByteArray());
        // Whole maps are compared, so an additional field fails the test just as a missing one
        // does.
        QCOMPARE(formFieldsOf(sent.first()),
                 (QMap<QString, QString>{
                     {"action", action}, {"id", QString::number(selected)}, {"version", version}}));
        // The selection stays; its hotspot is no longer listed, so the detail is empty.
        QCOMPARE(page.selection(), std::optional<qint64>(selected));
        QVERIFY(!page.publicationButton()->isVisibleTo(&page));
    }

    // Each row varies either the number of published hotspots or the one chosen, and expects an
    // offer only for two published with one of them selected.
    void swapIsOfferedWithExactlyTwoPublished_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<bool>("offered");
        QTest::newRow("two published, published chosen")
            << hotspotsReply({hotspotRow(1, "x", 1), hotspotRow(2, "y", 2)}) << qint64(1) << true;
        // Hotspots 1 and 2 could trade places, but the chosen hotspot 3 has no slot to give.
        QTest::newRow("two published, unpublished chosen")
            << hotspotsReply({hotspotRow(1, "x", 1), hotspotRow(2, "y", 2), hotspotRow(3, "z", -1)})
            << qint64(3) << false;
        QTest::newRow("one published")
            << hotspotsReply({hotspotRow(1, "x", 1), hotspotRow(2, "y", -1)}) << qint64(1) << false;
        QTest::newRow("three published")
            << hotspotsReply({hotspotRow(1, "x", 1), hotspotRow(2, "y", 2), hotspotRow(3, "z", 3)})
            << qint64(1) << false;
    }
    void swapIsOfferedWithExactlyTwoPublished() {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, selected);
        QFETCH(bool, offered);
        server->setReply("GET", QStringLiteral("api/admin_hotspots.php"), ScriptedReply::json(reply));
        MacAdminHotspots page;
        page.show();
        // The replies hold two or three rows, so this waits for a non-empty list instead of a
        // fixed count.
        QTRY_VERIFY(!page.items().isEmpty());
        page.setSelection(selected);
        QCOMPARE(page.swapButton()->isVisibleTo(&page), offered);
        // The rule is also available as a free function; asking it with the page's own data ties
        // the button to that rule.
        QCOMPARE(hotspotSwapOffered(page.items(), page.selectedTopic()), offered);
    }

    void theDetailShowsTheSelectedHotspot() {
        // The rows cover a readable date, an unreadable one and none. The third is written out by
        // hand because hotspotRow() always writes an empty photo list.
        server->setReply(
            "GET", QStringLiteral("api/admin_hotspots.php"),
            ScriptedReply::json(hotspotsReply(
                {hotspotRow(1, "有日期", 1, 1, R"(,"published_at":"2026-10-20 08:00:00")"),
                 hotspotRow(2, "日期读不懂", -1, 1, R"(,"published_at":"下周一")"),
                 R"({"id":3,"title":"有照片","body":"b","registrations":[],"version":1,"photos":[)"
                 R"({"id":9,"title":"p","file_path":"uploads/9.jpg","thumbnail_url":"uploads/9.jpg",)"
                 R"("medium_url":"uploads/m/9.jpg"}]})"})));
        MacAdminHotspots page;
        showHotspotsPage(page, 3);
        // With nothing selected yet, the pane shows its placeholder and there is nothing to edit.
        QVERIFY(page.detailPane()->findChild<MacContentUnavailableView*>()->isVisibleTo(&page));
        QCOMPARE(page.detailPane()->findChild<MacContentUnavailableView*>()->title(),
                 QStringLiteral("选择热点"));
        QVERIFY(!page.editButton()->isEnabled());

        const auto detailText = [&page](const char* name) {
            auto* label = page.detailPane()->findChild<QLabel*>(QString::fromLatin1(name));
            return label ? label->text() : QStringLiteral("<none>");
        };
        page.setSelection(1);
        QCOMPARE(detailText("hotspotsDetailTitle"), QStringLiteral("有日期"));
        QCOMPARE(detailText("hotspotsDetailRegistrations"), QStringLiteral("B-1234, B-5678"));
        // Parsed and written as a date in the interface language, without the time.
        QVERIFY(detailText("hotspotsDetailDate").contains(QStringLiteral("2026")));
        // In 2026-10-20 08:00:00 the digits 08 occur only in the hour, so finding them would mean
        // the time was shown.
        QVERIFY(!detailText("hotspotsDetailDate").contains(QStringLiteral("08")));
        QVERIFY(page.detailPane()
                    ->findChild<QLabel*>(QStringLiteral("hotspotsDetailBody"))
                    ->textInteractionFlags() &
                Qt::TextSelectableByMouse);
        // A hotspot without photos must leave the image without an address.
        QCOMPARE(page.detailPane()->findChild<MacRemoteImage*>()->url(), std::nullopt);
        QVERIFY(page.editButton()->isEnabled());
        page.setSelection(2);
        // Text that cannot be parsed as a date is shown as the server wrote it, rather than being
        // dropped.
        QCOMPARE(detailText("hotspotsDetailDate"), QStringLiteral("下周一"));
        // This row has no published_at, so the date label must be emptied and not keep the text of
        // hotspot 2. For the photo only the path is compared, which leaves the server's address
        // out of it.
        page.setSelection(3);
        QCOMPARE(detailText("hotspotsDetailDate"), QString());
        // The thumbnail is the file itself, so the medium image is shown.
        QCOMPARE(page.detailPane()->findChild<MacRemoteImage*>()->url()->path(),
                 QStringLiteral("/uploads/m/9.jpg"));
    }

    // A message from the server is shown word for word; without one the page falls back to its own
    // general text.
    void aRefusedChangeKeepsTheList_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("stale version")
            << QByteArray(R"({"success":false,"message":"热点已被其他人修改"})") << "热点已被其他人修改";
        QTest::newRow("no message") << QByteArray(R"({"success":false})") << "操作失败";
    }
    void aRefusedChangeKeepsTheList() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        server->setReply("POST", QStringLiteral("api/admin_hotspots.php"), ScriptedReply::json(reply));
        MacAdminHotspots page;
        showHotspotsPage(page, 3);
        // Hotspot 2 is unpublished, so the click sends the change at once with no confirmation in
        // between.
        page.setSelection(2);
        page.publicationButton()->click();
        QTRY_COMPARE(page.action()->message(), std::optional<QString>(message));
        // The refusal carries no list, and the page must not take that for an empty one: three
        // rows and the selection remain.
        QCOMPARE(page.items().size(), 3);
        QCOMPARE(page.selection(), std::optional<qint64>(2));
    }

    void aRefusedLoadSaysWhy() {
        server->setReply("GET", QStringLiteral("api/admin_hotspots.php"),
                         ScriptedReply::json(R"({"success":false})"));
        MacAdminHotspots page;
        page.show();
        // A failed load has its own fallback text, different from the one for a failed change.
        QTRY_COMPARE(page.action()->message(), std::optional<QString>(QStringLiteral("加载失败")));
        QVERIFY(page.items().isEmpty());
    }

    void editorSavesTheTextsAsTyped_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("registrations");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("version");
        // The spaces around the title and at the end of the body are expected in the request
        // unchanged. A hotspot that does not exist yet is sent with id 0 and version 0.
        QTest::newRow("new") << false << " 新标题 "
                             << ""
                             << "第一行\n第二行 "
                             << "0"
                             << "0";
        // These are the values of hotspot 3 in the default list, so saving without typing must
        // send back what was loaded, including its version 7.
        QTest::newRow("edited, unchanged") << true << "a"
                                           << "B-1234, B-5678"
                                           << "正文"
                                           << "3"
                                           << "7";
    }
    void editorSavesTheTextsAsTyped() {
        QFETCH(bool, existing);
        QFETCH(QString, title);
        QFETCH(QString, registrations);
        QFETCH(QString, body);
        QFETCH(QString, id);
        QFETCH(QString, version);
        MacAdminHotspots page;
        showHotspotsPage(page, 3);
        if (existing) {
            page.setSelection(3);
            page.editButton()->click();
        } else {
            page.newButton()->click();
        }
        MacHotspotEditor* editor = page.editor();
        QVERIFY(editor);
        QVERIFY(page.editorRoute());
        QCOMPARE(editor->size(), QSize(MacHotspotEditor::kWidth, MacHotspotEditor::kHeight));
        QVERIFY(editor->bodyField()->minimumHeight() >= 240);
        // The fields are only read here, so the request later shows what the editor filled in by
        // itself.
        if (existing) {
            // Filled from the hotspot, the registrations on one line.
            QCOMPARE(editor->registrationsField()->text(), registrations);
            QCOMPARE(editor->titleField()->text(), title);
        } else {
            QVERIFY(editor->titleField()->text().isEmpty());
            // An empty form cannot be saved. Title and body make it complete; this case leaves the
            // registrations empty and saving is still possible.
            QVERIFY(!editor->saveButton()->isEnabled());
            editor->titleField()->setText(title);
            editor->registrationsField()->setText(registrations);
            editor->bodyField()->setPlainText(body);
        }
        QVERIFY(editor->saveButton()->isEnabled());
        server->clearRequests();
        // The editor may be destroyed after a successful save, and the guard turns null when that
        // happens. The wait accepts either a hidden or a destroyed editor, and the plain pointer
        // is not used after the click.
        QPointer<MacHotspotEditor> guard(editor);
        editor->saveButton()->click();
        QTRY_VERIFY(!guard || !guard->isVisible());
        QTRY_COMPARE(page.items().size(), 1);
        QCOMPARE(page.editorRoute(), std::nullopt);
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/admin_hotspots.php"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(formFieldsOf(sent.first()), (QMap<QString, QString>{{"action", "save"},
                                                                     {"id", id},
                                                                     {"version", version},
                                                                     {"title", title},
                                                                     {"body", body},
                                                                     {"registrations", registrations}}));
    }

    // Opens the editor, types, cancels and opens it again. The second opening must have a new
    // route id and none of the typed text.
    void eachOpeningIsAFreshEditor() {
        MacAdminHotspots page;
        showHotspotsPage(page, 3);
        page.openEditor(std::nullopt);
        // The id is copied out because the route is cleared when the editor closes.
        const QUuid first = page.editorRoute()->id;
        page.editor()->titleField()->setText(QStringLiteral("typed"));
        page.editor()->cancelButton()->click();
        // The route and the widget are awaited separately, so the second opening starts with
        // neither left over.
        QTRY_COMPARE(page.editorRoute(), std::nullopt);
        QTRY_VERIFY(!page.editor());
        page.openEditor(std::nullopt);
        QVERIFY(page.editorRoute()->id != first);
        QCOMPARE(page.editor()->titleField()->text(), QString());
        QCOMPARE(server->requestsTo(QStringLiteral("api/admin_hotspots.php")).size(),
                 1); // the first load only
    }

    // Blank means whitespace only, line breaks and tabs included. Padding around real text does
    // not count against it: "  t " is enough for a title.
    void blankTextsKeepSaveDisabled_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("both") << "t"
                              << "b" << true;
        QTest::newRow("blank title") << " \n\t"
                                     << "b" << false;
        QTest::newRow("blank body") << "t"
                                    << "  \n " << false;
        QTest::newRow("padded") << "  t "
                                << "\nb\n"
                                << true;
    }
    void blankTextsKeepSaveDisabled() {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, enabled);
        // The editor is built alone, with no hotspot to fill from; checking the button needs
        // neither a page nor a request.
        MacHotspotEditor editor(std::nullopt, {});
        editor.titleField()->setText(title);
        editor.bodyField()->setPlainText(body);
        QCOMPARE(editor.saveButton()->isEnabled(), enabled);
        // The button and the free function must agree on what counts as complete.
        QCOMPARE(hotspotTextsComplete(title, body), enabled);
    }

    void aRefusedSaveKeepsTheEditorOpen() {
        server->setReply("POST", QStringLiteral("api/admin_hotspots.php"),
                         ScriptedReply::json(R"({"success":false})"));
        MacAdminHotspots page;
        showHotspotsPage(page, 3);
        page.openEditor(std::nullopt);
        MacHotspotEditor* editor = page.editor();
        editor->titleField()->setText(QStringLiteral("t"));
        editor->bodyField()->setPlainText(QStringLiteral("b"));
        editor->saveButton()->click();
        // The server gave no message, so the editor's own fallback text is expected. The raw
        // pointer stays usable because a refused save must not close the editor.
        QTRY_COMPARE(editor->action()->message(), std::optional<QString>(QStringLiteral("保存失败")));
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->titleField()->text(), QStringLiteral("t"));
        QCOMPARE(page.items().size(), 3);
        QVERIFY(!page.action()->message()); // the editor's alert, not the page's
    }
};

// Supplies main() for the class. The class is declared in this source file, so its generated moc
// code has to be included after it.
SKYVANE_TEST_MAIN(TestAdminHotspots)
#include "tst_adminhotspots.moc"
