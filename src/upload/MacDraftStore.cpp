/*
 * Keeps each member's upload drafts and recovery records as JSON files, with the photo inside as
 * Base64. The store's methods hand their file work to one worker thread, and ownerFolder makes or
 * refuses the member's folder before a file is touched. Writing streams a record into a temporary
 * file that takes the old one's place at the end. Reading either decodes one record in full or,
 * for the list, walks over the text and skips the photo; both ways end in readDraftFields, so they
 * demand the same fields.
 */
#include "upload/MacDraftStore.h"

#include "upload/BackgroundJob.h"

#include "model/JsonRead.h"
#include "net/Clock.h"
#include "net/Localization.h"
#include "net/OwnerOnlyFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace skyvane {

namespace {

// 2001-01-01 00:00:00 UTC, the origin of the stored dates.
constexpr qint64 kDraftDateOriginMs = 978'307'200'000;
constexpr qint64 kRecoveryLifetimeMs = 900'000;
// Base64 is written in runs of whole 3-byte groups, so no padding falls inside the text.
constexpr qsizetype kBase64RunBytes = 3 * 64 * 1024;

// Upper case without braces, for both the "id" field and the draft's file name. load() builds the
// name again from the id, so another form here would leave files already written unfound.
QString draftIdText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// QUuid::fromString gives a null id for text it cannot read, so the shape is checked first and a
// malformed id fails the record. Either letter case is accepted.
QUuid strictDraftId(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch())
        json::fail("draft id is not a UUID");
    return QUuid::fromString(text);
}

double draftDateSeconds(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch() - kDraftDateOriginMs) / 1000.0;
}

// The reverse of draftDateSeconds: 1.5 becomes 1,500 ms after the origin. Rounding brings back the
// exact millisecond when the stored fraction has no exact binary form. The limit keeps the product
// within 1e16, inside qint64, since llround has no defined result beyond it.
QDateTime draftDateFromSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e13)
        json::fail("draft date out of range");
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + kDraftDateOriginMs, Qt::UTC);
}

std::string jsonText(const QString& text) {
    return nlohmann::json(text.toStdString()).dump();
}

// Writes the record's JSON, streaming the photo's Base64 so that the photo is never held twice
// more in memory.
bool writeDraftRecord(QIODevice& out, const MacDraftRecord& record) {
    const auto put = [&out](const std::string& text) {
        return out.write(text.data(), qint64(text.size())) == qint64(text.size());
    };
    nlohmann::ordered_json form;
    to_json(form, record.form);
    std::string head =
        "{\"id\":" + jsonText(draftIdText(record.id)) + ",\"ownerID\":" + std::to_string(record.ownerID) +
        ",\"date\":" + nlohmann::json(draftDateSeconds(record.date)).dump() + ",\"form\":" + form.dump();
    if (!put(head))
        return false;
    // Without a photo the key is left out, while an empty photo is written as an empty string.
    if (record.data) {
        if (!put(",\"data\":\""))
            return false;
        const QByteArray& bytes = *record.data;
        // One run of 196,608 bytes gives 262,144 characters. A photo of 200,000 bytes takes two
        // runs, the second of 3,392 bytes; only the last can end in padding, so the joined runs
        // read as one Base64 text.
        for (qsizetype at = 0; at < bytes.size(); at += kBase64RunBytes) {
            const QByteArray run =
                QByteArray::fromRawData(bytes.constData() + at, std::min(kBase64RunBytes, bytes.size() - at))
                    .toBase64();
            if (out.write(run) != run.size())
                return false;
        }
        if (!put("\""))
            return false;
    }
    std::string tail;
    if (record.filename)
        tail += ",\"filename\":" + jsonText(*record.filename);
    if (record.reuploadPhotoID)
        tail += ",\"reuploadPhotoID\":" + std::to_string(*record.reuploadPhotoID);
    if (record.submissionPending)
        tail += std::string(",\"submissionPending\":") + (*record.submissionPending ? "true" : "false");
    tail += "}";
    return put(tail);
}

// Fills both the full record and the index, so these members must keep the same names in both
// types. The photo is left to decodeDraftRecord.
template <class Record> void readDraftFields(const json::Json& object, Record& out) {
    json::requireObject(object);
    out.id = strictDraftId(json::required<QString>(object, "id"));
    out.ownerID = json::required<qint64>(object, "ownerID");
    out.date = draftDateFromSeconds(json::required<double>(object, "date"));
    out.form = json::required<UploadFormData>(object, "form");
    out.filename = json::optional<QString>(object, "filename");
    out.reuploadPhotoID = json::optional<qint64>(object, "reuploadPhotoID");
    out.submissionPending = json::optional<bool>(object, "submissionPending");
}

