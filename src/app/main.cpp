#include "net/NetworkTrust.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skyvane"));
    QApplication::setOrganizationName(QStringLiteral("Skyvane"));
    QApplication::setApplicationVersion(QStringLiteral(SKYVANE_VERSION));
    skyvane::NetworkTrust::loadExtraCaFromEnvironment();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Skyvane"));
    window.setCentralWidget(new QLabel(QStringLiteral("Skyvane")));
    window.resize(1180, 800);
    window.show();
    return app.exec();
}
