/*
 * Checks that KeychainStore passes operations to its credential backend one at a time, in the
 * order they were submitted, and that it converts text to UTF-8 and back strictly. Each test
 * builds its own in-memory backend, sets stored data, delays or failures on it before use, and
 * inspects it afterwards, so no stored state passes between tests. Ordering tests submit without
 * waiting and collect results in a log as operations end, so the order of the log is the order of
 * completion. The other tests mostly wait for one task at a time. Both ways need the event loop to
 * run.
 */
#include "support/TestMain.h"

#include "net/KeychainStore.h"
#include "net/MemoryCredentialBackend.h"

#include <memory>

using namespace skyvane;
using namespace std::chrono_literals;

namespace {

const QString kAccount = QString::fromLatin1(kAuthTokenAccount);

using Delay = MemoryCredentialBackend::Operation;

// Keeps an empty value apart from a missing one: empty text gives "read:", no value gives
// "read:none".
QString describe(const std::optional<QString>& value) {
    return value ? QStringLiteral("read:") + *value : QStringLiteral("read:none");
}

} // namespace

class tst_KeychainStore : public QObject {
    Q_OBJECT

    // Starts one operation written as "read", "write:<text>" or "remove"; when it ends, its result
    // ("read:<text>", "read:none", "write:true", "remove:false", ...) is appended to `log`.
    void start(KeychainStore& store, const QString& operation, QStringList& log) {
        if (operation == QLatin1String("read")) {
            // The callback holds the log by reference, so the log must stay alive until the
            // operation ends; callers wait for the expected entries before they return.
            QCoro::connect(store.read(kAccount), this,
                           [&log](const std::optional<QString>& value) { log << describe(value); });
        } else if (operation.startsWith(QLatin1String("write:"))) {
            // "write:" has six characters, so "write:new" stores "new", and a bare "write:" would
            // store the empty text.
            QCoro::connect(store.write(kAccount, operation.mid(6)), this, [&log](bool ok) {
                log << (ok ? QStringLiteral("write:true") : QStringLiteral("write:false"));
            });
        } else {
            // A mistyped operation fails the test here rather than run as a remove. QVERIFY
            // returns from this helper only, not from the test that called it.
            QVERIFY(operation == QLatin1String("remove"));
            QCoro::connect(store.remove(kAccount), this, [&log](bool ok) {
                log << (ok ? QStringLiteral("remove:true") : QStringLiteral("remove:false"));
            });
        }
    }

    // Gives the kind whose delay a test must set for an operation in start()'s notation. Whatever
    // is neither "read" nor "remove" counts as a write, without a check.
    static Delay kindOf(const QString& operation) {
        if (operation == QLatin1String("read"))
            return Delay::Read;
        return operation == QLatin1String("remove") ? Delay::Remove : Delay::Write;
    }

private Q_SLOTS:
    // Without the queue, the fixture's backend really does finish a fast later operation first;
    // otherwise the ordering tests below would prove nothing.
    void backendAloneFinishesFastOperationFirst() {
        MemoryCredentialBackend backend;
        backend.setStoredData(kAccount, QByteArray("old"));
        backend.setDelay(Delay::Write, 150ms);
        backend.setDelay(Delay::Remove, 0ms);
        QStringList log;
        backend.write(kAccount, "new", [&log](bool) { log << QStringLiteral("write"); });
        backend.remove(kAccount, [&log](bool) { log << QStringLiteral("remove"); });
        QTRY_COMPARE(log, (QStringList{QStringLiteral("remove"), QStringLiteral("write")}));
        // The slow write took effect after the remove, so the item is there again although the
        // remove was submitted last.
        QCOMPARE(backend.storedData(kAccount), std::optional<QByteArray>("new"));
        // Both were pending together. The queue tests expect 1 here, which means something only
        // because the backend can reach 2.
        QCOMPARE(backend.peakInFlight(), 2);
    }

