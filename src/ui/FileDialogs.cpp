/*
 * Ties file dialogs together through one stored folder: it is read when a dialog is prepared and
 * written back when a choice is accepted. A proxy over the dialog's file list replaces the text of
 * two columns as they are displayed and leaves the rest to Qt. The stored folder is checked on
 * reading as well as on writing, since it may vanish in between.
 */
#include "ui/FileDialogs.h"

#include "net/Localization.h"
#include "net/Preferences.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QStandardPaths>

namespace skyvane {

namespace {

constexpr const char* kFileDialogFolderKey = "sv.mac.fileDialog.folder";

// Qt's file list writes sizes and dates in the system's locale, which under Debian's default
// C.UTF-8 is English whatever the interface language is.
class FileDialogDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // The columns of Qt's file list with the size and the modification date.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;

    QVariant data(const QModelIndex& index, int role) const override {
        // Null when the source is some other model or none; every cell then takes the base class's
        // answer.
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files) {
            // The file system model only understands its own indexes, so the proxy's index is
            // translated before any query.
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn) {
                const QDateTime modified = files->lastModified(source);
                // An invalid date falls through to Qt's own text, as a folder's size does below.
                if (modified.isValid())
                    return currentLocale().toString(modified, QLocale::ShortFormat);
            } else if (index.column() == kSizeColumn && !files->isDir(source)) {
                return currentLocale().formattedDataSize(files->size(source));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString fileDialogStartFolder() {
    const QString last = Preferences::shared().text(QString::fromLatin1(kFileDialogFolderKey));
    if (isFolder(last))
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (isFolder(pictures))
        return pictures;
    // The last resort is returned without a check.
    return QDir::homePath();
}

void rememberFileDialogChoice(const QString& chosenFile) {
    if (chosenFile.isEmpty())
        return;
    // Drops the last path component: "/photos/may/a.jpg" stores "/photos/may".
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (isFolder(folder))
        Preferences::shared().setValue(QString::fromLatin1(kFileDialogFolderKey), folder);
}

void prepareFileDialog(QFileDialog* dialog, const QString& proposedName) {
    if (!dialog)
        return;
    // The proxy first: setting it shows the list's root again.
    dialog->setProxyModel(new FileDialogDates(dialog));
    dialog->setDirectory(fileDialogStartFolder());
    if (!proposedName.isEmpty())
        dialog->selectFile(proposedName);
    // With several files chosen, the first one decides the folder. The dialog is also the
    // connection's context, so the connection ends with it.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [](const QStringList& files) {
        if (!files.isEmpty())
            rememberFileDialogChoice(files.constFirst());
    });
}

} // namespace skyvane
