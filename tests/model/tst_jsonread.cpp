/*
 * Checks the readers that turn JSON members into Qt and C++ values, strict ones first and then the
 * forgiving ones. In the table tests, a row's JSON text becomes member "k" of a small object, a
 * string in the row picks the reader, and the result is turned into text and compared. A reader
 * that throws DecodeError is folded into the text "fail", so refusals sit in the same tables as
 * values. The remaining tests decode whole replies into a small record type, where failure shows
 * as an empty result instead of an exception.
 */
#include "support/TestMain.h"

#include "support/Show.h"

#include "model/JsonRead.h"

using namespace skyvane;
using skyvane::test::show;
using Json = nlohmann::json;

namespace {

// The smallest element that can go wrong in both ways: id must be there and be an integer, while
// name may be missing.
struct Record {
    qint64 id = 0;
    std::optional<QString> name;
};

// The JSON library finds this by argument-dependent lookup, so it must stay in the same namespace
// as Record. The object check comes first, which is why "[]" is refused as a Record.
void from_json(const Json& json, Record& out) {
    skyvane::json::requireObject(json);
    out.id = skyvane::json::required<qint64>(json, "id");
    out.name = skyvane::json::optional<QString>(json, "name");
}

Json member(const char* text) {
    // A braced list holding one pair whose first part is a string becomes an object, not an array.
    // The text must be valid JSON, because parsing happens outside outcome() and a malformed row
    // would not count as "fail".
    return Json{{"k", Json::parse(text)}};
}

// Runs a reader that may fail; "fail" stands for its failure.
template <class F> QString outcome(F&& read) {
    // Only DecodeError becomes "fail"; another exception type passes through, so a crash of a
    // different kind cannot satisfy a row that expects refusal.
    try {
        return read();
    } catch (const DecodeError&) {
        return QStringLiteral("fail");
    }
}

} // namespace

class TestJsonRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Strict kinds: what each accepts, with "fail" for the wrong kind.
    void strictKinds_data() {
        // These words are matched in strictKinds(), so a new kind needs a branch there as well.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("int 5") << "int"
                               << "5"
                               << "5";
        // A real with no fraction counts as an integer, so 5.0 gives 5 while 3.7 in the next row
        // is refused rather than cut.
        QTest::newRow("int 5.0") << "int"
                                 << "5.0"
                                 << "5";
        QTest::newRow("int 3.7") << "int"
                                 << "3.7"
                                 << "fail";
        QTest::newRow("int true") << "int"
                                  << "true"
                                  << "fail";
        QTest::newRow("int text") << "int"
                                  << "\"5\""
                                  << "fail";
        // This is 2^63, one more than the largest qint64, so it must be refused instead of
        // wrapping to a negative number. The next row, -2^63, is the smallest value that still
        // fits.
        QTest::newRow("int too big") << "int"
                                     << "9223372036854775808"
                                     << "fail";
        QTest::newRow("int min") << "int"
                                 << "-9223372036854775808"
                                 << "-9223372036854775808";
        QTest::newRow("text") << "text"
                              << "\"a\""
                              << "a";
        QTest::newRow("text number") << "text"
                                     << "1"
                                     << "fail";
        QTest::newRow("flag") << "flag"
                              << "false"
                              << "false";
        QTest::newRow("flag 1") << "flag"
                                << "1"
                                << "fail";
        QTest::newRow("flag text") << "flag"
                                   << "\"true\""
                                   << "fail";
        // The opposite direction is allowed: an integer is accepted where a real is wanted, and
        // 2.0 prints as "2".
        QTest::newRow("real int") << "real"
                                  << "2"
                                  << "2";
        // The space is what makes this fail; the next row shows that a relative path without one
        // is accepted.
        QTest::newRow("url relative") << "url"
                                      << "\"uploads/a b.jpg\""
                                      << "fail";
        QTest::newRow("url path") << "url"
                                  << "\"uploads/a.jpg\""
                                  << "uploads/a.jpg";
        QTest::newRow("url empty") << "url"
                                   << "\"\""
                                   << "fail";
        // A null member is present but holds no value, and a required read treats that as failure.
        QTest::newRow("null required") << "text"
                                       << "null"
                                       << "fail";
    }
    void strictKinds() {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // The temporary byte array lives until the end of this statement, so the pointer stays
        // valid while member() parses it.
        const Json object = member(json.toUtf8().constData());
        const QString got = outcome([&]() -> QString {
            if (kind == u"int")
                return QString::number(json::required<qint64>(object, "k"));
            if (kind == u"text")
                return json::required<QString>(object, "k");
            if (kind == u"flag")
                return show(json::required<bool>(object, "k"));
            if (kind == u"real")
                return QString::number(json::required<double>(object, "k"));
            // Reached for "url", but also for a misspelt kind, since nothing checks the word here.
            return json::required<QUrl>(object, "k").toString();
        });
        QCOMPARE(got, expected);
    }

    void optionalAndRecords() {
        // Null and absent give the same empty result, but a member of the wrong kind is a failure,
        // not an absence.
        QCOMPARE(json::optional<QString>(Json::parse(R"({"k":null})"), "k"), std::nullopt);
        QCOMPARE(json::optional<QString>(Json::parse("{}"), "k"), std::nullopt);
        QCOMPARE(outcome([] { return show(json::optional<QString>(Json::parse(R"({"k":1})"), "k")); }),
                 QStringLiteral("fail"));
        QCOMPARE(json::orDefault<qint64>(Json::parse("{}"), "k", 7), 7);
        // A failing element fails a strict list; the whole reply then fails.
        QVERIFY(!json::decode<QList<Record>>(R"([{"id":1},{"id":"2"}])"));
        // The id 2.0 passes as the integer 2, and the unknown member "extra" is ignored.
        QCOMPARE(json::decode<QList<Record>>(R"([{"id":1},{"id":2.0,"name":"b","extra":[]}])")->size(), 2);
        QVERIFY(!json::decode<Record>("[]"));
        QVERIFY(!json::decode<Record>("not json"));
    }

    void lossyArrayKeepsGoodElementsInOrder() {
        // Of the four elements, 5 is not an object and the last has no id, so those two are
        // dropped and ids 1 and 2 remain.
        const auto list =
            json::decode<LossyDecodableArray<Record>>(R"([{"id":1},5,{"id":2,"name":"b"},{"name":"x"}])");
        QVERIFY(list);
        QCOMPARE(list->elements.size(), 2);
        QCOMPARE(list->elements[0].id, 1);
        QCOMPARE(list->elements[1].id, 2);
        // The tolerance covers elements only: the outer value must still be an array.
        QVERIFY(!json::decode<LossyDecodableArray<Record>>(R"({"id":1})"));
    }

    void lenientReaders_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("json"); // the member's value; empty means absent
        QTest::addColumn<QString>("expected");
        // Plain C strings are used because addRow() formats the row name with %s.
        const QList<std::tuple<const char*, const char*, const char*>> rows = {
            {"text", "42", "42"},
            {"text", "-7.0", "-7"},
            {"text", "2.5", "2.5"},
            {"text", "true", "1"},
            {"text", R"(["a","b"])", "a；b"},
            {"text", "[]", ""},
            {"text", "{}", "none"},
            {"text", R"(["a",1])", "none"},
            {"text", "null", "none"},
            {"text", "", "none"},
            {"text", "1e300", "1e+300"},
            {"int", "\"12\"", "12"},
            {"int", "\"+12\"", "12"},
            {"int", "\"1.5\"", "fail"},
            {"int", "\"\"", "fail"},
            {"int", "7.9", "7"},
            {"int", "-3.9", "-3"},
            {"int", "true", "fail"},
            {"int", "null", "none"},
            {"int", "\"007\"", "7"},
            {"int", "\"-0\"", "0"},
            {"int", "\" 5\"", "fail"},
            {"int", "\"+\"", "fail"},
            {"bool", "\"YES\"", "true"},
            {"bool", "\"No\"", "false"},
            {"bool", "2", "true"},
            {"bool", "0", "false"},
            {"bool", "\"maybe\"", "fail"},
            {"bool", "", "fail"},
            {"bool", "null", "fail"},
            {"bool", "1.5", "fail"},
            {"bool", "1.0", "true"},
            {"intOrText", "3.5", "none"},
            {"intOrText", "\"9\"", "9"},
            {"intOrText", "4.0", "4"},
            {"intOrText", "true", "none"},
            {"intOrTextOrReal", "3.5", "3"},
            {"intOrTextOrReal", "\"x\"", "none"},
            {"intOrTextOrReal", "\"3.5\"", "none"},
            {"realOrIntOrText", "\"2.75\"", "2.75"},
            {"realOrIntOrText", "\"abc\"", "none"},
            {"realOrIntOrText", "3", "3"},
            {"realOrIntOrText", "\"-1e2\"", "-100"},
            {"realOrIntOrText", "\" 1\"", "none"},
            {"realOrIntOrText", "\"inf\"", "none"},
            {"realOrIntOrText", "\"+.5\"", "0.5"},
            {"map", R"({"iso":100,"f":2.8})", "{f=2.8,iso=100.0}"},
            {"map", R"({"iso":100,"model":"X"})", "{iso=100,model=X}"},
            {"map", R"({"a":null})", "none"},
            {"map", "{}", "{}"},
            {"map", "[1]", "none"},
            {"map", R"({"a":true})", "{a=1}"},
            {"map", R"({"a":5,"b":6.0})", "{a=5,b=6}"},
            {"map", R"({"a":"x","b":{},"c":[1]})", "{a=x}"},
        };
        for (const auto& [reader, json, expected] : rows)
            QTest::addRow("%s %s", reader, json) << reader << json << expected;
    }
    void lenientReaders() {
        QFETCH(QString, reader);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // An empty column gives an object without "k"; passing the empty text on would fail in the
        // parser before a reader ran.
        const Json object = json.isEmpty() ? Json::object() : member(json.toUtf8().constData());
        const QString got = outcome([&]() -> QString {
            // Whole reals lose their fraction (-7.0 gives "-7"), true becomes "1", and a list is
            // joined only when its elements are texts: ["a",1] gives none.
            if (reader == u"text")
                return show(json::lenientText(object, "k"));
            // Numbers are cut towards zero, so 7.9 gives 7 and -3.9 gives -3. Text must be an
            // optional sign and digits, so "1.5" and " 5" fail.
            if (reader == u"int")
                return show(json::lenientInt(object, "k"));
            // Absent and null fail here instead of giving none. Whole numbers count as true unless
            // zero, and 1.5 is refused.
            if (reader == u"bool")
                return show(json::lenientBool(object, "k"));
            if (reader == u"intOrText")
                return show(json::intOrText(object, "k"));
            // Adds a cut real to what intOrText takes, but only for JSON numbers: 3.5 gives 3,
            // while the text "3.5" gives none.
            if (reader == u"intOrTextOrReal")
                return show(json::intOrTextOrReal(object, "k"));
            if (reader == u"realOrIntOrText")
                return show(json::realOrIntOrText(object, "k"));
            // One fractional number makes whole numbers in an all-number map show as reals, so 100
            // beside 2.8 becomes "100.0". Beside a text it stays "100". Unreadable entries are
            // dropped from a mixed map, but a map with nothing readable gives none, unlike an
            // empty one.
            return show(json::lenientTextMap(object, "k"));
        });
        QCOMPARE(got, expected);
    }

    void standardRealText() {
        // A whole value keeps one decimal, unlike QString::number, which would give "100".
        QCOMPARE(json::standardRealText(100), QStringLiteral("100.0"));
        QCOMPARE(json::standardRealText(0.1), QStringLiteral("0.1"));
        QCOMPARE(json::standardRealText(2.5), QStringLiteral("2.5"));
    }
};

SKYVANE_TEST_MAIN(TestJsonRead)
#include "tst_jsonread.moc"
