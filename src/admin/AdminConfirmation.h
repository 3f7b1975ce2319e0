#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace skyvane {

// The question a console page asks before a change it cannot take back: a window-modal box whose
// text is the translated question (a window-modal box may show no title bar of its own), with the
// one confirming button and "取消". `confirmed` runs for the confirming button; `dismissed` runs
// however else the box closes (Escape, "取消"); neither runs when the box goes with its page. The box deletes
// itself.
QMessageBox* openAdminConfirmation(QWidget* page, const QString& questionKey, const QString& actionKey,
                                   bool destructive, std::function<void()> confirmed,
                                   std::function<void()> dismissed);

} // namespace skyvane
