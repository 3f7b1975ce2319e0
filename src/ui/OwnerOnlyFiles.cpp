#include "ui/OwnerOnlyFiles.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace skyvane {

namespace {

bool isOwnFolder(const QByteArray& path, struct stat& info) {
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

} // namespace

bool makeOwnerOnlyFolder(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    // Never through a link, nor on a folder someone else put in its place: the chmod would act on
    // theirs, or fail and leave it open.
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (!isOwnFolder(native, info))
        return false;
    if (!QFile::setPermissions(path, kOwnerOnlyFolder))
        return false;
    return isOwnerOnlyFolder(path);
}

bool isOwnerOnlyFolder(const QString& path) {
    struct stat info {};
    return isOwnFolder(QFile::encodeName(path), info) && (info.st_mode & 077) == 0;
}

} // namespace skyvane
