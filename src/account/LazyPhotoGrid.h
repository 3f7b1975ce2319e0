#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;

namespace skyvane {

class MacPhotoTile;

// A grid of photo tiles that builds only the tiles in view: as wide as it is given, adaptive
// columns of at least `minimumColumnWidth`, and as tall as all its rows. Inside a scroll area it
// places tiles for the rows on screen (and one row either side) and hands tiles that scroll out
// to the rows that scroll in, so thousands of photos cost a screenful of widgets.
class LazyPhotoGrid : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        qint64 id = 0;
        QString title;
        std::optional<QUrl> url;
    };

    LazyPhotoGrid(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);

    void setEntries(QList<Entry> entries);
    const QList<Entry>& entries() const { return entries_; }

    int columnCount(int width) const;
    // The tiles placed now, by entry index.
    const QMap<int, MacPhotoTile*>& placedTiles() const { return placed_; }
    // Every tile widget made so far (placed or waiting to be reused).
    int tileWidgetCount() const { return placed_.size() + spare_.size(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void watchScrollArea();
    void placeTiles();
    int rowHeight(int width) const;

    int minimumColumnWidth_;
    int spacing_;
    QList<Entry> entries_;
    QMap<int, MacPhotoTile*> placed_;
    QList<MacPhotoTile*> spare_;
    QPointer<QAbstractScrollArea> scrollArea_;
};

} // namespace skyvane
