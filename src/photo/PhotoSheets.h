#pragma once

#include "ui/TextEntrySheet.h"

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace skyvane {

// The window-modal confirmation "确定删除这张照片？" with the destructive "删除" and "取消", which is
// the default. `remove` runs when "删除" is chosen. The box deletes itself when closed.
QMessageBox* openPhotoDeleteConfirmation(QWidget* parent, const QString& objectName,
                                         const QString& confirmObjectName, std::function<void()> remove);

} // namespace skyvane
