/*
 * Reads a chosen file under a size limit: readPickedFile runs the metadata check itself, then
 * opens the file and turns a failed open or read into a PickedFileError.
 */
#include "ui/PickedFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace skyvane {

void checkPickedFile(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    if (!info.exists())
        throw PickedFileError(PickedFileProblem::Missing, QStringLiteral("No such file"));
    // A symbolic link to a regular file passes too.
    if (!info.isFile())
        throw PickedFileError(PickedFileProblem::NotARegularFile);
    // A file of exactly maxBytes is accepted.
    if (info.size() > maxBytes)
        throw PickedFileError(PickedFileProblem::TooLarge);
}

QByteArray readPickedFile(const QString& path, qint64 maxBytes) {
    checkPickedFile(path, maxBytes);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PickedFileError(PickedFileProblem::Unreadable, file.errorString());
    QByteArray data = file.read(std::min(file.size(), maxBytes));
    // A failed read can return an empty array just as an empty file does; the error state tells
    // them apart.
    if (file.error() != QFileDevice::NoError)
        throw PickedFileError(PickedFileProblem::Unreadable, file.errorString());
    return data;
}

} // namespace skyvane
