#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace skyvane {

// A sign-in request of the sibling app Hangarly, pending until the member confirms it (and the
// server issues a code) or cancels it. A newer link replaces it.
struct MacHangarlyRequest {
    QUuid id = QUuid::createUuid(); // new for every accepted link; the sheet's identity
    QString state;                  // returned to Hangarly unchanged
    QString challenge;              // the code challenge the server binds the code to
    QDateTime created = QDateTime::currentDateTimeUtc();

    // Seconds after `created` from which confirming is refused.
    static constexpr qint64 lifetimeSeconds = 600;

    bool isExpired(const QDateTime& now = QDateTime::currentDateTimeUtc()) const {
        return created.msecsTo(now) >= lifetimeSeconds * 1000;
    }

    friend bool operator==(const MacHangarlyRequest&, const MacHangarlyRequest&) = default;
};

} // namespace skyvane
