#pragma once

#include "model/CSAPI.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skyvane {

class KeyedLoad;
class MacActionState;

// One customer-service thread: its messages (oldest held at the top, older pages on "加载更多"),
// the report it may carry with the reported photo, and the line to answer. It opens at the newest
// message and shows each message the member sends. In staff mode a
// member of staff with the "reports" right can delete the reported photo from here.
class MacSupportThread : public QWidget {
    Q_OBJECT
public:
    MacSupportThread(qint64 threadID, bool staff, QWidget* parent = nullptr);

    qint64 threadID() const { return threadID_; }
    bool staff() const { return staff_; }
    MacActionState* action() const { return action_; }
    const QList<CSMessage>& messages() const { return messages_; }
    const std::optional<CSThread>& thread() const { return thread_; }
    std::optional<qint64> before() const { return before_; }
    bool hasMore() const { return hasMore_; }
    QPlainTextEdit* messageField() const { return field_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* loadMoreButton() const { return more_; }
    // The delete button of the reported photo; none when it is not offered.
    QPushButton* deletePhotoButton() const { return deletePhoto_; }

    // Whether answers go out as staff: asked at each send. The page answers true only while the
    // server last said this member may handle customer service; without it, never.
    void setStaffConfirmed(std::function<bool()> confirmed) { staffConfirmed_ = std::move(confirmed); }

    // The newest page (`older` false, dropping what is held) or the page before `before`.
    QCoro::Task<void> load(bool older, CancellationToken cancel = {});
    // Sends the line as typed, then reloads the newest page; the text stays on a failure.
    QCoro::Task<void> send();
    // Opens the staff deletion sheet of the reported photo, when offered.
    QWidget* openDeleteSheet();

    // The answer's messages, then (for an older page) the held ones, ascending by id with one
    // message per id; the answer's copy wins.
    static QList<CSMessage> mergedMessages(const QList<CSMessage>& answer, const QList<CSMessage>& held,
                                           bool older);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void retranslate();
    void syncSendEnabled();
    void pinToBottom();

    qint64 threadID_;
    bool staff_;
    MacActionState* action_;
    KeyedLoad* load_;
    std::function<bool()> staffConfirmed_;
    QList<CSMessage> messages_;
    std::optional<CSThread> thread_;
    std::optional<qint64> before_;
    bool hasMore_ = false;
    // The thread follows its newest message until the member scrolls away from it.
    bool pinnedToBottom_ = false;

    QLabel* title_;
    QPushButton* refresh_;
    QScrollArea* scroll_;
    QVBoxLayout* rows_;
    QPushButton* more_ = nullptr;
    QPushButton* deletePhoto_ = nullptr;
    QPlainTextEdit* field_;
    QPushButton* send_;
};

} // namespace skyvane
