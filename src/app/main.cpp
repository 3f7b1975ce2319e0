#include "app/SkyvaneMacApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    skyvane::SkyvaneMacApp app;
    return app.exec();
}
