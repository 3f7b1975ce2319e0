/*
 * Shows the member's own photos as a filtered list beside a detail pane. A load clears photos,
 * selection and error before it asks the server, and generation_ lets just the newest load write
 * its answer. Clicks in the list and calls of selectPhoto() both end in selected_, a copy of the
 * photo from which rebuildDetail() builds the pane anew. photos_ is the source and the list model
 * holds a copy, so a change to photos_ has to be followed by syncList().
 */
#include "account/MacMyPhotosView.h"

#include "browse/GalleryPhotoModel.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "photo/MacOwnPhotoActions.h"
#include "ui/KeyedView.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacErrorView.h"
#include "ui/MacRemoteImage.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowHooks.h"

#include <QAbstractListModel>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace skyvane {

namespace {

const QSize kMyPhotoThumbnail(76, 57);
constexpr int kMyPhotoRowPadding = 6;
constexpr int kMyPhotoRowSpacing = 12;
constexpr int kMyPhotoListMinimum = 260;
constexpr int kMyPhotoListIdeal = 340;
constexpr int kMyPhotoDetailMinimum = 360;
constexpr int kMyPhotoPictureHeight = 340;
constexpr int kMyPhotoPictureLimit = 2400;

// Matched by index with filterValues(): entry 1, "待审核", labels "pending". The order and length of
// both lists must stay the same.
const char* const kMyPhotoFilterLabels[] = {"全部", "待审核", "已通过", "已拒绝", "已申诉"};

std::optional<QUrl> myPhotoThumbnailURL(const MyPhotoItem& photo) {
    // The row prefers the thumbnail address; the detail picture lists the same three addresses the
    // other way round, largest first.
    return photo.distinctImageURL({photo.thumbnailURL, photo.mediumURL, photo.largeURL});
}

QLabel* myPhotoPlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Titles and reasons are data, so markup in them is shown as characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The rows of the list: the photos in server order, painted by the delegate below.
class MyPhotoListModel : public QAbstractListModel {
public:
    // Custom roles start above Qt::UserRole, below which Qt keeps its own.
    enum Role { PhotoIDRole = Qt::UserRole + 1, StatusRole, ThumbnailRole };
    using QAbstractListModel::QAbstractListModel;

    void setPhotos(const QList<MyPhotoItem>& photos) {
        // A reset makes the view forget its current row without emitting currentChanged, so
        // runLoad() has to clear selected_ and the detail itself.
        beginResetModel();
        photos_ = photos;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // The list is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : int(photos_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= photos_.size())
            return {};
        const MyPhotoItem& photo = photos_.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return photo.title;
        case PhotoIDRole:
            return photo.id;
        case StatusRole:
            // Translated when read, not when stored, so a repaint is enough to show the statuses
            // in a new language.
            return localizedText(photo.status.value_or(QString()));
        case ThumbnailRole: {
            const std::optional<QUrl> url = myPhotoThumbnailURL(photo);
            // An invalid variant stands for a photo without an address; paint() turns it back into
            // an empty optional.
            return url ? QVariant(*url) : QVariant();
        }
        default:
            return {};
        }
    }

private:
    QList<MyPhotoItem> photos_;
};

namespace {

// Lets the style draw the row's background and selection, then paints the picture, title and
// status over it by hand.
class MyPhotoRowDelegate : public QStyledItemDelegate {
public:
    // The thumbnail store is borrowed; the page creates and owns it, and repaints the list when
    // the store reports a change.
    MyPhotoRowDelegate(GalleryThumbnails* thumbnails, QObject* parent)
        : QStyledItemDelegate(parent), thumbnails_(thumbnails) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // 57 for the picture and 6 of padding above and below make rows of 69 pixels.
        return {option.rect.width(), kMyPhotoThumbnail.height() + 2 * kMyPhotoRowPadding};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // initStyleOption() fills in the title from the display role; left there, the style would
        // draw it under the text painted below.
        background.text.clear();
        background.icon = QIcon();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

