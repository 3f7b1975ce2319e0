// The baseline of bench_intentforward: a bare Qt program that connects to a local socket, writes
// one framed message and exits.
//   skyvane_bench_bareforward SOCKET MESSAGE

#include <QCoreApplication>
#include <QLocalSocket>
#include <QtEndian>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 64;
    const QByteArray payload(argv[2]);
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame.append(payload);
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    if (!socket.waitForConnected(3000))
        return 1;
    socket.write(frame);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(3000)) {
    }
    return 0;
}
