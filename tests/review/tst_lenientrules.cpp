/*
 * Checks how loosely typed JSON values are read as text, integers, doubles and flags, and which
 * ones are refused. One table drives the readers: each row names a rule, a JSON value and the
 * expected result, and applyLenientRule() turns the different return types into text so that they
 * fit one column. The remaining cases check how a flexible flag is written back and that the AI
 * suggestion follows the same conventions when it is parsed.
 */
#include "support/TestMain.h"

#include "model/AiTestSuggestion.h"
#include "model/LenientRules.h"

#include <nlohmann/json.hpp>

using namespace skyvane;

namespace {

// One rule applied to {"v": <value>} (or to {} when the value is "absent"), as a line of text.
QString applyLenientRule(const QString& rule, const QByteArray& value) {
    // The word absent is compared as raw bytes and never parsed. It cannot clash with a real
    // value, since a JSON text would carry its quotes.
    const nlohmann::json object = value == "absent"
                                      ? nlohmann::json::object()
                                      : nlohmann::json::parse("{\"v\":" + value.toStdString() + "}");
    // Stands for an empty optional. Texts are wrapped in quotes below, so a value that really
    // reads none would still look different.
    const auto none = QStringLiteral("none");
    if (rule == u"text") {
        const auto r = readLenientText(object, "v");
        return r ? u'"' + *r + u'"' : none;
    }
    if (rule == u"int") {
        const auto r = readLenientInt(object, "v");
        return r ? QString::number(*r) : none;
    }
    if (rule == u"double") {
        const auto r = readLenientDouble(object, "v");
        // 17 significant digits are enough to tell any two doubles apart, so a small reading error
        // is not rounded away. The g format drops trailing zeros, and 12.5 stays "12.5".
        return r ? QString::number(*r, 'g', 17) : none;
    }
    if (rule == u"flag") {
        const auto r = readLenientFlag(object, "v");
        return r ? (*r ? QStringLiteral("true") : QStringLiteral("false")) : none;
    }
    if (rule == u"flexible") {
        const auto r = readFlexibleBool(object, "v");
        return r ? (r->value ? QStringLiteral("true") : QStringLiteral("false")) : none;
    }
    // A misspelt rule in the table stops the program instead of passing as a missing value. The
    // call does not return, so no return statement follows.
    qFatal("unknown rule");
}

} // namespace

class TestLenientRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rules_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        // The value stays a byte array because it is raw JSON; texts in it therefore need their
        // own quotes, which is why those rows use raw string literals.
        const auto row = [](const char* name, const char* rule, const char* value, const QString& expected) {
            QTest::newRow(name) << QString::fromLatin1(rule) << QByteArray(value) << expected;
        };
        // readLenientText
        row("text: absent", "text", "absent", "none");
        row("text: null", "text", "null", "none");
        row("text: text", "text", R"("过曝")", "\"过曝\"");
        row("text: integer", "text", "42", "\"42\"");
        // A real without a fraction loses its decimal point, so 42 and 42.0 read the same.
        row("text: integral real", "text", "42.0", "\"42\"");
        row("text: real", "text", "0.1", "\"0.1\"");
        row("text: flag", "text", "true", "\"1\"");
        // Lists are joined with a full-width semicolon. A single entry that is not a text voids
        // the whole list, as the next row shows.
        row("text: list of texts", "text", R"(["过曝","脏点"])", "\"过曝；脏点\"");
        row("text: mixed list", "text", R"(["a",1])", "none");
        row("text: object", "text", "{}", "none");
        // 1e20 has no fraction either, but lies above the 64-bit limit of about 9.22e18, so it
        // cannot be written as an integer like 42.0 and keeps its exponent.
        row("text: beyond 64 bits does not stop", "text", "1e20", "\"1e+20\"");
        // readLenientInt
        row("int: integer", "int", "42", "42");
        row("int: text", "int", R"("42")", "42");
        row("int: signed text", "int", R"("+7")", "7");
        row("int: real truncated", "int", "42.9", "42");
        // Truncation goes towards zero; rounding down would give -43.
        row("int: negative real truncated", "int", "-42.9", "-42");
        row("int: non-numeric text", "int", R"("abc")", "none");
        // Truncation is for JSON numbers only. A text has to be a whole number itself, so "4.5" is
        // refused while 42.9 is accepted.
        row("int: decimal text", "int", R"("4.5")", "none");
        row("int: flag", "int", "true", "none");
        row("int: absent", "int", "absent", "none");
        row("int: largest", "int", "9223372036854775807", "9223372036854775807");
        // This is 2^64 - 1, which the JSON library holds as an unsigned number. Cast to a signed
        // 64-bit integer it would turn into -1, so it has to be refused.
        row("int: beyond 64 bits", "int", "18446744073709551615", "none");
        row("int: huge real", "int", "1e300", "none");
        row("int: long digit text", "int", R"("99999999999999999999")", "none");
        // readLenientDouble
        row("double: real", "double", "12.5", "12.5");
        row("double: integer", "double", "3", "3");
        row("double: text", "double", R"("12.5")", "12.5");
        row("double: exponent text", "double", R"("1e3")", "1000");
        // Common number parsers accept "inf"; the rule refuses it, so that no infinity gets in
        // through a text.
        row("double: text inf", "double", R"("inf")", "none");
        row("double: word", "double", R"("twelve")", "none");
        row("double: flag", "double", "false", "none");
        row("double: null", "double", "null", "none");
        // readLenientFlag
        row("flag: true", "flag", "true", "true");
        row("flag: zero", "flag", "0", "false");
        // Tested against zero as a real. Truncating to an integer first would make 0.5 false.
        row("flag: non-zero real", "flag", "0.5", "true");
        row("flag: YES", "flag", R"("YES")", "true");
        row("flag: No", "flag", R"("No")", "false");
        // Here the two flag rules part: an unknown text is no value for readLenientFlag(), but
        // false for readFlexibleBool(), as the rows below show.
        row("flag: other text", "flag", R"("maybe")", "none");
        row("flag: list", "flag", "[1]", "none");
        row("flag: absent", "flag", "absent", "none");
        // FlexibleBool
        row("flexible: yes any case", "flexible", R"("yEs")", "true");
        row("flexible: one", "flexible", "1", "true");
        row("flexible: true", "flexible", "true", "true");
        row("flexible: no", "flexible", R"("no")", "false");
        row("flexible: other text", "flexible", R"("maybe")", "false");
        row("flexible: zero", "flexible", "0", "false");
        // The flexible rule gives false even for an object. Only null and a missing key leave it
        // without a value.
        row("flexible: object", "flexible", "{}", "false");
        row("flexible: null is none", "flexible", "null", "none");
        row("flexible: absent is none", "flexible", "absent", "none");
    }
    void rules() {
        QFETCH(QString, rule);
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QCOMPARE(applyLenientRule(rule, value), expected);
    }

    // The wrapper must be written as a bare true, not as an object with a "value" member.
    void flexibleBoolWritesAPlainFlag() {
        nlohmann::json out;
        to_json(out, FlexibleBool{true});
        QCOMPARE(QString::fromStdString(out.dump()), QStringLiteral("true"));
    }

    // The AI suggestion reads through the same rules.
    void aiSuggestionReasons_data() {
        // A single text becomes a list of one and integers become texts. An empty text leaves the
        // reasons unset instead of giving an empty list, so "expected" is not used in that row.
        QTest::addColumn<QByteArray>("reasons");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("present");
        QTest::newRow("one text") << QByteArray(R"("颜色不佳")") << QStringList{"颜色不佳"} << true;
        QTest::newRow("integers") << QByteArray("[3,4]") << QStringList{"3", "4"} << true;
        QTest::newRow("texts") << QByteArray(R"(["a","b"])") << QStringList{"a", "b"} << true;
        QTest::newRow("empty text") << QByteArray(R"("")") << QStringList{} << false;
    }
    void aiSuggestionReasons() {
        QFETCH(QByteArray, reasons);
        QFETCH(QStringList, expected);
        QFETCH(bool, present);
        AiTestSuggestion s;
        // The confidence is sent as a text in each row, to show that the number is read leniently
        // too. 0.75 is exact in binary, so it can be compared for equality.
        from_json(nlohmann::json::parse("{\"reasons\":" + reasons.toStdString() + R"(,"confidence":"0.75"})"),
                  s);
        QCOMPARE(s.reasons.has_value(), present);
        // Only a present list may be dereferenced.
        if (present)
            QCOMPARE(QStringList(*s.reasons), expected);
        QCOMPARE(s.confidence, std::optional<double>(0.75));
    }
};

SKYVANE_TEST_MAIN(TestLenientRules)
#include "tst_lenientrules.moc"
