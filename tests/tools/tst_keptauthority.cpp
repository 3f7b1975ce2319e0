/*
 * Checks that TestCertificates::keptIn stores an authority in a folder and uses it again on the
 * next call, each call standing for one start of the server. The certificates go to a FakeServer,
 * and a real TLS client that trusts a single authority tries to connect. One test covers reuse and
 * file permissions; the other damages the folder and expects a new authority that is kept in its
 * turn.
 */
#include "support/TestMain.h"

#include "support/FakeServer.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace skyvane::test;

namespace {

// Whether a TLS client that trusts `authority` alone completes a handshake with `server`, as the
// demo's client does with the authority the server handed it when it first started.
bool handshakeTrusting(const QSslCertificate& authority, const FakeServer& server) {
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the default authorities instead of adding to them, so the system's own list
    // cannot make the handshake succeed.
    configuration.setCaCertificates({authority});
    socket.setSslConfiguration(configuration);
    QSignalSpy encrypted(&socket, &QSslSocket::encrypted);
    bool failed = false;
    // Nothing calls ignoreSslErrors, so a certificate that does not verify ends the handshake.
    // Both handlers set the flag so that the wait stops early instead of running to kHangMs.
    QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&] { failed = true; });
    QObject::connect(&socket, &QSslSocket::errorOccurred, &socket, [&] { failed = true; });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
    (void)QTest::qWaitFor([&] { return !encrypted.isEmpty() || failed; }, kHangMs);
    // A timeout leaves the spy empty and counts as a failed handshake.
    return !encrypted.isEmpty() && !failed;
}

// Keeps the permission bits only, so a folder's 040700 becomes 0700. A path that cannot be read
// gives 0, which matches none of the modes expected below.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Overwriting an existing file leaves its permissions as they were.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// The sample server's authority kept in a folder across restarts (its --ca-dir).
class TestKeptAuthority : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A client that trusted the first start's authority still reaches the second start.
    void secondStartServesUnderTheFirstAuthority() {
        QTemporaryDir home;
        // The parent demo-home does not exist yet, so keptIn has to create the whole path.
        const QString folder = home.filePath(QStringLiteral("demo-home/ca"));
        const TestCertificates first = TestCertificates::keptIn(folder);
        const TestCertificates second = TestCertificates::keptIn(folder);
        QCOMPARE(second.ca, first.ca);
        QCOMPARE(second.caFile, first.caFile);
        // Only the authority is kept; the server's own certificate is issued anew under it at each
        // start.
        QVERIFY(second.server != first.server);
        FakeServer restarted(nullptr, 0, &second);
        QVERIFY(handshakeTrusting(first.ca, restarted));
        // The fault the folder prevents: a fresh authority is not trusted by that client.
        FakeServer unrelated(nullptr, 0, &TestCertificates::instance());
        QVERIFY(!handshakeTrusting(first.ca, unrelated));

        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(folder + QStringLiteral("/ca.key")), mode_t(0600));
        // Hidden is included so that a leftover file with a dot name would show up as well.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{QStringLiteral("ca.key"), QStringLiteral("ca.pem")}));
    }

    // What cannot sign is made anew, and the new authority is the one handed to clients.
    void unusableAuthorityIsMadeAnew_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("no key") << "no key";
        QTest::newRow("no certificate") << "no certificate";
        QTest::newRow("certificate not PEM") << "certificate not PEM";
        QTest::newRow("key not PEM") << "key not PEM";
        // Both files are readable in this row, so loading each of them is not enough to notice the
        // damage: the key has to be matched against the certificate.
        QTest::newRow("key of another authority") << "other key";
    }
    void unusableAuthorityIsMadeAnew() {
        QFETCH(QString, damage);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("ca"));
        const TestCertificates before = TestCertificates::keptIn(folder);
        const QString key = folder + QStringLiteral("/ca.key");
        const QString certificate = folder + QStringLiteral("/ca.pem");
        if (damage == u"no key") {
            QVERIFY(QFile::remove(key));
        } else if (damage == u"no certificate") {
            QVERIFY(QFile::remove(certificate));
        } else if (damage == u"certificate not PEM") {
            writeBytes(certificate, "not a certificate\n");
        } else if (damage == u"key not PEM") {
            writeBytes(key, "not a key\n");
        } else {
            QTemporaryDir other;
            (void)TestCertificates::keptIn(other.path());
            // QFile::copy refuses to overwrite, so the old key has to go first.
            QFile::remove(key);
            QVERIFY(QFile::copy(other.filePath(QStringLiteral("ca.key")), key));
        }

        const TestCertificates after = TestCertificates::keptIn(folder);
        QVERIFY(after.ca != before.ca);
        QCOMPARE(after.caFile, certificate);
        // The file on disk must be the authority that was returned, since caFile is what clients
        // are given.
        QCOMPARE(QSslCertificate::fromPath(certificate).value(0), after.ca);
        QCOMPARE(modeOf(key), mode_t(0600));
        FakeServer server(nullptr, 0, &after);
        QVERIFY(handshakeTrusting(after.ca, server));
        // One more start returns the same authority, so the replacement was saved with a matching
        // key and not just held in memory.
        QCOMPARE(TestCertificates::keptIn(folder).ca, after.ca);
    }
};

SKYVANE_TEST_MAIN(TestKeptAuthority)
#include "tst_keptauthority.moc"
