#pragma once

// One photo among others: a 4:3 picture with its title under it. A click (or Return / Space when
// it has the focus) opens the photo's window; the context menu opens it or copies its link.

#include "ui/MacRemoteImage.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QMenu;

namespace skyvane {

// The absolute address of a photo's page: apiURL("photo_detail.php?id=<id>").
QUrl photoLinkURL(qint64 photoID);
// Replaces what the clipboard holds with the photos' links as plain text, one per line.
void copyPhotoLinks(const QList<qint64>& photoIDs);
// Adds "在新窗口中打开" (object name "openPhotoInNewWindow") and "复制照片链接" ("copyPhotoLink")
// for the photo to a menu: the tile's menu, and the rows of lists that show photos.
void addPhotoActions(QMenu* menu, qint64 photoID);

class MacPhotoTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kImageLimit = 960;
    static constexpr int kSpacing = 8;        // between the picture and the title
    static constexpr qreal kCornerRadius = 6; // of the picture

    // `url` absent: the picture shows the photo symbol; the title and the menu still work.
    MacPhotoTile(qint64 id, QString title, std::optional<QUrl> url, QWidget* parent = nullptr);

    qint64 id() const { return id_; }
    QString title() const { return title_; }
    const std::optional<QUrl>& url() const { return image_->url(); }
    // Shows another photo in this tile (a pool of tiles reused while scrolling).
    void setPhoto(qint64 id, QString title, std::optional<QUrl> url);
    const RemoteImageLoader* image() const { return image_; }

    // The tile's context menu, built anew on each request; the caller owns it.
    QMenu* makeContextMenu(QWidget* parent = nullptr) const;

    // Drawing without a widget, so a list delegate draws exactly what the tile draws:
    // the 4:3 picture across the top of `rect`, then the title on one line, elided at the end.
    struct Look {
        QString title;
        RemoteImageLoader::State imageState = RemoteImageLoader::State::Loading;
        QPixmap pixmap;
        bool focused = false; // draws the keyboard focus ring around the picture
    };
    static void paint(QPainter& painter, const QRect& rect, const Look& look, const QPalette& palette);
    // The picture's frame in a tile laid out in `rect`.
    static QRect pictureRect(const QRect& rect);
    // The height a tile of this width needs, and the title's font (the sub-headline style).
    static int heightForWidthOfTile(int width);
    static QFont titleFont();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightForWidthOfTile(width); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    qint64 id_;
    QString title_;
    RemoteImageLoader* image_;
    bool keyboardFocus_ = false; // the ring shows only for focus reached by keyboard
};

} // namespace skyvane
