/*
 * Checks the bytes of a multipart form upload built from text fields and one file. The boundary
 * differs between calls, so each test reads it back from the result and builds the expected bytes
 * around it. Unsuitable characters are treated in two ways: in a file name they are removed, while
 * in a field name, file field or MIME type they make the build throw MultipartFieldError.
 */
#include "support/TestMain.h"

#include "model/MultipartFormBody.h"

using namespace skyvane;

class TestMultipartFormBody : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The whole layout byte for byte: fields by name, empty value, raw values, then the file part.
    void layout() {
        // The fields are passed out of order on purpose: photo_id, is_hot, note must come out as
        // is_hot, note, photo_id. The explicit length 3 keeps the zero byte at the end of the file
        // data.
        const auto body =
            MultipartFormBody::build({{QStringLiteral("photo_id"), QStringLiteral("12")},
                                      {QStringLiteral("is_hot"), QString()},
                                      {QStringLiteral("note"), QStringLiteral("a\r\n\"b\" 机")}},
                                     QStringLiteral("photo"), QStringLiteral("my \"pic\"\r\n;机.jpg"),
                                     QStringLiteral("image/jpeg"), QByteArray("\xFF\xD8\x00", 3));
        const QByteArray b = body.boundary.toUtf8();
        QVERIFY(QRegularExpression(
                    QStringLiteral("^Skyvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(body.boundary)
                    .hasMatch());
        // The empty is_hot value still gets its own line, hence three line breaks in a row. The
        // note keeps its quotes and line break, while the file name loses them and keeps the
        // semicolon and the non-ASCII character as UTF-8.
        const QByteArray expected =
            "--" + b + "\r\nContent-Disposition: form-data; name=\"is_hot\"\r\n\r\n\r\n" + "--" + b +
            "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n" +
            QStringLiteral("a\r\n\"b\" 机").toUtf8() + "\r\n" + "--" + b +
            "\r\nContent-Disposition: form-data; name=\"photo_id\"\r\n\r\n12\r\n" + "--" + b +
            "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"" +
            QStringLiteral("my pic;机.jpg").toUtf8() + "\"\r\nContent-Type: image/jpeg\r\n\r\n" +
            QByteArray("\xFF\xD8\x00", 3) + "\r\n--" + b + "--\r\n";
        QCOMPARE(body.data, expected);
        QCOMPARE(body.contentType, QStringLiteral("multipart/form-data; boundary=") + body.boundary);
    }

    void noFieldsEmptyFileAndFreshBoundary() {
        // This file name consists only of characters that get removed, so an empty filename=""
        // remains, and the part is still written with an empty body.
        const auto a = MultipartFormBody::build({}, QStringLiteral("background"), QStringLiteral("\"\r\n"),
                                                QStringLiteral("image/jpeg"), {});
        const auto b = MultipartFormBody::build({}, QStringLiteral("background"), QStringLiteral("\"\r\n"),
                                                QStringLiteral("image/jpeg"), {});
        const QByteArray boundary = a.boundary.toUtf8();
        QCOMPARE(a.data, "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"background\"; filename=\"\"\r\n" +
                             "Content-Type: image/jpeg\r\n\r\n\r\n--" + boundary + "--\r\n");
        QVERIFY(a.boundary != b.boundary);
        // With each boundary taken out the two bodies must match, which shows that nothing else
        // varies between calls.
        QCOMPARE(QString::fromUtf8(a.data).replace(a.boundary, QString()),
                 QString::fromUtf8(b.data).replace(b.boundary, QString()));
    }

    // Names and types that could forge part headers are refused, with a text for the person.
    void headerInjectionRefused_data() {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("fileField");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("field name CRLF") << "a\r\nX-Evil: 1"
                                         << "photo"
                                         << "image/jpeg";
        // The quote would close the name early and let the rest of the text pass as a filename
        // parameter.
        QTest::newRow("field name quote") << "a\"; filename=\"x"
                                          << "photo"
                                          << "image/jpeg";
        // A single LF is enough for refusal, as is a single CR in the next row; the full CRLF pair
        // is not needed.
        QTest::newRow("file field LF") << "a"
                                       << "photo\n"
                                       << "image/jpeg";
        QTest::newRow("mime CR") << "a"
                                 << "photo"
                                 << "image/jpeg\rX: y";
    }
    void headerInjectionRefused() {
        QFETCH(QString, fieldName);
        QFETCH(QString, fileField);
        QFETCH(QString, mimeType);
        try {
            // Each row spoils one of the three texts and leaves the others valid, so a refusal
            // points at that one.
            MultipartFormBody::build({{fieldName, QStringLiteral("v")}}, fileField, QStringLiteral("f.jpg"),
                                     mimeType, "x");
            // QFAIL records the failure and returns without throwing, so the handler below cannot
            // hide it.
            QFAIL("accepted a header-breaking name");
        } catch (const MultipartFieldError& error) {
            QCOMPARE(error.description(), QStringLiteral("表单字段名称无效"));
        }
    }
};

SKYVANE_TEST_MAIN(TestMultipartFormBody)
#include "tst_multipartformbody.moc"
