#pragma once

#include "activities/ActivityItem.h"
#include "browse/AirportMapItem.h"
#include "net/APIClient.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace skyvane {

// The activities page's search: a row stays when its display title holds the query, or failing
// that its place, ignoring case and diacritics (localizedStandardContains). The query is used as
// typed; an empty one keeps every row. Texts are folded once per list, not per keystroke.
class ActivitySearchIndex {
public:
    void setItems(const QList<ActivityItem>& items);
    // Positions in the list given to setItems, in its order.
    QList<qsizetype> matching(const QString& query) const;

private:
    struct Entry {
        QString title;
        QString place;
    };
    QList<Entry> entries_;
};

QList<ActivityItem> filteredActivities(const QList<ActivityItem>& items, const QString& query);

// What the create form holds when it is sent.
struct ActivityDraft {
    QString title;
    QString text;
    QString capacity = QStringLiteral("10");
    QString location;
    QDateTime start;
    QDateTime end;
    bool group = false;
    bool online = false;
    std::optional<AirportMapItem> airport;
};

// Whether "提交" is enabled, its checks taken in order: not while busy, never without a title and
// a description (blanks do not count), always for a group, never for a meet-up that ends before it
// starts, always online, else once the place has any text.
bool canSubmitActivity(const ActivityDraft& draft, bool busy);
// The moment in Shanghai time, as the server reads it: "yyyy-MM-dd HH:mm:ss".
QString shanghaiServerTime(const QDateTime& moment);
// The creation's form fields. Texts go as typed; coordinates with seven decimals and a point.
FormFields activityCreateFields(const ActivityDraft& draft);

} // namespace skyvane
