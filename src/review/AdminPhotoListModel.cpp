/*
 * Shows a list of photos under review as a two-column table, a thumbnail beside a title with
 * badges. The model keeps a pointer to the caller's photos and the list of rows to show; the
 * delegate reads the photo from the model, instead of through item roles, to measure and paint it.
 * sizeHint and paintTitle share the badge layout, the fonts and the spacing constants, so a change
 * to one must be matched in the other or rows get the wrong height. Thumbnails are requested from
 * GalleryThumbnails as cells are painted.
 */
#include "review/AdminPhotoListModel.h"

#include "browse/GalleryPhotoModel.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "ui/MacRemoteImage.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kQueueCellPadding = 6;
constexpr int kQueueTitleSpacing = 4;
constexpr int kQueueBadgeIcon = 12;
constexpr int kQueueBadgeGap = 3;
constexpr int kQueueBadgeSpacing = 10;
const QColor kQueueBadgeGreen(0x2e, 0x9d, 0x4a);

// A flag the record does not carry counts as not set.
bool flagSet(const std::optional<FlexibleBool>& flag) {
    return flag && flag->value;
}

// Where each badge of a row goes inside a cell `width` wide: flowed left to right, a new line
// when one does not fit.
struct QueueBadgeFlow {
    QList<QRect> boxes; // relative to the badges' top-left corner
    int height = 0;
};

QueueBadgeFlow flowQueueBadges(const QList<AdminPhotoBadge>& badges, const QFontMetrics& metrics, int width) {
    QueueBadgeFlow flow;
    const int lineHeight = std::max(metrics.height(), kQueueBadgeIcon);
    int x = 0;
    int y = 0;
    for (const AdminPhotoBadge& badge : badges) {
        const int w = kQueueBadgeIcon + kQueueBadgeGap +
                      metrics.horizontalAdvance(localizedText(QString::fromUtf8(badge.text)));
        // The x > 0 test keeps a badge wider than the whole cell on the line it is on, instead of
        // leaving an empty line above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += lineHeight + 2;
        }
        // An overwide badge gets a box cut to the cell's width, and paintTitle elides its text to
        // match. x still advances by the full width, so the next badge wraps.
        flow.boxes.append(QRect(x, y, std::min(w, width), lineHeight));
        x += w + kQueueBadgeSpacing;
    }
    flow.height = badges.isEmpty() ? 0 : y + lineHeight;
    return flow;
}

// The title on at most two lines, the second elided.
QStringList queueTitleLines(const QString& title, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(title) <= width)
        return {title};
    // The layout is used only to find where the first line breaks. textLength is meaningful only
    // after setLineWidth, which does the breaking; whatever follows the break becomes the second
    // line.
    QTextLayout layout(title, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    const QString head = title.left(first.textLength());
    layout.endLayout();
    const QString rest = title.mid(head.size());
    return {head, metrics.elidedText(rest, Qt::ElideRight, width)};
}

QFont queueBadgeFont(const QFont& base) {
    return textStyleFont(TextStyle::Caption, base);
}

} // namespace

// ---- model -----------------------------------------------------------------------------------

AdminPhotoListModel::AdminPhotoListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Only the pointer is kept: the photos must outlive their use here, and setRows must be called
// again when the list changes. A null list drops the rows too, so no row is left to look up in it.
// The reset makes attached views drop their selection; rowOf can find a photo's new row by its id.
void AdminPhotoListModel::setRows(const QList<AdminPhotoItem>* photos, QList<qsizetype> rows) {
    beginResetModel();
    photos_ = photos;
    rows_ = photos ? std::move(rows) : QList<qsizetype>();
    endResetModel();
}

// Searches from the top and returns the first match, or -1 when the photo is not among the shown
// rows.
int AdminPhotoListModel::rowOf(qint64 photoID) const {
    for (int row = 0; row < rows_.size(); ++row) {
        if (photoAt(row).id == photoID)
            return row;
    }
    return -1;
}

