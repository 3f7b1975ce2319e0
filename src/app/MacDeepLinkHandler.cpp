/*
 * Routes an opened address by the kind parse() gives it: most kinds open a window through the
 * shared registry, while a Hangarly link becomes a request shown on this handler's own window. The
 * sheet receives the same action state that carries the message for an invalid link, so both
 * report through one alert.
 */
#include "app/MacDeepLinkHandler.h"

#include "app/MacDeepLink.h"
#include "app/MacHangarlyRequest.h"
#include "app/MacHangarlySheet.h"
#include "app/SceneDefinition.h"
#include "app/WindowRegistry.h"
#include "net/Localization.h"
#include "ui/MacActionState.h"

namespace skyvane {

MacDeepLinkHandler::MacDeepLinkHandler(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("deepLinkHandler"));
    // Created before the alert, which is constructed on it.
    action_ = new MacActionState(this);
    alert_ = new ActionAlert(window, action_);
}

void MacDeepLinkHandler::handle(const QUrl& url) {
    const std::optional<MacDeepLink> link = MacDeepLink::parse(url);
    if (!link) {
        action_->setMessage(localizedText(QStringLiteral("链接无效")));
        return;
    }
    WindowRegistry& windows = WindowRegistry::shared();
    switch (link->kind) {
    case MacDeepLink::Case::photo:
        windows.open(QString::fromLatin1(scene::kPhoto), link->id);
        break;
    case MacDeepLink::Case::profile:
        windows.open(QString::fromLatin1(scene::kProfile), link->id);
        break;
    case MacDeepLink::Case::activity:
        windows.open(QString::fromLatin1(scene::kActivity), link->id);
        break;
    case MacDeepLink::Case::novemberCampaign:
        windows.open(QString::fromLatin1(scene::kNovemberCampaign));
        break;
    case MacDeepLink::Case::hangarly: {
        // A new request every time, replacing any still pending in the sheet.
        MacHangarlyRequest request;
        // MacHangarlyHandoff tells requests apart by this id alone, so the same link opened twice
        // counts as two requests.
        request.id = QUuid::createUuid();
        request.state = link->state;
        request.challenge = link->challenge;
        request.created = QDateTime::currentDateTimeUtc();
        if (window_)
            showHangarlySheet(window_, std::move(request), action_);
        break;
    }
    }
}

} // namespace skyvane
