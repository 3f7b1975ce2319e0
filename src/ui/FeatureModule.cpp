#include "ui/FeatureModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

QString defaultModuleDirectory() {
    const QString configured = qEnvironmentVariable("SKYVANE_MODULE_DIR");
    if (!configured.isEmpty())
        return configured;
    return QCoreApplication::applicationDirPath();
}

} // namespace

QString FeatureModule::directory() {
    FeatureModuleState& state = featureModuleState();
    const QMutexLocker lock(&state.mutex);
    return state.directory.isEmpty() ? defaultModuleDirectory() : state.directory;
}

void FeatureModule::setDirectory(const QString& directory) {
    FeatureModuleState& state = featureModuleState();
    const QMutexLocker lock(&state.mutex);
    state.directory = directory;
    state.found.clear();
}

QObject* FeatureModule::instance(const QString& name) {
    FeatureModuleState& state = featureModuleState();
    const QMutexLocker lock(&state.mutex);
    if (const auto known = state.found.find(name); known != state.found.end())
        return known->second;
    const QString folder = state.directory.isEmpty() ? defaultModuleDirectory() : state.directory;
    const QString path = QDir(folder).filePath(QStringLiteral("lib%1.so").arg(name));
    QObject* root = nullptr;
    if (!QFileInfo::exists(path)) {
        qCWarning(lcFeatureModule, "module %s is missing: no %s", qPrintable(name), qPrintable(path));
    } else {
        auto loader = std::make_unique<QPluginLoader>(path);
        root = loader->instance();
        if (!root)
            qCWarning(lcFeatureModule, "module %s did not load: %s", qPrintable(name),
                      qPrintable(loader->errorString()));
        else {
            // Loaded from a worker thread (the upload reads photos on the thread pool), the root
            // object still belongs to the main thread, which outlives every worker.
            if (QCoreApplication::instance() && root->thread() != QCoreApplication::instance()->thread())
                root->moveToThread(QCoreApplication::instance()->thread());
            state.loaders.push_back(std::move(loader));
        }
    }
    state.found.emplace(name, root);
    return root;
}

} // namespace skyvane
