#pragma once

#include "model/CSAPI.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;

namespace skyvane {

class KeyedLoad;
class MacActionState;
class MacSupportThread;
class MacSupportView;

// The new-feedback sheet. It keeps its text when cancelled, shows the page's failure in red, and
// cannot be closed while the thread is being created.
class MacSupportComposer : public QDialog {
    Q_OBJECT
public:
    MacSupportComposer(MacSupportView* page, MacActionState* action);
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* messageLabel() const { return message_; }
    void reject() override;

private:
    void sync();

    MacActionState* action_;
    QPlainTextEdit* editor_;
    QLabel* message_;
    QPushButton* cancel_;
    QPushButton* submit_;
};

// The customer-service page: threads on the left, the selected thread on the right. Members see
// their own threads and open new ones; staff (`staff` true) see the threads staff handle, once the
// server has said this member may.
class MacSupportView : public QWidget {
    Q_OBJECT
public:
    explicit MacSupportView(bool staff, QWidget* parent = nullptr);

    bool staff() const { return staff_; }
    MacActionState* action() const { return action_; }
    const QList<CSThread>& threads() const { return threads_; }
    std::optional<qint64> selection() const { return selection_; }
    void setSelection(std::optional<qint64> id);
    QListView* threadList() const { return list_; }
    QSplitter* splitter() const { return splitter_; }
    QPushButton* composeButton() const { return compose_; }
    QPushButton* refreshButton() const { return refresh_; }
    // The detail: the thread view shown, none while "选择会话" shows.
    MacSupportThread* threadView() const { return threadView_; }
    MacSupportComposer* composer() const { return composer_; }
    // The sheet, opened (also after a cancel, with the same text).
    MacSupportComposer* openComposer();

    QCoro::Task<void> load(CancellationToken cancel = {});
    QCoro::Task<void> submit();
    // The server confirmed, for the member signed in now, that they handle customer service.
    bool staffConfirmed() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void showThreads();
    void showDetail();
    void retranslate();

    bool staff_;
    MacActionState* action_;
    KeyedLoad* load_;
    QList<CSThread> threads_;
    std::optional<qint64> selection_;
    std::optional<qint64> staffConfirmedFor_;

    QPushButton* compose_ = nullptr;
    QPushButton* refresh_;
    QSplitter* splitter_;
    QListView* list_;
    QStandardItemModel* rows_;
    QStackedWidget* detail_;
    QWidget* empty_;
    MacSupportThread* threadView_ = nullptr;
    std::optional<qint64> shownID_;
    MacSupportComposer* composer_ = nullptr;
};

} // namespace skyvane
