#include "ui/FeatureModule.h"

#include "net/ModuleDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QPluginLoader>

#include <map>
#include <memory>
#include <vector>

namespace skyvane {

namespace {

Q_LOGGING_CATEGORY(lcFeatureModule, "skyvane.module")

struct FeatureModuleState {
    QMutex mutex;
    QString directory;
    // Null entries remember a module that did not load, so it is not searched for again.
    std::map<QString, QObject*> found;
    // Loaders stay alive: unloading a module whose objects are still in use would crash.
    std::vector<std::unique_ptr<QPluginLoader>> loaders;
};

FeatureModuleState& featureModuleState() {
    static FeatureModuleState state;
    return state;
}

// The module at `path` cast to the interface, or null after logging why not.
QObject* loadModule(const QString& name, const QString& path, const char* interfaceId,
                    std::vector<std::unique_ptr<QPluginLoader>>& loaders) {
    const QFileInfo file(path);
    if (!file.exists()) {
        qCWarning(lcFeatureModule, "module %s is missing: no %s", qPrintable(name), qPrintable(path));
        return nullptr;
    }
    // Checked where the links lead, and loaded from there.
    const QString real = file.canonicalFilePath();
    const QString untrusted = untrustedModulePath(real);
    if (!untrusted.isEmpty()) {
        qCWarning(lcFeatureModule,
                  "module %s is refused: %s may be changed by someone other than this user or root",
                  qPrintable(name), qPrintable(untrusted));
        return nullptr;
    }
    auto loader = std::make_unique<QPluginLoader>(real);
    // The interface a module declares is read from its file, before any of its code runs.
    const QString declared = loader->metaData().value(QLatin1String("IID")).toString();
    if (declared.isEmpty()) {
        qCWarning(lcFeatureModule, "module %s did not load: %s", qPrintable(name),
                  qPrintable(loader->errorString()));
        return nullptr;
    }
    if (declared != QLatin1String(interfaceId)) {
        qCWarning(lcFeatureModule, "module %s is refused: %s is a module of %s, not of %s", qPrintable(name),
                  qPrintable(real), qPrintable(declared), interfaceId);
        return nullptr;
    }
    QObject* root = loader->instance();
    if (!root) {
        qCWarning(lcFeatureModule, "module %s did not load: %s", qPrintable(name),
                  qPrintable(loader->errorString()));
        return nullptr;
    }
    if (!root->qt_metacast(interfaceId)) {
        // It stays loaded, as any module that has run: its code may still be referenced.
        loaders.push_back(std::move(loader));
        qCWarning(lcFeatureModule, "module %s is refused: its object does not implement %s", qPrintable(name),
                  interfaceId);
        return nullptr;
    }
    // Loaded from a worker thread (the upload reads photos on the thread pool), the root object
    // still belongs to the main thread, which outlives every worker.
    if (QCoreApplication::instance() && root->thread() != QCoreApplication::instance()->thread())
        root->moveToThread(QCoreApplication::instance()->thread());
    loaders.push_back(std::move(loader));
    return root;
}

} // namespace

QString FeatureModule::installedRelativePath() {
    return installedModuleRelativePath();
}

QString FeatureModule::defaultDirectory(const QString& programFolder) {
    return defaultModuleDirectory(programFolder);
}

QString FeatureModule::directory() {
    FeatureModuleState& state = featureModuleState();
    const QMutexLocker lock(&state.mutex);
    return state.directory.isEmpty() ? moduleDirectory() : state.directory;
}

void FeatureModule::setDirectory(const QString& directory) {
    FeatureModuleState& state = featureModuleState();
    const QMutexLocker lock(&state.mutex);
    state.directory = directory;
    state.found.clear();
}

QObject* FeatureModule::instance(const QString& name, const char* interfaceId) {
    FeatureModuleState& state = featureModuleState();
    const QMutexLocker lock(&state.mutex);
    if (const auto known = state.found.find(name); known != state.found.end())
        return known->second;
    const QString folder = state.directory.isEmpty() ? moduleDirectory() : state.directory;
    const QString path = QDir(folder).filePath(QStringLiteral("lib%1.so").arg(name));
    QObject* root = loadModule(name, path, interfaceId, state.loaders);
    state.found.emplace(name, root);
    return root;
}

bool FeatureModule::unavailable(const QString& name) {
    FeatureModuleState& state = featureModuleState();
    const QMutexLocker lock(&state.mutex);
    const auto known = state.found.find(name);
    return known != state.found.end() && !known->second;
}

} // namespace skyvane
