#include "support/TestMain.h"

#include "admin/StaffChartsModule.h"
#include "campaign/QRCodeModule.h"
#include "community/VoiceModule.h"
#include "intents/LocationModule.h"
#include "ui/FeatureModule.h"
#include "upload/UploadModules.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace skyvane;

namespace {

// The warnings of the module loader while one lives; every other message goes on as before.
class ModuleLogCapture {
public:
    ModuleLogCapture() {
        current_ = this;
        previous_ = qInstallMessageHandler(&ModuleLogCapture::handle);
    }
    ~ModuleLogCapture() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList lines() const {
        const QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        ModuleLogCapture* capture = current_;
        if (capture && context.category && qstrcmp(context.category, "skyvane.module") == 0) {
            const QMutexLocker lock(&capture->mutex_);
            capture->lines_.append(message);
            return;
        }
        if (capture && capture->previous_)
            capture->previous_(type, context, message);
    }

    static inline ModuleLogCapture* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList lines_;
};

// Whether the process has the file mapped: a module that was loaded, whose code could run.
bool moduleMapped(const QString& path) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && QString::fromLocal8Bit(maps.readAll()).contains(real);
}

// A built module's file, as the client finds it.
QString builtModule(const QString& name) {
    return QDir(FeatureModule::directory()).filePath(QStringLiteral("lib%1.so").arg(name));
}

// The module of that name cast to the interface of that id, or null.
QObject* loadModuleAs(const QString& name, const QByteArray& interfaceId) {
    return FeatureModule::instance(name, interfaceId.constData());
}

constexpr uid_t kNobody = 65534;

} // namespace

// The loader the client uses for every heavy library: each module from the build folder, as the
// client finds it beside itself; nothing (and a logged reason) for a module that is missing or
// broken, so the feature can say so and the client goes on.
class TestFeatureModule : public QObject {
    Q_OBJECT

    // A folder for module copies under the build folder: a temporary folder may be mounted
    // without the right to run code.
    static QString copiesBase() {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/module-copies-XXXXXX");
    }

private Q_SLOTS:
    void cleanup() { FeatureModule::setDirectory({}); }

