#pragma once

#include "net/CancellationToken.h"
#include "review/AdminModule.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QListWidget;

namespace skyvane {

class MacNavigationStack;

// The staff console: the modules the member's role may use, in three sidebar sections, beside the
// page of the chosen one. The choice is kept in the window's scene storage, so it survives the
// console being rebuilt for another member; the page is built afresh whenever the module or the
// member changes.
class MacAdminHub : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kStoredModuleKey = "sv.mac.admin.module";
    static constexpr int kSidebarMinimum = 180;
    static constexpr int kSidebarIdeal = 210;
    static constexpr int kSidebarMaximum = 270;

    // `sceneStorage` is the window whose per-window state holds the choice (the hub itself when
    // none is given).
    explicit MacAdminHub(QObject* sceneStorage = nullptr, QWidget* parent = nullptr);
    ~MacAdminHub() override;

    bool canCS() const { return canCS_; }
    // The stored raw value, "pending" when nothing is stored.
    QString selected() const;
    QList<AdminModule> availableModules() const;
    // The module the detail shows; "" when none is available.
    QString currentModule() const;
    // The sidebar's selection: a raw value is stored; none is ignored.
    void selectModule(const std::optional<QString>& rawValue);
    // The page of a module, or "无权访问" when the access rule refuses it now.
    QWidget* modulePage(AdminModule module) const;

    // The sidebar's sections as shown: (title key, modules).
    QList<QPair<QString, QList<AdminModule>>> sidebarSections() const;
    QListWidget* sidebar() const { return sidebar_; }
    // The page the detail shows now.
    QWidget* page() const;
    QLabel* footerName() const { return footerName_; }
    QLabel* footerRole() const { return footerRole_; }

Q_SIGNALS:
    void canCSChanged();
    void pageRebuilt(QWidget* page);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> refreshCustomerServiceFlag(CancellationToken cancel);
    void restartCustomerServiceTask();
    void setCanCS(bool value);
    void refresh();
    void rebuildSidebar();
    void rebuildDetail();
    void syncFooter();
    void pickRow(int moduleRow);
    QString role() const;

    QPointer<QObject> sceneStorage_;
    bool canCS_ = false;
    std::optional<QString> csTaskKey_; // none: the task has not started
    CancellationSource csTask_;
    bool rebuildingSidebar_ = false;
    QString detailIdentity_;

    QListWidget* sidebar_;
    QLabel* footerName_;
    QLabel* footerRole_;
    QWidget* footer_;
    MacNavigationStack* detail_;
};

} // namespace skyvane