// ---- stepping over JSON without decoding it -----------------------------------------------------

const char* skipBlank(const char* at, const char* end) {
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
        ++at;
    return at;
}

// `at` is on the opening quote; returns just past the closing one.
const char* skipString(const char* at, const char* end) {
    ++at;
    while (at < end) {
        const auto* quote = static_cast<const char*>(std::memchr(at, '"', size_t(end - at)));
        if (!quote)
            break;
        // A quote after an odd run of backslashes is escaped: one means a quote inside the text,
        // two mean an escaped backslash and then the real end. The count stops at `at`, just past
        // the opening quote or the last escaped one.
        qsizetype backslashes = 0;
        for (const char* back = quote - 1; back >= at && *back == '\\'; --back)
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote + 1;
        at = quote + 1;
    }
    json::fail("unterminated string");
}

const char* skipValue(const char* at, const char* end) {
    if (at >= end)
        json::fail("missing value");
    if (*at == '"')
        return skipString(at, end);
    if (*at == '{' || *at == '[') {
        // Braces and brackets share one count: for {"a":[1,2]} it runs 1, 2, 1, 0, and the value
        // ends there.
        int depth = 0;
        while (at < end) {
            // Strings are stepped over whole, since a brace in a draft's title would upset the
            // count.
            if (*at == '"') {
                at = skipString(at, end);
                continue;
            }
            if (*at == '{' || *at == '[')
                ++depth;
            else if (*at == '}' || *at == ']') {
                if (--depth == 0)
                    return at + 1;
            }
            ++at;
        }
        json::fail("unterminated value");
    }
    // A number, true, false or null has no closing mark, so it runs up to a separator, a blank or
    // the end of the text.
    while (at < end && *at != ',' && *at != '}' && *at != ']' && *at != ' ' && *at != '\n' && *at != '\r' &&
           *at != '\t')
        ++at;
    return at;
}

json::Json parseSlice(const char* begin, const char* end) {
    return json::Json::parse(begin, end);
}

// ---- file operations (worker thread) ---------------------------------------------------------------

// Drafts and recovery records hold unpublished photos: their folders, and the files written
// into them, are the member's desktop account's alone, whatever an earlier version left.
QString ownerFolder(qint64 ownerID) {
    const QString path = MacDraftStore::rootFolder() + u'/' + QString::number(ownerID);
    // The root comes first because the member's folder lies in it. File jobs come through here
    // each time, so even a read can create the folder.
    if (!makeOwnerOnlyFolder(MacDraftStore::rootFolder()) || !makeOwnerOnlyFolder(path))
        throw DraftStoreError(QStringLiteral("no private folder at ") + path);
    return path;
}

// Begins with a hexadecimal digit, so a draft's name never takes the "recovery" prefix by which
// list() tells the two kinds apart.
QString draftFileName(const QUuid& id) {
    return draftIdText(id) + QStringLiteral(".json");
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DraftStoreError(file.errorString());
    // readAll cannot report a failure and returns what it got, so the file's error state is
    // checked before the bytes are used.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DraftStoreError(file.errorString());
    return bytes;
}

// Best effort: a missing file or a refused folder is passed over, because loadRecovery and
// deleteRecovery have no failure to report.
void removeRecoveryFile(qint64 ownerID, std::optional<qint64> reuploadPhotoID) {
    try {
        QFile::remove(ownerFolder(ownerID) + u'/' + recoveryFileName(reuploadPhotoID));
    } catch (const DraftStoreError&) {
    }
}

struct DraftNoValue {};

// The job runs on another thread, so its captures must be values it owns, as in the methods below;
// a caller's local could be gone by then.
template <class T, class Job> QCoro::Task<T> runDraftJob(QThreadPool* pool, Job job) {
    return runBackgroundJob<T>(pool, 0, std::move(job));
}

} // namespace

QString DraftStoreError::description() const {
    return localizedText(QStringLiteral("草稿读写失败"));
}

QString recoveryFileName(std::optional<qint64> reuploadPhotoID) {
    if (!reuploadPhotoID)
        return QStringLiteral("recovery.json");
    return QStringLiteral("recovery-") + QString::number(*reuploadPhotoID) + QStringLiteral(".json");
}

// A record aged 899,999 ms is current, one aged 900,000 ms is not.
bool isRecoveryCurrent(const QDateTime& written, const QDateTime& now) {
    // In milliseconds: whole seconds would round a record up to a second ahead down to zero.
    const qint64 age = written.msecsTo(now);
    return age >= 0 && age < kRecoveryLifetimeMs;
}

