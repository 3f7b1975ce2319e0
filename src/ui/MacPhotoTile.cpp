/*
 * Draws a clickable photo thumbnail with a one-line title beneath it, and supplies the link and
 * menu helpers that act on photo ids. A tile holds an id, a title and an image loader; the
 * loader's change signal triggers a repaint, and painting gathers the current state into a Look
 * for the drawing routine. That routine reads no tile members, so it needs only a painter, a
 * rectangle, a Look and a palette. Mouse clicks and the Return or Enter key share one route to
 * opening the photo window.
 */
#include "ui/MacPhotoTile.h"

#include "ui/PageParts.h"

#include "net/APIClient.h"
#include "net/Localization.h"
#include "ui/TextStyle.h"
#include "ui/WindowHooks.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace skyvane {

namespace {
constexpr int kTileDefaultWidth = 210;
constexpr int kTileMinimumWidth = 80;
} // namespace

QUrl photoLinkURL(qint64 photoID) {
    return apiURL(QStringLiteral("photo_detail.php?id=") + QString::number(photoID));
}

// Ids 3 and 7 give two lines in list order, with no trailing newline. An empty list still replaces
// the clipboard contents, with empty text.
void copyPhotoLinks(const QList<qint64>& photoIDs) {
    QStringList lines;
    for (qint64 id : photoIDs)
        lines.append(photoLinkURL(id).toString(QUrl::FullyEncoded));
    // A fresh mime object replaces every format the clipboard held, as clearing it first would.
    auto* data = new QMimeData;
    data->setText(lines.join(u'\n'));
    // The clipboard takes ownership of the mime object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

// Both actions capture the id by value, so an open menu keeps its photo even if the tile is given
// another. The menu is also the connections' context, which ends them when it is destroyed.
void addPhotoActions(QMenu* menu, qint64 photoID) {
    QAction* open = menu->addAction(localizedLabel(QStringLiteral("在新窗口中打开")));
    open->setObjectName(QStringLiteral("openPhotoInNewWindow"));
    QObject::connect(open, &QAction::triggered, menu, [photoID] { openWindow(scene::kPhoto, photoID); });
    QAction* copy = menu->addAction(localizedLabel(QStringLiteral("复制照片链接")));
    copy->setObjectName(QStringLiteral("copyPhotoLink"));
    QObject::connect(copy, &QAction::triggered, menu, [photoID] { copyPhotoLinks({photoID}); });
}

MacPhotoTile::MacPhotoTile(qint64 id, QString title, std::optional<QUrl> url, QWidget* parent)
    : QAbstractButton(parent), id_(id), title_(std::move(title)),
      image_(new RemoteImageLoader(std::move(url), kImageLimit, this)) {
    setObjectName(QStringLiteral("photoTile"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(titleFont());
    // Reads the member because the parameter has already been moved from.
    setToolTip(plainToolTip(title_));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(image_, &RemoteImageLoader::changed, this, qOverload<>(&QWidget::update));
    // Reads the id at click time, so replacing the photo needs no reconnection.
    connect(this, &QAbstractButton::clicked, this, [this] { openWindow(scene::kPhoto, id_); });
}

void MacPhotoTile::setPhoto(qint64 id, QString title, std::optional<QUrl> url) {
    id_ = id;
    title_ = std::move(title);
    setToolTip(plainToolTip(title_));
    image_->setURL(std::move(url));
    update();
}

QMenu* MacPhotoTile::makeContextMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    addPhotoActions(menu, id_);
    return menu;
}

QFont MacPhotoTile::titleFont() {
    return textStyleFont(TextStyle::Subheadline);
}

// A 4:3 area at the top of the rectangle, cut down when the rectangle is too short and never
// negative in height. A 210 by 300 rectangle gives 210 by 157, as integer division drops the half.
QRect MacPhotoTile::pictureRect(const QRect& rect) {
    const int height = std::min(rect.height(), rect.width() * 3 / 4);
    return QRect(rect.topLeft(), QSize(rect.width(), std::max(0, height)));
}

// Uses the same 3/4 ratio and rounding as the picture rectangle; if they differed, the title would
// be cut off or leave a gap.
int MacPhotoTile::heightForWidthOfTile(int width) {
    return width * 3 / 4 + kSpacing + QFontMetrics(titleFont()).height();
}

QSize MacPhotoTile::sizeHint() const {
    return QSize(kTileDefaultWidth, heightForWidthOfTile(kTileDefaultWidth));
}

QSize MacPhotoTile::minimumSizeHint() const {
    return QSize(kTileMinimumWidth, heightForWidthOfTile(kTileMinimumWidth));
}

void MacPhotoTile::paint(QPainter& painter, const QRect& rect, const Look& look, const QPalette& palette) {
    painter.save();
    const QRect picture = pictureRect(rect);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(picture), kCornerRadius, kCornerRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    painter.setClipPath(rounded, Qt::IntersectClip);
    MacRemoteImage::paintPicture(painter, picture, look.imageState, look.pixmap, false, palette);
    // Drops the rounded clip before the focus ring and title are drawn; the title lies outside it.
    painter.restore();
    if (look.focused) {
        painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The one-pixel inset keeps the two-pixel stroke inside the picture's edge.
        painter.drawRoundedRect(QRectF(picture).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    }

    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    // QRect's bottom is the last row inside, hence the extra 1: a picture 157 high from row 0 ends
    // at 156, and spacing starts at 157.
    const QRect titleRect(rect.left(), picture.bottom() + 1 + kSpacing, rect.width(), metrics.height());
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::WindowText));
    const QString line = QString(look.title).replace(u'\n', u' ');
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(line, Qt::ElideRight, titleRect.width()));
    painter.restore();
}

void MacPhotoTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Look look;
    look.title = title_;
    look.imageState = image_->state();
    look.pixmap = image_->pixmap();
    look.focused = hasFocus() && keyboardFocus_;
    paint(painter, rect(), look, palette());
}

void MacPhotoTile::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // A failed load gets another attempt whenever the tile is shown again.
    image_->retryIfFailed();
}

void MacPhotoTile::focusInEvent(QFocusEvent* event) {
    // Focus gained by mouse click leaves this false, so the ring appears only for keyboard
    // navigation.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void MacPhotoTile::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

void MacPhotoTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MacPhotoTile::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // The popup call returns at once, so the menu must outlive this function and delete itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void MacPhotoTile::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // The title font follows the application font; the menu is built in the current language.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        updateGeometry();
}

} // namespace skyvane
