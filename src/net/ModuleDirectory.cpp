/*
 * Chooses the folder for loadable modules, with the environment variable ahead of the installed
 * layout and the program's own folder last, and checks who may change a module file.
 */
#include "net/ModuleDirectory.h"

#include "net/OwnerOnlyFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace skyvane {

QString installedModuleRelativePath() {
    return QStringLiteral(SKYVANE_MODULE_INSTALL_RELATIVE_DIR);
}

QString defaultModuleDirectory(const QString& programFolder) {
    // With "../lib/skyvane", a program in /opt/app/bin gets /opt/app/lib/skyvane; cleanPath folds
    // the "..".
    const QString installed = QDir::cleanPath(QDir(programFolder).filePath(installedModuleRelativePath()));
    return QFileInfo(installed).isDir() ? installed : programFolder;
}

QString moduleDirectory() {
    const QString configured = qEnvironmentVariable("SKYVANE_MODULE_DIR");
    if (!configured.isEmpty())
        return configured;
    return defaultModuleDirectory(QCoreApplication::applicationDirPath());
}

QString untrustedModulePath(const QString& canonicalPath) {
    // Root's files are trusted, as the system's libraries are.
    constexpr TrustedPath kFolderRule{.folder = true, .closedModeBits = 022, .rootMayOwn = true};
    // Octal 022 covers the write bits of group and others: mode 0775 has one of them set, 0755 has
    // none.
    constexpr TrustedPath kFileRule{.folder = false, .closedModeBits = 022, .rootMayOwn = true};
    const QString folder = QFileInfo(canonicalPath).absolutePath();
    if (!isTrustedPath(folder, kFolderRule))
        return folder;
    if (!isTrustedPath(canonicalPath, kFileRule))
        return canonicalPath;
    return {};
}

} // namespace skyvane