QByteArray encodeDraftRecord(const MacDraftRecord& record) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeDraftRecord(buffer, record);
    return bytes;
}

MacDraftRecord decodeDraftRecord(const QByteArray& bytes) {
    try {
        const json::Json object = json::Json::parse(bytes.begin(), bytes.end());
        MacDraftRecord record;
        readDraftFields(object, record);
        if (const auto data = json::optional<QString>(object, "data")) {
            // By default the decoder skips characters outside the Base64 alphabet. Aborting on
            // them makes a damaged photo fail the record instead of coming back with altered
            // bytes.
            auto decoded =
                QByteArray::fromBase64Encoding(data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                json::fail("data is not Base64");
            record.data = std::move(*decoded);
        }
        return record;
    } catch (const json::Json::exception& e) {
        throw DecodeError(e.what());
    }
}

// Walks the outer object by hand and gathers the pairs other than "data" in a small object for
// readDraftFields. `bytes` may be a mapped file with no closing zero, so the steps compare with
// `end` before they read.
MacDraftIndex decodeDraftIndex(const char* bytes, qsizetype size) {
    try {
        const char* at = skipBlank(bytes, bytes + size);
        const char* end = bytes + size;
        if (at >= end || *at != '{')
            json::fail("expected an object");
        at = skipBlank(at + 1, end);
        json::Json object = json::Json::object();
        if (at < end && *at == '}') {
            ++at;
        } else {
            while (true) {
                if (at >= end || *at != '"')
                    json::fail("expected a key");
                const char* keyEnd = skipString(at, end);
                const std::string key = parseSlice(at, keyEnd).get<std::string>();
                at = skipBlank(keyEnd, end);
                if (at >= end || *at != ':')
                    json::fail("expected a colon");
                at = skipBlank(at + 1, end);
                const char* valueEnd = skipValue(at, end);
                // The photo's Base64 is stepped over: a list never decodes image bytes.
                if (key != "data")
                    object[key] = parseSlice(at, valueEnd);
                at = skipBlank(valueEnd, end);
                if (at < end && *at == ',') {
                    at = skipBlank(at + 1, end);
                    continue;
                }
                if (at < end && *at == '}') {
                    ++at;
                    break;
                }
                json::fail("expected a comma or the end of the object");
            }
        }
        if (skipBlank(at, end) != end)
            json::fail("trailing bytes");
        MacDraftIndex index;
        readDraftFields(object, index);
        return index;
    } catch (const json::Json::exception& e) {
        throw DecodeError(e.what());
    }
}

QString MacDraftStore::rootFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/SkyvaneNative/Drafts");
}

MacDraftStore& MacDraftStore::shared() {
    static MacDraftStore store;
    return store;
}

// The order holds within one store only, since each instance has its own thread. A read that must
// see an earlier write has to use the same store.
MacDraftStore::MacDraftStore() : worker_(std::make_unique<QThreadPool>()) {
    // One thread that stays: operations run one at a time, in the order they arrive.
    worker_->setMaxThreadCount(1);
    worker_->setExpiryTimeout(-1);
}

MacDraftStore::~MacDraftStore() {
    worker_->waitForDone();
}

QCoro::Task<QString> MacDraftStore::directory(qint64 ownerID) {
    auto job = runDraftJob<QString>(worker_.get(), [ownerID] { return ownerFolder(ownerID); });
    co_return co_await std::move(job);
}

QCoro::Task<void> MacDraftStore::write(MacDraftRecord record, bool recovery) {
    auto job = runDraftJob<DraftNoValue>(worker_.get(), [record = std::move(record), recovery] {
        const QString folder = ownerFolder(record.ownerID);
        const QString name = recovery ? recoveryFileName(record.reuploadPhotoID) : draftFileName(record.id);
        // QSaveFile writes to a temporary file and puts it in place at commit(), so until then an
        // earlier record stays whole under its name.
        QSaveFile file(folder + u'/' + name);
        if (!file.open(QIODevice::WriteOnly))
            throw DraftStoreError(file.errorString());
        // QSaveFile takes the mode of the file it replaces, or the umask's for a new one.
        file.setPermissions(kOwnerOnlyFile);
        if (!writeDraftRecord(file, record)) {
            file.cancelWriting();
            throw DraftStoreError(file.errorString());
        }
        if (!file.commit())
            throw DraftStoreError(file.errorString());
        return DraftNoValue{};
    });
    co_await std::move(job);
}