    void everyModuleLoads_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("interface");
        QTest::newRow("voice") << QString::fromLatin1(kVoiceModuleName)
                               << QByteArray(qobject_interface_iid<VoiceModule*>());
        QTest::newRow("text recognition") << QString::fromLatin1(kTextRecognitionModuleName)
                                          << QByteArray(qobject_interface_iid<TextRecognitionModule*>());
        QTest::newRow("QR detection")
            << QString::fromLatin1(kQRCodeModuleName) << QByteArray(qobject_interface_iid<QRCodeModule*>());
        QTest::newRow("location") << QString::fromLatin1(kLocationModuleName)
                                  << QByteArray(qobject_interface_iid<LocationModule*>());
        QTest::newRow("charts") << QString::fromLatin1(kStaffChartsModuleName)
                                << QByteArray(qobject_interface_iid<StaffChartsModule*>());
        QTest::newRow("EXIF") << QString::fromLatin1(kExifModuleName)
                              << QByteArray(qobject_interface_iid<ExifModule*>());
    }
    void everyModuleLoads() {
        QFETCH(QString, name);
        QFETCH(QByteArray, interface);
        QObject* first = loadModuleAs(name, interface);
        QVERIFY2(first, qPrintable(name));
        QVERIFY(first->qt_metacast(interface.constData()));
        // Loaded once: the same object every time.
        QCOMPARE(loadModuleAs(name, interface), first);
    }

    void missingOrBrokenModuleGivesNothing() {
        QTemporaryDir folder;
        QFile broken(folder.filePath(QStringLiteral("libskyvane_module_broken.so")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a shared library");
        broken.close();
        FeatureModule::setDirectory(folder.path());
        QCOMPARE(FeatureModule::directory(), folder.path());

        const QByteArray anyInterface = qobject_interface_iid<ExifModule*>();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("module skyvane_module_absent is missing")));
        QCOMPARE(loadModuleAs(QStringLiteral("skyvane_module_absent"), anyInterface), nullptr);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("module skyvane_module_broken did not load")));
        QCOMPARE(loadModuleAs(QStringLiteral("skyvane_module_broken"), anyInterface), nullptr);
        // A miss is remembered: no second search, no second warning.
        QCOMPARE(loadModuleAs(QStringLiteral("skyvane_module_broken"), anyInterface), nullptr);
    }

    // A real module of another feature under this feature's name is refused before any of its
    // code runs, and the reason is logged once.
    void moduleOfAnotherKindIsRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("interface");
        QTest::newRow("EXIF module as recognition")
            << QString::fromLatin1(kExifModuleName) << QString::fromLatin1(kTextRecognitionModuleName)
            << QByteArray(qobject_interface_iid<TextRecognitionModule*>());
        QTest::newRow("QR module as EXIF")
            << QString::fromLatin1(kQRCodeModuleName) << QString::fromLatin1(kExifModuleName)
            << QByteArray(qobject_interface_iid<ExifModule*>());
    }
    void moduleOfAnotherKindIsRefused() {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QByteArray, interface);
        QTemporaryDir folder(copiesBase());
        QVERIFY(folder.isValid());
        const QString copy = folder.filePath(QStringLiteral("lib%1.so").arg(name));
        QVERIFY(QFile::copy(builtModule(file), copy));
        FeatureModule::setDirectory(folder.path());

        ModuleLogCapture log;
        QCOMPARE(loadModuleAs(name, interface), nullptr);
        QCOMPARE(loadModuleAs(name, interface), nullptr);
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("module %1 is refused").arg(name)),
                 qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QString::fromLatin1(interface)), qPrintable(lines.first()));
        QVERIFY(!moduleMapped(copy));
        QVERIFY(FeatureModule::unavailable(name));
    }

    // A module is loaded only from a file and a folder that no one but their owner may change, and
    // only when that owner is this user or root: anyone else who can write there could run code in
    // the client.
    void moduleOthersCouldChangeIsRefused_data() {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("givenAway"); // "", "folder" or "file": owned by another user
        QTest::addColumn<bool>("throughLink");  // the folder holds a link to the file elsewhere
        QTest::addColumn<bool>("loads");
        QTest::newRow("0755 folder, 0755 file") << 0755 << 0755 << QString() << false << true;
        QTest::newRow("0700 folder, 0644 file") << 0700 << 0644 << QString() << false << true;
        QTest::newRow("0777 folder") << 0777 << 0755 << QString() << false << false;
        QTest::newRow("0757 folder") << 0757 << 0755 << QString() << false << false;
        QTest::newRow("0775 folder") << 0775 << 0755 << QString() << false << false;
        QTest::newRow("0666 file") << 0755 << 0666 << QString() << false << false;
        QTest::newRow("0775 file") << 0755 << 0775 << QString() << false << false;
        QTest::newRow("link into a 0777 folder") << 0777 << 0755 << QString() << true << false;
        QTest::newRow("link to a 0666 file") << 0755 << 0666 << QString() << true << false;
        QTest::newRow("link to a safe file") << 0755 << 0755 << QString() << true << true;
        QTest::newRow("folder of another user") << 0755 << 0755 << QStringLiteral("folder") << false << false;
        QTest::newRow("file of another user") << 0755 << 0755 << QStringLiteral("file") << false << false;
    }
    void moduleOthersCouldChangeIsRefused() {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(QString, givenAway);
        QFETCH(bool, throughLink);
        QFETCH(bool, loads);
        if (!givenAway.isEmpty() && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        const QString name = QString::fromLatin1(kExifModuleName);
        const QString fileName = QStringLiteral("lib%1.so").arg(name);
        QTemporaryDir root(copiesBase());
        QVERIFY(root.isValid());
        // The module's own folder, and where a link in it leads.
        const QString modules = root.filePath(QStringLiteral("modules"));
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(modules) && QDir().mkpath(elsewhere));
        const QString holder = throughLink ? elsewhere : modules;
        const QString file = QDir(holder).filePath(fileName);
        QVERIFY(QFile::copy(builtModule(name), file));
        if (throughLink)
            QVERIFY(QFile::link(file, QDir(modules).filePath(fileName)));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(holder).constData(), mode_t(folderMode)), 0);
        if (!givenAway.isEmpty()) {
            const QString target = givenAway == u"file" ? file : holder;
            QCOMPARE(::chown(QFile::encodeName(target).constData(), kNobody, kNobody), 0);
        }
        FeatureModule::setDirectory(modules);

        const QByteArray interface = qobject_interface_iid<ExifModule*>();
        QObject* module = nullptr;
        QStringList lines;
        {
            ModuleLogCapture log;
            module = loadModuleAs(name, interface);
            QCOMPARE(loadModuleAs(name, interface), module);
            lines = log.lines();
        }
        QCOMPARE(module != nullptr, loads);
        QCOMPARE(moduleMapped(file), loads);
        if (loads) {
            QCOMPARE(lines, QStringList());
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(QStringLiteral("module %1 is refused").arg(name)),
                     qPrintable(lines.first()));
        }
        // The copies are removed whatever their modes.
        QFile::setPermissions(holder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // An installed client finds its modules in the library folder; the build's client, beside
    // itself.
    void installedLayout() {
        const QString relative = FeatureModule::installedRelativePath();
        QVERIFY2(QDir::isRelativePath(relative) && relative.startsWith(QStringLiteral("../")) &&
                     relative.endsWith(QStringLiteral("/skyvane")),
                 qPrintable(relative));
        QTemporaryDir prefix;
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QCOMPARE(FeatureModule::defaultDirectory(bin), bin);
        const QString installed = QDir::cleanPath(bin + u'/' + relative);
        QVERIFY(installed.startsWith(prefix.path() + u'/'));
        QVERIFY(QDir().mkpath(installed));
        QCOMPARE(FeatureModule::defaultDirectory(bin), installed);
    }
};

SKYVANE_TEST_MAIN(TestFeatureModule)
#include "tst_featuremodule.moc"