    // Each row would end differently if the fast second operation overtook the slow first one. An
    // empty optional stands for no item, before or after.
    void operationsRunOneAtATimeInSubmissionOrder_data() {
        QTest::addColumn<std::optional<QByteArray>>("initial");
        QTest::addColumn<QString>("slowFirst");
        QTest::addColumn<QString>("fastSecond");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<std::optional<QByteArray>>("final");

        // A sign-out's delete after an earlier sign-in's write.
        QTest::newRow("write then remove")
            << std::optional<QByteArray>("old") << "write:new"
            << "remove" << QStringList{"write:true", "remove:true"} << std::optional<QByteArray>();
        // A sign-in's write submitted after a load's read.
        QTest::newRow("read then write")
            << std::optional<QByteArray>("old") << "read"
            << "write:new" << QStringList{"read:old", "write:true"} << std::optional<QByteArray>("new");
        // If the write overtook the remove, the item would be gone at the end.
        QTest::newRow("remove then write")
            << std::optional<QByteArray>("old") << "remove"
            << "write:new" << QStringList{"remove:true", "write:true"} << std::optional<QByteArray>("new");
        // It starts with no item, so a read that overtook the write would log "read:none".
        QTest::newRow("write then read")
            << std::optional<QByteArray>() << "write:new"
            << "read" << QStringList{"write:true", "read:new"} << std::optional<QByteArray>("new");
    }