        const QRect row = option.rect.adjusted(kMyPhotoRowPadding, kMyPhotoRowPadding, -kMyPhotoRowPadding,
                                               -kMyPhotoRowPadding);
        const QRect picture(row.topLeft(), kMyPhotoThumbnail);
        const QVariant address = index.data(MyPhotoListModel::ThumbnailRole);
        const std::optional<QUrl> url =
            address.isValid() ? std::optional<QUrl>(address.toUrl()) : std::nullopt;
        // Asked again at each paint: a picture that is not there yet appears with the repaint that
        // follows the store's changed signal.
        const GalleryThumbnails::Picture thumb = thumbnails_->picture(
            index.data(MyPhotoListModel::PhotoIDRole).toLongLong(), url, kMyPhotoThumbnail, 4);
        // The clip set for the placeholder must end with the picture, or the text beside it would
        // be cut away.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!thumb.pixmap.isNull()) {
            painter->drawPixmap(picture.topLeft(), thumb.pixmap);
        } else {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(picture), 4, 4);
            painter->setClipPath(shape);
            // Without a pixmap the picture's state is painted in its place, clipped to the rounded
            // shape.
            MacRemoteImage::paintPicture(*painter, picture, thumb.state, QPixmap(), false, option.palette);
        }
        painter->restore();

        const bool selected = option.state & QStyle::State_Selected;
        const QColor primary = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // On the highlight both lines use the highlighted text colour, since the secondary colour
        // is made for the normal background.
        const QColor secondary = selected ? primary : secondaryTextColor(option.palette);
        // right() is the last pixel inside the picture, hence the 1. For a row that starts at x =
        // 0 the picture covers 6 to 81 and the text starts at 94.
        const int textLeft = picture.right() + 1 + kMyPhotoRowSpacing;
        const QRect text(textLeft, row.top(), row.right() - textLeft, row.height());
        const QFont titleFont = option.font;
        const QFont captionFont = textStyleFont(TextStyle::Caption, option.font);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics captionMetrics(captionFont);
        // Title, a gap of 4 and caption are centred as one block: heights of 16 and 13 make 33,
        // which leaves 12 above it in the 57 available.
        const int block = titleMetrics.height() + 4 + captionMetrics.height();
        const int top = text.top() + (text.height() - block) / 2;
        painter->save();
        painter->setFont(titleFont);
        painter->setPen(primary);
        // A title too long for the row is cut with an ellipsis; it does not wrap, as rows have one
        // fixed height.
        painter->drawText(QRect(text.left(), top, text.width(), titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->setFont(captionFont);
        painter->setPen(secondary);
        painter->drawText(
            QRect(text.left(), top + titleMetrics.height() + 4, text.width(), captionMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            captionMetrics.elidedText(index.data(MyPhotoListModel::StatusRole).toString(), Qt::ElideRight,
                                      text.width()));
        painter->restore();
    }

private:
    GalleryThumbnails* thumbnails_;
};

} // namespace

// These values serve as the picker's item data and as the status sent with the request; their
// order is also the order of the picker's rows.
const QStringList& MacMyPhotosView::filterValues() {
    static const QStringList values{QStringLiteral("all"), QStringLiteral("pending"),
                                    QStringLiteral("approved"), QStringLiteral("rejected"),
                                    QStringLiteral("appeal")};
    return values;
}

QString MacMyPhotosView::normalizedStatus(const QString& status) {
    // A value outside the list falls back to "all": "featured", a status a photo can have, is no
    // filter. This also guarantees that indexOf(status_) finds a row.
    return filterValues().contains(status) ? status : QStringLiteral("all");
}

