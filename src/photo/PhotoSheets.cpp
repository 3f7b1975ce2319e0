/*
 * Builds the question asked before a photo is deleted; the deletion itself is left to the caller's
 * callback.
 */
#include "photo/PhotoSheets.h"

#include "net/Localization.h"

#include <QMessageBox>
#include <QPushButton>

namespace skyvane {

QMessageBox* openPhotoDeleteConfirmation(QWidget* parent, const QString& objectName,
                                         const QString& confirmObjectName, std::function<void()> remove) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(localizedText(QStringLiteral("确定删除这张照片？")));
    QPushButton* confirm =
        box->addButton(localizedLabel(QStringLiteral("删除")), QMessageBox::DestructiveRole);
    confirm->setObjectName(confirmObjectName);
    QPushButton* cancel = box->addButton(localizedLabel(QStringLiteral("取消")), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    // With the box as context, the connection ends when the box is destroyed.
    QObject::connect(confirm, &QPushButton::clicked, box, std::move(remove));
    // Returns at once, without waiting for an answer; the returned pointer is good only until the
    // box closes and deletes itself.
    box->open();
    return box;
}

} // namespace skyvane
