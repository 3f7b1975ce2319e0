/*
 * Decodes the JSON replies of the upload's requests into their records, and turns the quota's
 * reset time into text for display. The from_json overloads are found by nlohmann's
 * argument-dependent lookup, so they must stay in the namespace of their record types. For the
 * reset time, the text is parsed to milliseconds since the epoch, then written out by ICU in the
 * app's language and in Shanghai time; a failure at either step ends as no text.
 */
#include "upload/UploadRecords.h"

#include "model/JsonRead.h"
#include "net/Localization.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace skyvane {

// The counts and "can_upload" are required, while the rest is optional. A quota without
// "next_reset_at" is therefore still a valid quota, and nextResetText() has nothing to show for
// it.
void from_json(const nlohmann::json& json, UploadQuotaStatus& out) {
    json::requireObject(json);
    out.limit = json::required<qint64>(json, "limit");
    out.remaining = json::required<qint64>(json, "remaining");
    out.used = json::required<qint64>(json, "used");
    out.rejectDeductions = json::optional<qint64>(json, "reject_deductions");
    out.appealRestores = json::optional<qint64>(json, "appeal_restores");
    out.date = json::optional<QString>(json, "date");
    out.canUpload = json::required<bool>(json, "can_upload");
    out.unlimited = json::optional<bool>(json, "unlimited");
    out.approvedCount = json::optional<qint64>(json, "approved_count");
    out.submittedCount = json::optional<qint64>(json, "submitted_count");
    out.passRate = json::optional<double>(json, "pass_rate");
    out.resetCards = json::optional<qint64>(json, "reset_cards");
    out.nextResetAt = json::optional<QString>(json, "next_reset_at");
    out.period = json::optional<QString>(json, "period");
}

// The quota is optional, so that a refusal carrying only "success" and "message" can still be
// decoded.
void from_json(const nlohmann::json& json, UploadQuotaResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.quota = json::optional<UploadQuotaStatus>(json, "quota");
}

void from_json(const nlohmann::json& json, UploadResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.photoID = json::optional<qint64>(json, "photo_id");
    out.queueAheadCount = json::optional<qint64>(json, "queue_ahead_count");
    out.queueProgressPercent = json::optional<qint64>(json, "queue_progress_percent");
    out.expectedWaitSeconds = json::optional<qint64>(json, "expected_wait_seconds");
}

void from_json(const nlohmann::json& json, RegistrationLookupResult& out) {
    json::requireObject(json);
    out.registrationNumber = json::optional<QString>(json, "registration_number");
    out.aircraftModel = json::optional<QString>(json, "aircraft_model");
    out.airline = json::optional<QString>(json, "airline");
}

void from_json(const nlohmann::json& json, RegistrationLookupResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.result = json::optional<RegistrationLookupResult>(json, "result");
}

// Takes a date and time to the second, with "Z" or a signed offset such as "+08:00". A fraction of
// a second, a missing zone or a lower-case "t" or "z" gives nullopt.
std::optional<qint64> parseInternetDateTime(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:(Z)|([+-])([0-9]"
                       "{2}):([0-9]{2}))$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    // The pattern checks only the digits; this refuses days and times that do not exist, such as
    // 30 February or a 60th second.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 offsetSeconds = 0;
    // Group 7 holds the "Z". When it is empty the other alternative matched, so groups 8 to 10
    // hold the sign, hours and minutes.
    if (match.capturedView(7).isEmpty()) {
        const int hours = number(9);
        const int minutes = number(10);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60;
        if (match.capturedView(8) == u"-")
            offsetSeconds = -offsetSeconds;
    }
    // The clock reading is first taken as if it were UTC, then the offset is subtracted, because a
    // zone ahead of UTC reaches the same reading earlier. "2024-05-06T00:00:00+08:00" has an
    // offset of 28800 seconds and gives 16:00 UTC on 5 May.
    const qint64 localMs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    return localMs - offsetSeconds * 1000;
}

QString formatShanghaiSkeleton(qint64 millisecondsSinceEpoch) {
    // QLocale knows no skeletons; ICU's generator gives each language its own order and literals
    // ("May 4, 00:00", "5月4日 00:00").
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(currentLanguage().toStdString(), status);
    if (U_FAILURE(status))
        return {};
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return {};
    // The skeleton only names the wanted fields: short month, day, 24-hour clock and minutes.
    // Their order and separators come from the locale's pattern.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"MMMdHHmm"), status);
    if (U_FAILURE(status))
        return {};
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status))
        return {};
    // The formatter takes ownership of the zone, so it must not be deleted here. Without this call
    // the time would be shown in the device's default zone.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"Asia/Shanghai")));
    icu::UnicodeString formatted;
    // UDate counts milliseconds since the epoch as a double, so the value needs no scaling.
    formatter.format(UDate(millisecondsSinceEpoch), formatted);
    // Both string types hold UTF-16, so the buffer can be read as QChars. It need not end in a
    // null, hence the explicit length; QString copies the text before `formatted` is destroyed.
    return QString(reinterpret_cast<const QChar*>(formatted.getBuffer()), formatted.length());
}

std::optional<QString> UploadQuotaStatus::nextResetText() const {
    if (!nextResetAt)
        return std::nullopt;
    const std::optional<qint64> instant = parseInternetDateTime(*nextResetAt);
    if (!instant)
        return std::nullopt;
    QString text = formatShanghaiSkeleton(*instant);
    // An empty string is how the formatter reports an ICU failure; it becomes nullopt, so a caller
    // never gets an empty time to display.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace skyvane
