/*
 * Lists the windows the application can open and builds the content of each. sceneDefinition()
 * finds an entry by its id, and buildSceneContent() branches on that same id, so a new scene needs
 * both an entry in the list and a branch. The builders also settle how content follows the
 * session: some sit in a KeyedView whose key is read from the session, others stay in place and
 * are told of the new member through userChanged.
 */
#include "app/SceneDefinition.h"

#include "account/MacLoginView.h"
#include "account/MacPublicProfile.h"
#include "account/MacSettings.h"
#include "activities/MacActivityDetail.h"
#include "app/MacMainWindow.h"
#include "app/SceneWindow.h"
#include "campaign/SVNovemberCampaignDetail.h"
#include "campaign/SVNovemberCampaignGate.h"
#include "community/MacNotificationsView.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "photo/MacPhotoDetail.h"
#include "review/MacAdminHub.h"
#include "ui/KeyedView.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacNavigationStack.h"
#include "upload/MacUploadWindow.h"

#include <memory>

namespace skyvane {

namespace {

// 0 stands for nobody signed in.
QString memberKey() {
    return QString::number(MacSession::shared().userID().value_or(0));
}

// Copies the role out of the session, so the result stays valid when the user changes; none when
// signed out.
std::optional<QString> memberRole() {
    const std::optional<User>& user = MacSession::shared().user();
    return user ? std::optional<QString>(user->role) : std::nullopt;
}

// The upload windows are keyed on the first member they served: a window opened signed out is
// rebuilt for whoever signs in, but a later change of member never rebuilds it. The window then
// saves that member's work and closes itself, which a rebuild would otherwise pre-empt.
KeyedView::KeyFunction firstMemberKey(QString prefix) {
    // Held through a shared pointer so that copies of the returned function agree on the member
    // served. With the prefix "12|", the key is "12|0" while signed out, becomes "12|7" when
    // member 7 signs in, and stays "12|7" after a sign-out or when member 9 follows.
    auto served = std::make_shared<std::optional<qint64>>();
    return [served, prefix = std::move(prefix)] {
        if (!*served)
            *served = MacSession::shared().userID();
        return prefix + QString::number(served->value_or(0));
    };
}

// Decides once, when the content is built: the sign-in form for nobody, the console for a role
// with access to "backend", a notice for other roles. A later change of role takes effect because
// the role is part of the console's key, which leads to a new call.
QWidget* adminContent(SceneWindow* window) {
    const std::optional<User>& user = MacSession::shared().user();
    if (!user)
        return new MacLoginView();
    if (canAccessModule(QStringLiteral("backend"), user->role))
        return new MacAdminHub(window);
    return new MacContentUnavailableView(QStringLiteral("无权访问"), QStringLiteral("lock"));
}

} // namespace

const QList<SceneDefinition>& allSceneDefinitions() {
    using Kind = SceneDefinition::Kind;
    // Built on the first call and kept until exit, so references to the list and its entries stay
    // valid. The main and settings scenes carry no title, and the settings scene an invalid size,
    // meaning none is given.
    static const QList<SceneDefinition> scenes{
        {QString::fromLatin1(scene::kMain), Kind::Group, QString(), QSize(1180, 800)},
        {QString::fromLatin1(scene::kPhoto), Kind::Group, QStringLiteral("照片"), QSize(1100, 760)},
        {QString::fromLatin1(scene::kUpload), Kind::Single, QStringLiteral("上传照片"), QSize(1100, 780)},
        {QString::fromLatin1(scene::kReupload), Kind::Group, QStringLiteral("重新上传"), QSize(1100, 780)},
        {QString::fromLatin1(scene::kProfile), Kind::Group, QStringLiteral("摄影师"), QSize(1000, 760)},
        {QString::fromLatin1(scene::kActivity), Kind::Group, QStringLiteral("活动"), QSize(1000, 760)},
        {QString::fromLatin1(scene::kNovemberCampaign), Kind::Single, QStringLiteral("11月传图活动"),
         QSize(850, 800)},
        {QString::fromLatin1(scene::kSettings), Kind::Settings, QString(), QSize()},
        {QString::fromLatin1(scene::kNotifications), Kind::Single, QStringLiteral("消息通知"),
         QSize(740, 640)},
        {QString::fromLatin1(scene::kAdmin), Kind::Single, QStringLiteral("管理后台"), QSize(1460, 900)},
    };
    return scenes;
}

// Returns a copy of the entry, or none for an id that is not in the list.
std::optional<SceneDefinition> sceneDefinition(const QString& id) {
    for (const SceneDefinition& scene : allSceneDefinitions()) {
        if (scene.id == id)
            return scene;
    }
    return std::nullopt;
}

// Returns a new widget and never null. `value` is the id of the photo, profile or activity the
// window is for. Without it the photo scene shows a notice and the reupload, profile and activity
// scenes a blank widget; the remaining scenes ignore it.
QWidget* buildSceneContent(const SceneDefinition& definition, std::optional<qint64> value,
                           SceneWindow* window) {
    const QString& id = definition.id;
    if (id == QLatin1String(scene::kMain))
        return new MacMainWindow(window);
    if (id == QLatin1String(scene::kPhoto)) {
        if (value)
            return new MacPhotoDetail(*value);
        return new MacContentUnavailableView(QStringLiteral("照片"), QStringLiteral("photo"));
    }
    if (id == QLatin1String(scene::kUpload)) {
        // No prefix is needed: there is no photo to tell apart, so the key is just the first
        // member's id.
        return new KeyedView(firstMemberKey(QString()), [] { return new MacUploadWindow(std::nullopt); });
    }
    if (id == QLatin1String(scene::kReupload)) {
        if (!value)
            return new QWidget();
        // Copied out so that both the key and the builder hold the number itself; the builder can
        // run again long after this call has returned.
        const qint64 photoID = *value;
        return new KeyedView(firstMemberKey(QString::number(photoID) + u'|'),
                             [photoID] { return new MacUploadWindow(photoID); });
    }
    if (id == QLatin1String(scene::kProfile))
        return value ? static_cast<QWidget*>(new MacPublicProfile(*value)) : new QWidget();
    if (id == QLatin1String(scene::kActivity))
        return value ? static_cast<QWidget*>(new MacActivityWindow(*value)) : new QWidget();
    if (id == QLatin1String(scene::kNovemberCampaign)) {
        // The window's own navigation stack: the rows push profiles over the campaign page.
        auto* stack = new MacNavigationStack();
        stack->setObjectName(QStringLiteral("novemberCampaignStack"));
        auto* detail = new SVNovemberCampaignDetail(MacSession::shared().userID(), memberRole());
        stack->setRoot(detail, QStringLiteral("活动详情"));
        // The page is updated in place, so profiles pushed over it stay on the stack. With
        // `detail` as the context the connection ends when it is destroyed, and the captured
        // pointer is not used afterwards.
        QObject::connect(&MacSession::shared(), &MacSession::userChanged, detail,
                         [detail] { detail->setViewer(MacSession::shared().userID(), memberRole()); });
        return stack;
    }
    if (id == QLatin1String(scene::kNotifications)) {
        // The key has two values, so signing in or out swaps the list and the sign-in form, while
        // going straight from one member to another leaves the key at "member".
        return new KeyedView(
            [] {
                return MacSession::shared().signedIn() ? QStringLiteral("member") : QStringLiteral("none");
            },
            []() -> QWidget* {
                if (MacSession::shared().signedIn())
                    return new MacNotificationsView();
                return new MacLoginView();
            });
    }
    if (id == QLatin1String(scene::kAdmin)) {
        // The console key: a change of member or of the member's role rebuilds the console.
        return new KeyedView(
            [] { return memberKey() + u'|' + memberRole().value_or(QStringLiteral("user")); },
            [window] { return adminContent(window); });
    }
    if (id == QLatin1String(scene::kSettings)) {
        auto* gate =
            new SVNovemberCampaignGate(MacSession::shared().userID(), [] { return new MacSettings(); });
        // The gate receives the member once when built, so later changes have to be passed on
        // here; the gate as context ends the connection with it.
        QObject::connect(&MacSession::shared(), &MacSession::userChanged, gate,
                         [gate] { gate->setUserID(MacSession::shared().userID()); });
        return gate;
    }
    // Reached for an id without a branch above, giving an empty window instead of a null pointer.
    return new QWidget();
}

} // namespace skyvane
