#pragma once

#include <QWidget>

class QListView;
class QPushButton;

namespace skyvane {

class KeyedLoad;
class MacNotificationsModel;

// "消息通知": the member's server notifications. Clicking a row marks it read and nothing more;
// the toolbar marks all read and reloads. Rows are painted, so a long list costs what is visible.
class MacNotificationsView : public QWidget {
    Q_OBJECT
public:
    explicit MacNotificationsView(QWidget* parent = nullptr);

    MacNotificationsModel* model() const { return model_; }
    QListView* list() const { return list_; }
    QPushButton* markAllButton() const { return markAll_; }
    QPushButton* refreshButton() const { return refresh_; }

    // Copies the content of the current row as plain text.
    void copyCurrent() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    MacNotificationsModel* model_;
    KeyedLoad* load_;
    QListView* list_;
    QPushButton* markAll_;
    QPushButton* refresh_;
};

} // namespace skyvane
