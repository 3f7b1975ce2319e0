/*
 * Turns ranking entries into pixels: rank and count text, rank colours, avatar pictures, and the
 * widgets that draw them. A widget keeps its own copy of the entry and an SVNovemberAvatarImage
 * child, which starts its fetch on construction and emits changed() when that ends; the signal is
 * wired to update(), so the next paint picks up the new pixmap. Until then, and after a failed
 * fetch, the pixmap is null and the painter falls back to a tinted symbol. The painting itself
 * lives in free functions that take the painter, the geometry and the palette, so a row can be
 * drawn without a row widget.
 */
#include "campaign/SVNovemberRanking.h"

#include "net/APIClient.h"
#include "net/Localization.h"
#include "picture/MacImageStore.h"
#include "ui/MacViewFactory.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>

#include <algorithm>

namespace skyvane {

namespace {

// Shared by the row's painting and by its minimumSizeHint(), so the space reserved for the leading
// cell and gaps follows a change here.
constexpr int kRankCellWidth = 20;
constexpr int kRowSpacing = 10;

// The weight is set last, so it replaces the one the text style came with.
QFont novemberFont(TextStyle style, QFont::Weight weight, const QFont& base) {
    QFont font = textStyleFont(style, base);
    font.setWeight(weight);
    return font;
}

// Scales the alpha the secondary colour already has instead of setting a fixed one: an alpha of
// 0.5 becomes 0.3.
QColor novemberTertiary(const QPalette& palette) {
    QColor colour = secondaryTextColor(palette);
    colour.setAlphaF(colour.alphaF() * 0.6);
    return colour;
}

} // namespace

std::optional<SVNovemberRank> viewerEntry(const std::optional<SVNovemberReport>& report,
                                          std::optional<qint64> viewerID,
                                          const std::optional<QString>& viewerRole) {
    if (!viewerRole || *viewerRole != u"user")
        return std::nullopt;
    // The two optionals are compared whole, so an absent id matches only an absent id. A report
    // made for viewer 7 yields nothing to viewer 8, even when it carries an entry, which keeps one
    // account's standing from showing under another after a switch.
    if (!report || report->viewer_id != viewerID)
        return std::nullopt;
    return report->me;
}

QString novemberRankText(std::optional<qint64> rank) {
    return rank ? QString::number(*rank) : QStringLiteral("—");
}

NovemberRankTone novemberRankTone(std::optional<qint64> rank) {
    // An empty optional is unequal to every number, so a missing rank falls through to Plain
    // without a check of its own.
    if (rank == 1)
        return NovemberRankTone::First;
    if (rank == 3)
        return NovemberRankTone::Third;
    return NovemberRankTone::Plain;
}

QColor novemberRankColor(std::optional<qint64> rank, const QPalette& palette) {
    switch (novemberRankTone(rank)) {
    case NovemberRankTone::First:
        return QColor(0xff, 0x95, 0x00);
    case NovemberRankTone::Third:
        return QColor(0xa2, 0x84, 0x5e);
    case NovemberRankTone::Plain:
        break;
    }
    return secondaryTextColor(palette);
}

QString novemberCountText(qint64 count) {
    return localizedFormat(QStringLiteral("%d张"), count);
}

// A height of 44 gives 36 and a height of 30 gives 28. Below 2 the result turns negative, which is
// why paintNovemberRankRow clamps it to 0.
int novemberRowAvatarDiameter(int height) {
    return std::min(height - 2, 36);
}

QUrl novemberAvatarURL(const SVNovemberRank& entry) {
    return apiURL(entry.avatar.value_or(QStringLiteral("images/default-avatar.png")));
}

QWidget* makeNovemberProfileDestination(qint64 userID) {
    return MacViewFactory::shared().makePublicProfile(userID);
}

SVNovemberAvatarImage::SVNovemberAvatarImage(QUrl url, int pixels, QObject* parent)
    : QObject(parent), url_(std::move(url)) {
    // A QCoro task starts at once and keeps running after its handle is dropped. Should it finish
    // without suspending, changed() fires before an owner can connect; nothing is lost, because
    // the first paint reads pixmap() anyway.
    auto fetching = fetch(pixels);
    Q_UNUSED(fetching);
}

// Cancelling only signals the fetch; its coroutine may still resume after this object is gone, so
// fetch() checks for that itself.
SVNovemberAvatarImage::~SVNovemberAvatarImage() {
    lifetime_.cancel();
}

QCoro::Task<void> SVNovemberAvatarImage::fetch(int pixels) {
    // These two locals live in the coroutine's frame, not in the object, so they can still be read
    // after the await when the object has been deleted.
    QPointer<SVNovemberAvatarImage> self(this);
    const CancellationToken cancel = lifetime_.token();
    // Never the member's token: the address is the server's to choose.
    auto loading = MacImageStore::shared().image(url_, std::nullopt, pixels, cancel);
    QImage image;
    // An exception leaves the image null, so a thrown error and an empty result both end in the
    // failed_ branch below.
    try {
        image = co_await std::move(loading);
    } catch (...) {
    }
    // Must come before any member is touched: once self is null, failed_ and pixmap_ no longer
    // exist.
    if (!self || cancel.isCancelled())
        co_return;
    if (image.isNull())
        failed_ = true;
    else
        pixmap_ = QPixmap::fromImage(image);
    Q_EMIT changed();
}

void paintNovemberAvatar(QPainter& painter, const QRectF& circle, const QPixmap& picture,
                         const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(circle);
    // Intersecting keeps a clip the caller has already set; replacing it would let the avatar
    // paint outside that area.
    painter.setClipPath(clip, Qt::IntersectClip);
    if (!picture.isNull()) {
        // Scaled to fill: the shorter side meets the circle, the rest is cut away.
        const QSizeF source = picture.deviceIndependentSize();
        // The larger ratio wins. A 200 by 100 picture in a circle of 36 has ratios 0.18 and 0.36,
        // so it is drawn 72 by 36 and loses 18 on the left and right. The inner lower bound of 1
        // rules out a division by zero.
        const qreal scale = std::max(circle.width() / std::max<qreal>(source.width(), 1),
                                     circle.height() / std::max<qreal>(source.height(), 1));
        const QSizeF drawn = source * scale;
        const QRectF target(circle.center().x() - drawn.width() / 2, circle.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        // The target is in logical units while the source rectangle is in the pixmap's own pixels,
        // hence rect() here and not the device independent size used for the scale.
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    } else {
        const QColor tint = novemberTertiary(palette);
        // Device pixels: a circle 28 wide on a screen of ratio 2 asks for 56. The lower bound
        // keeps a circle of zero width from asking for an empty pixmap.
        const int side = std::max(1, int(std::ceil(circle.width() * painter.device()->devicePixelRatioF())));
        // Every row without its picture draws the same symbol: it is rendered from the icon theme
        // (a PNG decode) once per size and colour.
        const QString key = QStringLiteral("novemberAvatarSymbol:%1:%2").arg(side).arg(tint.rgba());
        QPixmap symbol;
        if (!QPixmapCache::find(key, &symbol)) {
            symbol = symbolIcon(QStringLiteral("person.crop.circle.fill")).pixmap(QSize(side, side));
            QPainter tinting(&symbol);
            // SourceIn keeps the symbol's shape and takes the colour from the fill, with the two
            // alphas multiplied, so the tint stays translucent.
            tinting.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tinting.fillRect(symbol.rect(), tint);
            // The painter has to finish before the pixmap is shared with the cache, since a pixmap
            // must not be copied while it is being painted.
            tinting.end();
            QPixmapCache::insert(key, symbol);
        }
        painter.drawPixmap(circle, symbol, QRectF(symbol.rect()));
    }
    painter.restore();
}

void paintNovemberRankRow(QPainter& painter, const QRect& frame, const SVNovemberRank& entry, bool isMe,
                          const QPixmap& avatar, const QWidget& host) {
    const QPalette& palette = host.palette();
    const QFont base = host.font();
    const int diameter = std::max(0, novemberRowAvatarDiameter(frame.height()));
    int x = frame.left();
    painter.save();
    if (!isMe) {
        painter.setFont(novemberFont(TextStyle::Subheadline, QFont::DemiBold, base));
        painter.setPen(novemberRankColor(entry.rank, palette));
        painter.drawText(QRect(x, frame.top(), kRankCellWidth, frame.height()), Qt::AlignCenter,
                         novemberRankText(entry.rank));
    }
    // Advances on the viewer's own row too, where the rank is left out, so its avatar lines up
    // with those of the other rows.
    x += kRankCellWidth + kRowSpacing;
    // Dividing by 2.0 keeps the half point: a 43 high row with a 36 avatar is inset by 3.5.
    const QRectF circle(x, frame.top() + (frame.height() - diameter) / 2.0, diameter, diameter);
    paintNovemberAvatar(painter, circle, avatar, palette);
    x += diameter + kRowSpacing;

    const QFont countFont = novemberFont(TextStyle::Caption, QFont::Bold, base);
    const QString count = novemberCountText(entry.count);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    // QRect::right() is left + width - 1, so the 1 is added back to reach the true edge. In a
    // frame at 0 that is 240 wide and 44 high, a 30 wide count starts at 210; the name starts at
    // 76 and gets 210 - 4 - 76 = 130. When space runs short the name shrinks and the count keeps
    // its width.
    const QRect countRect(frame.right() + 1 - countWidth, frame.top(), countWidth, frame.height());
    const QFont nameFont = novemberFont(TextStyle::Subheadline, QFont::Medium, base);
    const int nameWidth = std::max(0, countRect.left() - 4 - x);
    const QString name = isMe ? localizedText(QStringLiteral("我")) : entry.username;
    painter.setFont(nameFont);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QRect(x, frame.top(), nameWidth, frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, nameWidth));
    painter.setFont(countFont);
    painter.setPen(palette.color(QPalette::Highlight));
    painter.drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, count);
    painter.restore();
}

