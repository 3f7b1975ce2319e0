#pragma once

#include <QWidget>

#include <optional>

namespace skyvane {

// Shows the upload campaign's preview and terms in place of the content while the campaign asks
// for them. Until the campaign is built it never does, and the content shows through.
class SVNovemberCampaignGate : public QWidget {
    Q_OBJECT
public:
    SVNovemberCampaignGate(std::optional<qint64> userID, QWidget* content, QWidget* parent = nullptr);

    std::optional<qint64> userID() const { return userID_; }
    void setUserID(std::optional<qint64> userID) { userID_ = userID; }
    QWidget* content() const { return content_; }

private:
    std::optional<qint64> userID_;
    QWidget* content_;
};

} // namespace skyvane
