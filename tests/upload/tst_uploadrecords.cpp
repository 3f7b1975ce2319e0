/*
 * Checks how the upload replies decode from JSON, and how the reset time and a registration are
 * turned into text, all without a server. Each decoded reply is flattened into one line, so a row
 * states a body next to its whole outcome, and a body that does not fit gives "undecodable". The
 * reset time depends on the language stored in the shared preferences, which its test sets and
 * cleanup removes again.
 */
#include "support/TestMain.h"

#include "model/JsonRead.h"
#include "net/Preferences.h"
#include "support/Show.h"
#include "upload/UploadEndpoints.h"
#include "upload/UploadRecords.h"

using namespace skyvane;
using namespace skyvane::test;

namespace {

// T cannot be left to deduction from the body, so callers name it, and describe must take that
// same type. A failed decode is turned into text too, which lets good and bad bodies share one
// table.
template <class T> QString decodedOrFail(const QByteArray& body, QString (*describe)(const T&)) {
    const std::optional<T> value = json::decode<T>(body);
    return value ? describe(*value) : QStringLiteral("undecodable");
}

// Absent values are printed as "none". Fields such as reject_deductions and date are not printed,
// so the rows show only that these do not stop the decoding, not what they hold.
QString describeQuota(const UploadQuotaResponse& r) {
    QString text =
        QStringLiteral("success=") + show(r.success) + QStringLiteral(" message=") + show(r.message);
    // The quota may be missing, as in a refusal, and must be checked before it is dereferenced.
    if (!r.quota)
        return text + QStringLiteral(" quota=none");
    const UploadQuotaStatus& q = *r.quota;
    // The three numbers fill %1 to %3 one at a time. The six texts go in with a single call, which
    // replaces their markers in one pass, so a % inside one of them is not taken for another
    // marker.
    return text + QStringLiteral(" %1/%2/%3 can=%4 unlimited=%5 cards=%6 rate=%7 next=%8 period=%9")
                      .arg(q.limit)
                      .arg(q.remaining)
                      .arg(q.used)
                      .arg(show(q.canUpload), show(q.unlimited), show(q.resetCards), show(q.passRate),
                           show(q.nextResetAt), show(q.period));
}

// All six values go in with one call for the same reason: the message is free text from the
// server.
QString describeUpload(const UploadResponse& r) {
    return QStringLiteral("success=%1 message=%2 id=%3 ahead=%4 percent=%5 wait=%6")
        .arg(show(r.success), show(r.message), show(r.photoID), show(r.queueAheadCount),
             show(r.queueProgressPercent), show(r.expectedWaitSeconds));
}

QString describeLookup(const RegistrationLookupResponse& r) {
    if (!r.result)
        return QStringLiteral("success=") + show(r.success) + QStringLiteral(" result=none");
    return QStringLiteral("success=%1 reg=%2 model=%3 airline=%4")
        .arg(show(r.success), show(r.result->registrationNumber), show(r.result->aircraftModel),
             show(r.result->airline));
}

} // namespace

class UploadRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test, also after a failed one, so a language set by nextResetText does not
    // carry over into the next row.
    void cleanup() { Preferences::shared().remove(QString::fromLatin1(kLanguageKey)); }

    void quotaReplies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("required only")
            << QByteArray(R"({"success":true,"quota":{"limit":10,"remaining":3,"used":7,"can_upload":true}})")
            << "success=true message=none 10/3/7 can=true unlimited=none cards=none rate=none next=none "
               "period=none";
        // Here 12 are used of a limit of 10. Decoding takes the numbers as they come and does not
        // check them against each other.
        QTest::newRow("every field, nulls as absent")
            << QByteArray(
                   R"({"success":true,"message":"ok","quota":{"limit":10,"remaining":0,"used":12,"reject_deductions":1,)"
                   R"("appeal_restores":null,"date":"2026-05-01","can_upload":false,"unlimited":true,"approved_count":4,)"
                   R"("submitted_count":8,"pass_rate":0.5,"reset_cards":2,"next_reset_at":"2026-05-04T00:00:00+08:00","period":"week"}})")
            << "success=true message=ok 10/0/12 can=false unlimited=true cards=2 rate=0.5 "
               "next=2026-05-04T00:00:00+08:00 period=week";
        QTest::newRow("refusal without quota") << QByteArray(R"({"success":false,"message":"请先登录"})")
                                               << "success=false message=请先登录 quota=none";
        // The quota as a whole may be absent, but once it is there can_upload is required, and its
        // absence fails the entire reply.
        QTest::newRow("can_upload missing")
            << QByteArray(R"({"success":true,"quota":{"limit":10,"remaining":3,"used":7}})") << "undecodable";
        // Text is not converted to a number, even when it contains only digits.
        QTest::newRow("integer as text")
            << QByteArray(
                   R"({"success":true,"quota":{"limit":"10","remaining":3,"used":7,"can_upload":true}})")
            << "undecodable";
        QTest::newRow("flag as 1")
            << QByteArray(R"({"success":true,"quota":{"limit":10,"remaining":3,"used":7,"can_upload":1}})")
            << "undecodable";
        // Optional means absent or null. A value of the wrong type is not treated as absent but
        // fails the reply.
        QTest::newRow("optional of the wrong kind")
            << QByteArray(
                   R"({"success":true,"quota":{"limit":10,"remaining":3,"used":7,"can_upload":true,"reset_cards":true}})")
            << "undecodable";
        QTest::newRow("success as text") << QByteArray(R"({"success":"true"})") << "undecodable";
        // 10.5 is rejected and not cut down to 10.
        QTest::newRow("real limit")
            << QByteArray(
                   R"({"success":true,"quota":{"limit":10.5,"remaining":3,"used":7,"can_upload":true}})")
            << "undecodable";
    }
    void quotaReplies() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(decodedOrFail<UploadQuotaResponse>(body, describeQuota), expected);
    }

    void uploadReplies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all")
            << QByteArray(
                   R"({"success":true,"message":"已提交","photo_id":9,"queue_ahead_count":2,"queue_progress_percent":40,"expected_wait_seconds":600})")
            << "success=true message=已提交 id=9 ahead=2 percent=40 wait=600";
        // A null photo_id gives the same outcome as the keys that are missing here.
        QTest::newRow("refusal")
            << QByteArray(R"({"success":false,"message":"本周额度已用完","photo_id":null})")
            << "success=false message=本周额度已用完 id=none ahead=none percent=none wait=none";
        QTest::newRow("id as text") << QByteArray(R"({"success":true,"photo_id":"9"})") << "undecodable";
        // The percentage has to be an integer as well, so 40.5 fails although it is a sensible
        // number.
        QTest::newRow("percent as real")
            << QByteArray(R"({"success":true,"queue_progress_percent":40.5})") << "undecodable";
        QTest::newRow("no success") << QByteArray(R"({"message":"x"})") << "undecodable";
    }
    void uploadReplies() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(decodedOrFail<UploadResponse>(body, describeUpload), expected);
    }

    void lookupReplies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("found")
            << QByteArray(
                   R"({"success":true,"result":{"registration_number":"B-6543","aircraft_model":"A330-343","airline":"Air China"}})")
            << "success=true reg=B-6543 model=A330-343 airline=Air China";
        // The null airline and the two missing fields cannot be told apart afterwards.
        QTest::newRow("partial") << QByteArray(R"({"success":true,"result":{"airline":null}})")
                                 << "success=true reg=none model=none airline=none";
        // Null stands for no result, whereas the empty list in the last row is the wrong type and
        // fails.
        QTest::newRow("not found") << QByteArray(R"({"success":false,"result":null})")
                                   << "success=false result=none";
        QTest::newRow("model as number")
            << QByteArray(R"({"success":true,"result":{"aircraft_model":330}})") << "undecodable";
        QTest::newRow("result as list") << QByteArray(R"({"success":true,"result":[]})") << "undecodable";
    }
    void lookupReplies() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(decodedOrFail<RegistrationLookupResponse>(body, describeLookup), expected);
    }

    void nextResetText_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Both constants name one instant: midnight at +08:00 is 16:00 UTC on the day before.
        // Their rows must therefore give the same text.
        const QString may4 = QStringLiteral("2026-05-04T00:00:00+08:00");
        const QString may4Utc = QStringLiteral("2026-05-03T16:00:00Z");
        QTest::newRow("zh-Hans offset") << "zh-Hans" << may4 << "5月4日 00:00";
        QTest::newRow("zh-Hans Z") << "zh-Hans" << may4Utc << "5月4日 00:00";
        QTest::newRow("en offset") << "en" << may4 << "May 4, 00:00";
        QTest::newRow("en Z") << "en" << may4Utc << "May 4, 00:00";
        QTest::newRow("zh-Hant offset") << "zh-Hant" << may4 << "5月4日 00:00";
        // 11:30 at -04:30 is 16:00 UTC, again midnight of May 4 in Shanghai. The half hour shows
        // that the minutes of the offset count too.
        QTest::newRow("zh-Hant negative offset")
            << "zh-Hant" << QStringLiteral("2026-05-03T11:30:00-04:30") << "5月4日 00:00";
        // From here on nothing is shown, marked by a tilde. A time needs the T, a zone, an
        // upper-case Z, whole seconds, a real date and an offset below 24 hours; a time without a
        // zone is not guessed at.
        QTest::newRow("space, no offset") << "en" << QStringLiteral("2026-05-04 00:00:00") << "~";
        QTest::newRow("no zone") << "en" << QStringLiteral("2026-05-04T00:00:00") << "~";
        QTest::newRow("fraction") << "en" << QStringLiteral("2026-05-04T00:00:00.5Z") << "~";
        QTest::newRow("bad day") << "en" << QStringLiteral("2026-02-30T00:00:00Z") << "~";
        QTest::newRow("bad offset") << "en" << QStringLiteral("2026-05-04T00:00:00+24:00") << "~";
        QTest::newRow("lower-case z") << "en" << QStringLiteral("2026-05-04T00:00:00z") << "~";
        QTest::newRow("absent") << "en" << QStringLiteral("~") << "~";
    }
    // In Los Angeles the same instant is 09:00 on May 3, so using the local zone by mistake would
    // change both the day and the hour.
    void nextResetText() {
        QFETCH(QString, language);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // Not the computer's zone: the text is always in Shanghai time.
        qputenv("TZ", "America/Los_Angeles");
        // nextResetText takes no language argument, so the choice has to be in the preferences
        // before it is called.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        UploadQuotaStatus quota;
        quota.nextResetAt = opt(value);
        const std::optional<QString> text = quota.nextResetText();
        // ICU separates some parts with narrow or no-break spaces; compare with plain ones.
        QCOMPARE(text ? QString(*text).replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ')
                      : QStringLiteral("~"),
                 expected);
    }

    // Normalising keeps letters and numbers, upper-cases them and drops the rest. It is what lets
    // "B 6543" and "b-6543" count as the same registration.
    void normalized_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower case with hyphen and space") << "b-65 43"
                                                          << "B6543";
        QTest::newRow("already normal") << "B6543"
                                        << "B6543";
        QTest::newRow("punctuation only") << " -/.\t"
                                          << "";
        // The full-width hyphen is dropped like the plain one, but the letters and digits are not
        // converted to ASCII. This form therefore does not equal B6543.
        QTest::newRow("full-width letters and digits kept") << "ｂ－６５４３"
                                                            << "Ｂ６５４３";
        QTest::newRow("other scripts are letters") << "jа-1 日本"
                                                   << "JА1日本";
        // The numeral is a number but not a decimal digit, so a test for letters and decimal
        // digits alone would lose it.
        QTest::newRow("roman numeral is a number") << "Ⅻ-x"
                                                   << "ⅫX";
        // The bold A takes two UTF-16 units, neither of which is a letter by itself, so the text
        // must be read by code point. The plane is a symbol and goes, along with the variation
        // selector after it.
        QTest::newRow("emoji dropped, supplementary letter kept") << "9h✈️-𝐀bc"
                                                                  << "9H𝐀BC";
    }
    void normalized() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(normalizedRegistration(text), expected);
    }
};

SKYVANE_TEST_MAIN(UploadRecordsTest)
#include "tst_uploadrecords.moc"
