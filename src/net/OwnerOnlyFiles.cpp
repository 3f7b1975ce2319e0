#include "net/OwnerOnlyFiles.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace skyvane {

namespace {

bool hasOwnerOnlyFolderMode(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && (info.st_mode & 07777) == 0700;
}

} // namespace

bool makeOwnerOnlyFolder(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    // Never through a link, nor on a folder someone else put in its place: the chmod would act on
    // theirs, or fail and leave it open.
    if (!isTrustedPath(path, {.folder = true, .closedModeBits = 0, .rootMayOwn = false}))
        return false;
    // Already private: left as it is. A chmod fails on a read-only file system, and would refuse a
    // folder whose drafts can still be read there.
    if (hasOwnerOnlyFolderMode(path))
        return true;
    if (!QFile::setPermissions(path, kOwnerOnlyFolder))
        return false;
    return isOwnerOnlyFolder(path);
}

bool isOwnerOnlyFolder(const QString& path) {
    return isTrustedPath(path, {.folder = true, .closedModeBits = 077, .rootMayOwn = false});
}

bool isTrustedPath(const QString& path, const TrustedPath& rule) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const bool kind = rule.folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    const bool owner = info.st_uid == ::geteuid() || (rule.rootMayOwn && info.st_uid == 0);
    return kind && owner && (info.st_mode & rule.closedModeBits) == 0;
}

} // namespace skyvane
