#include "app/SceneWindow.h"

#include "app/MacCommands.h"
#include "app/MacMainWindow.h"
#include "app/MacSessionGate.h"
#include "app/WindowRegistry.h"
#include "campaign/SVNovemberCampaignGate.h"
#include "net/FirstShow.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/StartTrace.h"
#include "review/MacAdminHub.h"
#include "ui/PageParts.h"
#include "ui/WindowFit.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLayout>

namespace skyvane {

namespace {

// The per-window state views keep in their window: the main window's page, the console's module.
constexpr const char* kSceneStorageKeys[] = {MacMainWindow::kStoredPageKey, MacAdminHub::kStoredModuleKey};

// The one restore of the stored sign-in per process. The flag is set before the first suspension,
// so a second main window never starts another.
QCoro::Task<void> restoreSessionOnce() {
    MacSession& session = MacSession::shared();
    if (session.bootstrapped())
        co_return;
    session.setBootstrapped(true);
    auto restoring = session.restore();
    co_await std::move(restoring);
}

constexpr const char* kGeometryKey = "geometry";

} // namespace

SceneWindow::SceneWindow(SceneDefinition scene, std::optional<qint64> value, QWidget* parent)
    : QMainWindow(parent), scene_(std::move(scene)), value_(value) {
    setObjectName(QStringLiteral("sceneWindow-") + scene_.id);
    setAttribute(Qt::WA_DeleteOnClose);
    if (scene_.defaultSize.isValid()) {
        resize(scene_.defaultSize);
        fitWindowToScreen(this);
    }
    commands_ = new MacCommands(this);
    StartTrace::mark("menus");

    if (scene_.kind == SceneDefinition::Kind::Settings) {
        ungatedContent_ = buildSceneContent(scene_, value_, this);
        setCentralWidget(ungatedContent_);
        // The settings window keeps the size of its content.
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        gate_ = new MacSessionGate([this] { return buildSceneContent(scene_, value_, this); });
        connect(gate_, &MacSessionGate::contentChanged, commands_, &MacCommands::refresh);
        setCentralWidget(gate_);
        StartTrace::mark("session gate");
        commands_->refresh();
    }
    retranslate();
    StartTrace::mark("scene window");
}

QWidget* SceneWindow::content() const {
    if (gate_)
        return gate_->content();
    // The settings window has only the campaign gate.
    if (const auto* campaign = qobject_cast<SVNovemberCampaignGate*>(ungatedContent_))
        return campaign->content();
    return ungatedContent_.data();
}

QVariantMap SceneWindow::savedState() const {
    QVariantMap state;
    state.insert(QString::fromLatin1(kGeometryKey), saveGeometry());
    for (const char* key : kSceneStorageKeys) {
        const QVariant value = property(key);
        if (value.isValid())
            state.insert(QString::fromLatin1(key), value);
    }
    return state;
}

void SceneWindow::restoreState(const QVariantMap& state) {
    restoreGeometry(state.value(QString::fromLatin1(kGeometryKey)).toByteArray());
    // The stored size may come from a larger screen or a lower scale.
    fitWindowToScreen(this);
    for (const char* key : kSceneStorageKeys) {
        const QVariant value = state.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::QString)
            setProperty(key, value);
    }
}

void SceneWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Reading the stored sign-in loads the keyring's libraries and opens the session bus: that
    // waits until the first window is on screen, with the progress view in it.
    if (scene_.id == QLatin1String(scene::kMain)) {
        afterFirstShow([] {
            auto restoring = restoreSessionOnce();
            Q_UNUSED(restoring);
        });
    }
}

void SceneWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        WindowRegistry::shared().windowClosed(this);
}

void SceneWindow::retranslate() {
    if (scene_.kind == SceneDefinition::Kind::Settings)
        setWindowTitle(localizedText(QStringLiteral("设置")));
    else
        setWindowTitle(scene_.title.isEmpty() ? QStringLiteral("Skyvane") : localizedText(scene_.title));
}

void SceneWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Texts set once with their key, in the window and the dialogs it holds open.
        retranslateFixedTexts(this);
    }
}

} // namespace skyvane
