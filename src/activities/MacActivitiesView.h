#pragma once

#include "activities/ActivityItem.h"
#include "activities/ActivityListRules.h"
#include "net/CancellationToken.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAction;
class QLineEdit;
class QSplitter;
class QStackedLayout;
class QTableView;

namespace skyvane {

class MacActivityDetail;
class MacContentUnavailableView;
class MacErrorView;

// The activities as the page's table shows them: the list in server order, narrowed by the search.
class ActivityTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, PlaceColumn, DateColumn, ColumnCount };

    explicit ActivityTableModel(QObject* parent = nullptr);

    void setItems(QList<ActivityItem> items);
    void setQuery(QString query);
    const QList<ActivityItem>& items() const { return items_; }
    const QString& query() const { return query_; }
    // The activity of a row of the narrowed list.
    const ActivityItem& activityAt(int row) const;
    // The row of an activity, -1 when the search hides it or it is not listed.
    int rowOf(qint64 activityID) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Column titles and dates follow the interface language.
    void retranslate();

private:
    void refilter();

    QList<ActivityItem> items_;
    QString query_;
    ActivitySearchIndex index_;
    QList<qsizetype> rows_;
    QList<QString> dates_;
};

// The "activities" page: every activity the server lists, narrowed by the toolbar's search, the
// selected one's detail beside the list, and the create sheet for signed-in members. Loads each
// time it is shown; "刷新" (F5) and the error view's "重试" load again.
class MacActivitiesView : public QWidget {
    Q_OBJECT
public:
    explicit MacActivitiesView(QWidget* parent = nullptr);
    ~MacActivitiesView() override;

    QCoro::Task<void> load();

    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const QList<ActivityItem>& items() const { return model_->items(); }
    std::optional<qint64> selectedID() const { return selectedID_; }
    void setSelectedID(std::optional<qint64> activityID);
    void setQuery(const QString& query);
    // Opens the create sheet (the "创建活动" button).
    QDialog* presentCreate();

    ActivityTableModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QLineEdit* searchField() const { return searchField_; }
    QAction* createAction() const { return createAction_; }
    QAction* refreshAction() const { return refreshAction_; }
    MacErrorView* errorView() const { return errorView_; }
    QWidget* progressIndicator() const { return progress_; }
    QSplitter* splitter() const { return splitter_; }
    MacActivityDetail* detail() const { return detail_; }
    MacContentUnavailableView* placeholder() const { return placeholder_; }
    QDialog* createSheet() const { return createSheet_; }
    // The table's context menu for a row (-1: no row); the page shows it at the pointer.
    QList<QAction*> contextActions(int row, QObject* owner);

Q_SIGNALS:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void syncDetail();
    void syncSelection();
    void syncSignedIn();
    void retranslate();
    void openInWindow(int row);

    ActivityTableModel* model_;
    bool loading_ = false;
    std::optional<QString> error_;
    std::optional<qint64> selectedID_;
    CancellationSource loadCancel_;
    bool syncingSelection_ = false;

    QStackedLayout* pages_;
    QWidget* progress_;
    MacErrorView* errorView_;
    QSplitter* splitter_;
    QTableView* table_;
    QWidget* detailPane_;
    MacActivityDetail* detail_ = nullptr;
    MacContentUnavailableView* placeholder_;
    QLineEdit* searchField_;
    QAction* searchAction_;
    QAction* createAction_;
    QAction* refreshAction_;
    QPointer<QDialog> createSheet_;
};

} // namespace skyvane
