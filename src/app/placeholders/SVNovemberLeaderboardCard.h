#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace skyvane {

// The campaign's leaderboard card at the top of the home page. Stands in until its feature is
// built: shows its title and "去参与", which runs the page's take-part action.
class SVNovemberLeaderboardCard : public QWidget {
    Q_OBJECT
public:
    SVNovemberLeaderboardCard(std::optional<qint64> viewerID, std::optional<QString> viewerRole,
                              std::function<void()> onParticipate, QWidget* parent = nullptr);
    std::optional<qint64> viewerID() const { return viewerID_; }
    const std::optional<QString>& viewerRole() const { return viewerRole_; }
    QPushButton* participateButton() const { return participate_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    std::optional<qint64> viewerID_;
    std::optional<QString> viewerRole_;
    std::function<void()> onParticipate_;
    QLabel* title_;
    QPushButton* participate_;
};

} // namespace skyvane