// A table's cells have no children, so a valid parent has no rows.
int AdminPhotoListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int AdminPhotoListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AdminPhotoListModel::data(const QModelIndex& index, int role) const {
    // Refuses indexes that are invalid, out of range or from another model before photoAt uses the
    // row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AdminPhotoItem& photo = photoAt(index.row());
    switch (role) {
    case kPhotoIDRole:
        return photo.id;
    case Qt::DisplayRole:
        return index.column() == TitleColumn ? QVariant(photo.title) : QVariant();
    case Qt::ToolTipRole:
        return index.column() == TitleColumn ? QVariant(plainToolTip(photo.title)) : QVariant();
    // Given for both columns. The badges are only painted by the delegate, so this is how a screen
    // reader learns of them: the title, then each badge's text, joined by commas.
    case Qt::AccessibleTextRole: {
        QStringList parts{photo.title};
        for (const AdminPhotoBadge& badge : adminPhotoBadges(photo))
            parts.append(localizedText(QString::fromUtf8(badge.text)));
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QVariant AdminPhotoListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == PhotoColumn)
        return localizedText(QStringLiteral("照片"));
    if (section == TitleColumn)
        return localizedText(QStringLiteral("标题"));
    return {};
}

Qt::ItemFlags AdminPhotoListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Trimming only tests for blankness; apiURL gets the address as it came. A missing or blank
// thumbnail falls back to the photo's own image address.
std::optional<QUrl> adminThumbnailAddress(const AdminPhotoItem& photo) {
    // A blank thumbnail address names nothing: asking for it would fetch the API's base address.
    if (photo.thumbnailURL && !photo.thumbnailURL->trimmed().isEmpty())
        return apiURL(*photo.thumbnailURL);
    return photo.imageURL();
}

// The order here is the order on screen and in the accessible text. The last value of each entry
// asks for the green colour.
QList<AdminPhotoBadge> adminPhotoBadges(const AdminPhotoItem& photo) {
    QList<AdminPhotoBadge> badges;
    if (flagSet(photo.isLongWait))
        badges.append({"等待时间长", "stopwatch", false});
    if (flagSet(photo.isHighQualityCandidate))
        badges.append({"可能的高质量照片", "checkmark.circle", true});
    if (flagSet(photo.isPinned))
        badges.append({"置顶", "pin.fill", false});
    return badges;
}

// ---- delegate --------------------------------------------------------------------------------

AdminPhotoDelegate::AdminPhotoDelegate(GalleryThumbnails* thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), thumbnails_(thumbnails) {}

QSize AdminPhotoDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const AdminPhotoListModel*>(index.model());
    // The photo column has a fixed size. The same size answers for a foreign model or a row past
    // the end, where there is no photo to measure.
    if (!model || index.column() == AdminPhotoListModel::PhotoColumn || index.row() >= model->rowCount())
        return QSize(kPhotoColumnWidth, kThumbHeight + 2 * kQueueCellPadding);
    const AdminPhotoItem& photo = model->photoAt(index.row());
    // The floor covers a rectangle that has no useful width yet: a width of 0 would give -12 and
    // is measured as 40.
    const int width = std::max(40, option.rect.width() - 2 * kQueueCellPadding);
    const QFontMetrics titleMetrics(option.font);
    // Must stay the same test as in queueTitleLines, which returns one line when the title fits
    // and two otherwise.
    const int titleLines = titleMetrics.horizontalAdvance(photo.title) <= width ? 1 : 2;
    int height = titleLines * titleMetrics.lineSpacing();
    const QList<AdminPhotoBadge> badges = adminPhotoBadges(photo);
    if (!badges.isEmpty()) {
        const QFontMetrics badgeMetrics(queueBadgeFont(option.font));
        height += kQueueTitleSpacing + flowQueueBadges(badges, badgeMetrics, width).height;
    }
    // Never lower than the thumbnail, so that a short title does not squeeze the picture beside
    // it.
    return QSize(160, std::max(kThumbHeight, height) + 2 * kQueueCellPadding);
}

void AdminPhotoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The row's backdrop (selection, hover) as the style draws it, without a text.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())
        ->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    const auto* model = qobject_cast<const AdminPhotoListModel*>(index.model());
    // The backdrop is already drawn at this point, so a cell without a photo still shows selection
    // and hover.
    if (!model || index.row() >= model->rowCount())
        return;
    const AdminPhotoItem& photo = model->photoAt(index.row());
    if (index.column() == AdminPhotoListModel::PhotoColumn)
        paintThumbnail(painter, option, photo);
    else
        paintTitle(painter, option, photo);
}

