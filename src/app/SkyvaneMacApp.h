#pragma once

#include <QObject>
#include <QStringList>

namespace skyvane {

class SceneWindow;

// The application: names and version, trusted authorities, the Fusion style with our palettes,
// the language and appearance preferences applied live to every window, and the windows.
// Create it after the QApplication.
class SkyvaneMacApp : public QObject {
    Q_OBJECT
public:
    SkyvaneMacApp();

    // Opens the main windows and runs until the last window closes; 0 on a normal end.
    int exec();
    // What exec() does before it runs: the main windows come back and waiting links are opened.
    void start();

    // Links given on the command line or handed over by a later start: each goes to the deep-link
    // handler of the frontmost main window (a main window opens when there is none). Without links
    // a main window only comes forward. Before exec() they wait for the windows.
    void openLinks(const QStringList& links);

    // Retranslates every open window in place; typed input stays.
    static void applyLanguage();
    // Applies "sv.mac.appearance" ("system", "light", "dark") to every window.
    static void applyAppearance();

    // A text for the member, in the shared alert ("提示") of the frontmost main window.
    void showNotice(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static SceneWindow* frontMainWindow();
    void deliverLinks(const QStringList& links);

    bool started_ = false;
    QStringList pendingLinks_;
};

} // namespace skyvane