QCoro::Task<MacDraftRecord> MacDraftStore::load(QUuid draftID, qint64 ownerID) {
    auto job = runDraftJob<MacDraftRecord>(worker_.get(), [draftID, ownerID] {
        const QString folder = ownerFolder(ownerID);
        MacDraftRecord record = decodeDraftRecord(readWholeFile(folder + u'/' + draftFileName(draftID)));
        // The path alone proves nothing: a file copied from another folder or renamed would still
        // decode, so the record's own owner and id must match the request.
        if (record.ownerID != ownerID || record.id != draftID)
            throw APIError::unauthorized();
        return record;
    });
    co_return co_await std::move(job);
}

QCoro::Task<std::optional<MacDraftRecord>>
MacDraftStore::loadRecovery(qint64 ownerID, std::optional<qint64> reuploadPhotoID) {
    // Taken before the job is queued, so time spent waiting behind other jobs does not count
    // against the record.
    const QDateTime now = Clock::shared().now();
    auto job = runDraftJob<std::optional<MacDraftRecord>>(
        worker_.get(), [ownerID, reuploadPhotoID, now]() -> std::optional<MacDraftRecord> {
            MacDraftRecord record;
            try {
                const QString folder = ownerFolder(ownerID);
                record = decodeDraftRecord(readWholeFile(folder + u'/' + recoveryFileName(reuploadPhotoID)));
            } catch (...) {
                // Missing, unreadable or corrupt: nothing, and a corrupt file stays for a look.
                return std::nullopt;
            }
            if (record.ownerID != ownerID)
                return std::nullopt;
            if (isRecoveryCurrent(record.date, now))
                return record;
            // Reached when the record has expired and also when it is dated after `now`; the file
            // goes in both cases.
            removeRecoveryFile(ownerID, reuploadPhotoID);
            return std::nullopt;
        });
    try {
        co_return co_await std::move(job);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Queued like the rest, so a recovery write asked for earlier finishes first and its file is
// removed, not written back afterwards.
QCoro::Task<void> MacDraftStore::deleteRecovery(qint64 ownerID, std::optional<qint64> reuploadPhotoID) {
    auto job = runDraftJob<DraftNoValue>(worker_.get(), [ownerID, reuploadPhotoID] {
        removeRecoveryFile(ownerID, reuploadPhotoID);
        return DraftNoValue{};
    });
    try {
        co_await std::move(job);
    } catch (...) {
    }
}

QCoro::Task<QList<MacDraftRecord>> MacDraftStore::list(qint64 ownerID) {
    auto job = runDraftJob<QList<MacDraftRecord>>(worker_.get(), [ownerID] {
        QList<MacDraftRecord> records;
        // A folder refused as not the member's alone fails the listing: the drafts in it are not
        // gone, and an empty list would say they are.
        const QString folder = ownerFolder(ownerID);
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
        for (const QString& name : names) {
            // Recovery records share the folder but are not drafts. The suffix test also passes
            // over QSaveFile's temporary files, whose names end in random letters.
            if (QFileInfo(name).suffix() != u"json" || name.startsWith(u"recovery"))
                continue;
            QFile file(folder + u'/' + name);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            try {
                MacDraftIndex index;
                // Mapped, so a 30 MiB draft is paged in and out rather than copied.
                if (uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr) {
                    index = decodeDraftIndex(reinterpret_cast<const char*>(mapped), qsizetype(file.size()));
                    file.unmap(mapped);
                } else {
                    // Taken for an empty file or when mapping fails; empty text is then refused by
                    // the decoder and the file left out.
                    const QByteArray bytes = file.readAll();
                    index = decodeDraftIndex(bytes.constData(), bytes.size());
                }
                if (index.ownerID != ownerID)
                    continue;
                // The photo is none here, so a listed record must be loaded in full before it is
                // used; writing this one back would drop the photo from the file.
                records.append(MacDraftRecord{index.id, index.ownerID, index.date, index.form, std::nullopt,
                                              index.filename, index.reuploadPhotoID,
                                              index.submissionPending});
            } catch (const DecodeError&) {
            } catch (const json::Json::exception&) {
            }
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const MacDraftRecord& a, const MacDraftRecord& b) { return a.date > b.date; });
        return records;
    });
    // A DraftStoreError, here from ownerFolder, goes on to the caller; other failures end as an
    // empty list.
    try {
        co_return co_await std::move(job);
    } catch (const DraftStoreError&) {
        throw;
    } catch (...) {
        co_return QList<MacDraftRecord>{};
    }
}

} // namespace skyvane
