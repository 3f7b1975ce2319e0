#pragma once

// The staff's hotspot calls, all on "api/admin_hotspots.php" without query items. Each hands back
// the decoded list reply whole, "success" false included; the request routine's errors pass
// through unchanged. Main thread only.

#include "model/DiscoveryRecords.h"
#include "net/CancellationToken.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace skyvane::AdminHotspotsAPI {

// Every hotspot, published or not.
QCoro::Task<MacHotspots> list(CancellationToken cancel = {});
// "publish", "swap" or "unpublish" of one hotspot, with its id and version as last loaded.
QCoro::Task<MacHotspots> update(QString action, qint64 id, qint64 version, CancellationToken cancel = {});
// "save": a new hotspot has id and version 0; the texts are sent exactly as typed.
QCoro::Task<MacHotspots> save(qint64 id, qint64 version, QString title, QString body, QString registrations,
                              CancellationToken cancel = {});

} // namespace skyvane::AdminHotspotsAPI
