#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace skyvane {

class Preferences;

// The campaign's progress, kept in the user's preferences. They are shared by everyone who uses
// the application under one desktop account: one acceptance lets all of them in.
inline constexpr const char* kNovemberCampaignPreviewSeenKey = "sv.campaign.november2026.previewSeen";
inline constexpr const char* kNovemberCampaignAcceptedRevisionKey =
    "sv.campaign.november2026.acceptedRevision";
inline constexpr const char* kNovemberCampaignAcceptedAtKey = "sv.campaign.november2026.acceptedAt";
inline constexpr const char* kNovemberCampaignReplayKey = "sv.campaign.november2026.replay.user.1";

inline constexpr const char* kNovemberCampaignTermsRevision = "20261101.v2";
inline constexpr const char* kNovemberCampaignReplayMarker = "20261030.leaderboard.v1";
inline constexpr qint64 kNovemberCampaignReplayMember = 1;

// Member 1 goes through the preview and the terms once more: the first time it runs for them it
// withdraws the stored progress (for everyone on this desktop account) and notes that it did.
// True only when it wiped.
bool replayNovemberCampaignIfNeeded(std::optional<qint64> userID, Preferences& defaults);
// The preview's last button.
void markNovemberCampaignPreviewSeen();
// The terms' accept button. Stores nothing until the preview has been seen.
void acceptNovemberCampaignTerms();

// What the gate shows, first match wins: the replay for member 1, the content once the current
// terms are accepted, else the preview until it has been seen, else the terms.
enum class SVNovemberCampaignStep { Replaying, Content, Preview, Terms };
SVNovemberCampaignStep decideNovemberCampaignStep(std::optional<qint64> userID, bool previewSeen,
                                                  const QString& acceptedRevision,
                                                  const QString& replayedRequest);
// The same, from the stored preferences.
SVNovemberCampaignStep currentNovemberCampaignStep(std::optional<qint64> userID);

// Stands before a window's content until the campaign's preview has been read and its terms
// accepted. The content is built only when it is shown and discarded when the gate leaves it.
// Every gate follows the stored progress, so a step taken in one window moves all of them.
class SVNovemberCampaignGate : public QWidget {
    Q_OBJECT
public:
    using Step = SVNovemberCampaignStep;
    using ContentBuilder = std::function<QWidget*()>;

    SVNovemberCampaignGate(std::optional<qint64> userID, ContentBuilder content, QWidget* parent = nullptr);

    std::optional<qint64> userID() const { return userID_; }
    void setUserID(std::optional<qint64> userID);
    Step step() const { return step_; }
    // The wrapped content while it shows, else null.
    QWidget* content() const;
    // What the gate shows now.
    QWidget* current() const { return current_; }

Q_SIGNALS:
    void stepChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void decide();
    void present(Step step);
    void runReplay();

    std::optional<qint64> userID_;
    ContentBuilder build_;
    Step step_ = Step::Content;
    bool presented_ = false;
    QPointer<QWidget> current_;
};

} // namespace skyvane
