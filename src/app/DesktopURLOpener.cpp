#include "app/DesktopURLOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>

#include <qcoro/qcoroprocess.h>

#include <memory>

namespace skyvane {

namespace {

constexpr int kQueryTimeoutMs = 5000;

// The scheme's handler as the desktop's MIME database names it: a .desktop file name, empty when
// no application is registered. None when the question cannot be asked here.
QCoro::Task<std::optional<QString>> schemeHandler(QString scheme) {
    // The scheme becomes one argument of a fixed command line; it never passes a shell.
    static const QRegularExpression validScheme(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    if (!validScheme.match(scheme).hasMatch())
        co_return QString();
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    QString program = QStringLiteral("xdg-mime");
    QStringList arguments{QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/") + scheme};
    auto starting = qCoro(process.get()).start(program, arguments);
    const bool started = co_await std::move(starting);
    if (!started)
        co_return std::nullopt;
    auto finishing = qCoro(process.get()).waitForFinished(kQueryTimeoutMs);
    const bool finished = co_await std::move(finishing);
    if (!finished) {
        process->kill();
        process->waitForFinished(1000);
        co_return std::nullopt;
    }
    if (process->exitStatus() != QProcess::NormalExit)
        co_return std::nullopt;
    // xdg-mime answers with an empty line (and exit status 0 or 4) when nothing is registered.
    co_return QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
}

} // namespace

QCoro::Task<bool> DesktopURLOpener::open(QUrl url) {
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!web) {
        auto asking = schemeHandler(scheme);
        const std::optional<QString> handler = co_await std::move(asking);
        if (handler && handler->isEmpty())
            co_return false;
    }
    co_return QDesktopServices::openUrl(url);
}

} // namespace skyvane
