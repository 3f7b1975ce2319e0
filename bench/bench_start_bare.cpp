// The start benchmark's baseline: a bare Qt Widgets window that prints the same "shown" line as
// the client (SKYVANE_START_TRACE) when its window is first exposed, and nothing else.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

// Counts distinct paths, since one library is usually mapped as several segments, each with its
// own line; -1 means the map could not be read.
int bareMappedLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // The path is the last column, so the first slash starts it; anonymous mappings have none
        // and are skipped.
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.indexOf(".so", slash) >= 0)
            files.insert(line.mid(slash));
    }
    return int(files.size());
}

class BareFirstShow : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            // Expose also arrives when a window stops being exposed, hence the isExposed() check.
            if (auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed() && !done_) {
                done_ = true;
                // bench_start takes the time itself and parses only the number after " shown, ",
                // once the newline has arrived, so 0 ms is harmless.
                std::fprintf(stderr, "skyvane-start: 0 ms shown, %d libraries\n", bareMappedLibraries());
                std::fflush(stderr);
            }
        }
        return false;
    }

private:
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BareFirstShow watch;
    // Installed before show(), so the first expose cannot be missed.
    application.installEventFilter(&watch);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Skyvane"), &window));
    window.resize(1100, 720);
    window.show();
    return application.exec();
}
