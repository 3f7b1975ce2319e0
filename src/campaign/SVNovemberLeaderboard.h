#pragma once

#include "net/CancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

// One place of the campaign ranking, exactly as the server sent it.
struct SVNovemberRank {
    qint64 id = 0;
    QString username;
    std::optional<QString> avatar;
    qint64 count = 0;
    std::optional<qint64> rank;
    bool tied = false;

    bool operator==(const SVNovemberRank&) const = default;
};

// The campaign's reply: the ranking in server order, the campaign's start and end and the
// server's own clock (seconds since 1970), and the requesting member's entry.
struct SVNovemberReport {
    bool success = false;
    double server_time = 0;
    double starts_at = 0;
    double ends_at = 0;
    QList<SVNovemberRank> rankings;
    std::optional<SVNovemberRank> me;
    std::optional<qint64> viewer_id;

    bool operator==(const SVNovemberReport&) const = default;
};

// Reads the reply strictly: whole numbers only where integers are due, true or false only for
// flags, every entry whole. One fault anywhere refuses the whole reply (none).
std::optional<SVNovemberReport> decodeNovemberReport(const QByteArray& body);

// Loads the campaign reply and keeps the last good one with the server clock's lead over ours.
// Each view that shows the ranking owns one; a load while another runs is dropped. Main thread only.
class SVNovemberLeaderboardStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    explicit SVNovemberLeaderboardStore(QObject* parent = nullptr);
    ~SVNovemberLeaderboardStore() override; // cancels a running load

    const std::optional<SVNovemberReport>& report() const { return report_; }
    bool error() const { return error_; }
    bool loading() const { return loading_; }
    // Server clock minus local clock, in seconds, at the last reply taken over.
    double offset() const { return offset_; }
    // The server's time now as this client sees it: the injectable clock plus the offset.
    double serverNow() const;

    // GET the campaign reply, the whole ranking when `full`. Never throws. A reply that says
    // success false, or a cancelled load, changes nothing but `loading`; any failure sets only
    // `error`.
    QCoro::Task<void> load(bool full, CancellationToken cancel = {});

Q_SIGNALS:
    void reportChanged();
    void errorChanged();
    void loadingChanged();

private:
    void setLoading(bool loading);
    void setError(bool error);

    std::optional<SVNovemberReport> report_;
    bool error_ = false;
    bool loading_ = false;
    double offset_ = 0;
    CancellationSource lifetime_;
};

// A fresh store owned by `owner`.
SVNovemberLeaderboardStore* makeNovemberLeaderboardStore(QObject* owner);

// The local clock now, in seconds since 1970 with fractions, from the injectable clock.
double novemberLocalNow();

} // namespace skyvane
