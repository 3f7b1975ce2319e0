#pragma once

#include "net/CancellationToken.h"
#include "review/ReviewRecords.h"
#include "ui/TextEntrySheet.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace skyvane {

class KeyedLoad;
class MacActionState;

// The appeals members filed against the rejection of their photos: a searchable table beside the
// selected appeal with its photo and both sides' reasons. Staff approve an appeal at once or reject
// it with a written reason; a decided appeal leaves the list without a reload.
class MacAdminAppeals : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTableMinimum = 330;
    static constexpr int kTableIdeal = 420;
    static constexpr int kDetailMinimum = 400;
    static constexpr int kPhotoLimit = 2400;
    static constexpr int kPhotoMinimumHeight = 240;
    static constexpr int kPhotoIdealHeight = 380;
    static constexpr int kRejectSheetWidth = 440;

    explicit MacAdminAppeals(QWidget* parent = nullptr);
    ~MacAdminAppeals() override;

    const QList<AdminAppealItem>& items() const { return items_; }
    // The rows the search keeps, in list order; the query is used untrimmed.
    QList<AdminAppealItem> visibleItems() const;
    // The appeal whose id is selected, searched among all loaded appeals (the search may hide it).
    std::optional<AdminAppealItem> selectedAppeal() const;
    std::optional<qint64> selection() const { return selection_; }
    void setSelection(std::optional<qint64> appealID);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    const QString& reason() const { return reason_; }
    void setReason(const QString& reason);
    // The appeal whose reject sheet is open.
    const std::optional<AdminAppealItem>& pending() const { return pending_; }

    // One load of the pending appeals; only the newest load started writes the list.
    QCoro::Task<void> load();
    // The toolbar's actions.
    void refresh();
    void approveSelected();
    void openRejectSheet();
    // "拒绝" in the sheet: rejects the appeal the sheet is open for, then closes the sheet.
    QCoro::Task<void> confirmReject();
    void cancelRejectSheet();

    MacActionState* action() const { return action_; }
    QTableWidget* table() const { return table_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* refreshButton() const { return refresh_; }
    QToolButton* approveButton() const { return approve_; }
    QToolButton* rejectButton() const { return reject_; }
    // The detail pane: the placeholder "选择申诉" or the selected appeal.
    QStackedWidget* detail() const { return detail_; }
    QWidget* placeholder() const { return placeholder_; }
    QWidget* appealView() const { return appealView_; }
    TextEntrySheet* rejectSheet() const { return sheet_; }

Q_SIGNALS:
    void itemsChanged();
    void selectionChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> decide(AdminAppealItem appeal, QString decision);
    void recompute();
    void syncTableSelection();
    void syncDetail();
    void syncButtons();
    void retranslate();
    QWidget* buildAppealView(const AdminAppealItem& appeal);

    QList<AdminAppealItem> items_;
    QList<qsizetype> visible_; // indexes into items_
    QString reason_;
    std::optional<AdminAppealItem> pending_;
    std::optional<qint64> selection_;
    QString query_;
    QUuid generation_;
    std::optional<AdminAppealItem> shownAppeal_;

    MacActionState* action_;
    KeyedLoad* mainTask_;
    CancellationSource pageLife_;

    QLabel* title_;
    QLineEdit* search_;
    QToolButton* refresh_;
    QToolButton* approve_;
    QToolButton* reject_;
    QTableWidget* table_;
    QStackedWidget* detail_;
    QWidget* placeholder_;
    QWidget* appealView_ = nullptr;
    QPointer<TextEntrySheet> sheet_;
};

} // namespace skyvane
