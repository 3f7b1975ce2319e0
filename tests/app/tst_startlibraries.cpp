#include "support/TestMain.h"

#include "app/SkyvaneStyle.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>

using namespace skyvane;

namespace {

// The shared libraries (and plugins) a process has mapped, one path each.
QStringList mappedLibraries(const QString& mapsPath) {
    QFile maps(mapsPath);
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList libraries;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.indexOf(".so", slash) >= 0 &&
            !libraries.contains(QString::fromUtf8(line.mid(slash))))
            libraries.append(QString::fromUtf8(line.mid(slash)));
    }
    return libraries;
}

// What one feature needs and the first window does not: the feature modules and their libraries.
const QRegularExpression kFeatureLibraries(QStringLiteral(
    "skyvane_module_|Qt6Charts|Qt6OpenGLWidgets|Qt6Multimedia|Qt6Positioning|libtesseract|liblept|libexiv2|"
    "libZXing"));
// The client uses only Qt Concurrent's templates: a library it names would be loaded before main()
// for nothing. (Qt SVG is no longer named either, but an icon on the first window may load it.)
const QRegularExpression kUnusedAtStart(QStringLiteral("libQt6Concurrent"));

QStringList librariesMatching(const QStringList& libraries, const QRegularExpression& pattern) {
    QStringList found;
    for (const QString& library : libraries) {
        if (pattern.match(library).hasMatch())
            found.append(library);
    }
    return found;
}

const QRegularExpression kImagePlugins(QStringLiteral("/imageformats/"));

} // namespace

// The client starts as fast as a bare window because it loads only what its first window needs;
// each heavy library waits in its module until its feature is used.
class TestStartLibraries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The client program itself, at the moment its first window is shown.
    void clientLoadsNoFeatureLibraryBeforeItsFirstWindow() {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* sub : {"config", "cache", "data", "state"}) {
            QVERIFY(QDir(home.path()).mkpath(QString::fromLatin1(sub)));
            environment.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(sub).toUpper()),
                               home.filePath(QString::fromLatin1(sub)));
        }
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("runtime")));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("SKYVANE_START_TRACE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.setReadChannel(QProcess::StandardError);
        client.start(QStringLiteral(SKYVANE_CLIENT_PROGRAM), QStringList());
        QVERIFY(client.waitForStarted(30'000));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += client.readAllStandardError()).contains(" shown, "), 60'000);
        const QStringList libraries =
            mappedLibraries(QStringLiteral("/proc/%1/maps").arg(client.processId()));
        client.kill();
        client.waitForFinished(10'000);
        QVERIFY(libraries.size() > 10);
        QCOMPARE(librariesMatching(libraries, kFeatureLibraries), QStringList());
        QCOMPARE(librariesMatching(libraries, kUnusedAtStart), QStringList());
    }

    // Making a menu bar with our style (every main window has one) loads no image plugin.
    void menuBarLoadsNoImagePlugin() {
        if (!librariesMatching(mappedLibraries(QStringLiteral("/proc/self/maps")), kImagePlugins).isEmpty())
            QSKIP("image plugins were loaded before the test");
        QApplication::setStyle(new SkyvaneStyle());
        QMainWindow window;
        window.menuBar();
        QCOMPARE(librariesMatching(mappedLibraries(QStringLiteral("/proc/self/maps")), kImagePlugins),
                 QStringList());
        const QIcon arrows = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QVERIFY(!arrows.pixmap(16, 16).isNull());
        QVERIFY(!QApplication::style()
                     ->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton)
                     .pixmap(10, 10)
                     .isNull());
    }
};

SKYVANE_TEST_MAIN(TestStartLibraries)
#include "tst_startlibraries.moc"
