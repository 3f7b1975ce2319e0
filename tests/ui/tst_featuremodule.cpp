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
    }
};

SKYVANE_TEST_MAIN(TestFeatureModule)
#include "tst_featuremodule.moc"
