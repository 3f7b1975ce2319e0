/*
 * Checks how gallery snapshots are kept on disk: one file per member, written after a delay that
 * newer saves restart, and read back from memory or file. Most cases save a snapshot, step a
 * manual clock, let the worker settle and then look at the file, so the timing does not depend on
 * the machine. A data-driven case feeds edited JSON to the reader, and the last one kills a forked
 * writer to test that a file is replaced whole. The clock is process-wide, so it is installed
 * before a test builds its store and put back afterwards.
 */
#include "support/Await.h"
#include "support/TestMain.h"

#include "browse/GalleryBrowseStore.h"
#include "net/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace skyvane;

namespace {

// The result depends on the arguments alone, so a test gets its expected value by calling this
// again. For example (1, 3) gives ids 1 to 3, offset 3, total 103 and visible photo 1.
GalleryBrowseSnapshot storeSnapshot(qint64 firstID, int count, QString search = {}) {
    GalleryBrowseSnapshot s;
    for (int i = 0; i < count; ++i) {
        PhotoItem p;
        p.id = firstID + i;
        p.title = QStringLiteral("照片 %1").arg(firstID + i);
        p.registrationNumber = QStringLiteral("B-%1").arg(1000 + i);
        p.thumbnailURL = QStringLiteral("uploads/photos/thumbs/%1.jpg").arg(firstID + i);
        s.photos.append(p);
    }
    s.search = std::move(search);
    s.types = {QStringLiteral("airport"), QStringLiteral("military")};
    s.total = count + 100;
    // The offset equals the number of photos, the lowest value the reader accepts; one less is the
    // "offset below photos" case.
    s.offset = count;
    s.hasMore = true;
    s.hasLoaded = true;
    if (count > 0)
        s.visiblePhotoID = firstID;
    return s;
}

// A missing file and an empty one both come back as no bytes, so a caller that must tell them
// apart checks that the file exists first.
QByteArray storeFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeStoreFile(const QString& path, const QByteArray& bytes) {
    // QFile does not create folders, so the parent is made before opening.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Lets woken delays run and the worker finish what they handed it.
void settleStore() {
    // The order matters: the event loop has to run first so that a woken delay can hand its write
    // over. Waiting for the worker first could find it idle and return before the write was
    // queued.
    QTest::qWait(10);
    GalleryBrowseStore::waitForFileWork();
}

} // namespace

class TestGalleryBrowseStore : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<QTemporaryDir> dir_;

private Q_SLOTS:
    void init() {
        clock_ = std::make_shared<ManualClock>();
        Clock::setShared(clock_);
        // Replacing the pointer deletes the previous test's folder, so no test sees files left by
        // another.
        dir_ = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        // The test's store is already destroyed here, but work it handed over may still be
        // running; it has to end before the next init removes the folder.
        GalleryBrowseStore::waitForFileWork();
        Clock::setShared(nullptr);
    }

    void fileNamesPerMember() {
        GalleryBrowseStore store(dir_->path());
        QCOMPARE(QFileInfo(store.fileURL(std::nullopt)).fileName(), QStringLiteral("v1-guest.json"));
        QCOMPARE(QFileInfo(store.fileURL(42)).fileName(), QStringLiteral("v1-42.json"));
        QCOMPARE(QFileInfo(store.fileURL(42)).absolutePath(), QDir(dir_->path()).absolutePath());
    }

    // Saves at 0, 0.3 and 0.6 s write once, half a second after the last, with the last snapshot;
    // the folder and its parents are created on the way.
    void burstOfSavesWritesOnceAfterTheDelay() {
        GalleryBrowseStore store(dir_->path() + QStringLiteral("/a/b"));
        const QString file = store.fileURL(42);
        store.save(storeSnapshot(1, 3), 42);
        clock_->advance(300);
        settleStore();
        store.save(storeSnapshot(1, 4), 42);
        clock_->advance(300);
        settleStore();
        // The spaces around the search text must survive the round trip, so neither writing nor
        // reading may trim it.
        store.save(storeSnapshot(1, 5, QStringLiteral(" 747 ")), 42);
        clock_->advance(400); // 1.0 s
        settleStore();
        // By now the delays of the first two saves, due at 0.5 s and 0.8 s, have passed. The
        // missing file shows that each later save restarted the delay, which moves the write to
        // 0.6 + 0.5 = 1.1 s.
        QVERIFY(!QFile::exists(file));
        clock_->advance(100); // 1.1 s
        settleStore();
        QVERIFY(QFile::exists(file));
        QCOMPARE(GalleryBrowseStore::readSnapshotFile(file),
                 std::optional(storeSnapshot(1, 5, QStringLiteral(" 747 "))));
        QVERIFY(!store.hasPendingWrite());
        // The replaced delays must not stay behind as waits on the clock either.
        QCOMPARE(clock_->pendingWaits(), 0);
        // The file is the plain encoder's: one object, nothing indented.
        QVERIFY(!storeFileBytes(file).contains('\n'));
    }