// entry_ is declared before image_, so it is already filled when the address is read from it. The
// picture is requested at two pixels per point.
SVNovemberAvatar::SVNovemberAvatar(SVNovemberRank entry, int size, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), size_(size),
      image_(new SVNovemberAvatarImage(novemberAvatarURL(entry_), size * 2, this)) {
    setObjectName(QStringLiteral("novemberAvatar"));
    setFixedSize(size, size);
    connect(image_, &SVNovemberAvatarImage::changed, this, qOverload<>(&QWidget::update));
}

void SVNovemberAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintNovemberAvatar(painter, QRectF(0, 0, size_, size_), image_->pixmap(), palette());
}

// The base class is initialised first, so the lambda copies the id before entry is moved away, and
// it holds no reference to this widget.
SVNovemberLeadingEntry::SVNovemberLeadingEntry(SVNovemberRank entry, int avatarSize, QWidget* parent)
    : MacNavigationLink([id = entry.id] { return makeNovemberProfileDestination(id); },
                        QStringLiteral("摄影师"), parent),
      entry_(std::move(entry)), avatarSize_(avatarSize),
      image_(new SVNovemberAvatarImage(novemberAvatarURL(entry_), avatarSize * 2, this)) {
    setObjectName(QStringLiteral("novemberLeadingEntry"));
    setProperty("userID", entry_.id);
    // Carries the name in full, since the painted one may be elided.
    setToolTip(plainToolTip(entry_.username));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(image_, &SVNovemberAvatarImage::changed, this, qOverload<>(&QWidget::update));
}

