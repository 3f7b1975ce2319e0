#include "support/TestMain.h"

#include "admin/StaffChartsModule.h"
#include "campaign/QRCodeModule.h"
#include "community/VoiceModule.h"
#include "intents/LocationModule.h"
#include "ui/FeatureModule.h"
#include "upload/UploadModules.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace skyvane;

// The loader the client uses for every heavy library: each module from the build folder, as the
// client finds it beside itself; nothing (and a logged reason) for a module that is missing or
// broken, so the feature can say so and the client goes on.
class TestFeatureModule : public QObject {
    Q_OBJECT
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
        QObject* first = FeatureModule::instance(name);
        QVERIFY2(first, qPrintable(name));
        QVERIFY(first->qt_metacast(interface.constData()));
        // Loaded once: the same object every time.
        QCOMPARE(FeatureModule::instance(name), first);
    }

    void missingOrBrokenModuleGivesNothing() {
        QTemporaryDir folder;
        QFile broken(folder.filePath(QStringLiteral("libskyvane_module_broken.so")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a shared library");
        broken.close();
        FeatureModule::setDirectory(folder.path());
        QCOMPARE(FeatureModule::directory(), folder.path());

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("module skyvane_module_absent is missing")));
        QCOMPARE(FeatureModule::instance(QStringLiteral("skyvane_module_absent")), nullptr);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("module skyvane_module_broken did not load")));
        QCOMPARE(FeatureModule::instance(QStringLiteral("skyvane_module_broken")), nullptr);
        // A miss is remembered: no second search, no second warning.
        QCOMPARE(FeatureModule::instance(QStringLiteral("skyvane_module_broken")), nullptr);
    }
};

SKYVANE_TEST_MAIN(TestFeatureModule)
#include "tst_featuremodule.moc"
