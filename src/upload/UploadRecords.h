#pragma once

// The replies of the upload endpoints: the weekly quota, the upload itself and the registration
// database. All are read strictly: a value of another JSON kind fails the whole reply.

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

struct UploadQuotaStatus {
    qint64 limit = 0;
    qint64 remaining = 0;
    qint64 used = 0;
    std::optional<qint64> rejectDeductions;
    std::optional<qint64> appealRestores;
    std::optional<QString> date;
    bool canUpload = false;
    std::optional<bool> unlimited;
    std::optional<qint64> approvedCount;
    std::optional<qint64> submittedCount;
    std::optional<double> passRate;
    std::optional<qint64> resetCards;
    std::optional<QString> nextResetAt;
    std::optional<QString> period;

    // The next reset in Shanghai time, in the interface language's own arrangement of month
    // abbreviation, day, hour and minute; none when there is no time or it is not a strict
    // internet date-time.
    std::optional<QString> nextResetText() const;

    friend bool operator==(const UploadQuotaStatus&, const UploadQuotaStatus&) = default;
};

struct UploadQuotaResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<UploadQuotaStatus> quota;
};

struct UploadResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<qint64> photoID;
    std::optional<qint64> queueAheadCount;
    std::optional<qint64> queueProgressPercent;
    std::optional<qint64> expectedWaitSeconds;
};

struct RegistrationLookupResult {
    std::optional<QString> registrationNumber;
    std::optional<QString> aircraftModel;
    std::optional<QString> airline;

    friend bool operator==(const RegistrationLookupResult&, const RegistrationLookupResult&) = default;
};

struct RegistrationLookupResponse {
    bool success = false;
    std::optional<RegistrationLookupResult> result;
};

void from_json(const nlohmann::json& json, UploadQuotaStatus& out);
void from_json(const nlohmann::json& json, UploadQuotaResponse& out);
void from_json(const nlohmann::json& json, UploadResponse& out);
void from_json(const nlohmann::json& json, RegistrationLookupResult& out);
void from_json(const nlohmann::json& json, RegistrationLookupResponse& out);

// The instant of a strict internet date-time ("2026-05-04T00:00:00+08:00", "...Z"; no fraction,
// no missing zone), as milliseconds since the Unix epoch; none for anything else.
std::optional<qint64> parseInternetDateTime(const QString& text);

// The instant formatted in Shanghai time with the best pattern the interface language has for the
// skeleton "MMMdHHmm".
QString formatShanghaiSkeleton(qint64 millisecondsSinceEpoch);

} // namespace skyvane
