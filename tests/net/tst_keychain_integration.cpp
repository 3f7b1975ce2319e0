#include "support/TestMain.h"

#include "net/KeychainStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>

using namespace skyvane;
using namespace std::chrono_literals;

// Runs against the real Secret Service, and only against the throwaway GNOME Keyring that
// scripts/keyring-session starts (it sets SKYVANE_TEST_KEYRING=1): a developer's own keyring is
// never written to, and is never asked for its password.
//   scripts/keyring-session ctest --test-dir <build> -L keyring --output-on-failure

namespace {

const QString kSecretsService = QStringLiteral("org.freedesktop.secrets");

// The task's result, or none when the Secret Service did not answer in time (e.g. it shows a
// prompt nobody can answer).
template <typename T> std::optional<T> finish(QCoro::Task<T> task) {
    std::optional<T> result;
    QEventLoop loop;
    QCoro::connect(std::move(task), &loop, [&](T value) {
        result = std::move(value);
        loop.quit();
    });
    if (!result) {
        QTimer::singleShot(20s, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

// How many Secret Service items the keychain layer holds for an account, locked or not. The
// attribute names are those under which qtkeychain files its items.
int itemCount(const QString& account) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kSecretsService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    const QMap<QString, QString> attributes{
        {QStringLiteral("server"), QString::fromLatin1(kClientIdentifier)},
        {QStringLiteral("user"), account}};
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    int count = 0;
    for (const QVariant& paths : reply.arguments())
        count += int(qdbus_cast<QList<QDBusObjectPath>>(paths).size());
    return count;
}

} // namespace

#define FINISH(var, task)                                                                                    \
    const auto var = finish(task);                                                                           \
    QVERIFY2(var.has_value(), "the Secret Service did not answer in time")

class tst_KeychainIntegration : public QObject {
    Q_OBJECT

    const QString account_ = QString::fromLatin1(kAuthTokenAccount);

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariable("SKYVANE_TEST_KEYRING") != QLatin1String("1"))
            QSKIP("needs the throwaway keyring of scripts/keyring-session; never touches the user's own "
                  "keyring");
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no D-Bus session bus");
        // Asks who owns the name, never activates it: activation would start a keyring of the user's.
        if (!bus.interface()->isServiceRegistered(kSecretsService).value())
            QSKIP("no Secret Service answers on the session bus");
        qDBusRegisterMetaType<QMap<QString, QString>>();

        KeychainStore store(makeSecretServiceBackend());
        FINISH(cleared, store.remove(account_));
        QVERIFY(*cleared);
    }

    void writeReadOverwriteRemove() {
        KeychainStore store(makeSecretServiceBackend());

        FINISH(missing, store.read(account_));
        QCOMPARE(*missing, std::optional<QString>());

        FINISH(added, store.write(account_, QStringLiteral("tok-1")));
        QVERIFY(*added);
        FINISH(first, store.read(account_));
        QCOMPARE(*first, std::optional<QString>(QStringLiteral("tok-1")));
        QCOMPARE(itemCount(account_), 1);

        FINISH(replaced, store.write(account_, QStringLiteral("令牌-2")));
        QVERIFY(*replaced);
        FINISH(second, store.read(account_));
        QCOMPARE(*second, std::optional<QString>(QStringLiteral("令牌-2")));
        QCOMPARE(itemCount(account_), 1);

        // The empty text is kept as an item with empty data.
        FINISH(emptied, store.write(account_, QString()));
        QVERIFY(*emptied);
        FINISH(empty, store.read(account_));
        QVERIFY(empty->has_value());
        QCOMPARE(**empty, QString());
        QCOMPARE(itemCount(account_), 1);

        FINISH(removed, store.remove(account_));
        QVERIFY(*removed);
        FINISH(gone, store.read(account_));
        QCOMPARE(*gone, std::optional<QString>());
        QCOMPARE(itemCount(account_), 0);
    }

    void invalidUtf8GivesNone() {
        auto backend = makeSecretServiceBackend();
        KeychainStore store(backend);
        std::optional<bool> written;
        QEventLoop loop;
        backend->write(account_, QByteArray("tok\xFF\xFE"), [&](bool ok) {
            written = ok;
            loop.quit();
        });
        QTimer::singleShot(20s, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(written, std::optional<bool>(true));

        FINISH(value, store.read(account_));
        QCOMPARE(*value, std::optional<QString>());
        FINISH(removed, store.remove(account_));
        QVERIFY(*removed);
    }

    // Whatever the service does with concurrent calls, the last submitted operation wins.
    void unawaitedOperationsApplyInOrder() {
        KeychainStore store(makeSecretServiceBackend());
        store.write(account_, QStringLiteral("first"));
        store.remove(account_);
        store.write(account_, QStringLiteral("second"));
        store.write(account_, QStringLiteral("third"));
        FINISH(value, store.read(account_));
        QCOMPARE(*value, std::optional<QString>(QStringLiteral("third")));
        store.write(account_, QStringLiteral("fourth"));
        store.remove(account_);
        FINISH(gone, store.read(account_));
        QCOMPARE(*gone, std::optional<QString>());
        QCOMPARE(itemCount(account_), 0);
    }
};

SKYVANE_TEST_MAIN(tst_KeychainIntegration)
#include "tst_keychain_integration.moc"