// status_ is computed from the member initialStatus_, not from the moved parameter, so
// initialStatus_ has to be declared before it in the class.
MacMyPhotosView::MacMyPhotosView(QString initialStatus, QWidget* parent)
    : QWidget(parent), initialStatus_(std::move(initialStatus)), status_(normalizedStatus(initialStatus_)) {
    setObjectName(QStringLiteral("MacMyPhotosView"));

    // The toolbar's part of the page: "状态" and "刷新".
    pickerHost_ = new QWidget();
    auto* pickerRow = new QHBoxLayout(pickerHost_);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerTitle_ = new QLabel(pickerHost_);
    picker_ = new QComboBox(pickerHost_);
    picker_->setObjectName(QStringLiteral("myPhotosStatusPicker"));
    // Items start without text; retranslate() fills in the labels by index.
    for (const QString& value : filterValues())
        picker_->addItem(QString(), value);
    // Set before the signal is connected, so the first filter does not count as a choice by the
    // member.
    picker_->setCurrentIndex(int(filterValues().indexOf(status_)));
    pickerRow->addWidget(pickerTitle_);
    pickerRow->addWidget(picker_);
    auto* pickerAction = new QWidgetAction(this);
    // The action takes ownership of the host widget, which was made without a parent.
    pickerAction->setDefaultWidget(pickerHost_);
    refresh_ = new QAction(symbolIcon(QStringLiteral("arrow.clockwise")), QString(), this);
    refresh_->setObjectName(QStringLiteral("myPhotosRefresh"));
    addAction(pickerAction);
    addAction(refresh_);

    // The list.
    auto* listPane = new QWidget();
    listPane->setMinimumWidth(kMyPhotoListMinimum);
    listColumn_ = new QVBoxLayout(listPane);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(0);
    thumbnails_ = new GalleryThumbnails(this);
    model_ = new MyPhotoListModel(this);
    list_ = new QListView(listPane);
    list_->setObjectName(QStringLiteral("myPhotosList"));
    list_->setModel(model_);
    list_->setItemDelegate(new MyPhotoRowDelegate(thumbnails_, list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row for the whole list, which holds because sizeHint() does not
    // depend on the photo.
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    loadingIndicator_ = new QProgressBar(listPane);
    loadingIndicator_->setObjectName(QStringLiteral("myPhotosLoading"));
    loadingIndicator_->setRange(0, 0);
    loadingIndicator_->setTextVisible(false);
    loadingIndicator_->setMaximumHeight(6);
    loadingIndicator_->hide();
    listColumn_->addWidget(list_, 1);
    listColumn_->addWidget(loadingIndicator_);

    // The detail.
    detailScroll_ = new QScrollArea();
    detailScroll_->setObjectName(QStringLiteral("myPhotoDetail"));
    detailScroll_->setMinimumWidth(kMyPhotoDetailMinimum);
    detailScroll_->setWidgetResizable(true);
    detailScroll_->setFrameShape(QFrame::NoFrame);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    // Keeps the minimum widths of both panes in force: neither can be dragged shut.
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(listPane);
    splitter_->addWidget(detailScroll_);
    // Extra width goes to the detail, while the list keeps the width it was given.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kMyPhotoListIdeal, 700});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    connect(thumbnails_, &GalleryThumbnails::changed, list_->viewport(), qOverload<>(&QWidget::update));
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid()) {
                    selected_.reset();
                } else {
                    selectPhoto(current.data(MyPhotoListModel::PhotoIDRole).toLongLong());
                    // selectPhoto() has already rebuilt the detail, so the call below is left to
                    // the case without a current row.
                    return;
                }
                rebuildDetail();
            });
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when the picker has no current item.
        if (index >= 0)
            setStatus(filterValues().at(index));
    });
    connect(refresh_, &QAction::triggered, this, [this] { reload(); });

    // The current filter is the key of this load, so setStatus() changes status_ and then asks it
    // to compare. It is created after the widgets because runLoad() clears the list, the error and
    // the detail.
    load_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return runLoad(run.token()); }, [this] { return status_; });
    retranslate();
    rebuildDetail();
}

MacMyPhotosView::~MacMyPhotosView() = default;

void MacMyPhotosView::setStatus(const QString& status) {
    const QString normalized = normalizedStatus(status);
    if (normalized == status_)
        return;
    // Stored before the picker moves: setCurrentIndex() emits a signal that leads back into this
    // method, which then finds the status unchanged and returns.
    status_ = normalized;
    picker_->setCurrentIndex(int(filterValues().indexOf(status_)));
    load_->keyMayHaveChanged();
}