    void operationsRunOneAtATimeInSubmissionOrder() {
        QFETCH(std::optional<QByteArray>, initial);
        QFETCH(QString, slowFirst);
        QFETCH(QString, fastSecond);
        QFETCH(QStringList, results);
        QFETCH(std::optional<QByteArray>, final);

        auto backend = std::make_shared<MemoryCredentialBackend>();
        backend->setStoredData(kAccount, initial);
        // Delays are set per kind of operation, so a row needs two different kinds for its first
        // one to be the slower.
        backend->setDelay(kindOf(slowFirst), 150ms);
        backend->setDelay(kindOf(fastSecond), 0ms);
        KeychainStore store(backend);

        QStringList log;
        start(store, slowFirst, log);
        start(store, fastSecond, log);
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log, results);
        QCOMPARE(backend->storedData(kAccount), final);
        // The right order of results alone would not show that the second operation waited for the
        // first to end; this does.
        QCOMPARE(backend->peakInFlight(), 1);
    }

    // The client persists a new token without waiting for it; dropped tasks still run, in order.
    void unawaitedOperationsStillRunInOrder() {
        auto backend = std::make_shared<MemoryCredentialBackend>();
        backend->setDelay(Delay::Write, 50ms);
        KeychainStore store(backend);
        store.write(kAccount, QStringLiteral("first"));
        store.remove(kAccount);
        store.write(kAccount, QStringLiteral("second"));
        // The read is queued behind the three dropped tasks, so waiting for it waits for them too.
        QCOMPARE(QCoro::waitFor(store.read(kAccount)), std::optional<QString>(QStringLiteral("second")));
        QCOMPARE(backend->peakInFlight(), 1);
    }

    // An empty optional means the whole value is refused: no replacement characters and no valid
    // part of it come back.
    void readDecodesUtf8Strictly_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<std::optional<QString>>("expected");

        QTest::newRow("ascii") << QByteArray("abc.DEF-123")
                               << std::optional<QString>(QStringLiteral("abc.DEF-123"));
        // Two three-byte characters and one of four bytes; the last lies beyond U+FFFF and takes
        // two QChars.
        QTest::newRow("non-ascii") << QByteArray("\xE4\xBB\xA4\xE7\x89\x8C\xF0\x9F\x9B\xA9")
                                   << std::optional<QString>(QStringLiteral("令牌🛩"));
        QTest::newRow("empty data") << QByteArray("") << std::optional<QString>(QString());
        // The literal is split because a, b and c are hex digits and would otherwise be read as
        // part of the \xBF escape.
        QTest::newRow("leading byte-order mark kept") << QByteArray("\xEF\xBB\xBF"
                                                                    "abc")
                                                      << std::optional<QString>(QStringLiteral("\uFEFFabc"));
        QTest::newRow("invalid byte") << QByteArray("abc\xFF") << std::optional<QString>();
        QTest::newRow("lone continuation byte") << QByteArray("\x80"
                                                              "abc")
                                                << std::optional<QString>();
        QTest::newRow("truncated sequence at end") << QByteArray("abc\xE4\xBB") << std::optional<QString>();
        // These two bytes would spell "/" (0x2F), which UTF-8 allows only as a single byte.
        QTest::newRow("overlong encoding") << QByteArray("\xC0\xAF") << std::optional<QString>();
        // The bytes work out to U+D800, half of a surrogate pair, which is no character by itself.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << std::optional<QString>();
    }

    void readDecodesUtf8Strictly() {
        QFETCH(QByteArray, stored);
        QFETCH(std::optional<QString>, expected);

        auto backend = std::make_shared<MemoryCredentialBackend>();
        backend->setStoredData(kAccount, stored);
        KeychainStore store(backend);
        const std::optional<QString> value = QCoro::waitFor(store.read(kAccount));
        // Comparing presence first makes the dereference below valid: a mismatch ends the test
        // here.
        QCOMPARE(value.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*value, *expected);
    }

    void readOfMissingItemGivesNone() {
        auto backend = std::make_shared<MemoryCredentialBackend>();
        KeychainStore store(backend);
        QCOMPARE(QCoro::waitFor(store.read(kAccount)), std::optional<QString>());
        // The answer came from asking the backend, once.
        QCOMPARE(backend->readCount(), 1);
        // Deleting what is not there is no failure.
        QVERIFY(QCoro::waitFor(store.remove(kAccount)));
    }

    void writeStoresUtf8AndReplacesInPlace_data() {
        QTest::addColumn<std::optional<QByteArray>>("initial");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("adds when missing") << std::optional<QByteArray>() << "tok-1" << QByteArray("tok-1");
        QTest::newRow("replaces existing")
            << std::optional<QByteArray>("old") << "tok-2" << QByteArray("tok-2");
        QTest::newRow("non-ascii") << std::optional<QByteArray>() << QStringLiteral("令牌")
                                   << QByteArray("\xE4\xBB\xA4\xE7\x89\x8C");
        // The empty text is a value, stored as an item with empty data, not a deletion.
        QTest::newRow("empty text") << std::optional<QByteArray>("old") << QString() << QByteArray("");
    }

    void writeStoresUtf8AndReplacesInPlace() {
        QFETCH(std::optional<QByteArray>, initial);
        QFETCH(QString, value);
        QFETCH(QByteArray, bytes);

        auto backend = std::make_shared<MemoryCredentialBackend>();
        backend->setStoredData(kAccount, initial);
        KeychainStore store(backend);
        QVERIFY(QCoro::waitFor(store.write(kAccount, value)));
        QCOMPARE(backend->storedData(kAccount), std::optional<QByteArray>(bytes));
        const std::optional<QString> readBack = QCoro::waitFor(store.read(kAccount));
        QVERIFY(readBack.has_value());
        // A null QString equals an empty one, so the "empty text" row holds whichever of the two
        // comes back.
        QCOMPARE(*readBack, value);
    }

    void writeFailureIsReportedAndQueueGoesOn() {
        auto backend = std::make_shared<MemoryCredentialBackend>();
        backend->setStoredData(kAccount, QByteArray("old"));
        backend->setFailWrites(true);
        KeychainStore store(backend);
        QStringList log;
        start(store, QStringLiteral("write:new"), log);
        start(store, QStringLiteral("read"), log);
        // The failed write reports false and does not block the queue: the read behind it runs and
        // finds the old value.
        QTRY_COMPARE(log, (QStringList{QStringLiteral("write:false"), QStringLiteral("read:old")}));
        QCOMPARE(backend->storedData(kAccount), std::optional<QByteArray>("old"));
    }

    // Operations that never got to run end with their failure value instead of hanging; the one
    // already running still reports.
    void destroyedStoreEndsWaitingOperations() {
        auto backend = std::make_shared<MemoryCredentialBackend>();
        backend->setStoredData(kAccount, QByteArray("old"));
        // Long enough for the write to be still running when the store is destroyed, with the read
        // and the remove waiting behind it.
        backend->setDelay(100ms);
        auto store = std::make_unique<KeychainStore>(backend);
        QStringList log;
        start(*store, QStringLiteral("write:new"), log);
        start(*store, QStringLiteral("read"), log);
        start(*store, QStringLiteral("remove"), log);
        store.reset();
        QTRY_COMPARE(log.size(), 3);
        // The waiting operations end first, in their order, with "none" and false; the write
        // reports last, once its delay is over.
        QCOMPARE(log, (QStringList{QStringLiteral("read:none"), QStringLiteral("remove:false"),
                                   QStringLiteral("write:true")}));
        // The test's own pointer keeps the backend alive after the store, so the write's effect
        // can be seen. The waiting remove did not delete it.
        QCOMPARE(backend->storedData(kAccount), std::optional<QByteArray>("new"));
        // The read's "none" was given without asking the backend.
        QCOMPARE(backend->readCount(), 0);
    }
};

SKYVANE_TEST_MAIN(tst_KeychainStore)
#include "tst_keychainstore.moc"
