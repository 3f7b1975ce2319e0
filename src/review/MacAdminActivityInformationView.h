#pragma once

#include "review/ReviewRecords.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skyvane {

class MacAdminInformationView;
class MacRemoteImage;

// The facts of one activity under moderation: its cover, title and rows, and a button that opens
// the activity in a window of its own. Built anew whenever the selected activity changes.
class MacAdminActivityInformationView : public QWidget {
    Q_OBJECT
public:
    explicit MacAdminActivityInformationView(AdminActivityItem activity, QWidget* parent = nullptr);

    const AdminActivityItem& activity() const { return activity_; }
    // The cover while the activity has one.
    MacRemoteImage* cover() const { return cover_; }
    QLabel* titleLabel() const { return title_; }
    QList<MacAdminInformationView*> rows() const;
    QPushButton* openButton() const { return open_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    AdminActivityItem activity_;
    QScrollArea* scroll_;
    QWidget* column_ = nullptr;
    MacRemoteImage* cover_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* open_ = nullptr;
};

} // namespace skyvane
