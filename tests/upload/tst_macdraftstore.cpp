/*
 * Exercises the draft store against real files: the JSON it writes, which records it lists, loads
 * or refuses, the privacy of its folders, and what survives a killed writer. Most tests write
 * through the store or plant raw files in a member's folder, then await the store's asynchronous
 * results and look at the disk again. Times hang on one fixed instant that both the records and
 * the shared manual clock use, so ages are exact. The store root is emptied before each test and
 * data row. One test starts this same executable as a child process that writes until it is
 * killed.
 */
#include "support/TestMain.h"

#include "model/JsonRead.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "support/Await.h"
#include "upload/MacDraftStore.h"
#include "upload/UploadTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Record dates are counted back from this instant and the shared clock is set to it, so an age
// given in a test is exactly the age the store sees.
const QDateTime kDraftNow = QDateTime::fromMSecsSinceEpoch(1'790'000'000'000, Qt::UTC);

// A positive age lies in the past and a negative one in the future: -60'000 dates the record one
// minute after the clock.
MacDraftRecord draftRecord(qint64 owner, qint64 ageMs, std::optional<QByteArray> data = {}) {
    MacDraftRecord record;
    record.id = QUuid::createUuid();
    record.ownerID = owner;
    record.date = kDraftNow.addMSecs(-ageMs);
    record.form.title = QStringLiteral("晨光");
    record.form.selectedPhotoTypes = {UploadPhotoType::Normal};
    record.data = std::move(data);
    // Looks at the record's copy because the parameter has been moved from. A filename is set just
    // when there is a photo, so a record without one encodes neither key.
    if (record.data)
        record.filename = QStringLiteral("IMG_0001.jpg");
    return record;
}

// Each member has a folder named by the decimal owner ID, so member 7's drafts lie in "7" under
// the root.
QString ownerFolderOf(qint64 owner) {
    return MacDraftStore::rootFolder() + u'/' + QString::number(owner);
}

