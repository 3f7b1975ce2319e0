#pragma once

#include <QString>

namespace skyvane {

// Where the client's own loadable parts lie: the feature modules (ui/FeatureModule.h) and the
// picture decoder (PictureDecoder.h). SKYVANE_MODULE_DIR when set, else defaultModuleDirectory() of
// the client's own folder.
QString moduleDirectory();
// For a client program in `programFolder`: the module folder of the installed layout
// (installedModuleRelativePath() from there) when it exists, else the program's folder itself,
// where the build puts them.
QString defaultModuleDirectory(const QString& programFolder);
// The path from an installed client's program folder to its modules ("../lib/skyvane"), as the
// build was configured.
QString installedModuleRelativePath();

// What runs with all the client's rights must be changeable by no one else: whoever could change it
// or its folder could run code as this user. For the file at `canonicalPath` (links resolved), the
// first of its folder and itself that someone other than this user or root may change; empty when
// neither.
QString untrustedModulePath(const QString& canonicalPath);

} // namespace skyvane
