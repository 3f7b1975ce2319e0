#pragma once

#include "review/AdminRecords.h"
#include "review/MacAdminPasswordSheet.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace skyvane {

class KeyedLoad;
class MacActionState;
class CancellationToken;

// The week's upload statistics; every key but the average remaining count is required.
struct MacQuotaStats {
    qint64 totalUsers = 0;
    qint64 limitedUsers = 0;
    qint64 unlimitedUsers = 0;
    std::optional<double> averageRemaining;
    double averageUploads = 0;
    qint64 weekUploads = 0;
};
void from_json(const nlohmann::json& json, MacQuotaStats& out);

struct MacQuotaResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<MacQuotaStats> stats;
};
void from_json(const nlohmann::json& json, MacQuotaResponse& out);

// One plain JSON value of a request body: a string, a 64-bit integer or an array of such values.
class MacJSONValue {
public:
    enum class Kind { String, Integer, Array };
    static MacJSONValue string(QString text);
    static MacJSONValue integer(qint64 value);
    static MacJSONValue array(std::vector<MacJSONValue> elements);

    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }
    qint64 number() const { return number_; }
    const std::vector<MacJSONValue>& elements() const { return elements_; }
    nlohmann::ordered_json toJSON() const;

private:
    Kind kind_ = Kind::String;
    QString text_;
    qint64 number_ = 0;
    std::vector<MacJSONValue> elements_;
};

// A bulk quota operation awaiting the administrator's password. Its id goes out as request_id
// with every attempt, so the server applies a retried confirmation once.
struct MacQuotaOperation {
    QUuid id;
    QString action; // "reset_all", "grant_cards" or "grant_selected"
    int count = 1;
    std::optional<QList<qint64>> targets; // ascending; only for "grant_selected"

    static MacQuotaOperation prepare(QString action, int count, std::optional<QSet<qint64>> selection);
    QMap<QString, MacJSONValue> requestBody(const QString& password) const;
};

// "%.2f" with a full stop, or "—" when there is no value.
QString quotaAverageText(std::optional<double> value);

// The staff console's upload quota: the week's statistics for every staff member who may open
// it, and for administrators the bulk operations on everyone's count and reset cards.
class MacAdminQuota : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSearchPauseMs = 300;
    static constexpr int kMinCards = 1;
    static constexpr int kMaxCards = 20;

    explicit MacAdminQuota(QWidget* parent = nullptr);
    ~MacAdminQuota() override;

    const std::optional<MacQuotaStats>& stats() const { return stats_; }
    const QList<AdminUserItem>& users() const { return users_; }
    const QSet<qint64>& selection() const { return selection_; }
    void setSelection(QSet<qint64> ids);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    int count() const;
    void setCount(int count);
    const std::optional<MacQuotaOperation>& request() const { return request_; }
    MacActionState* action() const { return action_; }
    MacAdminPasswordSheet* passwordSheet() const { return passwordSheet_; }

    QWidget* statsSection() const { return statsSection_; }
    QWidget* adminSection() const { return adminSection_; }
    QLabel* averageRemainingLabel() const { return averageRemaining_; }
    QLabel* averageUploadsLabel() const { return averageUploads_; }
    QLabel* weekLabel() const { return week_; }
    QSpinBox* stepper() const { return stepper_; }
    QPushButton* resetAllButton() const { return resetAll_; }
    QPushButton* grantAllButton() const { return grantAll_; }
    QPushButton* grantSelectedButton() const { return grantSelected_; }
    QLineEdit* searchField() const { return search_; }
    QTableWidget* table() const { return table_; }
    QLabel* selectedLabel() const { return selected_; }

    // The three buttons: prepare a new operation and ask for the password.
    void prepare(const QString& action);

    QCoro::Task<void> loadStats();
    QCoro::Task<void> submit(MacQuotaOperation operation, QString password);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> searchUsers(CancellationToken cancel);
    void showStats(std::optional<MacQuotaStats> stats);
    void showUsers(QList<AdminUserItem> users);
    void tableSelectionChanged();
    bool isAdministrator() const;
    void syncChrome();
    void retranslate();

    MacActionState* action_;
    std::optional<MacQuotaStats> stats_;
    QList<AdminUserItem> users_;
    QSet<qint64> selection_;
    QString query_;
    std::optional<MacQuotaOperation> request_;
    QPointer<MacAdminPasswordSheet> passwordSheet_;
    bool syncingTable_ = false;

    QLabel* title_;
    QWidget* statsSection_;
    QLabel* averageRemainingCaption_;
    QLabel* averageRemaining_;
    QLabel* averageUploadsCaption_;
    QLabel* averageUploads_;
    QLabel* week_;
    QWidget* adminSection_;
    QLabel* stepperLabel_;
    QSpinBox* stepper_;
    QPushButton* resetAll_;
    QPushButton* grantAll_;
    QLineEdit* search_;
    QTableWidget* table_;
    QLabel* selected_;
    QPushButton* grantSelected_;
    KeyedLoad* searchLoad_;
};

} // namespace skyvane
