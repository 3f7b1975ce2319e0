/*
 * Checks how announcement HTML is reduced to plain text, how the key of a dismissed announcement
 * is built, and how the JSON reply that carries an announcement decodes. The table-driven tests
 * turn each result into one text, with a marker for an absent value, so a row can state absent,
 * empty and filled results alike. A data function fills the table that the test of the same name
 * fetches from, so column names and types must agree between the two.
 */
#include "support/TestMain.h"

#include "model/Announcement.h"
#include "model/JsonRead.h"

using namespace skyvane;

class TestAnnouncement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows give the input and the text expected from it. The marker is needed because absent and
    // empty are different results here, and a plain QString column cannot hold both.
    void plainText_data() {
        QTest::addColumn<QString>("html");     // "~": absent
        QTest::addColumn<QString>("expected"); // "~": absent
        QTest::newRow("absent") << "~"
                                << "~";
        QTest::newRow("spaces around") << "  系统维护通知 \n"
                                       << "系统维护通知";
        // U+3000, the ideographic space, counts as white space too, so trimming leaves nothing and
        // the result is absent rather than empty.
        QTest::newRow("white space only") << " \n\t\u3000"
                                          << "~";
        QTest::newRow("empty") << ""
                               << "~";
        // Line-break tags match in any letter case, with or without a slash or a space before it,
        // and each becomes one newline.
        QTest::newRow("line-break tags") << "一<BR>二<Br/>三<bR />四"
                                         << "一\n二\n三\n四";
        QTest::newRow("paragraph") << "<p>维护</p>"
                                   << "维护";
        // Unlike blank input, markup with no text inside gives a present, empty text.
        QTest::newRow("empty paragraph") << "<p></p>"
                                         << "";
        // The newline in the result is the one between the two paragraphs in the input; the
        // closing tag adds none of its own.
        QTest::newRow("tags with attributes") << "<p class=\"x\">a <b>b</b></p>\n<p>c</p>"
                                              << "a b\nc";
        QTest::newRow("entities stay") << "<p>A &amp; B&nbsp;C</p>"
                                       << "A &amp; B&nbsp;C";
        // A "<" with no ">" after it opens no tag, so it stays, and only the outer spaces go.
        QTest::newRow("unclosed lt") << "  a < b  "
                                     << "a < b";
        QTest::newRow("lt without gt after a tag") << "<i>x</i> 1 < 2"
                                                   << "x 1 < 2";
        QTest::newRow("script is text, not markup") << "<script>alert(1)</script>"
                                                    << "alert(1)";
        QTest::newRow("inner spaces kept") << "<div>a  \n\n b</div>"
                                           << "a  \n\n b";
        QTest::newRow("tag across lines") << "<a\nhref='x'>link</a>"
                                          << "link";
        // Brackets with nothing between them are no tag and stay, while the space left before the
        // removed line break is trimmed.
        QTest::newRow("empty brackets stay") << "a <> b <br>"
                                             << "a <> b";
    }
    void plainText() {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        const auto input = html == u"~" ? std::nullopt : std::optional<QString>(html);
        const auto result = announcementPlainText(input);
        QCOMPARE(result ? *result : QStringLiteral("~"), expected);
        if (expected.isEmpty())
            QVERIFY(result.has_value()); // present and empty, not absent
    }

    void dismissalKey() {
        // The key is the id, the separator U+001F and the update time. The escape takes exactly
        // four hex digits, so the year after it stays ordinary text.
        QCOMPARE(announcementDismissalKey(12, QStringLiteral("2026-10-23 08:00:00")),
                 QStringLiteral("12\u001F2026-10-23 08:00:00"));
        QCOMPARE(announcementDismissalKey(std::nullopt, std::nullopt), QStringLiteral("0\u001F"));
        QCOMPARE(announcementDismissalKey(0, QString()),
                 announcementDismissalKey(std::nullopt, std::nullopt));
        QVERIFY(announcementDismissalKey(12, QStringLiteral("a")) !=
                announcementDismissalKey(12, QStringLiteral("b")));
        // Without the separator both keys would read "12a": 1 followed by "2a", and 12 followed by
        // "a".
        QVERIFY(announcementDismissalKey(1, QStringLiteral("2a")) !=
                announcementDismissalKey(12, QStringLiteral("a")));
    }

    void decoding_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "fail" or data: id|showBanner|updatedAt, or "no data"
        QTest::newRow("full")
            << R"({"success":true,"data":{"id":3,"popup_content":"<p>x</p>","banner_content":"b","show_banner":true,"updated_at":"t"}})"
            << "3|true|t";
        QTest::newRow("no data") << R"({"success":true})"
                                 << "no data";
        QTest::newRow("data null") << R"({"success":false,"message":"m","data":null})"
                                   << "no data";
        QTest::newRow("empty data") << R"({"success":true,"data":{}})"
                                    << "none|none|none";
        // The flag is read strictly: neither 1 nor "true" passes for a boolean, and one bad field
        // fails the whole reply.
        QTest::newRow("show_banner number") << R"({"success":true,"data":{"show_banner":1}})"
                                            << "fail";
        QTest::newRow("show_banner text") << R"({"success":true,"data":{"show_banner":"true"}})"
                                          << "fail";
        QTest::newRow("id as text") << R"({"success":true,"data":{"id":"3"}})"
                                    << "fail";
        QTest::newRow("data text") << R"({"success":true,"data":"x"})"
                                   << "fail";
        QTest::newRow("no success") << R"({"data":null})"
                                    << "fail";
    }
    void decoding() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto reply = json::decode<SiteAnnouncementResponse>(json.toUtf8());
        QString got = QStringLiteral("fail");
        // A reply that reads but has no data must be told apart first, since the next branch
        // dereferences the data.
        if (reply && !reply->data) {
            got = QStringLiteral("no data");
        } else if (reply) {
            const auto& d = *reply->data;
            got = (d.id ? QString::number(*d.id) : QStringLiteral("none")) + u'|' +
                  (d.showBanner ? (*d.showBanner ? QStringLiteral("true") : QStringLiteral("false"))
                                : QStringLiteral("none")) +
                  u'|' + d.updatedAt.value_or(QStringLiteral("none"));
        }
        QCOMPARE(got, expected);
    }
};

SKYVANE_TEST_MAIN(TestAnnouncement)
#include "tst_announcement.moc"