// The height adds up the same stack that paintEvent() draws: avatar, gap of 6, name, gap of 6,
// count. Change the two together, because paintEvent() centres its block by this height.
QSize SVNovemberLeadingEntry::sizeHint() const {
    const QFontMetrics name(novemberFont(TextStyle::Subheadline, QFont::Medium, font()));
    const QFontMetrics count(novemberFont(TextStyle::Caption, QFont::Bold, font()));
    return QSize(avatarSize_ + 40, avatarSize_ + 6 + name.height() + 6 + count.height());
}

QSize SVNovemberLeadingEntry::minimumSizeHint() const {
    return QSize(avatarSize_ + 24, sizeHint().height());
}

void SVNovemberLeadingEntry::paintEvent(QPaintEvent* event) {
    // The base paints first and so lies underneath; the second painter opens after that call has
    // returned, as a widget takes one active painter at a time.
    MacNavigationLink::paintEvent(event);
    QPainter painter(this);
    const QFont rankFont = novemberFont(TextStyle::Caption, QFont::Bold, font());
    const QFont nameFont = novemberFont(TextStyle::Subheadline, QFont::Medium, font());
    const QFont countFont = novemberFont(TextStyle::Caption, QFont::Bold, font());
    const QString rank = novemberRankText(entry_.rank);
    const int rankWidth = QFontMetrics(rankFont).horizontalAdvance(rank);
    const int block = sizeHint().height();
    // A block of 100 in a height of 120 starts at 10; a widget shorter than the block starts at 0
    // and loses its bottom instead of its top.
    int y = std::max(0, (height() - block) / 2);
    const int rowWidth = rankWidth + 5 + avatarSize_;
    // Rank and avatar are centred as one group, so the avatar sits right of the middle. With a
    // width of 120, a rank 10 wide and an avatar of 56, the group is 71 wide, starts at 24 and
    // puts the avatar at 39.
    const int x = (width() - rowWidth) / 2;
    painter.setFont(rankFont);
    painter.setPen(novemberRankColor(entry_.rank, palette()));
    painter.drawText(QRect(x, y, rankWidth, avatarSize_), Qt::AlignCenter, rank);
    paintNovemberAvatar(painter, QRectF(x + rankWidth + 5, y, avatarSize_, avatarSize_), image_->pixmap(),
                        palette());
    y += avatarSize_ + 6;
    const QFontMetrics nameMetrics(nameFont);
    painter.setFont(nameFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, y, width(), nameMetrics.height()), Qt::AlignCenter,
                     nameMetrics.elidedText(entry_.username, Qt::ElideRight, width()));
    y += nameMetrics.height() + 6;
    painter.setFont(countFont);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawText(QRect(0, y, width(), QFontMetrics(countFont).height()), Qt::AlignCenter,
                     novemberCountText(entry_.count));
}

