#pragma once

#include "review/ReviewRecords.h"

#include <QList>
#include <QString>

#include <optional>

class QLabel;

namespace skyvane {

struct PhotoDetail;

// One label/value row of a staff panel. The label is stored untranslated and translated when it is
// drawn; the value is never empty ("—" stands for nothing) and never translated. Within one list
// the label is the row's identity.
struct MacAdminInformationField {
    QString label;
    QString value;

    // A missing or blank value becomes "—"; any other is kept as it is, spaces included.
    static MacAdminInformationField row(const QString& label, const std::optional<QString>& value);
    // The 17 rows of a photo under review: the detail first, the queue entry where the detail has
    // nothing (the photographer, the status, the upload time).
    static QList<MacAdminInformationField> photoFields(const PhotoDetail& detail,
                                                       const AdminPhotoItem& entry);

    friend bool operator==(const MacAdminInformationField&, const MacAdminInformationField&) = default;
};

// "待审核", "已通过" (approved or featured), "已拒绝"; any other key as it is; none stays none.
std::optional<QString> adminPhotoStatusTitle(const std::optional<QString>& status);

// The texts of an activity under moderation, never empty.
QString displayTitle(const AdminActivityItem& activity);
QString displayDescription(const AdminActivityItem& activity);
QString displayCreator(const AdminActivityItem& activity);
QString displayPlace(const AdminActivityItem& activity);

// The activities whose title, creator or place holds the trimmed search text, in list order; all
// of them for a blank search.
QList<AdminActivityItem> filterAdminActivities(const QList<AdminActivityItem>& activities,
                                               const QString& search);

} // namespace skyvane
