/*
 * Turns the hotspot operations into requests on one shared path: a GET for the list and form POSTs
 * for the changes. `update` and `save` differ only in the fields they build, and both send them
 * through `postHotspotsForm`.
 */
#include "admin/AdminHotspotsAPI.h"

#include "net/APIRequest.h"

namespace skyvane::AdminHotspotsAPI {

namespace {

const QString& hotspotsPath() {
    static const QString path = QStringLiteral("api/admin_hotspots.php");
    return path;
}

// Takes its arguments by value so that they live in the coroutine's frame while the request runs.
QCoro::Task<MacHotspots> postHotspotsForm(FormFields fields, CancellationToken cancel) {
    auto posting = postFormRecord<MacHotspots>(&APIClient::shared(), hotspotsPath(), {}, std::move(fields),
                                               std::move(cancel));
    co_return co_await std::move(posting);
}

} // namespace

QCoro::Task<MacHotspots> list(CancellationToken cancel) {
    return getRecord<MacHotspots>(&APIClient::shared(), hotspotsPath(), {}, std::move(cancel));
}

QCoro::Task<MacHotspots> update(QString action, qint64 id, qint64 version, CancellationToken cancel) {
    // Numbers travel as decimal text: id 12 with version 3 is sent as "12" and "3".
    FormFields fields{{QStringLiteral("action"), action},
                      {QStringLiteral("id"), QString::number(id)},
                      {QStringLiteral("version"), QString::number(version)}};
    return postHotspotsForm(std::move(fields), std::move(cancel));
}

QCoro::Task<MacHotspots> save(qint64 id, qint64 version, QString title, QString body, QString registrations,
                              CancellationToken cancel) {
    // The id and version are sent even for a new hotspot, as "0" and "0".
    FormFields fields{{QStringLiteral("action"), QStringLiteral("save")},
                      {QStringLiteral("id"), QString::number(id)},
                      {QStringLiteral("version"), QString::number(version)},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("body"), body},
                      {QStringLiteral("registrations"), registrations}};
    return postHotspotsForm(std::move(fields), std::move(cancel));
}

} // namespace skyvane::AdminHotspotsAPI
