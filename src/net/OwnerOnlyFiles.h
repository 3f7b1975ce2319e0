#pragma once

#include <QFileDevice>
#include <QString>

namespace skyvane {

// Modes of what only the member may see, whatever the umask: voice recordings before they are
// sent, drafts and recovery records holding unpublished photos.
inline constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFileDevice::ExeOwner;

// Creates the folder when missing (its parents as the umask makes them) and makes it owner-only
// (0700); a folder already 0700 is not changed at all. False when that fails: no folder, a link, a
// folder of another user's, or one the file system will not make private. Nothing private may then
// be written there, nor read from it.
bool makeOwnerOnlyFolder(const QString& path);

// Whether the path is itself a folder (not a link to one) of this user that no one else may
// enter or read.
bool isOwnerOnlyFolder(const QString& path);

// What a file or folder must be for the client to trust what it holds: itself (not a link) a
// folder or a regular file, owned by this user (or by root, when `rootMayOwn`), with none of the
// mode bits `closedModeBits` set (077: nothing for group and others; 022: no one else may write).
struct TrustedPath {
    bool folder = false;
    unsigned closedModeBits = 077;
    bool rootMayOwn = false;
};
bool isTrustedPath(const QString& path, const TrustedPath& rule);

} // namespace skyvane
