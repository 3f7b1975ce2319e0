/*
 * Searches the loaded activities and turns a create form's draft into the fields of its request.
 * The index folds titles and places when a list is set; matching then folds the query and answers
 * with positions, so callers must look them up in the same list, in the same order. The submit
 * check and the field builder share one split: a group has no times or place, an online meet-up
 * has a fixed place, and any other meet-up needs a location.
 */
#include "activities/ActivityListRules.h"

#include "net/LocalizedSearch.h"

#include <QTimeZone>

namespace skyvane {

void ActivitySearchIndex::setItems(const QList<ActivityItem>& items) {
    entries_.clear();
    entries_.reserve(items.size());
    for (const ActivityItem& item : items)
        entries_.append(
            {foldedForSearch(item.displayTitle()), foldedForSearch(item.location.value_or(QString()))});
}

QList<qsizetype> ActivitySearchIndex::matching(const QString& query) const {
    QList<qsizetype> rows;
    rows.reserve(entries_.size());
    if (query.isEmpty()) {
        for (qsizetype i = 0; i < entries_.size(); ++i)
            rows.append(i);
        return rows;
    }
    // Folded once here rather than once per row.
    const QString needle = foldedForSearch(query);
    // A query that folds to nothing matches no row; without this stop, contains would accept the
    // empty text everywhere.
    if (needle.isEmpty())
        return rows;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_.at(i);
        if (entry.title.contains(needle) || entry.place.contains(needle))
            rows.append(i);
    }
    return rows;
}

QList<ActivityItem> filteredActivities(const QList<ActivityItem>& items, const QString& query) {
    ActivitySearchIndex index;
    index.setItems(items);
    QList<ActivityItem> kept;
    for (const qsizetype row : index.matching(query))
        kept.append(items.at(row));
    return kept;
}

bool canSubmitActivity(const ActivityDraft& draft, bool busy) {
    if (busy)
        return false;
    if (draft.title.trimmed().isEmpty() || draft.text.trimmed().isEmpty())
        return false;
    // Passes before the times and the place are looked at, since activityCreateFields sends
    // neither for a group.
    if (draft.group)
        return true;
    // An end equal to the start is refused too.
    if (draft.end <= draft.start)
        return false;
    if (draft.online)
        return true;
    return !draft.location.isEmpty();
}

// The zone is built once and reused. For example, 20:30 UTC gives 04:30:00 on the next day.
QString shanghaiServerTime(const QDateTime& moment) {
    static const QTimeZone shanghai("Asia/Shanghai");
    return moment.toTimeZone(shanghai).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

QString activityCoordinateText(double value) {
    // The "C" form: a point whatever the person's locale.
    return QString::asprintf("%.7f", value);
}

void addAirportCode(FormFields& fields, const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty())
        fields.insert(QString::fromLatin1(key), *value);
}

} // namespace

FormFields activityCreateFields(const ActivityDraft& draft) {
    FormFields fields;
    fields.insert(QStringLiteral("title"), draft.title);
    fields.insert(QStringLiteral("description"), draft.text);
    fields.insert(QStringLiteral("is_photography_group"),
                  draft.group ? QStringLiteral("1") : QStringLiteral("0"));
    // A group is sent as not online even when the draft's online flag is set.
    fields.insert(QStringLiteral("is_online"),
                  draft.online && !draft.group ? QStringLiteral("1") : QStringLiteral("0"));
    if (!draft.group) {
        fields.insert(QStringLiteral("start_time"), shanghaiServerTime(draft.start));
        fields.insert(QStringLiteral("end_time"), shanghaiServerTime(draft.end));
        fields.insert(QStringLiteral("location"), draft.online ? QStringLiteral("线上") : draft.location);
        if (!draft.online && draft.airport) {
            const AirportMapItem& airport = *draft.airport;
            // Coordinates go as a pair or not at all; the name and codes below do not depend on
            // them.
            if (airport.latitude && airport.longitude) {
                fields.insert(QStringLiteral("latitude"), activityCoordinateText(*airport.latitude));
                fields.insert(QStringLiteral("longitude"), activityCoordinateText(*airport.longitude));
            }
            addAirportCode(fields, "airport_name", airport.airportName);
            addAirportCode(fields, "icao_code", airport.icaoCode);
            addAirportCode(fields, "iata_code", airport.iataCode);
        }
    }
    // Sent as the text stands; an empty capacity leaves the field out.
    if (!draft.capacity.isEmpty())
        fields.insert(QStringLiteral("capacity"), draft.capacity);
    return fields;
}

} // namespace skyvane
