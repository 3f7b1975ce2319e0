#pragma once

// The review team around the staff statistics: the administrators' team table with its editor,
// the staff member's own statistics card, and the glass these views stand on.

#include "review/AdminRecords.h"
#include "ui/MacGlass.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace skyvane {

class RemoteImageLoader;

// The glass of the review-team views and of the statistics' counter cards.
MacGlass* applyReviewTeamGlass(QWidget* target, GlassShape shape, bool interactive);

// "在岗", "休假", "暂时退出"; any other value reads as "在岗".
QString availabilityTitle(const QString& availability);

// A member's avatar in a circle, or the person symbol while it loads or when there is none.
class ReviewTeamAvatar : public QWidget {
    Q_OBJECT
public:
    ReviewTeamAvatar(const std::optional<QString>& path, int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RemoteImageLoader* loader_ = nullptr;
};

// "我的审核统计": the signed-in reviewer's own row, or "暂无数据".
class ReviewSelfStatisticsView : public QWidget {
    Q_OBJECT
public:
    explicit ReviewSelfStatisticsView(std::optional<ReviewTeamMember> member, QWidget* parent = nullptr);
    const std::optional<ReviewTeamMember>& member() const { return member_; }

private:
    std::optional<ReviewTeamMember> member_;
};

class ReviewTeamEditor : public QDialog {
    Q_OBJECT
public:
    explicit ReviewTeamEditor(ReviewTeamMember member, QWidget* parent = nullptr);

    static QStringList availabilityOptions();
    // "user", "reviewer", "senior_reviewer", "operations", then "admin" for an admin member.
    static QStringList roleOptions(const ReviewTeamMember& member);

    const ReviewTeamMember& member() const { return member_; }
    QString operation() const { return operation_; }
    void setOperation(const QString& operation);
    void setStatus(const QString& status);
    void setRole(const QString& role);
    bool hasChanges() const;
    bool saving() const { return saving_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    // Asks "确认管理操作"; the save starts from its "确认". Tests answer it with `confirmed`.
    void requestSave();
    QString confirmationText() const;
    // Sends the chosen operation's value with the password; closes on success. Never throws.
    QCoro::Task<void> save();

    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLineEdit* passwordField() const { return password_; }
    QLabel* errorLabel() const { return error_; }
    QComboBox* rolePicker() const { return rolePicker_; }

protected:
    void reject() override;

private:
    void render();

    ReviewTeamMember member_;
    QString operation_ = QStringLiteral("status");
    QString status_;
    QString role_;
    std::optional<QString> errorMessage_;
    bool saving_ = false;

    QComboBox* operationPicker_;
    QLabel* statusTitle_;
    QComboBox* statusPicker_;
    QLabel* roleTitle_;
    QComboBox* rolePicker_;
    QLineEdit* password_;
    QLabel* error_;
    QPushButton* save_;
    QPushButton* cancel_;
    QProgressBar* progress_;
};

// "审核团队": the administrators' table of the review team.
class AdminReviewTeamView : public QWidget {
    Q_OBJECT
public:
    explicit AdminReviewTeamView(QWidget* parent = nullptr);

    // The members whose user name holds the trimmed query (case and diacritics ignored), in the
    // server's order; all of them for a blank query.
    static QList<ReviewTeamMember> filteredMembers(const QList<ReviewTeamMember>& members,
                                                   const QString& query);
    // A 36-point header and 36 points a row, for one to ten rows.
    static int tableHeight(qsizetype rows);

    const QList<ReviewTeamMember>& members() const { return members_; }
    bool loading() const { return loading_; }
    bool loaded() const { return loaded_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void setQuery(const QString& query);

    // One load at a time: a request while one runs is dropped.
    QCoro::Task<void> load();
    void reload();
    // Opens the editor for a row; its closing reloads the list.
    ReviewTeamEditor* edit(const ReviewTeamMember& member);

    QTableWidget* table() const { return table_; }
    QToolButton* refreshButton() const { return refresh_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* retryButton() const { return retry_; }

Q_SIGNALS:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHeaderTitles();
    void render();

    QList<ReviewTeamMember> members_;
    bool loading_ = false;
    bool loaded_ = false;
    std::optional<QString> errorMessage_;
    QString query_;

    QToolButton* refresh_;
    QLineEdit* search_;
    QToolButton* clear_;
    QWidget* progress_;
    QLabel* error_;
    QPushButton* retry_;
    QLabel* empty_;
    QTableWidget* table_;
};

} // namespace skyvane
