/*
 * Drives real key presses into compose fields and counts the resulting clicks on a send button,
 * then checks the hint text that tells users which keys to press. Both parts are data-driven over
 * single-line and multi-line fields, and the hint also over three languages. The helper is
 * attached to the field itself in one case and to the surrounding widget in the other, so both
 * ways of wiring it are covered. The shared language preference is removed after every row.
 */
#include "support/TestMain.h"

#include "net/Localization.h"
#include "net/Preferences.h"
#include "ui/SendKeyHint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace skyvane;

// Test data columns store their values by meta type, so the flags type has to be known to it.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

// The one rule for sending: Ctrl+Return from any compose field; Return alone does nothing in a
// single-line field and is a new line in a multi-line one; never while the send button is disabled.
class TestSendKeyHint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Preferences::shared().remove(QStringLiteral("sv.mac.language")); }

    void keys_data() {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("sends");
        // Test data is checked against the exact column type. A bare Qt::NoModifier is a single
        // enum value and not the flags type, so it would not match; the int() casts on the keys
        // serve the same purpose.
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers control = Qt::ControlModifier;
        QTest::newRow("line: Return sends nothing") << false << int(Qt::Key_Return) << none << true << 0;
        QTest::newRow("line: keypad Enter sends nothing")
            << false << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true << 0;
        QTest::newRow("line: Ctrl+Return") << false << int(Qt::Key_Return) << control << true << 1;
        QTest::newRow("line: Ctrl+Return, send disabled")
            << false << int(Qt::Key_Return) << control << false << 0;
        QTest::newRow("lines: Return is a new line") << true << int(Qt::Key_Return) << none << true << 0;
        QTest::newRow("lines: Ctrl+Return") << true << int(Qt::Key_Return) << control << true << 1;
        QTest::newRow("lines: Ctrl+Enter") << true << int(Qt::Key_Enter) << control << true << 1;
        QTest::newRow("lines: Ctrl+Return, send disabled")
            << true << int(Qt::Key_Return) << control << false << 0;
    }
    void keys() {
        QFETCH(bool, multiLine);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, enabled);
        QFETCH(int, sends);
        QWidget scope;
        auto* layout = new QVBoxLayout(&scope);
        auto* send = new QPushButton(QStringLiteral("发送"));
        QWidget* field = nullptr;
        if (multiLine) {
            auto* lines = new QPlainTextEdit();
            layout->addWidget(lines);
            // Attached to the container here, so a key pressed in the child editor must still
            // trigger sending. The button has no parent yet and joins the layout further down.
            sendOnControlReturn(&scope, send);
            field = lines;
        } else {
            auto* line = new QLineEdit();
            layout->addWidget(line);
            sendOnControlReturn(line, send);
            field = line;
        }
        // Adding to the layout makes the widget a child of scope, which deletes the field and the
        // button when it goes out of scope.
        layout->addWidget(send);
        send->setEnabled(enabled);
        // Sending is observed as a click on the button, so a disabled button must yield a count of
        // 0.
        QSignalSpy clicked(send, &QPushButton::clicked);
        scope.show();
        // Keyboard focus takes effect only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&scope));
        field->setFocus();
        QTest::keyClick(field, Qt::Key(key), modifiers);
        QCOMPARE(clicked.size(), sends);
        // Only a plain Return leaves a newline. With Ctrl the text stays empty even in the row
        // where sending is disabled and the count is 0, so the key press is not passed on to the
        // editor as a line break.
        if (auto* lines = qobject_cast<QPlainTextEdit*>(field))
            QCOMPARE(lines->toPlainText(),
                     sends == 0 && modifiers == Qt::NoModifier ? QStringLiteral("\n") : QString());
    }

    void hintFollowsTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<QString>("text");
        QTest::newRow("line zh-Hans") << "zh-Hans" << false << "按 Ctrl+Enter 发送";
        QTest::newRow("line en") << "en" << false << "Ctrl+Enter to send";
        QTest::newRow("line zh-Hant") << "zh-Hant" << false << "按 Ctrl+Enter 傳送";
        QTest::newRow("lines zh-Hans") << "zh-Hans" << true << "按 Ctrl+Enter 发送，Enter 换行";
        QTest::newRow("lines en") << "en" << true << "Ctrl+Enter to send, Enter for a new line";
        QTest::newRow("lines zh-Hant") << "zh-Hant" << true << "按 Ctrl+Enter 傳送，Enter 換行";
    }
    void hintFollowsTheLanguage() {
        QFETCH(QString, language);
        QFETCH(bool, multiLine);
        QFETCH(QString, text);
        const ComposeField kind = multiLine ? ComposeField::MultiLine : ComposeField::SingleLine;
        SendKeyHint hint(kind);
        // Checked before any language is set, so the hint must already agree with the static text
        // for its kind when constructed.
        QCOMPARE(hint.text(), SendKeyHint::hintText(kind));
        // Switched live: the shown hint takes the new language.
        Preferences::shared().setValue(QStringLiteral("sv.mac.language"), language);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&hint, &change);
        QCOMPARE(hint.text(), text);
        QCOMPARE(hint.textFormat(), Qt::PlainText);
    }
};

SKYVANE_TEST_MAIN(TestSendKeyHint)
#include "tst_sendkeyhint.moc"
