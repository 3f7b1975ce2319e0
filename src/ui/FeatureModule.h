#pragma once

// The heavy libraries that only one feature needs (text recognition, EXIF, QR detection, voice,
// charts, location) live in modules beside the client, so that starting the client loads none of
// them. A feature asks for its module the first time it is used; the module is loaded once and
// stays loaded. A module that is missing or does not load comes back as null, and the feature
// shows its own failure instead.

#include <QObject>
#include <QString>

namespace skyvane {

class FeatureModule {
public:
    // The module's root object cast to the feature's interface (declared with
    // Q_DECLARE_INTERFACE), or null with the reason logged once. `name` is the module's file name
    // without prefix and suffix ("skyvane_module_ocr"). Safe from any thread.
    template <typename Interface> static Interface* load(const char* name) {
        return qobject_cast<Interface*>(
            instance(QString::fromLatin1(name), qobject_interface_iid<Interface*>()));
    }

    // The same for the interface of id `interfaceId`. Only a module that declares that interface
    // is loaded at all: a file of another module under this name never runs. Nor does one that
    // lies where another user could have changed it: the file and its folder must be writable by
    // their owner alone, and that owner must be this user or root.
    static QObject* instance(const QString& name, const char* interfaceId);

    // Whether the module was asked for and is not to be had (since the last setDirectory()).
    // Loads nothing: the main thread may ask what a worker found.
    static bool unavailable(const QString& name);

    // Where modules are looked for: SKYVANE_MODULE_DIR when set, else defaultDirectory() of the
    // client's own folder.
    static QString directory();
    // For a client program in `programFolder`: the module folder of the installed layout
    // (installedRelativePath() from there) when it exists, else the program's folder itself, where
    // the build puts them.
    static QString defaultDirectory(const QString& programFolder);
    // The path from an installed client's program folder to its modules ("../lib/skyvane"), as
    // the build was configured.
    static QString installedRelativePath();
    // Looks in `directory` from now on (empty: the default again) and forgets what was found or
    // missed, so a test can hide every module by pointing at an empty folder. Modules already
    // loaded stay in memory.
    static void setDirectory(const QString& directory);
};

} // namespace skyvane
