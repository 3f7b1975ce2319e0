/*
 * Shows a searchable photo grid and hands the chosen ids to a callback. The picker model holds the
 * photos, the selection and the error; the list model and the delegate read from it by row and
 * keep no copy of the photos. Typing, tile clicks and the load button call into the picker model,
 * whose signals then refresh the grid and run sync() for the buttons and the error label. The
 * first search is started at the end of the constructor, once those signals are connected.
 */
#include "community/MacChatPhotoPicker.h"

#include "community/MacChatPhotoPickerModel.h"
#include "net/Localization.h"
#include "ui/MacPhotoTile.h"
#include "ui/MacRemoteImage.h"
#include "ui/RowImageCache.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowFit.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kPickerTileWidth = 150;
constexpr int kPickerLabelHeight = 22;

// The photos as rows of a list model, for the grid view.
class PickerPhotoRows : public QAbstractListModel {
public:
    explicit PickerPhotoRows(MacChatPhotoPickerModel* picker, QObject* parent)
        : QAbstractListModel(parent), picker_(picker) {
        // An appended page resets the rows just as a new search does, so the view counts and reads
        // them afresh from picker_.
        connect(picker_, &MacChatPhotoPickerModel::photosChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
        // Each tile draws its own choice symbol, so a changed selection must repaint tiles
        // although no row changed. The signal does not say which id it was, hence the whole range;
        // without rows there is no valid index to pass.
        connect(picker_, &MacChatPhotoPickerModel::selectionChanged, this, [this] {
            if (rowCount() > 0)
                Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        });
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(picker_->photos().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return picker_->photos().at(index.row()).title;
    }

private:
    MacChatPhotoPickerModel* picker_;
};

// A 4:3 picture with rounded corners over the title and the choice symbol.
class PickerTileDelegate : public QStyledItemDelegate {
public:
    PickerTileDelegate(MacChatPhotoPickerModel* picker, QListView* view)
        : QStyledItemDelegate(view), picker_(picker), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // 112 for the picture (150 * 3 / 4 in whole numbers), 22 for the label and 8 for the 4 px
        // that paint() takes off at the top and bottom: 142 in all.
        return {kPickerTileWidth, kPickerTileWidth * 3 / 4 + kPickerLabelHeight + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const DMGalleryPhoto& photo = picker_->photos().at(index.row());
        const QRect rect = option.rect.adjusted(4, 4, -4, -4);
        const QRect picture(rect.left(), rect.top(), rect.width(), rect.width() * 3 / 4);
        // A photo without an image URL has no loader to replace this state, so it is painted as
        // failed.
        RemoteImageLoader::State state = RemoteImageLoader::State::Failed;
        QPixmap pixmap;
        if (const RemoteImageLoader* loader = imageFor(photo)) {
            state = loader->state();
            pixmap = loader->pixmap();
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(picture), 6, 6);
        // The clip rounds the picture's corners. It is lifted before the symbol and title are
        // drawn, as they lie below the picture and would be cut away.
        painter->setClipPath(clip);
        MacRemoteImage::paintPicture(*painter, QRectF(picture), state, pixmap, false, option.palette);
        painter->setClipping(false);
        const bool chosen = picker_->isSelected(photo.id);
        // In a 150 × 142 tile at the origin the picture is 142 × 106 and ends at y 109, so the
        // label covers y 113 to 134.
        const QRect label(rect.left(), picture.bottom() + 4, rect.width(), kPickerLabelHeight);
        symbolIcon(chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"))
            .paint(painter, QRect(label.left(), label.center().y() - 8, 16, 16));
        painter->setFont(textStyleFont(TextStyle::Subheadline));
        painter->setPen(option.palette.color(QPalette::Text));
        const QRect text = label.adjusted(22, 0, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(photo.title, Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    const RemoteImageLoader* imageFor(const DMGalleryPhoto& photo) const {
        const std::optional<QUrl> url = photo.imageURL();
        return url ? &images_.loader(*url) : nullptr;
    }

    MacChatPhotoPickerModel* picker_;
    QListView* view_;
    // Must stay declared after view_, which its initializer reads. It is mutable because the const
    // paint() asks it for loaders.
    mutable RowImageCache images_{view_, MacPhotoTile::kImageLimit};
};

} // namespace

MacChatPhotoPicker::MacChatPhotoPicker(Send send, QWidget* parent)
    : QDialog(parent), sendChosen_(std::move(send)), model_(new MacChatPhotoPickerModel(this)),
      search_(new QLineEdit(this)), grid_(new QListView(this)), loadMore_(new QPushButton(this)),
      error_(new QLabel(this)), cancel_(new QPushButton(this)), send_(new QPushButton(this)) {
    // The sheet deletes itself once closed, so it must be created with new; the model and the
    // widgets are its children and go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(localizedText(QStringLiteral("发送照片")));
    resize(700, 560);
    fitWindowToScreen(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    search_->setPlaceholderText(localizedText(QStringLiteral("搜索照片")));
    search_->setClearButtonEnabled(true);
    layout->addWidget(search_);

    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setUniformItemSizes(true);
    // The view's own selection is off because the choice lives in model_, where a click toggles it
    // and a reset of the rows cannot clear it.
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setSpacing(4);
    grid_->setModel(new PickerPhotoRows(model_, grid_));
    grid_->setItemDelegate(new PickerTileDelegate(model_, grid_));
    layout->addWidget(grid_, 1);

    loadMore_->setText(localizedText(QStringLiteral("加载更多")));
    loadMore_->setFlat(true);
    layout->addWidget(loadMore_, 0, Qt::AlignHCenter);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    applySecondaryTextColor(error_, palette());
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout();
    cancel_->setText(localizedText(QStringLiteral("取消")));
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    send_->setDefault(true);
    buttons->addWidget(send_);
    layout->addLayout(buttons);

    connect(search_, &QLineEdit::textChanged, model_, &MacChatPhotoPickerModel::setQuery);
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < model_->photos().size())
            model_->toggle(model_->photos().at(index.row()).id);
    });
    // A QCoro task starts at once and runs on after its handle is gone, so dropping `loading` here
    // does not stop the load.
    connect(loadMore_, &QPushButton::clicked, this, [this] { auto loading = model_->loadMore(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(send_, &QPushButton::clicked, this, &MacChatPhotoPicker::confirm);
    connect(model_, &MacChatPhotoPickerModel::photosChanged, this, &MacChatPhotoPicker::sync);
    connect(model_, &MacChatPhotoPickerModel::selectionChanged, this, &MacChatPhotoPicker::sync);
    connect(model_, &MacChatPhotoPickerModel::errorChanged, this, &MacChatPhotoPicker::sync);
    // No signal has fired yet, so this call sets the first button texts and visibility; begin()
    // then starts the search for the still empty query.
    sync();
    model_->begin();
}

void MacChatPhotoPicker::confirm() {
    const QList<qint64> ids = model_->chosenIDs();
    if (ids.isEmpty())
        return;
    // accept() closes a dialog that deletes itself, so the callback and the ids are copied to
    // locals first and no member is read afterwards.
    const Send send = sendChosen_;
    accept();
    if (send)
        send(ids);
}

// Rebuilds all the state that depends on the model, whichever signal called it, so the handlers
// need no order among themselves.
void MacChatPhotoPicker::sync() {
    loadMore_->setVisible(model_->showsLoadMore());
    error_->setVisible(model_->error().has_value());
    error_->setText(model_->error().value_or(QString()));
    send_->setText(localizedFormat(QStringLiteral("发送 %d 张照片"), qlonglong(model_->selection().size())));
    send_->setEnabled(!model_->selection().isEmpty());
}

} // namespace skyvane