// Plants bytes behind the store's back, for names and contents that the store would not write
// itself. A failed check in here marks the test as failed but returns only from this helper; the
// caller goes on. The file is closed on return, so the bytes are on hand for the next read.
void writeRaw(qint64 owner, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(ownerFolderOf(owner));
    QFile file(ownerFolderOf(owner) + u'/' + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Waits for the write to finish, so the caller can look at the file right away. With recovery set,
// the record goes to a recovery file, named after its reuploadPhotoID if it has one, instead of to
// a file named by its ID.
void writeRecord(MacDraftStore& store, const MacDraftRecord& record, bool recovery) {
    const std::exception_ptr error = awaitVoid(store.write(record, recovery));
    QVERIFY(!error);
}

QStringList titlesOf(const QList<MacDraftRecord>& records) {
    QStringList titles;
    for (const auto& record : records)
        titles << record.form.title;
    return titles;
}

} // namespace

// Holds the clock for the whole run. Qt Test calls the private slots in the order they are
// declared, apart from its special ones, and repeats a test for each row of its _data function.
class MacDraftStoreTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> clock;

private Q_SLOTS:
    // Runs once before the tests. The clock is installed for the whole process, and no test moves
    // it on.
    void initTestCase() {
        clock = std::make_shared<ManualClock>(kDraftNow);
        Clock::setShared(clock);
    }
    // Qt Test calls this before each test and each data row, so no row finds the files of the one
    // before. It empties the store root alone; a test that makes files elsewhere has to clear them
    // itself.
    void init() { QDir(MacDraftStore::rootFolder()).removeRecursively(); }

    // Pins the written bytes exactly, since files already on disk must stay readable: key order,
    // upper-case ID, date as a number, Base64 photo and escaped filename. The same bytes must then
    // decode to an equal record.
    void fileFormat() {
        MacDraftRecord record;
        record.id = QUuid::fromString(QStringLiteral("6f1c2b3a-0000-4000-8000-00000000abcd"));
        record.ownerID = 1024;
        // 978'307'200'000 ms is the start of 2001 in UTC. Dates are written as seconds from there,
        // so the extra 1'500 ms come out as 1.5.
        record.date = QDateTime::fromMSecsSinceEpoch(978'307'200'000 + 1'500, Qt::UTC);
        // The length is given because the first byte is zero, at which a plain C string would end.
        record.data = QByteArray("\x00\x01\x02\xFF", 4);
        record.filename = QStringLiteral("a\"b.jpg");
        record.reuploadPhotoID = 42;
        record.submissionPending = true;
        const QByteArray bytes = encodeDraftRecord(record);
        // The form is encoded by its own function and pasted in, so this test fixes the record
        // around it and not the form's fields. The ordered type keeps the keys in the order they
        // were added, as a comparison of bytes needs.
        nlohmann::ordered_json form;
        to_json(form, record.form);
        QCOMPARE(
            bytes,
            QByteArray(R"({"id":"6F1C2B3A-0000-4000-8000-00000000ABCD","ownerID":1024,"date":1.5,"form":)") +
                QByteArray::fromStdString(form.dump()) +
                ",\"data\":\"AAEC/"
                "w==\",\"filename\":\"a\\\"b.jpg\",\"reuploadPhotoID\":42,\"submissionPending\":true}");
        QCOMPARE(decodeDraftRecord(bytes), record);

        // Without a photo neither "data" nor "filename" is written.
        MacDraftRecord bare = draftRecord(7, 0);
        // submissionPending is left out as well when it was never set, and decoding must still
        // give back an equal record with the three fields absent.
        const QByteArray bareBytes = encodeDraftRecord(bare);
        QVERIFY(!bareBytes.contains("\"data\""));
        QVERIFY(!bareBytes.contains("\"filename\""));
        QVERIFY(!bareBytes.contains("submissionPending"));
        QCOMPARE(decodeDraftRecord(bareBytes), bare);
    }

    void strictReading_data() {
        QTest::addColumn<QByteArray>("change"); // JSON merged over a good record
        QTest::addColumn<bool>("readable");
        QTest::newRow("as written") << QByteArray("{}") << true;
        QTest::newRow("unknown keys ignored") << QByteArray(R"({"extra":[1,2]})") << true;
        // In a JSON merge patch null removes the key, so this row decodes a record that lacks both
        // keys, and "no form" below decodes one without its form.
        QTest::newRow("null optional") << QByteArray(R"({"filename":null,"submissionPending":null})") << true;
        QTest::newRow("lower-case id")
            << QByteArray(R"({"id":"6f1c2b3a-0000-4000-8000-00000000abcd"})") << true;
        // The ID has to have the hyphenated form without braces, in either letter case. QUuid
        // itself also reads braces, so a plain conversion would not be strict enough for the rows
        // below.
        QTest::newRow("id without hyphens")
            << QByteArray(R"({"id":"6f1c2b3a000040008000000000000abcd"})") << false;
        QTest::newRow("id with braces")
            << QByteArray(R"({"id":"{6f1c2b3a-0000-4000-8000-00000000abcd}"})") << false;
        // The ID becomes part of a file name, so text that is not a UUID has to fail already in
        // decoding.
        QTest::newRow("id as a path") << QByteArray(R"({"id":"../../../etc/passwd"})") << false;
        QTest::newRow("owner as text") << QByteArray(R"({"ownerID":"7"})") << false;
        QTest::newRow("date as text") << QByteArray(R"({"date":"2026-01-01"})") << false;
        QTest::newRow("no form") << QByteArray(R"({"form":null})") << false;
        QTest::newRow("data not Base64") << QByteArray(R"({"data":"**"})") << false;
        QTest::newRow("pending as 1") << QByteArray(R"({"submissionPending":1})") << false;
    }
    // Starts from a record that decodes, lays the row's change over it and reads the result twice,
    // as a full record and as an index entry. One change at a time means that a refusal comes from
    // that change.
    void strictReading() {
        QFETCH(QByteArray, change);
        QFETCH(bool, readable);
        nlohmann::json object =
            nlohmann::json::parse(encodeDraftRecord(draftRecord(7, 0, QByteArray("jpg"))).toStdString());
        object.merge_patch(nlohmann::json::parse(change.toStdString()));
        const QByteArray bytes = QByteArray::fromStdString(object.dump());
        bool read = true;
        // Only DecodeError counts as a refusal; any other exception leaves the test function and
        // is reported as a failure.
        try {
            decodeDraftRecord(bytes);
        } catch (const DecodeError&) {
            read = false;
        }
        QCOMPARE(read, readable);
        // The index reader must be as strict as the full one except about the photo. Of the rows,
        // "data not Base64" alone separates them: the record is unreadable, yet it can still be
        // indexed.
        bool indexed = true;
        try {
            decodeDraftIndex(bytes.constData(), bytes.size());
        } catch (const DecodeError&) {
            indexed = false;
        }
        // "data" is never looked at by the index.
        QCOMPARE(indexed, readable || change.contains("\"data\""));
    }

    // Follows one draft from writing to loading, then moves its file to places where its content
    // no longer matches the folder or the name, and at last replaces it. The copies are made with
    // plain file calls because the store would not put a record there.
    void writeLoadAndOwnership() {
        MacDraftStore store;
        const MacDraftRecord record = draftRecord(7, 5000, QByteArray(300'000, 'p'));
        writeRecord(store, record, false);
        // The file name is the upper-case ID without braces; the later checks build the same name
        // by hand.
        QVERIFY(QFile::exists(ownerFolderOf(7) + u'/' + record.id.toString(QUuid::WithoutBraces).toUpper() +
                              ".json"));
        auto loaded = await(store.load(record.id, 7));
        QVERIFY(loaded.value);
        QCOMPARE(*loaded.value, record);

        // Copied into another member's folder: neither listed nor loadable there.
        QVERIFY(QDir().mkpath(ownerFolderOf(8)));
        const QString name = record.id.toString(QUuid::WithoutBraces).toUpper() + ".json";
        QVERIFY(QFile::copy(ownerFolderOf(7) + u'/' + name, ownerFolderOf(8) + u'/' + name));
        // The copy still says owner 7 inside, so the record's own owner decides and not the folder
        // it lies in. Loading reports Unauthorized, while listing passes over it without an error.
        auto foreign = await(store.load(record.id, 8));
        QVERIFY(foreign.errorAs<APIError>());
        QCOMPARE(foreign.errorAs<APIError>()->kind(), APIError::Kind::Unauthorized);
        auto listed = await(store.list(8));
        QVERIFY(listed.value && listed.value->isEmpty());

        // A file named after one id that holds another is refused too.
        const QUuid other = QUuid::createUuid();
        QVERIFY(
            QFile::copy(ownerFolderOf(7) + u'/' + name,
                        ownerFolderOf(7) + u'/' + other.toString(QUuid::WithoutBraces).toUpper() + ".json"));
        auto misnamed = await(store.load(other, 7));
        QVERIFY(misnamed.errorAs<APIError>());

        // An ID with no file fails as a store error, unlike the two mismatches above, which are
        // API errors.
        auto missing = await(store.load(QUuid::createUuid(), 7));
        QVERIFY(missing.errorAs<DraftStoreError>());

        // Saving the same draft again replaces it.
        MacDraftRecord second = record;
        // The second version has the same ID but no photo, so a leftover of the first version's
        // 300'000 bytes would show up as data after reloading.
        second.form.title = QStringLiteral("second");
        second.data.reset();
        second.filename.reset();
        writeRecord(store, second, false);
        auto reloaded = await(store.load(record.id, 7));
        QCOMPARE(reloaded.value->form.title, QStringLiteral("second"));
        QVERIFY(!reloaded.value->data);
    }

    // Fills one folder with two drafts, two recovery records and five files that must be passed
    // over, and expects just the drafts back, newest first.
    void listRules() {
        MacDraftStore store;
        MacDraftRecord older = draftRecord(7, 60'000, QByteArray(1000, 'x'));
        older.form.title = QStringLiteral("older");
        MacDraftRecord newer = draftRecord(7, 1000);
        newer.form.title = QStringLiteral("newer");
        // Age 0 makes this the newest record of all, so it would head the list if recovery files
        // were not kept out.
        MacDraftRecord recovery = draftRecord(7, 0);
        recovery.form.title = QStringLiteral("recovery");
        writeRecord(store, older, false);
        writeRecord(store, newer, false);
        writeRecord(store, recovery, true);
        // The photo ID selects another recovery file, so the same record now lies under two names
        // and neither replaces the other.
        recovery.reuploadPhotoID = 42;
        writeRecord(store, recovery, true);
        QVERIFY(QFile::exists(ownerFolderOf(7) + QStringLiteral("/recovery.json")));
        QVERIFY(QFile::exists(ownerFolderOf(7) + QStringLiteral("/recovery-42.json")));
        // The bytes are a readable record of member 7, so what keeps the next three files out of
        // the list is their names.
        const QByteArray good = encodeDraftRecord(draftRecord(7, 0));
        writeRaw(7, QStringLiteral("recoveryish.json"), good);
        writeRaw(7, QStringLiteral("upper.JSON"), good);
        writeRaw(7, QStringLiteral("other.txt"), good);
        // One unreadable file must not fail the listing; the drafts beside it still come back.
        writeRaw(7, QStringLiteral("broken.json"), "{\"id\":");
        writeRaw(7, QStringLiteral("hostile.json"),
                 R"({"id":"../7/recovery","ownerID":7,"date":0,"form":{}})");

        auto listed = await(store.list(7));
        QVERIFY(listed.value);
        QCOMPARE(titlesOf(*listed.value), (QStringList{"newer", "older"}));
        // Entry 1 is the older draft, which was written with a photo. The list leaves the photo's
        // bytes out but keeps its filename; load is the call that brings the bytes.
        QVERIFY(!listed.value->at(1).data);
        QCOMPARE(listed.value->at(1).filename, QStringLiteral("IMG_0001.jpg"));

        // A member who never saved has no folder, which counts as an empty list and not as a
        // failure.
        auto nobody = await(store.list(99));
        QVERIFY(nobody.value && nobody.value->isEmpty());
    }

    // A recovery record is offered while it is less than 900 s old: 899.9 s is returned and
    // exactly 900 s is not. A date ahead of the clock is treated like an expired one.
    void recoveryAges_data() {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("returned");
        QTest::newRow("fresh") << qint64(0) << true;
        QTest::newRow("899.9 s") << qint64(899'900) << true;
        QTest::newRow("900 s") << qint64(900'000) << false;
        QTest::newRow("an hour") << qint64(3'600'000) << false;
        QTest::newRow("a minute in the future") << qint64(-60'000) << false;
    }
    void recoveryAges() {
        QFETCH(qint64, ageMs);
        QFETCH(bool, returned);
        MacDraftStore store;
        const MacDraftRecord record = draftRecord(7, ageMs, QByteArray("photo"));
        writeRecord(store, record, true);
        // Without a photo ID this reads recovery.json, the name the write above chose because the
        // record has no reuploadPhotoID.
        auto loaded = await(store.loadRecovery(7, std::nullopt));
        QVERIFY(loaded.value);
        // There are two layers: the outer value says that the call succeeded, the inner one
        // whether there is a record. An expired record is a success with nothing inside.
        QCOMPARE(loaded.value->has_value(), returned);
        if (returned)
            QCOMPARE(**loaded.value, record);
        // Expired records are deleted; fresh ones stay.
        QCOMPARE(QFile::exists(ownerFolderOf(7) + QStringLiteral("/recovery.json")), returned);
    }

    // Separates "nothing to offer" from "delete it": expiry removes a file, but a foreign or
    // corrupt one gives an empty success and stays on disk until it is deleted by request.
    void recoveryLeftAlone() {
        MacDraftStore store;
        // Another member's record: not returned, not deleted.
        writeRaw(7, QStringLiteral("recovery-5.json"), encodeDraftRecord(draftRecord(8, 0)));
        auto foreign = await(store.loadRecovery(7, 5));
        QVERIFY(foreign.value && !foreign.value->has_value());
        QVERIFY(QFile::exists(ownerFolderOf(7) + QStringLiteral("/recovery-5.json")));
        // A corrupt record: nothing, and it stays for a look.
        writeRaw(7, QStringLiteral("recovery.json"), "{not json");
        auto corrupt = await(store.loadRecovery(7, std::nullopt));
        QVERIFY(corrupt.value && !corrupt.value->has_value());
        QVERIFY(QFile::exists(ownerFolderOf(7) + QStringLiteral("/recovery.json")));
        // An older file without "submissionPending" reads with it absent.
        nlohmann::json old = nlohmann::json::parse(encodeDraftRecord(draftRecord(7, 0)).toStdString());
        old.erase("submissionPending");
        writeRaw(7, QStringLiteral("recovery.json"), QByteArray::fromStdString(old.dump()));
        auto older = await(store.loadRecovery(7, std::nullopt));
        QVERIFY(older.value && older.value->has_value());
        QVERIFY(!(*older.value)->submissionPending);
        // Declined: deleted; deleting again is quiet.
        QVERIFY(!awaitVoid(store.deleteRecovery(7, std::nullopt)));
        QVERIFY(!QFile::exists(ownerFolderOf(7) + QStringLiteral("/recovery.json")));
        QVERIFY(!awaitVoid(store.deleteRecovery(7, std::nullopt)));
        // The delete and load calls find their file through this name, so it has to stay the same
        // for files already written.
        QCOMPARE(recoveryFileName(std::nullopt), QStringLiteral("recovery.json"));
        QCOMPARE(recoveryFileName(42), QStringLiteral("recovery-42.json"));
    }

    // The filename field is carried along as plain data and comes back unchanged, but it must not
    // steer where anything is written.
    void hostileRecoveryNamesNoPath() {
        MacDraftStore store;
        // Whatever a recovery record holds, the store names files only from integers and UUIDs.
        nlohmann::json hostile = nlohmann::json::parse(encodeDraftRecord(draftRecord(7, 0)).toStdString());
        hostile["filename"] = "../../../../tmp/evil.json";
        writeRaw(7, QStringLiteral("recovery.json"), QByteArray::fromStdString(hostile.dump()));
        auto loaded = await(store.loadRecovery(7, std::nullopt));
        QVERIFY(loaded.value && loaded.value->has_value());
        MacDraftRecord record = **loaded.value;
        QCOMPARE(record.filename, QStringLiteral("../../../../tmp/evil.json"));
        writeRecord(store, record, false);
        writeRecord(store, record, true);
        // Exactly two files may exist after the two writes. A UUID name starts with a hexadecimal
        // digit and so sorts before "recovery.json".
        QCOMPARE(
            QDir(ownerFolderOf(7)).entryList(QDir::Files, QDir::Name),
            (QStringList{record.id.toString(QUuid::WithoutBraces).toUpper() + ".json", "recovery.json"}));

        // Here the ID itself is a path. It does not decode as a UUID, so the record is treated
        // like a corrupt one and nothing is returned.
        hostile["id"] = "../8/recovery";
        writeRaw(7, QStringLiteral("recovery.json"), QByteArray::fromStdString(hostile.dump()));
        auto refused = await(store.loadRecovery(7, std::nullopt));
        QVERIFY(refused.value && !refused.value->has_value());
    }

    // A member's unpublished photos are theirs alone: 0600 files in 0700 folders whatever the
    // umask, and so are the folder and the files an earlier version left open to others.
    void recordsAreOwnerOnly_data() {
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("draft") << false << false;
        QTest::newRow("recovery record") << true << false;
        QTest::newRow("draft over an open one") << false << true;
        QTest::newRow("recovery record over an open one") << true << true;
    }
    // Writes one record and compares the modes of the file, the member folder and the root. In the
    // leftOpen rows all three already exist with wider modes, so the store has to tighten them and
    // not merely create them well.
    void recordsAreOwnerOnly() {
        QFETCH(bool, recovery);
        QFETCH(bool, leftOpen);
        // With umask 022 new files would normally come out as 0644 and folders as 0755, so private
        // modes can only come from the store. The umask belongs to the whole process and is put
        // back even when a check returns early.
        const mode_t before = ::umask(022);
        const auto restore = qScopeGuard([before] { ::umask(before); });
        const MacDraftRecord record = draftRecord(7, 0, QByteArray(1000, 'p'));
        const QString name = recovery ? recoveryFileName(std::nullopt)
                                      : record.id.toString(QUuid::WithoutBraces).toUpper() + ".json";
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // Adding the execute bits turns 0644 into 0755, without which a folder could not be
        // entered.
        const QFileDevice::Permissions enterable =
            open | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        if (leftOpen) {
            writeRaw(7, name, "{}");
            QVERIFY(QFile::setPermissions(ownerFolderOf(7) + u'/' + name, open));
            QVERIFY(QFile::setPermissions(ownerFolderOf(7), enterable));
            QVERIFY(QFile::setPermissions(MacDraftStore::rootFolder(), enterable));
        }
        MacDraftStore store;
        writeRecord(store, record, recovery);
        // Qt also reports what the current user may do, through the User flags. They are masked
        // out so that just the owner, group and other bits on disk are compared.
        const auto modeOf = [](const QString& path) {
            return QFileInfo(path).permissions() &
                   ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        };
        QCOMPARE(modeOf(ownerFolderOf(7) + u'/' + name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QFileDevice::Permissions ownerOnlyFolder =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QCOMPARE(modeOf(ownerFolderOf(7)), ownerOnlyFolder);
        QCOMPARE(modeOf(MacDraftStore::rootFolder()), ownerOnlyFolder);
    }

    // Under a loose umask the folders above the drafts are open to everyone, so another user can
    // put a folder or a link of theirs where the drafts go. The store then writes nothing, says
    // so as any failed write, lists nothing as if there were no drafts, and leaves what lies there
    // alone.
    void refusesFolderItCannotMakePrivate_data() {
        QTest::addColumn<bool>("memberFolder");
        QTest::addColumn<bool>("link");
        QTest::newRow("drafts folder is a link") << false << true;
        QTest::newRow("member folder is a link") << true << true;
        QTest::newRow("drafts folder of another user") << false << false;
        QTest::newRow("member folder of another user") << true << false;
    }
    // Plants a link or a foreign folder where the store wants its own, puts one file in it, and
    // then checks three things: the write fails, the list fails, and that one file is still all
    // there is.
    void refusesFolderItCannotMakePrivate() {
        QFETCH(bool, memberFolder);
        QFETCH(bool, link);
        // Making a link needs no special rights, so the link rows run for any user; changing a
        // folder's owner needs root.
        if (!link && ::getuid() != 0)
            QSKIP("only root can give a folder to another user");
        const QString planted = memberFolder ? ownerFolderOf(7) : MacDraftStore::rootFolder();
        // This folder lies beside the store root, where init does not reach, so it is removed both
        // before the test and after it.
        const QString elsewhere = MacDraftStore::rootFolder() + QStringLiteral("-elsewhere");
        QDir(elsewhere).removeRecursively();
        const auto cleanUp = qScopeGuard([elsewhere, planted, link] {
            // A link is not a folder to empty: the next test would find it dangling.
            if (link)
                QFile::remove(planted);
            QDir(elsewhere).removeRecursively();
        });
        // The link's target has to exist, or the store would meet a dangling link instead of a
        // usable folder. The next line makes the parent of the planted path, which for a member
        // folder is the store root itself.
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(QFileInfo(planted).path()));
        if (link) {
            QVERIFY(QFile::link(elsewhere, planted));
        } else {
            QVERIFY(QDir().mkpath(planted));
            QCOMPARE(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
        }
        const QString theirs = (link ? elsewhere : planted) + QStringLiteral("/theirs.json");
        QFile file(theirs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();

        MacDraftStore store;
        const std::exception_ptr error =
            awaitVoid(store.write(draftRecord(7, 0, QByteArray(10, 'p')), false));
        QVERIFY(error);
        // Rethrown to look at its type as well as its text: the refusal has to arrive as the same
        // error that any failed write gives.
        try {
            std::rethrow_exception(error);
        } catch (const DraftStoreError& refused) {
            QCOMPARE(refused.description(), QStringLiteral("草稿读写失败"));
        } catch (...) {
            QFAIL("not a draft store failure");
        }
        const auto listed = await(store.list(7));
        QVERIFY(!listed.value);
        QVERIFY(listed.errorAs<DraftStoreError>());
        // Searches subfolders too, because with the root planted a draft would land one level
        // down, in the member's folder. For a link the search starts at its target, where files
        // written through it would end up.
        QDirIterator written(link ? elsewhere : planted, QDir::Files, QDirIterator::Subdirectories);
        QStringList names;
        while (written.hasNext())
            names << QFileInfo(written.next()).fileName();
        QCOMPARE(names, QStringList{QStringLiteral("theirs.json")});
        if (!link)
            QCOMPARE(QFileInfo(planted).ownerId(), 65534u);
    }

    // Drafts on a read-only file system: private folders are read as they are, and only writing
    // fails; a folder left open to others cannot be made private there, so it is refused for
    // reading too, and said to be. Nothing on disk changes either way.
    void readOnlyFileSystem_data() {
        QTest::addColumn<QString>("leftOpen");
        QTest::newRow("private folders") << QString();
        QTest::newRow("drafts folder left open") << MacDraftStore::rootFolder();
        QTest::newRow("member folder left open") << ownerFolderOf(7);
    }
    // The order matters: write a draft, widen one folder, take the snapshot, and only then mount.
    // Widening has to come after the write, since writing makes the folders private again.
    void readOnlyFileSystem() {
        QFETCH(QString, leftOpen);
        MacDraftStore store;
        const MacDraftRecord draft = draftRecord(7, 0, QByteArray(100, 'p'));
        writeRecord(store, draft, false);
        const QFileDevice::Permissions open =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        if (!leftOpen.isEmpty())
            QVERIFY(QFile::setPermissions(leftOpen, open));
        // Records path, mode and size of each entry, hidden ones included, so a changed permission
        // or a stray temporary file shows up. The entries are sorted because the iterator promises
        // no order.
        const auto snapshot = [] {
            QStringList entries;
            QDirIterator it(MacDraftStore::rootFolder(),
                            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.next());
                entries << info.filePath() + u' ' + QString::number(int(info.permissions()), 16) + u' ' +
                               QString::number(info.size());
            }
            entries.sort();
            return entries;
        };
        const QStringList before = snapshot();
        {
            const ReadOnlyMount readOnly(MacDraftStore::rootFolder());
            // Mounting needs rights that an ordinary test process may lack, so the row is skipped
            // then and not failed.
            if (!readOnly.mounted())
                QSKIP("this process may not mount a read-only file system");
            const auto listed = await(store.list(7));
            const auto loaded = await(store.load(draft.id, 7));
            // The new draft must fail in all three rows, since even private folders cannot be
            // written here.
            const std::exception_ptr written = awaitVoid(store.write(draftRecord(7, 0), false));
            QCOMPARE(errorText(written), QStringLiteral("草稿读写失败"));
            // An empty leftOpen means that both folders are private: list and load then work as
            // usual, and the draft comes back with its photo. With either folder open, both calls
            // fail.
            if (leftOpen.isEmpty()) {
                QVERIFY(listed.value);
                QCOMPARE(titlesOf(*listed.value), QStringList{draft.form.title});
                QVERIFY(loaded.value);
                QCOMPARE(*loaded.value, draft);
            } else {
                QVERIFY(!listed.value);
                QCOMPARE(errorText(listed.error), QStringLiteral("草稿读写失败"));
                QVERIFY(loaded.errorAs<DraftStoreError>());
            }
        }
        // Taken after the block, when the mount object is gone, and compared with the state before
        // it.
        QCOMPARE(snapshot(), before);
    }

    // Using a folder that is already private never changes it: a chmod fails on a read-only file
    // system and would refuse the folder. Seen without the right to mount one: a chmod, even to
    // the same mode, sets the folder's change time.
    void privateFolderIsLeftAsItIs() {
        MacDraftStore store;
        const MacDraftRecord draft = draftRecord(7, 0);
        writeRecord(store, draft, false);
        // Gives the change time as seconds and nanoseconds, a pair that compares in time order. A
        // failed stat gives -1, -1, which is earlier than any current time and so never passes for
        // a new change.
        const auto changed = [](const QString& path) {
            struct stat info {};
            if (::stat(QFile::encodeName(path).constData(), &info) != 0)
                return std::pair<qint64, qint64>{-1, -1};
            return std::pair<qint64, qint64>{info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
        };
        const QStringList folders{MacDraftStore::rootFolder(), ownerFolderOf(7)};
        QList<std::pair<qint64, qint64>> before;
        for (const QString& folder : folders)
            before << changed(folder);
        // The file system's clock moves in ticks: wait until a change made now would show.
        const QString probe = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                              QStringLiteral("/clock-probe");
        // Rewrites a probe file and asks whether its change time is strictly later than the latest
        // of the folders'. While both still fall in the same tick the times are equal, and a chmod
        // made then would go unseen.
        const auto changeShowsNow = [&] {
            QFile file(probe);
            if (!file.open(QIODevice::WriteOnly) || file.write("t") != 1)
                return false;
            file.close();
            return changed(probe) > *std::max_element(before.cbegin(), before.cend());
        };
        // Repeats the probe until it shows or the time runs out; only after that can equal change
        // times prove that the calls below left the folders alone.
        QTRY_VERIFY(changeShowsNow());
        // Goes through list, load, loadRecovery and directory, as each of them has to use the
        // member's folder without touching its mode.
        QVERIFY(await(store.list(7)).value);
        QVERIFY(await(store.load(draft.id, 7)).value);
        QVERIFY(!await(store.loadRecovery(7, std::nullopt)).value->has_value());
        QVERIFY(await(store.directory(7)).value);
        for (qsizetype i = 0; i < folders.size(); ++i)
            QCOMPARE(changed(folders.at(i)), before.at(i));
    }

    void operationsRunInOrder() {
        MacDraftStore store;
        // Started without waiting: the list still sees both writes, because the store runs
        // operations one at a time in the order they arrive.
        MacDraftRecord a = draftRecord(7, 2000, QByteArray(2'000'000, 'a'));
        // The first write carries 2'000'000 bytes and the second has no photo, so if operations
        // overlapped, the short write or the list could overtake the long one.
        MacDraftRecord b = draftRecord(7, 1000);
        auto writingA = store.write(a, false);
        auto writingB = store.write(b, false);
        auto listing = store.list(7);
        // The list is awaited before either write, so the count of 2 shows the store's own
        // ordering and not that of this test. The writes are awaited afterwards to see that
        // neither failed.
        auto listed = await(std::move(listing));
        QVERIFY(listed.value);
        QCOMPARE(listed.value->size(), 2);
        QVERIFY(!awaitVoid(std::move(writingA)));
        QVERIFY(!awaitVoid(std::move(writingB)));
    }

    // Runs this executable again as a child that keeps replacing two files, kills it, and checks
    // that each .json file left behind is one complete record and not a part or a mixture.
    void killedWriterLeavesWholeFiles() {
        // The variable marks the child. Without this check a child that ran the whole suite would
        // start a child of its own.
        if (qEnvironmentVariableIsSet("SKYVANE_DRAFT_WRITER"))
            QSKIP("the writer child runs writeForever instead");
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        // Naming one test function makes Qt Test run just that one in the child.
        child.setArguments({QStringLiteral("writeForever")});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child makes its own empty home; it is pointed at this one's data folder.
        environment.insert(QStringLiteral("SKYVANE_DRAFT_WRITER"), qEnvironmentVariable("XDG_DATA_HOME"));
        child.setProcessEnvironment(environment);
        child.start();
        QVERIFY(child.waitForStarted());
        // Let it write a while, then kill it in the middle of whatever it is doing.
        QTRY_VERIFY(QFileInfo(ownerFolderOf(7) + QStringLiteral("/recovery.json")).exists());
        QTest::qWait(700);
        // The kill gives the child no chance to finish or tidy up, unlike a polite request to end.
        child.kill();
        QVERIFY(child.waitForFinished());

        // A file system without unnamed temporary files may keep the interrupted write's
        // temporary file; it is never a .json name, so nothing reads it.
        const QStringList names = QDir(ownerFolderOf(7)).entryList({QStringLiteral("*.json")}, QDir::Files);
        QVERIFY(!names.isEmpty());
        // A cut file would fail to decode or come up short of 3 MiB. Title and photo are made from
        // the same letter in each round, so a first byte that differs from the title would mean
        // two rounds in one file.
        for (const QString& name : names) {
            QFile file(ownerFolderOf(7) + u'/' + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const MacDraftRecord record = decodeDraftRecord(file.readAll());
            QVERIFY(record.data);
            QCOMPARE(record.data->size(), 3 * 1024 * 1024);
            QCOMPARE(record.data->at(0), record.form.title.at(0).toLatin1());
        }
        MacDraftStore store;
        auto listed = await(store.list(7));
        QVERIFY(listed.value);
        // The child uses one ID throughout, so however many rounds it managed, they leave a single
        // draft; the recovery file is not listed.
        QCOMPARE(listed.value->size(), 1);
    }

    // The child's half of the test above. Its loop has no exit and ends when the parent kills the
    // process; in a normal run it is skipped at once.
    void writeForever() {
        if (!qEnvironmentVariableIsSet("SKYVANE_DRAFT_WRITER"))
            QSKIP("runs only as the child of killedWriterLeavesWholeFiles");
        // Must come before the store is used, so that its folders resolve to the parent's data
        // folder. By now init has already run, and it emptied the root in the child's own home,
        // not the parent's.
        qputenv("XDG_DATA_HOME", qgetenv("SKYVANE_DRAFT_WRITER"));
        MacDraftStore store;
        // Even rounds write the recovery record and odd rounds the draft: round 0 writes "a" to
        // recovery.json, round 1 writes "b" to the draft, and round 26 starts again at "a".
        for (int round = 0;; ++round) {
            const char letter = char('a' + round % 26);
            // At 3 MiB a write takes long enough that the kill has a fair chance of landing inside
            // one.
            MacDraftRecord record = draftRecord(7, 0, QByteArray(3 * 1024 * 1024, letter));
            // A fixed ID makes each odd round replace the same draft file, which is the moment
            // this test is about; random IDs would just add new files.
            record.id = QUuid::fromString(QStringLiteral("6f1c2b3a-0000-4000-8000-00000000abcd"));
            record.form.title = QString(QChar::fromLatin1(letter));
            writeRecord(store, record, round % 2 == 0);
        }
    }
};

SKYVANE_TEST_MAIN(MacDraftStoreTest)
#include "tst_macdraftstore.moc"