// The avatar is requested at twice the diameter it is drawn with, so a height of 44 asks for 72
// pixels. The object name is what tells the viewer's own row from the others in a widget search.
SVNovemberRankRow::SVNovemberRankRow(SVNovemberRank entry, bool isMe, int height, QWidget* parent)
    : MacNavigationLink([id = entry.id] { return makeNovemberProfileDestination(id); },
                        QStringLiteral("摄影师"), parent),
      entry_(std::move(entry)), isMe_(isMe), height_(height),
      image_(
          new SVNovemberAvatarImage(novemberAvatarURL(entry_), novemberRowAvatarDiameter(height) * 2, this)) {
    setObjectName(isMe ? QStringLiteral("novemberOwnRow") : QStringLiteral("novemberRankRow"));
    setProperty("userID", entry_.id);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(image_, &SVNovemberAvatarImage::changed, this, qOverload<>(&QWidget::update));
}

QSize SVNovemberRankRow::sizeHint() const {
    return QSize(240, height_);
}

QSize SVNovemberRankRow::minimumSizeHint() const {
    // At a height of 44 this is 20 + 20 + 36 + 40 = 116, the last 40 being what remains for name
    // and count.
    return QSize(kRankCellWidth + 2 * kRowSpacing + novemberRowAvatarDiameter(height_) + 40, height_);
}

void SVNovemberRankRow::paintEvent(QPaintEvent* event) {
    MacNavigationLink::paintEvent(event);
    QPainter painter(this);
    paintNovemberRankRow(painter, rect(), entry_, isMe_, image_->pixmap(), *this);
}

} // namespace skyvane
