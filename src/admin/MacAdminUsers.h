#pragma once

#include "admin/MacAdminUserEditor.h"
#include "net/CancellationToken.h"
#include "review/AdminRecords.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QSplitter;
class QTableView;
class QToolButton;
class QPushButton;
class QVBoxLayout;

namespace skyvane {

class KeyedLoad;
class MacActionState;
class MacRemoteImage;

// How the console reads an account's state: either flag the server may set counts.
bool isBannedAccount(const AdminUserItem& user);
bool isUploadSuspendedAccount(const AdminUserItem& user);
// "已封禁", "暂停上传" or "正常" (a key of the lookup); a ban outranks a suspension.
QString accountStatusKey(const AdminUserItem& user);

// The accounts of one search, kept in server order and shown sorted by name. The order is an index
// vector sorted once per reply through collation keys made for that sort alone, so twenty thousand
// rows compare bytes rather than run the collator, and nothing per row outlives the sort.
class AdminUsersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { AvatarColumn, NameColumn, RoleColumn, StatusColumn, CreatedColumn, ColumnCount };
    static constexpr int kUserIDRole = Qt::UserRole + 1;
    static constexpr int kAvatarURLRole = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;
    void setUsers(QList<AdminUserItem> users);
    // In server order.
    const QList<AdminUserItem>& users() const { return users_; }
    const AdminUserItem* user(qint64 id) const;
    // The shown row of an account, or -1.
    int rowOf(qint64 id) const;
    Qt::SortOrder nameOrder() const { return nameOrder_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Only the name sorts; equal names keep the server's order in either direction.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The language changed: a new name order and header texts.
    void retranslate();

private:
    void sortRows();
    const AdminUserItem& shown(int row) const { return users_.at(order_[size_t(row)]); }

    QList<AdminUserItem> users_;
    std::vector<int> order_;
    Qt::SortOrder nameOrder_ = Qt::AscendingOrder;
};

// The staff console's user management: a searched list of accounts with their role and state,
// the chosen account's details beside it, and the editor for staff who may change accounts.
class MacAdminUsers : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSearchPauseMs = 300;

    explicit MacAdminUsers(QWidget* parent = nullptr);
    ~MacAdminUsers() override;

    const QList<AdminUserItem>& users() const { return model_->users(); }
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    std::optional<qint64> selectedID() const { return selectedID_; }
    void setSelectedID(std::optional<qint64> id);
    bool loading() const { return loading_; }
    bool inspectorShown() const { return inspector_; }
    void setInspectorShown(bool shown);
    MacActionState* action() const { return action_; }
    MacAdminUserEditor* editor() const { return editor_; }

    QLineEdit* searchField() const { return search_; }
    QToolButton* refreshButton() const { return refresh_; }
    QToolButton* inspectorButton() const { return inspectorToggle_; }
    QTableView* table() const { return table_; }
    QLabel* footerLabel() const { return footer_; }
    QWidget* inspectorPane() const { return inspectorStack_; }
    AdminUsersModel* sortedModel() const { return model_; }

    // The rows' context menu actions for one account: "管理" for staff who may change accounts.
    QStringList menuActionKeys(qint64 id) const;
    // Opens the editor for an account of the list.
    void manage(qint64 id);
    // The row's primary action: selects it and shows the inspector.
    void activate(qint64 id);

    // Shows a successful reply's accounts: one copy of the list, sorted through its name keys, the
    // selection kept while its account is still listed.
    void applyUsers(QList<AdminUserItem> users);
    // Replaces the list with the server's accounts for the current query. Never throws.
    QCoro::Task<void> load(CancellationToken cancel = {});

Q_SIGNALS:
    void loadingChanged(bool loading);
    void usersChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> pausedLoad(CancellationToken cancel);
    void setLoading(bool loading);
    void rebuildInspector();
    void syncChrome();
    void retranslate();
    bool canWrite() const;
    void showContextMenu(const QPoint& pos);

    MacActionState* action_;
    AdminUsersModel* model_;
    QString query_;
    std::optional<qint64> selectedID_;
    bool loading_ = false;
    bool inspector_ = true;
    QPointer<MacAdminUserEditor> editor_;

    QLabel* title_;
    QLineEdit* search_;
    QToolButton* refresh_;
    QToolButton* inspectorToggle_;
    QSplitter* splitter_;
    QTableView* table_;
    QWidget* tableProgress_;
    QStackedWidget* inspectorStack_;
    QWidget* emptyInspector_;
    QWidget* detailInspector_;
    QVBoxLayout* detailLayout_;
    QLabel* footer_;
    QWidget* footerProgress_;
    KeyedLoad* keyed_;
};

} // namespace skyvane
