#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace skyvane {

class MacChatPhotoPickerModel;

// The sheet that picks up to nine of the member's own photos for a chat: 700 × 560, window-modal,
// a debounced search, a grid of 4:3 tiles painted lazily, "加载更多" while the server has more.
// "发送 %d 张照片" hands the ids over ascending and closes the sheet.
class MacChatPhotoPicker : public QDialog {
    Q_OBJECT
public:
    using Send = std::function<void(QList<qint64>)>;
    MacChatPhotoPicker(Send send, QWidget* parent);

    MacChatPhotoPickerModel* model() const { return model_; }
    QListView* grid() const { return grid_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* loadMoreButton() const { return loadMore_; }

    void confirm();

private:
    void sync();

    Send sendChosen_;
    MacChatPhotoPickerModel* model_;
    QLineEdit* search_;
    QListView* grid_;
    QPushButton* loadMore_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* send_;
};

} // namespace skyvane
