/*
 * Runs the photo review workspace against a scripted server and checks both what its widgets show
 * and which requests reach the server. A case first sets the fixture fields that the server's
 * handler reads, then opens a workspace through shown() and waits with the QTRY macros, because
 * replies arrive through the event loop. init() resets those fields, the request log, the clock
 * and the session before each case, so no case depends on the one before. Photos with a pending
 * status go through the decision cases; approved or rejected ones serve for facts, EXIF,
 * inspection aids and the histogram. A few cases call static helpers of the workspace class or a
 * bare aid bar and need no detail reply.
 */
#include "support/TestMain.h"

#include "ReviewConsoleSupport.h"

#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/MacAdminDecisionPanel.h"
#include "review/MacAdminInformationView.h"
#include "review/MacAdminReview.h"
#include "review/MacReviewAidBar.h"
#include "review/PhotoReviewFlow.h"
#include "support/FakeServer.h"
#include "ui/MacCollapsibleSection.h"
#include "ui/MacHistogramChart.h"

#include "net/Preferences.h"
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

using PanelExif = std::optional<QMap<QString, QString>>;

namespace {

// The status picks the kind of panel a case gets. With "pending" the cases can wait for ready()
// and use the decision buttons; with "rejected" the panel has neither editor nor decision bar.
AdminPhotoItem panelPhoto(qint64 id, const QString& status = QStringLiteral("pending")) {
    AdminPhotoItem photo;
    photo.id = id;
    photo.title = QStringLiteral("面板 %1").arg(id);
    photo.status = status;
    photo.reviewQueue = QStringLiteral("first");
    return photo;
}

// Returns the value of the first row with this label. The marker for a missing row differs from
// "—", so a case can tell a row that is not there from one that is shown without a value.
QString panelFact(const MacAdminDecisionPanel& panel, const QString& label) {
    for (MacAdminInformationView* view : panel.factViews())
        if (view->field().label == label)
            return view->field().value;
    return QStringLiteral("<none>");
}

// Builds a gradient: red grows with x, green with y, blue stays at 128. Dividing by the full width
// keeps the red value below 255, for instance 2999 * 255 / 3000 = 254 in the last column of a 3000
// pixel wide image.
QByteArray panelPNG(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / width, (y * 255) / height, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The decision panel and the inspection aids of the review workspace over real HTTPS: the facts,
// the AI suggestion and its confirmation, deciding, the EXIF list, the aid bar and the histogram.
class TestDecisionPanel : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Renewed in init() and withdrawn in cleanup(), so a case never starts from a clock that
    // another has moved.
    std::shared_ptr<ManualClock> clock;
    // Added to the detail's JSON object.
    QByteArray detailExtra;
    // Used up from the front, one for each decision request. Once the list is empty the handler
    // answers with success, so a case scripts only the replies that differ from that.
    QList<ScriptedReply> decisionReplies;
    // Served as image/png for each path under uploads/. While empty, such a request gets a 404, so
    // cases that do not care about the image run without one.
    QByteArray previewBytes;
    // The detail names no image at all.
    bool withoutImage = false;

    // Opens a workspace that the caller owns and that closes when the pointer goes. The counter is
    // captured as a raw pointer, so it has to outlive the workspace: cases declare it first. Null
    // means that completions are not counted.
    std::unique_ptr<MacAdminReview> shown(AdminPhotoItem photo, int* completions = nullptr) {
        auto workspace = std::make_unique<MacAdminReview>(std::move(photo), [completions] {
            if (completions)
                ++*completions;
        });
        workspace->resize(1100, 760);
        // isVisible() is false for every child of a hidden window, so the visibility checks need
        // the workspace on screen.
        workspace->show();
        return workspace;
    }

    // Gives the parsed bodies of the decisions sent since init() emptied the log, in one list
    // whose size is also the number of decisions. A body that is not valid JSON throws here.
    QList<nlohmann::json> decisionBodies() const {
        QList<nlohmann::json> out;
        for (const RecordedRequest& request : server->requestsTo(QStringLiteral("api/handle_photo.php")))
            out.append(nlohmann::json::parse(request.body.toStdString()));
        return out;
    }

private Q_SLOTS:
    // Runs once, before the first init(), so the credential backend is in place by the time
    // signInStaff() is called. The server is a child of the test object and serves the whole run.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        // The handler captures the test object and reads its fields anew at each request. A case
        // therefore has to set them before it shows the workspace, or the detail may be answered
        // with the old values.
        server->setHandler([this](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.path == u"api/get_photo_detail.php") {
                const QUrlQuery query(QString::fromLatin1(request.rawQuery));
                // This reply has a fixed id of 18, so the case that sets the flag has to open
                // photo 18.
                if (withoutImage)
                    return ScriptedReply::json(R"({"success":true,"photo":{"id":18,"title":"无图"}})");
                // Echoes the id from the query, so one handler serves the photo ids of the
                // different cases.
                return ScriptedReply::json(
                    reviewDetailJSON(query.queryItemValue(QStringLiteral("id")).toLongLong(), detailExtra));
            }
            if (request.path == u"api/handle_photo.php")
                return decisionReplies.isEmpty()
                           ? ScriptedReply::json(R"({"success":true,"message":"已处理"})")
                           : decisionReplies.takeFirst();
            if (request.path == u"api/admin.php")
                return ScriptedReply::json(R"({"success":true})");
            if (request.path.startsWith(u"uploads/"))
                return previewBytes.isEmpty() ? ScriptedReply::json("{}", 404)
                                              : ScriptedReply::bytes(previewBytes, "image/png");
            return std::nullopt;
        });
    }

    // The server becomes the API base and its log is emptied first, so decisionBodies() counts
    // from zero. The clock is replaced before the sign-in, which then already runs on the manual
    // one.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        detailExtra.clear();
        decisionReplies.clear();
        previewBytes.clear();
        withoutImage = false;
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        signInStaff(1, QStringLiteral("reviewer"));
    }

    // The workspaces are locals of the cases and are gone by now, so none is left open when the
    // clock and the session are taken away.
    void cleanup() {
        Clock::setShared(nullptr);
        MacSession::shared().expire();
    }

    // The doubt can come from two places: "entryDoubt" goes into the queue entry, "extra" into the
    // detail. Each non-empty extra starts with a comma because it is spliced in behind other
    // members of the photo object. The HOT row is there in each case and reads "—" without a flag,
    // while the reason and doubt rows are left out when they have nothing to show.
    void hotAndDoubtRows_data() {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<std::optional<QString>>("entryDoubt");
        QTest::addColumn<QString>("hot");
        QTest::addColumn<QString>("hotReason");
        QTest::addColumn<QString>("doubt");
        const std::optional<QString> entryDoubt = QStringLiteral("队列里的存疑");
        QTest::newRow("nothing") << QByteArray() << std::optional<QString>() << "—"
                                 << "<none>"
                                 << "<none>";
        QTest::newRow("hot with reason")
            << QByteArray(R"(,"is_hot":1,"hot_reason":"首航")") << std::optional<QString>() << "是"
            << "首航"
            << "<none>";
        // Only the value 1 makes a photo hot here, so 2 reads as "否" rather than as a true flag. A
        // reason made of spaces counts as no reason and gets no row.
        QTest::newRow("hot 2, blank reason")
            << QByteArray(R"(,"is_hot":2,"hot_reason":"  ")") << std::optional<QString>() << "否"
            << "<none>"
            << "<none>";
        QTest::newRow("doubt from the entry") << QByteArray(R"(,"is_hot":0)") << entryDoubt << "否"
                                              << "<none>"
                                              << "队列里的存疑";
        QTest::newRow("detail doubt wins")
            << QByteArray(R"(,"uncertain_reasons":"详情存疑")") << entryDoubt << "—"
            << "<none>"
            << "详情存疑";
        // The detail decides as soon as it carries the key, even with a blank value. The entry's
        // text must not reappear in its place.
        QTest::newRow("blank detail doubt hides")
            << QByteArray(R"(,"uncertain_reasons":" ")") << entryDoubt << "—"
            << "<none>"
            << "<none>";
    }
    void hotAndDoubtRows() {
        QFETCH(QByteArray, extra);
        QFETCH(std::optional<QString>, entryDoubt);
        QFETCH(QString, hot);
        QFETCH(QString, hotReason);
        QFETCH(QString, doubt);
        detailExtra = extra;
        AdminPhotoItem photo = panelPhoto(10, QStringLiteral("approved"));
        photo.uncertainReasons = entryDoubt;
        auto workspace = shown(photo);
        QTRY_VERIFY(workspace->detail());
        const MacAdminDecisionPanel& panel = *workspace->decisionPanel();
        // The first row is awaited, since the panel may be filled a little after detail() is set.
        // The others are compared at once, because they come from the same detail.
        QTRY_COMPARE(panelFact(panel, QStringLiteral("HOT")), hot);
        QCOMPARE(panelFact(panel, QStringLiteral("HOT 原因")), hotReason);
        QCOMPARE(panelFact(panel, QStringLiteral("审核存疑")), doubt);
        QCOMPARE(panelFact(panel, QStringLiteral("照片编号")), QStringLiteral("10"));
    }

    // An approved photo: facts, the AI section without its button, the rejection reasons; no editor
    // and no decision bar, and no lock.
    void decidedPhotoShowsFactsOnly() {
        // The AI names one reason and the entry two, so the fact compared below can only have come
        // from the entry. The notes carry markup on purpose.
        detailExtra = R"(,"ai":{"action":"reject","reasons":["过曝"],"notes":"<b>n</b>"})";
        AdminPhotoItem photo = panelPhoto(11, QStringLiteral("rejected"));
        photo.rejectionReasons = QStringLiteral("过曝，脏点");
        auto workspace = shown(photo);
        QTRY_VERIFY(workspace->decisionPanel()->aiSection());
        MacAdminDecisionPanel* panel = workspace->decisionPanel();
        QCOMPARE(panelFact(*panel, QStringLiteral("拒绝原因")), QStringLiteral("过曝，脏点"));
        QCOMPARE(panel->aiNotesLabel()->text(), QStringLiteral("<b>n</b>"));
        // With Qt's default AutoText the label would take <b>n</b> for rich text and show a bold
        // n. PlainText keeps server text literal.
        QCOMPARE(panel->aiNotesLabel()->textFormat(), Qt::PlainText);
        QVERIFY(!panel->aiButton());
        QVERIFY(!panel->reasonEditor());
        QVERIFY(!panel->decisionBar());
        QCOMPARE(adminActions(*server), QStringList());
    }

    // "shown" tells whether the button exists at all, not whether it is enabled. It takes exactly
    // "approve" or "reject": "Reject" gets no button and is not translated either. Notes without
    // an action still give the section, but no suggestion row.
    void aiButtonVisibilityAndEnabling_data() {
        QTest::addColumn<QByteArray>("ai");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<QString>("reasons");
        // The suggestion reads in the interface language; an action the client does not know
        // shows as sent.
        QTest::newRow("approve") << QByteArray(R"({"action":"approve","reasons":["构图","曝光"]})") << true
                                 << "通过"
                                 << "构图，曝光";
        QTest::newRow("reject") << QByteArray(R"({"action":"reject"})") << true << "拒绝"
                                << "";
        QTest::newRow("other case") << QByteArray(R"({"action":"Reject","reasons":["噪点"]})") << false
                                    << "Reject"
                                    << "噪点";
        QTest::newRow("hold") << QByteArray(R"({"action":"hold"})") << false << "hold"
                              << "";
        QTest::newRow("no action") << QByteArray(R"({"notes":"x"})") << false << "<none>"
                                   << "";
    }
    void aiButtonVisibilityAndEnabling() {
        QFETCH(QByteArray, ai);
        QFETCH(bool, shown);
        QFETCH(QString, suggestion);
        QFETCH(QString, reasons);
        detailExtra = ",\"ai\":" + ai;
        // The fetched bool hides the method of the same name, hence the explicit this.
        auto workspace = this->shown(panelPhoto(12));
        QTRY_VERIFY(workspace->ready());
        MacAdminDecisionPanel* panel = workspace->decisionPanel();
        QVERIFY(panel->aiSection());
        QCOMPARE(panelFact(*panel, QStringLiteral("建议")), suggestion);
        QCOMPARE(panel->aiReasonsLabel()->text(), reasons);
        QCOMPARE(panel->aiButton() != nullptr, shown);
        if (!shown)
            return;
        QVERIFY(panel->aiButton()->isVisible());
        QVERIFY(panel->aiButton()->isEnabled());
        // A choice taken, a running submission, a lost lock: each disables it.
        workspace->reviewFlow()->choose(QStringLiteral("reject"));
        QVERIFY(!panel->aiButton()->isEnabled());
        // prepare() makes the button usable again after the choice, so the busy step below starts
        // from an enabled button and is tested on its own.
        workspace->reviewFlow()->prepare();
        QVERIFY(panel->aiButton()->isEnabled());
        workspace->reviewFlow()->setBusy(true);
        QVERIFY(!panel->aiButton()->isEnabled());
        // Busy is lifted before ready is taken away, so the last check can only be met by the lost
        // readiness.
        workspace->reviewFlow()->setBusy(false);
        workspace->reviewFlow()->setReady(false);
        QVERIFY(!panel->aiButton()->isEnabled());
    }

    // Only an exact "reject" is asked as a rejection; "REJECT" falls back to the general title.
    // The message keeps its "原因：" prefix when there are no reasons to follow it.
    void confirmationTexts_data() {
        QTest::addColumn<QByteArray>("ai");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("reject") << QByteArray(R"({"action":"reject","reasons":["过曝","偏左"]})")
                                << "是否拒绝此照片？"
                                << "原因：过曝，偏左";
        QTest::newRow("approve") << QByteArray(R"({"action":"approve","reasons":["好"]})") << "执行AI决策？"
                                 << "原因：好";
        QTest::newRow("other case") << QByteArray(R"({"action":"REJECT"})") << "执行AI决策？"
                                    << "原因：";
        QTest::newRow("no suggestion") << QByteArray() << "执行AI决策？"
                                       << "原因：";
    }
    void confirmationTexts() {
        QFETCH(QByteArray, ai);
        QFETCH(QString, title);
        QFETCH(QString, message);
        std::optional<PhotoDetail> detail;
        // An empty column leaves the optional unset, so the last row tests a detail that has not
        // arrived, not one that lacks a suggestion.
        if (!ai.isEmpty())
            detail = nlohmann::json::parse(reviewDetailJSON(1, ",\"ai\":" + ai).toStdString())
                         .at("photo")
                         .get<PhotoDetail>();
        QCOMPARE(MacAdminReview::aiConfirmTitle(detail), title);
        QCOMPARE(MacAdminReview::aiConfirmMessage(detail), message);
    }

    // The reasons are server text, but the separator between them follows the interface language.
    void aiReasonsJoinInTheInterfaceLanguage_data() {
        // The reasons stay as the server sent them in each language. English joins them with a
        // comma and a space, both Chinese variants with the full-width comma, and the prefix of
        // the message is translated along.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reasons");
        QTest::addColumn<QString>("message");
        QTest::newRow("Simplified") << "zh-Hans"
                                    << "过曝，偏左"
                                    << "原因：过曝，偏左";
        QTest::newRow("English") << "en"
                                 << "过曝, 偏左"
                                 << "Reasons: 过曝, 偏左";
        QTest::newRow("Traditional") << "zh-Hant"
                                     << "过曝，偏左"
                                     << "原因：过曝，偏左";
    }
    void aiReasonsJoinInTheInterfaceLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, reasons);
        QFETCH(QString, message);
        // The helpers take no language argument, so the preference has to be set before they build
        // their text.
        Preferences::shared().setValue(QStringLiteral("sv.mac.language"), language);
        const std::optional<PhotoDetail> detail =
            nlohmann::json::parse(
                reviewDetailJSON(1, R"(,"ai":{"action":"reject","reasons":["过曝","偏左"]})").toStdString())
                .at("photo")
                .get<PhotoDetail>();
        QCOMPARE(MacAdminReview::joinedAIReasons(*detail->ai), reasons);
        QCOMPARE(MacAdminReview::aiConfirmMessage(detail), message);
        // The preference is shared with the cases that follow, whose expected texts are Simplified
        // Chinese.
        Preferences::shared().remove(QStringLiteral("sv.mac.language"));
    }

    // The suggestion's reasons replace those ticked by hand; the confirmation's "确定" sends them.
    void aiSuggestionReplacesTickedReasons() {
        detailExtra = R"(,"ai":{"action":"reject","reasons":["过曝","偏左"]})";
        int completions = 0;
        auto workspace = shown(panelPhoto(13), &completions);
        QTRY_VERIFY(workspace->ready());
        MacAdminDecisionPanel* panel = workspace->decisionPanel();
        // Box 3 is "颜色不佳", which the suggestion does not name. If it turned up in the request, the
        // suggestion would have been added to the ticked reasons instead of replacing them.
        panel->reasonBoxes().at(3)->setChecked(true);
        QCOMPARE(workspace->reviewFlow()->reasons(), QSet<QString>{QStringLiteral("颜色不佳")});
        QVERIFY(panel->rejectButton()->isEnabled());

        QTest::keyClick(workspace.get(), Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY(workspace->aiConfirm());
        QCOMPARE(workspace->aiConfirm()->text(), QStringLiteral("是否拒绝此照片？"));
        QCOMPARE(workspace->aiConfirm()->informativeText(), QStringLiteral("原因：过曝，偏左"));
        // The reasons come from the server, so the labels inside the message box must not read
        // them as markup either.
        for (const QLabel* label : workspace->aiConfirm()->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // Clicks the default button, the one that Enter would press, so the case also fixes which
        // answer is the default.
        workspace->aiConfirm()->defaultButton()->click();
        QTRY_COMPARE(completions, 1);
        const QList<nlohmann::json> bodies = decisionBodies();
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first().at("action"), "reject");
        // The flow holds its reasons in a set, which has no order of its own. The request lists
        // them in code-point order, 偏 (U+504F) before 过 (U+8FC7), although the suggestion named
        // them the other way round.
        QCOMPARE(bodies.first().at("reasons"), nlohmann::json::array({"偏左", "过曝"}));
        // Stays false even though the decision came from the suggestion.
        QCOMPARE(bodies.first().at("use_ai"), false);
    }

    // A rejection needs at least one reason, and custom text counts as one unless it is blank.
    // Approving needs none. Rows with a suggestion go through applyAISuggestion(), the others
    // through decide().
    void decideRules_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("ai");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<bool>("sent");
        QTest::newRow("reject without reasons") << "reject" << QByteArray() << "" << false;
        QTest::newRow("AI reject without reasons")
            << "reject" << QByteArray(R"({"action":"reject"})") << "  " << false;
        QTest::newRow("AI reject, custom text")
            << "reject" << QByteArray(R"({"action":"reject"})") << "反光" << true;
        QTest::newRow("approve") << "approve" << QByteArray() << "" << true;
        QTest::newRow("AI approve") << "approve" << QByteArray(R"({"action":"approve","reasons":["好"]})")
                                    << "" << true;
    }
    void decideRules() {
        QFETCH(QString, action);
        QFETCH(QByteArray, ai);
        QFETCH(QString, custom);
        QFETCH(bool, sent);
        if (!ai.isEmpty())
            detailExtra = ",\"ai\":" + ai;
        auto workspace = shown(panelPhoto(14));
        QTRY_VERIFY(workspace->ready());
        workspace->reviewFlow()->setCustom(custom);
        if (ai.isEmpty()) {
            // The result is not looked at; the case judges by what reaches the server.
            auto deciding = workspace->decide(action);
            Q_UNUSED(deciding);
        } else {
            // Called directly, past the shortcut, so the request is expected without any
            // confirmation being answered.
            workspace->applyAISuggestion();
        }
        // Comparing with 0 would succeed at once, before an unwanted request could arrive. The
        // pause gives it 200 ms to show up; where a request is expected, the retrying comparison
        // does the waiting.
        QTest::qWait(sent ? 0 : 200);
        QTRY_COMPARE(decisionBodies().size(), sent ? 1 : 0);
        if (!sent) {
            // The choice is kept though nothing was sent, so the user can add a reason and go on.
            // It also keeps the AI button disabled, while approving stays open.
            QCOMPARE(workspace->reviewFlow()->choice(), std::optional<QString>(action));
            QVERIFY(workspace->decisionPanel()->approveButton()->isEnabled());
            if (workspace->decisionPanel()->aiButton())
                QVERIFY(!workspace->decisionPanel()->aiButton()->isEnabled());
        }
    }

    // A refused decision shows its text in red and leaves the buttons usable.
    void refusedDecisionKeepsTheButtons() {
        decisionReplies = {ScriptedReply::json(R"({"success":false,"message":"审核锁已失效"})")};
        int completions = 0;
        auto workspace = shown(panelPhoto(15), &completions);
        QTRY_VERIFY(workspace->ready());
        MacAdminDecisionPanel* panel = workspace->decisionPanel();
        QVERIFY(panel->reasonEditor()->isVisible());
        // Nothing is ticked or typed yet, so there is no reason to reject with.
        QVERIFY(!panel->rejectButton()->isEnabled());
        panel->reasonSections().at(2)->header()->click();
        // The boxes are numbered through the sections in one list; number 25 is "偏右", as the
        // request body confirms below.
        panel->reasonBoxes().at(25)->click();
        panel->customField()->setPlainText(QStringLiteral("自定"));
        // The key goes to the text field, so the shortcut has to work while the user is still
        // typing a reason.
        QTest::keyClick(panel->customField(), Qt::Key_R, Qt::AltModifier);
        QTRY_VERIFY(panel->failureLabel()->isVisible());
        QCOMPARE(panel->failureLabel()->text(), QStringLiteral("审核锁已失效"));
        // The completion callback belongs to accepted decisions only; a refusal must leave the
        // workspace with the photo.
        QCOMPARE(completions, 0);
        QVERIFY(panel->approveButton()->isEnabled());
        QVERIFY(panel->rejectButton()->isEnabled());
        QVERIFY(!panel->progress()->isVisible());
        // Ticked reasons and custom text travel in the same array, with nothing to mark which is
        // which.
        QCOMPARE(decisionBodies().first().at("reasons"), nlohmann::json::array({"偏右", "自定"}));
    }

    void exifList_data() {
        QTest::addColumn<PanelExif>("exif");
        QTest::addColumn<QStringList>("rows");
        using Exif = QMap<QString, QString>;
        // ISO starts with U+0049, 光 is U+5149 and 焦 is U+7126, which gives the expected order
        // whatever order the fields were written in.
        QTest::newRow("code-point order")
            << PanelExif(Exif{{"焦距", "200 mm"}, {"光圈", "f/8"}, {"ISO", "400"}})
            << QStringList{"ISO=400", "光圈=f/8", "焦距=200 mm"};
        QTest::newRow("blank value") << PanelExif(Exif{{"快门", "   "}}) << QStringList{"快门=—"};
        // Only the value of the white balance is translated. The same "自动" under another label
        // stays as it is, and so do the labels.
        QTest::newRow("white balance translated") << PanelExif(Exif{{"白平衡", "自动"}, {"相机", "自动"}})
                                                  << QStringList{"白平衡=Auto", "相机=自动"};
        // An empty map and a missing one give the same result, no rows at all.
        QTest::newRow("empty") << PanelExif(Exif{}) << QStringList{};
        QTest::newRow("missing") << PanelExif() << QStringList{};
    }
    void exifList() {
        // The alias is needed here: the comma between the map's template arguments would split the
        // macro's argument in two.
        QFETCH(PanelExif, exif);
        QFETCH(QStringList, rows);
        Preferences::shared().setValue(QStringLiteral("sv.mac.language"), QStringLiteral("en"));
        QStringList shown;
        for (const MacAdminInformationField& row : MacAdminReview::exifRows(exif))
            shown << row.label + u'=' + row.value;
        // Removed before the comparison, because a failing QCOMPARE returns from the function and
        // would leave the later cases in English.
        Preferences::shared().remove(QStringLiteral("sv.mac.language"));
        QCOMPARE(shown, rows);
    }

    // Space on the focused header folds the section. The state has to arrive in two places: the
    // workspace's showMetadata() and the visibility of the content.
    void exifSectionBindsShowMetadata() {
        auto workspace = shown(panelPhoto(16, QStringLiteral("approved")));
        QTRY_VERIFY(workspace->decisionPanel()->exifSection());
        MacCollapsibleSection* section = workspace->decisionPanel()->exifSection();
        QVERIFY(section->expanded());
        QVERIFY(workspace->decisionPanel()->exifEmptyLabel()); // the detail has no EXIF
        QCOMPARE(workspace->decisionPanel()->exifEmptyLabel()->text(), QStringLiteral("暂无 EXIF 信息"));
        section->header()->setFocus();
        QTest::keyClick(section->header(), Qt::Key_Space);
        QVERIFY(!workspace->showMetadata());
        QVERIFY(!section->content()->isVisible());
    }

    void aidBarArrangesByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("row");
        QTest::newRow("wide") << 600 << true;
        QTest::newRow("narrow") << 120 << false;
    }
    void aidBarArrangesByWidth() {
        QFETCH(int, width);
        QFETCH(bool, row);
        MacReviewAidBar bar;
        bar.resize(width, 200);
        bar.show();
        // The arrangement and the button geometry are read below, so the bar has to be on screen
        // and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.arrangedInRow(), row);
        const QRect grid = bar.gridButton()->geometry();
        const QRect pixels = bar.pixelsButton()->geometry();
        // In a row the second button lies to the right and overlaps the first in height; in a
        // column it starts below the first one's bottom edge.
        if (row)
            QVERIFY(pixels.left() > grid.right() && pixels.top() < grid.bottom());
        else
            QVERIFY(pixels.top() > grid.bottom());
        // Holds for the wide bar too. If the row's full width were the minimum, a layout could
        // never make the bar narrow enough to stack its buttons.
        QVERIFY(bar.minimumSizeHint().width() <= 120);
    }

    void aidsAndTheirKeys() {
        auto workspace = shown(panelPhoto(17, QStringLiteral("approved")));
        QTRY_VERIFY(workspace->detail());
        MacReviewAidBar* bar = workspace->aidBar();
        QTest::keyClick(workspace.get(), Qt::Key_G, Qt::AltModifier);
        QVERIFY(workspace->grid());
        QVERIFY(bar->gridButton()->isChecked());
        bar->spotButton()->click();
        QVERIFY(workspace->spot());
        // A zoom other than 1 is set first, so the check further down proves that going to actual
        // pixels resets it.
        workspace->setZoom(2.0);
        // The button names what a click will do, not the present state: "100%" while the image is
        // fitted, "适合窗口" while it is at actual pixels.
        QCOMPARE(bar->pixelsButton()->text(), QStringLiteral("100%"));
        QTest::keyClick(workspace.get(), Qt::Key_1, Qt::ControlModifier);
        QVERIFY(workspace->actualPixels());
        QCOMPARE(workspace->zoom(), 1.0);
        QCOMPARE(bar->pixelsButton()->text(), QStringLiteral("适合窗口"));
        bar->pixelsButton()->click();
        QVERIFY(!workspace->actualPixels());
    }

    void previewWithoutAddressMakesNoRequest() {
        withoutImage = true;
        // Image downloads of earlier cases may still come in.
        QTest::qWait(300);
        server->clearRequests();
        auto workspace = shown(panelPhoto(18, QStringLiteral("approved")));
        QTRY_VERIFY(workspace->detail());
        // The key is the photo's id even when there is no image to load for it.
        QCOMPARE(workspace->previewKey(), std::optional<qint64>(18));
        // Leaves time for a request that should not happen; without the pause the loop below would
        // pass too early.
        QTest::qWait(200);
        for (const RecordedRequest& request : server->requests())
            QVERIFY2(!request.path.startsWith(u"uploads/"), qPrintable(request.path));
        QVERIFY(!workspace->histogram());
        QVERIFY(!workspace->histogramStrip()->isVisible());
    }

    // The histogram is counted off the main thread: the event loop keeps turning meanwhile, and the
    // strip shows the luminance bins once they are in.
    void histogramIsComputedAside() {
        // Six million pixels, so that the counting takes long enough to be noticed if it held up
        // the event loop.
        previewBytes = panelPNG(3000, 2000);
        int ticks = 0;
        QTimer ticker;
        // A timer with interval 0 fires whenever the event loop has nothing else to do, so its
        // ticks show that the loop is turning.
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        auto workspace = shown(panelPhoto(19, QStringLiteral("approved")));
        // Starts at -1, so a signal that never came also fails the check for a positive count.
        int ticksAtImage = -1;
        connect(workspace.get(), &MacAdminReview::histogramChanged, [&] {
            // Guards against a signal sent while there is no histogram; only one that brings bins
            // records the ticks.
            if (workspace->histogram())
                ticksAtImage = ticks;
        });
        ticker.start();
        QTRY_VERIFY(workspace->histogram());
        QVERIFY(ticksAtImage > 0);
        // One bin for each level of an 8-bit luminance.
        QCOMPARE(workspace->histogram()->luminance.size(), 256);
        QVERIFY(workspace->histogramStrip()->isVisible());
        QCOMPARE(workspace->histogramChart()->height(), 75);
        QCOMPARE(workspace->histogramChart()->values(), workspace->histogram()->luminance);
    }

    // A workspace that goes while its histogram is counted takes nothing in afterwards.
    void histogramOfAGoneWorkspaceIsDropped() {
        previewBytes = panelPNG(2000, 1500);
        auto workspace = shown(panelPhoto(20, QStringLiteral("approved")));
        // Once the server has seen the image request, the download or the counting may still be
        // under way when the workspace goes.
        QTRY_VERIFY(!server->requestsTo(QStringLiteral("uploads/x.jpg")).isEmpty());
        workspace.reset();
        // Keeps the event loop running so that a late result can be delivered. There is nothing
        // left to compare: a result that touched the destroyed workspace could show only as a
        // crash during this wait.
        QTest::qWait(500);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it.
SKYVANE_TEST_MAIN(TestDecisionPanel)
#include "tst_decisionpanel.moc"
