/*
 * Builds a window-modal question box, opens it without blocking and reports the answer through one
 * of two callbacks. The `finished` handler tells them apart by the clicked button, and either
 * callback may be empty.
 */
#include "admin/AdminConfirmation.h"

#include "net/Localization.h"
#include "ui/MacTextTone.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace skyvane {

QMessageBox* openAdminConfirmation(QWidget* page, const QString& questionKey, const QString& actionKey,
                                   bool destructive, std::function<void()> confirmed,
                                   std::function<void()> dismissed) {
    const QString question = localizedText(questionKey);
    auto* box = new QMessageBox(QMessageBox::NoIcon, question, question, QMessageBox::NoButton, page);
    box->setObjectName(QStringLiteral("adminConfirmation"));
    // Keeps Qt from reading markup into the translated question.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(localizedLabel(actionKey), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("adminConfirmationAction"));
    if (destructive)
        applyDestructiveTone(confirm);
    QPushButton* cancel = box->addButton(localizedLabel(QStringLiteral("取消")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("adminConfirmationCancel"));
    // Enter takes the default button: cancel for a destructive action, confirm otherwise.
    box->setDefaultButton(destructive ? cancel : confirm);
    box->setEscapeButton(cancel);
    // Exactly one of the two runs, once the box has closed; a box that goes with its page runs none.
    QObject::connect(box, &QMessageBox::finished, page, [box, confirm, confirmed, dismissed] {
        // Using `page` as the connection's context drops this handler when the page is destroyed.
        if (box->clickedButton() == confirm) {
            if (confirmed)
                confirmed();
        } else if (dismissed) {
            dismissed();
        }
    });
    // Returns at once. The pointer handed back is valid only until the box closes and deletes
    // itself.
    box->open();
    return box;
}

} // namespace skyvane