    void flushWritesAtOnceAndTheDelayNeverWrites() {
        GalleryBrowseStore store(dir_->path());
        const QString file = store.fileURL(std::nullopt);
        store.flush(); // nothing pending: nothing happens
        settleStore();
        QVERIFY(!QFile::exists(file));

        store.save(storeSnapshot(10, 2), std::nullopt);
        store.flush();
        settleStore();
        QCOMPARE(GalleryBrowseStore::readSnapshotFile(file), std::optional(storeSnapshot(10, 2)));
        // Flushing also has to end the wait on the clock, not just empty the pending slot.
        QCOMPARE(clock_->pendingWaits(), 0);
        // Whatever the delay would have done, it does not write again.
        QVERIFY(QFile::remove(file));
        // With the file removed, a second write would show as the file coming back; 2000 ms is
        // well past the 500 ms delay.
        clock_->advance(2000);
        settleStore();
        QVERIFY(!QFile::exists(file));
    }

    void anotherMembersSaveWritesThePreviousAtOnce() {
        GalleryBrowseStore store(dir_->path());
        store.save(storeSnapshot(1, 2), 42);
        clock_->advance(200);
        // Just 200 of the 500 ms have passed for member 42, so its file can only come from the
        // change of member.
        store.save(storeSnapshot(50, 3), 7);
        settleStore();
        QCOMPARE(GalleryBrowseStore::readSnapshotFile(store.fileURL(42)), std::optional(storeSnapshot(1, 2)));
        QVERIFY(!QFile::exists(store.fileURL(7)));
        // Member 7 saved at 200 ms and is due at 700 ms. The two steps stop at 699 and 700 ms,
        // which pins the delay to the millisecond.
        clock_->advance(499);
        settleStore();
        QVERIFY(!QFile::exists(store.fileURL(7)));
        clock_->advance(1);
        settleStore();
        QCOMPARE(GalleryBrowseStore::readSnapshotFile(store.fileURL(7)), std::optional(storeSnapshot(50, 3)));
    }

    // The unwritten newest state answers before the older file; other members read their file,
    // after whatever was flushed before the read.
    void readsAnswerFromMemoryFirst() {
        GalleryBrowseStore store(dir_->path());
        // The file holds one photo and the pending state six, so the count tells which of them
        // answered.
        QVERIFY(GalleryBrowseStore::writeSnapshotFile(storeSnapshot(1, 1), store.fileURL(42)));
        store.save(storeSnapshot(1, 6), 42);
        auto fromMemory = test::await(store.read(42));
        QCOMPARE(*fromMemory.value, std::optional(storeSnapshot(1, 6)));

        store.save(storeSnapshot(200, 2), 9); // hands 42's to the worker
        // Nothing settles the worker in between, so the read itself has to queue behind 42's
        // write. Overtaking it would return the old one-photo file.
        auto fromFile = test::await(store.read(42));
        QCOMPARE(*fromFile.value, std::optional(storeSnapshot(1, 6)));
        auto missing = test::await(store.read(5));
        // A member without a file is an ordinary empty result, not a failed read.
        QCOMPARE(*missing.value, std::optional<GalleryBrowseSnapshot>());
    }

