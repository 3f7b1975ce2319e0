#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace skyvane {

// The views a feature shows but another folder builds. Feature folders never link the application:
// it installs the makers at start, and a view asks the factory. Later features add their own
// makers here. A maker that is not installed gives a plain placeholder named after its view, so a
// feature's widgets also work alone (tests).
struct MacViewFactory {
    // A member's public profile page.
    std::function<QWidget*(qint64 userID)> publicProfile;
    // The campaign leaderboard card of the home page, with a fresh leaderboard store.
    std::function<QWidget*(std::optional<qint64> viewerID, std::optional<QString> viewerRole,
                           std::function<void()> onParticipate)>
        novemberLeaderboardCard;
    // Adds the official group's floating button over `page`.
    std::function<void(QWidget* page, std::optional<qint64> viewerID)> officialGroupHomeOverlay;
    // The sign-in view with its own fresh state.
    std::function<QWidget*()> loginView;
    // The legal documents viewer (the upload guidelines among them).
    std::function<QWidget*()> legalDocuments;
    // A staff console page that another feature builds, by its view name ("MacAdminUsers",
    // "MacSupportView" in staff mode, ...), with its fresh state; `titleKey` and `symbol` name the
    // module, for pages that are still placeholders.
    std::function<QWidget*(const QString& viewName, const QString& titleKey, const QString& symbol)>
        staffPage;
    // The section "系统通知" about the desktop's notification permission, over the shared push model.
    std::function<QWidget*()> pushPermissionSetting;

    static const MacViewFactory& shared();
    static void install(MacViewFactory factory);

    QWidget* makePublicProfile(qint64 userID) const;
    QWidget* makeNovemberLeaderboardCard(std::optional<qint64> viewerID, std::optional<QString> viewerRole,
                                         std::function<void()> onParticipate) const;
    void applyOfficialGroupHomeOverlay(QWidget* page, std::optional<qint64> viewerID) const;
    QWidget* makeLoginView() const;
    QWidget* makeLegalDocuments() const;
    QWidget* makeStaffPage(const QString& viewName, const QString& titleKey, const QString& symbol) const;
    QWidget* makePushPermissionSetting() const;
};

} // namespace skyvane
