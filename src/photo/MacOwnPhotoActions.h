#pragma once

#include "model/MyPhotos.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace skyvane {

class ActionAlert;
class MacActionState;
class TextEntrySheet;

// What members do with one of their own photos on the my-photos page: read the second-review and
// appeal texts, appeal a rejection, upload a rejected photo again, or delete it. The host's reload
// runs after every action that succeeded, and only then.
class MacOwnPhotoActions : public QWidget {
    Q_OBJECT
public:
    using Reload = std::function<QCoro::Task<void>()>;
    enum class DeleteEndpoint { PendingPhoto, OwnPhoto };

    MacOwnPhotoActions(MyPhotoItem photo, Reload reload, QWidget* parent = nullptr);

    const MyPhotoItem& photo() const { return photo_; }
    MacActionState* action() const { return action_; }

    // Which buttons the photo offers, and which call deletes it.
    static bool offersAppeal(const MyPhotoItem& photo) { return photo.canAppeal(); }
    static bool offersReupload(const MyPhotoItem& photo) { return photo.canReupload(); }
    static bool offersDeletion(const MyPhotoItem& photo);
    static DeleteEndpoint deleteEndpointFor(const MyPhotoItem& photo);

    QPushButton* appealButton() const { return appealButton_; }
    QPushButton* reuploadButton() const { return reuploadButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    // The label-and-value rows shown, as "label: value" pairs of the untranslated labels.
    QList<QPair<QString, QString>> rows() const;

    // The appeal sheet, made on first use and kept with its text.
    QDialog* appealSheet();
    QPlainTextEdit* reasonEditor();
    QPushButton* submitAppealButton();
    void openAppealSheet();
    QDialog* openDeleteConfirmation();
    void openReupload();

    QCoro::Task<void> submitAppeal();
    QCoro::Task<void> deletePhoto();

protected:
    void changeEvent(QEvent* event) override;

private:
    void syncState();
    void retranslate();

    MyPhotoItem photo_;
    Reload reload_;
    MacActionState* action_;
    ActionAlert* alert_;
    QVBoxLayout* rowsLayout_;
    QList<QPair<QLabel*, QLabel*>> rowLabels_;
    QList<QPair<QString, QString>> rows_;
    QWidget* buttonRow_;
    QPushButton* appealButton_;
    QPushButton* reuploadButton_;
    QPushButton* deleteButton_;

    TextEntrySheet* appealSheet_ = nullptr;
    QPlainTextEdit* reason_ = nullptr;
    QPushButton* appealCancel_ = nullptr;
    QPushButton* appealSubmit_ = nullptr;
};

} // namespace skyvane
