#include "ui/MessageBoxSizing.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>

#include <algorithm>

namespace skyvane {

namespace {

// The close, maximise and minimise buttons and the margins around the title in a usual title bar.
constexpr int kTitleBarControlsWidth = 128;
constexpr const char* kKeeperName = "messageBoxTitleKeeper";

class MessageBoxTitleKeeper : public QObject {
public:
    explicit MessageBoxTitleKeeper(QMessageBox* box) : QObject(box), box_(box) {
        setObjectName(QString::fromLatin1(kKeeperName));
        box->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_)
            return false;
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::WindowTitleChange:
        case QEvent::FontChange:
            widen();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void widen() {
        const int needed = messageBoxTitleWidth(box_);
        if (box_->width() >= needed)
            return;
        int height = box_->height();
        if (QLayout* layout = box_->layout(); layout && layout->hasHeightForWidth())
            height = std::max(height, layout->totalHeightForWidth(needed));
        // Qt gives a message box a fixed size; the wider one stays fixed the same way.
        box_->setFixedSize(needed, height);
    }

    QMessageBox* box_;
};

} // namespace

int messageBoxTitleWidth(const QMessageBox* box) {
    QFont font = box->font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(box->windowTitle()) + kTitleBarControlsWidth;
}

void keepMessageBoxTitleWhole(QMessageBox* box) {
    if (!box || box->findChild<QObject*>(QString::fromLatin1(kKeeperName), Qt::FindDirectChildrenOnly))
        return;
    new MessageBoxTitleKeeper(box);
}

} // namespace skyvane