void AdminPhotoDelegate::paintThumbnail(QPainter* painter, const QStyleOptionViewItem& option,
                                        const AdminPhotoItem& photo) const {
    QRect frame(0, 0, kThumbWidth, kThumbHeight);
    frame.moveCenter(option.rect.center());
    // Size and corner radius are requested in device pixels: at a ratio of 2 both double, which
    // keeps the picture sharp on a dense screen.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const GalleryThumbnails::Picture picture = thumbnails_->picture(
        photo.id, adminThumbnailAddress(photo), frame.size() * ratio, kThumbRadius * ratio);
    if (picture.state == RemoteImageLoader::State::Loaded && !picture.pixmap.isNull()) {
        QPixmap pixmap = picture.pixmap;
        // Without the ratio the pixmap would be drawn at its pixel count, twice the frame's size
        // at a ratio of 2. It is set on a copy, which leaves the one in `picture` as it was.
        pixmap.setDevicePixelRatio(ratio);
        painter->drawPixmap(frame.topLeft(), pixmap);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(frame), kThumbRadius, kThumbRadius);
    // Intersecting keeps any clip the painter already has; replacing it could let the picture
    // paint outside the area being redrawn.
    painter->setClipPath(rounded, Qt::IntersectClip);
    MacRemoteImage::paintPicture(*painter, frame, picture.state, picture.pixmap, false, option.palette,
                                 false);
    painter->restore();
}

void AdminPhotoDelegate::paintTitle(QPainter* painter, const QStyleOptionViewItem& option,
                                    const AdminPhotoItem& photo) const {
    const QRect content =
        option.rect.adjusted(kQueueCellPadding, kQueueCellPadding, -kQueueCellPadding, -kQueueCellPadding);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor textColor =
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    // Keeps a title or badges taller than the cell from running into the neighbouring rows.
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(textColor);
    const QFontMetrics titleMetrics(option.font);
    const QStringList lines = queueTitleLines(photo.title, option.font, content.width());
    int y = content.top();
    for (const QString& line : lines) {
        painter->drawText(QRect(content.left(), y, content.width(), titleMetrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += titleMetrics.lineSpacing();
    }
    const QList<AdminPhotoBadge> badges = adminPhotoBadges(photo);
    if (!badges.isEmpty()) {
        y += kQueueTitleSpacing;
        const QFont badgeFont = queueBadgeFont(option.font);
        const QFontMetrics badgeMetrics(badgeFont);
        const QueueBadgeFlow flow = flowQueueBadges(badges, badgeMetrics, content.width());
        painter->setFont(badgeFont);
        const QColor secondary = selected ? textColor : secondaryTextColor(option.palette);
        for (qsizetype i = 0; i < badges.size(); ++i) {
            const AdminPhotoBadge& badge = badges.at(i);
            const QRect box = flow.boxes.at(i).translated(content.left(), y);
            // Green gives way to the highlight's text colour on a selected row, where it could be
            // hard to read.
            const QColor color = badge.green && !selected ? kQueueBadgeGreen : secondary;
            const QRect icon(box.left(), box.top() + (box.height() - kQueueBadgeIcon) / 2, kQueueBadgeIcon,
                             kQueueBadgeIcon);
            QPixmap shape =
                symbolIcon(QString::fromLatin1(badge.symbol)).pixmap(kQueueBadgeIcon, kQueueBadgeIcon);
            // A symbol that yields no pixmap leaves its space empty; the text is still drawn at
            // the same offset.
            if (!shape.isNull()) {
                QPainter tint(&shape);
                // SourceIn keeps the symbol's transparency and replaces its colour, so one icon
                // serves every badge colour. The tinting painter has to end before the pixmap it
                // paints on is drawn.
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(shape.rect(), color);
                tint.end();
                painter->drawPixmap(icon, shape);
            }
            painter->setPen(color);
            const QRect text = box.adjusted(kQueueBadgeIcon + kQueueBadgeGap, 0, 0, 0);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              badgeMetrics.elidedText(localizedText(QString::fromUtf8(badge.text)),
                                                      Qt::ElideRight, text.width()));
        }
    }
    painter->restore();
}

} // namespace skyvane