void MacMyPhotosView::selectPhoto(qint64 photoID) {
    // An id that is not among the loaded photos leaves nothing selected, and the detail shows its
    // placeholder.
    selected_.reset();
    for (const MyPhotoItem& photo : std::as_const(photos_)) {
        if (photo.id == photoID) {
            // A copy, so the detail does not depend on photos_ keeping its elements.
            selected_ = photo;
            break;
        }
    }
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row);
        // Moving the current row calls this method again through the selection handler. With row 0
        // current and the photo in row 3, the first call moves the row and returns; the second
        // finds row 3 current and builds the detail, so it is built once.
        if (index.data(MyPhotoListModel::PhotoIDRole).toLongLong() == photoID &&
            list_->currentIndex() != index) {
            list_->setCurrentIndex(index);
            return; // the selection handler comes back here
        }
    }
    rebuildDetail();
}

QCoro::Task<void> MacMyPhotosView::reload() {
    // This load does not go through load_, so a later one replaces it by raising generation_, not
    // by cancelling its token.
    auto loading = runLoad(CancellationToken());
    co_await std::move(loading);
}

QCoro::Task<void> MacMyPhotosView::runLoad(CancellationToken cancel) {
    // Raised before anything else, which makes loads still waiting for a reply outdated from here
    // on.
    const quint64 generation = ++generation_;
    const std::optional<qint64> member = MacSession::shared().userID();
    // Emptied before the request, so photos of another filter or member do not stay visible while
    // it runs.
    photos_.clear();
    selected_.reset();
    setError(std::nullopt);
    setLoading(true);
    syncList();
    rebuildDetail();

    QPointer<MacMyPhotosView> self(this);
    const auto current = [&] {
        // A newer load (of any kind) owns the page now; a reply for someone else never fills it.
        return self && !cancel.isCancelled() && self->generation_ == generation;
    };
    std::optional<MyPhotosResponse> reply;
    std::optional<QString> failure;
    try {
        auto fetching = APIClient::shared().fetchMyPhotos(status_, cancel);
        reply = co_await std::move(fetching);
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // An outdated load leaves the progress bar alone, since it may now belong to a newer one.
    if (!current())
        co_return;
    // This is still the newest load, so it has to end the loading state itself although its reply
    // is dropped.
    if (MacSession::shared().userID() != member) {
        setLoading(false);
        co_return;
    }
    if (failure) {
        setError(failure);
    } else if (reply->success) {
        // The list is taken from data, else from photos, else it is empty; a successful reply with
        // neither shows an empty list, not an error.
        photos_ = reply->data.value_or(reply->photos.value_or(QList<MyPhotoItem>()));
        syncList();
    } else {
        setError(reply->message.value_or(localizedText(QStringLiteral("加载失败"))));
    }
    setLoading(false);
}

void MacMyPhotosView::setLoading(bool loading) {
    loading_ = loading;
    loadingIndicator_->setVisible(loading);
}

// No error removes the view, a first error inserts one above the list, and a further error changes
// the text of the view already there.
void MacMyPhotosView::setError(std::optional<QString> error) {
    error_ = std::move(error);
    if (!error_) {
        if (errorView_)
            discardWidget(errorView_);
        return;
    }
    if (!errorView_) {
        // The retry holds a guarded pointer, since it can be called after the page is gone.
        errorView_ =
            new MacErrorView(*error_, [self = QPointer<MacMyPhotosView>(this)]() -> QCoro::Task<void> {
                if (!self)
                    co_return;
                auto loading = self->reload();
                co_await std::move(loading);
            });
        errorView_->setObjectName(QStringLiteral("myPhotosError"));
        listColumn_->insertWidget(0, errorView_);
    } else {
        errorView_->setMessage(*error_);
    }
}

void MacMyPhotosView::syncList() {
    model_->setPhotos(photos_);
}

void MacMyPhotosView::rebuildDetail() {
    // takeWidget() gives the old detail back to the caller, so it has to be discarded here.
    if (QWidget* old = detailScroll_->takeWidget())
        discardWidget(old);
    // These point into the old detail. The optional parts stay null when the photo has nothing for
    // them.
    placeholder_ = nullptr;
    reason_ = nullptr;
    queue_ = nullptr;
    queueBar_ = nullptr;
    viewPhoto_ = nullptr;
    ownerActions_ = nullptr;
    if (!selected_) {
        placeholder_ =
            new MacContentUnavailableView(QStringLiteral("我的照片"), QStringLiteral("photo.stack"));
        detailScroll_->setWidget(placeholder_);
        return;
    }
    // Refers into selected_, which a later selection or load replaces, so handlers that outlive
    // this call must not capture it by reference.
    const MyPhotoItem& photo = *selected_;
    auto* detail = new QWidget();
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    auto* picture =
        new MacRemoteImage(photo.distinctImageURL({photo.largeURL, photo.mediumURL, photo.thumbnailURL}),
                           true, kMyPhotoPictureLimit, detail);
    picture->setObjectName(QStringLiteral("myPhotoPicture"));
    picture->setFixedHeight(kMyPhotoPictureHeight);
    column->addWidget(picture);
    auto* title = myPhotoPlainLabel(photo.title, detail);
    title->setObjectName(QStringLiteral("myPhotoTitle"));
    applyTextStyle(title, TextStyle::Title2);
    column->addWidget(title);
    auto* status = myPhotoPlainLabel(localizedText(photo.status.value_or(QString())), detail);
    status->setObjectName(QStringLiteral("myPhotoStatus"));
    applySecondaryTextColor(status, palette());
    column->addWidget(status);
    // A missing reason and an empty one are treated alike, so no blank row appears.
    if (photo.rejectReasonDisplay && !photo.rejectReasonDisplay->isEmpty()) {
        reason_ = myPhotoPlainLabel(*photo.rejectReasonDisplay, detail);
        reason_->setObjectName(QStringLiteral("myPhotoReason"));
        reason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(reason_);
    }
    // Tests whether the count is present, not its size: a count of 0 still gets its line.
    if (photo.queueAheadCount) {
        queue_ = myPhotoPlainLabel(localizedFormat(QStringLiteral("前方 %d 张照片"), *photo.queueAheadCount),
                                   detail);
        queue_->setObjectName(QStringLiteral("myPhotoQueue"));
        column->addWidget(queue_);
    }
    if (photo.queueProgressPercent) {
        queueBar_ = new QProgressBar(detail);
        queueBar_->setObjectName(QStringLiteral("myPhotoQueueBar"));
        queueBar_->setRange(0, 100);
        // Clamped before the conversion to int: 130 fills the bar, -5 leaves it empty.
        queueBar_->setValue(int(std::clamp<qint64>(*photo.queueProgressPercent, 0, 100)));
        queueBar_->setTextVisible(false);
        column->addWidget(queueBar_);
    }
    // Compares the server's own value, not the translated text; a photo without a status gets no
    // button.
    if (photo.status == u"approved" || photo.status == u"featured") {
        viewPhoto_ = new QPushButton(localizedLabel(QStringLiteral("查看照片")), detail);
        viewPhoto_->setObjectName(QStringLiteral("viewPhotoButton"));
        // Copied, so the button keeps the id of the photo it was built for.
        const qint64 id = photo.id;
        connect(viewPhoto_, &QPushButton::clicked, this, [id] { openWindow(scene::kPhoto, id); });
        column->addWidget(viewPhoto_, 0, Qt::AlignLeft);
    }
    // The callback reloads the whole page, which clears the selection, so the detail goes back to
    // its placeholder.
    ownerActions_ = new MacOwnPhotoActions(
        photo,
        [self = QPointer<MacMyPhotosView>(this)]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto loading = self->reload();
            co_await std::move(loading);
        },
        detail);
    column->addWidget(ownerActions_);
    column->addStretch(1);
    // The scroll area takes ownership; the next rebuild takes the widget back out.
    detailScroll_->setWidget(detail);
}

void MacMyPhotosView::retranslate() {
    pickerTitle_->setText(localizedText(QStringLiteral("状态")));
    // Changing an item's text does not change the current index, so a new language does not start
    // a load.
    for (int index = 0; index < picker_->count(); ++index)
        picker_->setItemText(index, localizedText(QString::fromUtf8(kMyPhotoFilterLabels[index])));
    refresh_->setText(localizedLabel(QStringLiteral("刷新")));
    refresh_->setToolTip(localizedText(QStringLiteral("刷新")));
}

void MacMyPhotosView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Statuses in the rows are translated while painting and need just a repaint, but the
        // detail's labels hold finished text and are rebuilt. selected_ is kept, so the same photo
        // stays open.
        list_->viewport()->update();
        rebuildDetail();
    }
}

} // namespace skyvane
