#pragma once

// The member's drafts, as a window-modal sheet over the upload window: one row per draft, newest
// first, and "关闭". Picking a row of the signed-in member closes the sheet at once and hands the
// draft over; reading it in full and opening it is openStoredDraft's work.

#include "upload/MacDraftStore.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>

class QListWidget;
class QPushButton;

namespace skyvane {

class MacErrorView;
class MacUploadModel;

// A row's title: the draft's own title as it stands, or "草稿" when it has none.
QString draftRowTitle(const MacDraftRecord& draft);
// A row's date: the long date of the interface language in the computer's zone, no time of day.
QString draftRowDate(const QDateTime& date);

class MacDraftsSheet : public QDialog {
    Q_OBJECT
public:
    explicit MacDraftsSheet(QList<MacDraftRecord> drafts, QWidget* parent = nullptr);

    // A newer listing replaces the rows; the sheet never refreshes by itself.
    void setDrafts(QList<MacDraftRecord> drafts);
    // A listing that failed: the failure's text and "重试" stand where the rows would, so a folder
    // that cannot be read never looks like one without drafts. A later setDrafts clears it.
    void showFailure(std::exception_ptr failure);
    MacErrorView* failureView() const { return failureView_; }
    const QList<MacDraftRecord>& drafts() const { return drafts_; }
    QListWidget* list() const { return list_; }
    QPushButton* closeButton() const { return close_; }
    // The row's action: nothing unless the signed-in member owns the draft; then the sheet closes
    // and draftChosen carries it.
    void openRow(int row);

Q_SIGNALS:
    void draftChosen(const MacDraftRecord& draft);
    // "重试" under a failed listing: the drafts are to be listed again.
    void retryRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void fill();

    QList<MacDraftRecord> drafts_;
    std::exception_ptr failure_;
    QListWidget* list_ = nullptr;
    MacErrorView* failureView_ = nullptr;
    QPushButton* close_ = nullptr;
    bool chosen_ = false;
};

// Reads the chosen draft in full and opens it in the model when the same member is still signed
// in. A draft that can no longer be read reports why through the model's message; nothing else
// changes.
QCoro::Task<void> openStoredDraft(QPointer<MacUploadModel> model, MacDraftRecord row);

} // namespace skyvane
