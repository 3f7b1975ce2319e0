#pragma once

#include "net/CancellationToken.h"
#include "review/ReviewRecords.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace skyvane {

class KeyedLoad;
class MacActionState;
class MacAdminActivityInformationView;
class MacContentUnavailableView;
class MacErrorView;

// Members' activities under moderation: those waiting for approval, which staff approve or reject
// at once, or every activity, read-only. A searchable table beside the selected activity's panel;
// a decided activity leaves the list without a reload.
class MacAdminActivities : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListMinimum = 300;
    static constexpr int kListIdeal = 340;
    static constexpr int kListMaximum = 440;
    static constexpr int kDetailMinimum = 340;

    // `all`: every activity, without decisions; otherwise the pending ones.
    explicit MacAdminActivities(bool all, QWidget* parent = nullptr);
    ~MacAdminActivities() override;

    bool all() const { return all_; }
    QString pageTitle() const;

    const QList<AdminActivityItem>& items() const { return items_; }
    // The activities the trimmed search keeps, in list order (the footer counts these).
    const QList<AdminActivityItem>& visibleItems() const { return visible_; }
    // The selected activity among the visible ones.
    std::optional<AdminActivityItem> selectedActivity() const;
    std::optional<qint64> selection() const { return selection_; }
    void setSelection(std::optional<qint64> activityID);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    bool loading() const { return loading_; }
    const std::optional<QString>& loadError() const { return loadError_; }

    // One load of the mode's list; only the newest load started, for the member signed in when it
    // started, changes the page.
    QCoro::Task<void> load(CancellationToken cancel = {});
    void refresh();
    // The pending mode's decisions on the selected activity.
    void approveSelected();
    void rejectSelected();

    MacActionState* action() const { return action_; }
    QTableWidget* table() const { return table_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* refreshButton() const { return refresh_; }
    // None in the mode of all activities.
    QToolButton* approveButton() const { return approve_; }
    QToolButton* rejectButton() const { return reject_; }
    QLabel* footerLabel() const { return footer_; }
    QWidget* spinner() const { return spinner_; }
    MacErrorView* errorView() const { return errorView_; }
    MacContentUnavailableView* emptyView() const { return empty_; }
    QWidget* placeholder() const { return placeholder_; }
    MacAdminActivityInformationView* informationView() const { return information_; }

Q_SIGNALS:
    void itemsChanged();
    void selectionChanged();
    void loadingChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> mainRun(CancellationToken cancel);
    QCoro::Task<void> decide(qint64 activityID, QString decision);
    void decideSelected(const QString& decision);
    void setLoading(bool loading);
    void recompute();
    void syncOverlay();
    void syncTableSelection();
    void syncDetail();
    void syncButtons();
    void retranslate();

    bool all_;
    QList<AdminActivityItem> items_;
    QList<AdminActivityItem> visible_;
    std::optional<qint64> selection_;
    QString query_;
    bool loading_ = false;
    std::optional<QString> loadError_;
    QUuid generation_;

    MacActionState* action_;
    KeyedLoad* mainTask_;
    CancellationSource pageLife_;

    QLabel* title_;
    QLineEdit* search_;
    QToolButton* refresh_;
    QToolButton* approve_ = nullptr;
    QToolButton* reject_ = nullptr;
    QTableWidget* table_;
    QWidget* spinner_;
    MacErrorView* errorView_;
    MacContentUnavailableView* empty_;
    QLabel* footer_;
    QProgressBar* footerProgress_;
    QStackedWidget* detail_;
    QWidget* placeholder_;
    QPointer<MacAdminActivityInformationView> information_;
};

} // namespace skyvane
