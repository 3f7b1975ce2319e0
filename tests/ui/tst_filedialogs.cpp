/*
 * Checks which folder the file dialogs open in, how a choice is remembered, and how the file list
 * writes sizes and dates. The tests share one temporary folder and the choice kept in Preferences,
 * so their order matters: theStartFolder comes first because it expects neither a Pictures folder
 * nor an earlier choice. The other two prepare a real QFileDialog and read back its folder, its
 * selection or its model.
 */
#include "support/TestMain.h"

#include "net/Localization.h"
#include "net/Preferences.h"
#include "ui/FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace skyvane;

// Where the client's file dialogs open, and what they show, against an isolated home whose
// Pictures folder the test names.
class TestFileDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Named in initTestCase but not created there, so that the first test can see what happens
    // while it is missing.
    QString pictures;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        pictures = dir.filePath(QStringLiteral("Pictures"));
        // QStandardPaths reads the Pictures folder from this file on Linux. It is overwritten
        // here, so XDG_CONFIG_HOME must already point into the isolated home. The comparison below
        // proves that Qt took up the new path.
        QFile userDirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(userDirs.open(QIODevice::WriteOnly));
        userDirs.write("XDG_PICTURES_DIR=\"" + pictures.toUtf8() + "\"\n");
        userDirs.close();
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);
    }

    // Home while there is no Pictures folder, then Pictures, then the folder last chosen for as
    // long as it exists; never the working directory.
    void theStartFolder() {
        QCOMPARE(fileDialogStartFolder(), QDir::homePath());
        QVERIFY(QDir().mkpath(pictures));
        QCOMPARE(fileDialogStartFolder(), pictures);

        const QString trips = dir.filePath(QStringLiteral("trips/2026"));
        QVERIFY(QDir().mkpath(trips));
        // No such file exists: the folder part of the path is what is kept, here trips/2026.
        rememberFileDialogChoice(trips + QStringLiteral("/B-1234.jpg"));
        QCOMPARE(fileDialogStartFolder(), trips);
        // It outlives the process.
        QCOMPARE(Preferences::shared().text(QStringLiteral("sv.mac.fileDialog.folder")), trips);

        // This removes 2026 but leaves trips. The start folder then goes back to Pictures, not to
        // the nearest parent that still exists.
        QVERIFY(QDir(trips).removeRecursively());
        QCOMPARE(fileDialogStartFolder(), pictures);
    }

    void aDialogStartsThereAndRemembersTheChoice() {
        QVERIFY(QDir().mkpath(pictures));
        QFileDialog dialog(nullptr, QStringLiteral("下载"));
        // Qt's own dialog is needed, as a desktop's native one would not let the test drive its
        // selection.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        prepareFileDialog(&dialog, QStringLiteral("B-1234.jpg"));
        QCOMPARE(dialog.directory().absolutePath(), QDir(fileDialogStartFolder()).absolutePath());
        QCOMPARE(dialog.selectedFiles(),
                 QStringList{QDir(fileDialogStartFolder()).filePath(QStringLiteral("B-1234.jpg"))});

        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        dialog.show();
        dialog.setDirectory(elsewhere);
        dialog.selectFile(QStringLiteral("B-1234.jpg"));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
        // through the base it still runs the file dialog's version, which reports the chosen file.
        static_cast<QDialog&>(dialog).accept();
        QCOMPARE(fileDialogStartFolder(), elsewhere);
    }

    // Qt's list writes sizes and dates in the system locale (English under C.UTF-8); the dialog
    // writes them in the interface language.
    void datesAreInTheInterfaceLanguage() {
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hant"));
        const QString folder = dir.filePath(QStringLiteral("dated"));
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/a.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four bytes, the size that the last checks expect to see written out.
        file.write("JPEG");
        file.close();
        rememberFileDialogChoice(file.fileName());

        QFileDialog dialog(nullptr, QStringLiteral("選擇照片"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        prepareFileDialog(&dialog);
        // QFileDialog has no proxy until one is set, so a null here would mean prepareFileDialog
        // installed none. The file system model lies beneath it.
        QAbstractProxyModel* list = dialog.proxyModel();
        QVERIFY(list);
        auto* files = qobject_cast<QFileSystemModel*>(list->sourceModel());
        QVERIFY(files);
        QModelIndex entry;
        // Column 3 of QFileSystemModel is the date and column 1 the size. The model gathers file
        // details in the background, so the index is looked up again until its text is there.
        QTRY_VERIFY((entry = list->mapFromSource(files->index(file.fileName(), 3))).isValid() &&
                    !entry.data().toString().isEmpty());
        const QDateTime modified = files->lastModified(files->index(file.fileName()));
        QCOMPARE(entry.data().toString(), currentLocale().toString(modified, QLocale::ShortFormat));
        QCOMPARE(currentLocale().language(), QLocale::Chinese);
        // The C locale must give another text, or the comparison above would pass without any
        // translation.
        QVERIFY(entry.data().toString() != QLocale::c().toString(modified, QLocale::ShortFormat));
        const QModelIndex size = list->mapFromSource(files->index(file.fileName(), 1));
        QCOMPARE(size.data().toString(), currentLocale().formattedDataSize(4));
        QVERIFY(size.data().toString() != QLocale::c().formattedDataSize(4));
    }
};

SKYVANE_TEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
