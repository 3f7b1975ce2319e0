#pragma once

// The customer-service endpoint "api/mobile/cs.php". Only the status call lives here so far: the
// staff console asks it whether the signed-in member works the customer-service queue.

#include "net/CancellationToken.h"

#include <qcoro/qcorotask.h>

namespace skyvane::CSAPI {

struct Status {
    bool canStaff = false;
    bool isAdmin = false;
    qint64 pendingCount = 0;
};

// GET "api/mobile/cs.php" with "action" = "status". A reply whose "success" is false throws
// APIError::server with its "message" (an empty one included), else "加载失败"; the request
// routine's own errors pass through.
QCoro::Task<Status> status(CancellationToken cancel = {});

} // namespace skyvane::CSAPI