    void unusableFilesReadAsNone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<std::optional<qint64>>("visible");
        // Each edited row changes one thing in a valid document, so a rejection can be traced to
        // that edit.
        const auto document = [](auto edit) {
            nlohmann::ordered_json j;
            to_json(j, storeSnapshot(1, 2));
            edit(j);
            return QByteArray::fromStdString(j.dump());
        };
        QTest::newRow("valid") << document([](auto&) {}) << true << std::optional<qint64>(1);
        QTest::newRow("no visible photo")
            << document([](auto& j) { j.erase("visiblePhotoID"); }) << true << std::optional<qint64>();
        QTest::newRow("null visible photo")
            << document([](auto& j) { j["visiblePhotoID"] = nullptr; }) << true << std::optional<qint64>();
        QTest::newRow("version 2") << document([](auto& j) { j["version"] = 2; }) << false
                                   << std::optional<qint64>();
        QTest::newRow("offset below photos")
            << document([](auto& j) { j["offset"] = 1; }) << false << std::optional<qint64>();
        QTest::newRow("negative offset")
            << document([](auto& j) { j["offset"] = -1; }) << false << std::optional<qint64>();
        QTest::newRow("missing search")
            << document([](auto& j) { j.erase("search"); }) << false << std::optional<qint64>();
        // Types are matched strictly: the text "12" is no number, and in the next row 1 is no
        // boolean.
        QTest::newRow("total as text")
            << document([](auto& j) { j["total"] = "12"; }) << false << std::optional<qint64>();
        QTest::newRow("hasMore as number")
            << document([](auto& j) { j["hasMore"] = 1; }) << false << std::optional<qint64>();
        QTest::newRow("photo without title")
            << document([](auto& j) { j["photos"][0].erase("title"); }) << false << std::optional<qint64>();
        // Forty bytes end inside the object, so the text no longer parses.
        QTest::newRow("truncated") << document([](auto&) {}).left(40) << false << std::optional<qint64>();
        QTest::newRow("array") << QByteArray("[]") << false << std::optional<qint64>();
        QTest::newRow("empty") << QByteArray() << false << std::optional<qint64>();
    }
    void unusableFilesReadAsNone() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, usable);
        QFETCH(std::optional<qint64>, visible);
        GalleryBrowseStore store(dir_->path());
        writeStoreFile(store.fileURL(3), bytes);
        auto read = test::await(store.read(3));
        QCOMPARE(read.value->has_value(), usable);
        // The snapshot is dereferenced for usable rows alone, since the others hold no value.
        if (usable) {
            QCOMPARE((*read.value)->visiblePhotoID, visible);
            QCOMPARE((*read.value)->photos, storeSnapshot(1, 2).photos);
        }
        // The unusable file is left for the next write to replace.
        QCOMPARE(storeFileBytes(store.fileURL(3)), bytes);
    }

    // A writer killed at any moment leaves the old file or the new one, never a mix.
    void killedWriterLeavesAWholeFile() {
        const QString file = dir_->filePath(QStringLiteral("v1-1.json"));
        // The two snapshots differ greatly in size, and the large one makes a write long enough
        // for the kill to land inside it.
        const GalleryBrowseSnapshot before = storeSnapshot(1, 50);
        const GalleryBrowseSnapshot after = storeSnapshot(1000, 4000);
        QVERIFY(GalleryBrowseStore::writeSnapshotFile(before, file));
        for (int round = 0; round < 6; ++round) {
            // The child never leaves its loop and SIGKILL runs no destructors, so it cannot report
            // test results or delete the parent's temporary folder.
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // Only this thread exists in the child: write over and over until killed.
                for (;;)
                    GalleryBrowseStore::writeSnapshotFile(round % 2 ? before : after, file);
            }
            // The kill comes after 3, 10, 17, 24, 31 and 38 ms, so it hits different moments of
            // the write loop.
            usleep(useconds_t(3000 + round * 7000));
            kill(child, SIGKILL);
            int status = 0;
            // Besides reaping the child, this ensures that it is gone before the file is read.
            waitpid(child, &status, 0);
            const auto read = GalleryBrowseStore::readSnapshotFile(file);
            QVERIFY2(read.has_value(), "torn checkpoint file");
            // Either snapshot is right, because the kill may come before the round's first write
            // has replaced the old file.
            QVERIFY(*read == before || *read == after);
        }
    }
};

SKYVANE_TEST_MAIN(TestGalleryBrowseStore)
#include "tst_gallerybrowsestore.moc"
