#pragma once

#include "community/MacAchievement.h"
#include "ui/KeyedLoad.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace skyvane {

class MacAdaptiveGridLayout;
class MacErrorView;

// The badge size of tiles and the detail sheet: 64 points, grown or shrunk with the application
// font against the desktop's default font.
qreal achievementBadgeScale();

// One achievement in the grid: its badge (with a lock while locked), its title and, while locked,
// its progress. A flat button; clicking it opens the achievement's detail sheet.
class MacAchievementTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit MacAchievementTile(MacAchievement achievement, QWidget* parent = nullptr);
    const MacAchievement& achievement() const { return achievement_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MacAchievement achievement_;
    QVBoxLayout* column_;
};

// The detail of one achievement: badge, title, requirement, how rare it is, when it was unlocked
// and, while locked, the progress; "关闭" or Escape closes it.
class MacAchievementSheet : public QDialog {
    Q_OBJECT
public:
    explicit MacAchievementSheet(MacAchievement achievement, QWidget* parent = nullptr);
    const MacAchievement& achievement() const { return achievement_; }

private:
    MacAchievement achievement_;
};

// A member's achievements as a grid of badge tiles in the server's order. A failed load shows the
// error placeholder with "重试".
class MacAchievementsView : public QWidget {
    Q_OBJECT
public:
    explicit MacAchievementsView(qint64 userID, QWidget* parent = nullptr);
    ~MacAchievementsView() override;

    qint64 userID() const { return userID_; }
    // Shows another member's achievements: loads again.
    void setUserID(qint64 userID);

    const QList<MacAchievement>& items() const { return items_; }
    const std::optional<MacAchievement>& selected() const { return selected_; }
    const std::optional<QString>& error() const { return error_; }
    MacAchievementSheet* sheet() const { return sheet_; }
    // The last load's failure with "重试", under the grid; hidden while there is none.
    MacErrorView* errorView() const { return errorView_; }

    // Opens the detail sheet on a copy of the achievement; closing the sheet clears it.
    void select(const MacAchievement& achievement);
    // Loads again now (the placeholder's retry).
    void reload();

Q_SIGNALS:
    void loadFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    void render();

    qint64 userID_;
    QList<MacAchievement> items_;
    std::optional<MacAchievement> selected_;
    std::optional<QString> error_;
    KeyedLoad* load_ = nullptr;
    QWidget* grid_ = nullptr;
    MacAdaptiveGridLayout* gridLayout_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    MacErrorView* errorView_ = nullptr;
    QPointer<MacAchievementSheet> sheet_;
};

} // namespace skyvane
