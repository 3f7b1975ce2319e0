/*
 * Shows a member's achievements as a scrolling grid and opens one of them in a window-modal sheet.
 * A KeyedLoad keyed by the user id drives load(), which empties the state, fetches, stores either
 * items_ or error_, and has render() rebuild the grid from them. Tiles are built lazily from their
 * own copy of an achievement, and a click on one leads to select(), which keeps selected_ and
 * sheet_ in step. Tile and sheet share the helpers for badge, progress and centred text. Language
 * and font changes render again from items_ without another request.
 */
#include "community/MacAchievementsView.h"

#include "community/SVAchievementIcon.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/LazyStandIn.h"
#include "ui/MacAdaptiveGridLayout.h"
#include "ui/MacErrorView.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QKeySequence>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace skyvane {

namespace {

constexpr qreal kAchievementBadgeDiameter = 64;
// Applied to both x and y from the badge's centre, and scaled with the badge.
constexpr qreal kLockOffset = 22;
constexpr int kLockPadding = 6;
constexpr qreal kLockDiscOpacity = 0.85;

// The lock over a locked badge: the symbol on a round, slightly translucent disc of the window's
// colour, so the ring and glyph under it stay faintly visible.
class AchievementLockDisc : public QWidget {
public:
    AchievementLockDisc(int iconSide, QWidget* parent) : QWidget(parent), iconSide_(iconSide) {
        setObjectName(QStringLiteral("achievementLock"));
        // The padding is added on both sides: a 16 pixel symbol gives a 28 pixel disc.
        const int side = iconSide_ + 2 * kLockPadding;
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor disc = palette().color(QPalette::Window);
        disc.setAlphaF(kLockDiscOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(rect());
        const QPixmap symbol = symbolIcon(QStringLiteral("lock.fill")).pixmap(iconSide_, iconSide_);
        painter.drawPixmap(kLockPadding, kLockPadding, symbol);
    }

private:
    int iconSide_;
};

// The badge with, while locked, the lock offset down and right from its centre. The holder is
// widened so the lock, which reaches past the badge, is not clipped.
QWidget* achievementBadgeStack(const MacAchievement& achievement, bool withLock, QWidget* parent) {
    const qreal scale = achievementBadgeScale();
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("achievementBadgeStack"));
    auto* badge = new SVAchievementIcon(achievement.id, achievement.unlocked,
                                        kAchievementBadgeDiameter * scale, holder);
    badge->setObjectName(QStringLiteral("achievementBadge"));
    const int badgeSide = badge->width();
    int side = badgeSide;
    AchievementLockDisc* lock = nullptr;
    int offset = 0;
    if (withLock && !achievement.unlocked) {
        // The lock follows the height of the application font, not the badge scale, and never gets
        // smaller than 8 pixels.
        const int iconSide = std::max(8, qRound(QFontMetricsF(QApplication::font()).height()));
        lock = new AchievementLockDisc(iconSide, holder);
        offset = qRound(kLockOffset * scale);
        // The lock's far edge lies offset plus half its width from the centre; doubling that keeps
        // the badge centred in a square holder. At scale 1 with a 64 pixel badge and a 28 pixel
        // lock: 2 * (22 + 14) = 72, so the holder grows from 64 to 72. The + 1 rounds half of an
        // odd width up.
        side = std::max(side, 2 * (offset + (lock->width() + 1) / 2));
    }
    holder->setFixedSize(side, side);
    const QPoint centre(side / 2, side / 2);
    // Badge and lock are both placed from the holder's centre, so widening the holder for the lock
    // does not shift the badge off it.
    badge->move(centre - QPoint(badgeSide / 2, badgeSide / 2));
    if (lock) {
        lock->move(centre + QPoint(offset, offset) - QPoint(lock->width() / 2, lock->height() / 2));
        lock->raise();
    }
    return holder;
}

// The bar and the "current/target" line of a locked achievement.
void addAchievementProgress(QVBoxLayout* column, const MacAchievement& achievement, bool captionCount,
                            QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("achievementProgress"));
    bar->setTextVisible(false);
    bar->setMaximumHeight(8);
    // QProgressBar holds ints; the totals of achievements are small, but a wild reply must not wrap.
    const auto clampToInt = [](qint64 value) {
        // The lower bound matters as well: progressValue() can be negative when the server sends a
        // negative current, and the bar then shows 0.
        return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
    };
    // The range has to come before the value, because QProgressBar ignores a value outside its
    // present range: with the default 0 to 100, a value of 150 out of 200 would be dropped.
    // progressTotal() being at least 1 also avoids the range 0 to 0, which Qt shows as a busy
    // indicator.
    bar->setRange(0, clampToInt(achievement.progressTotal()));
    bar->setValue(clampToInt(achievement.progressValue()));
    column->addWidget(bar);
    QLabel* count = captionCount ? makeStyledLabel(achievement.countText(), TextStyle::Caption, parent)
                                 : makeStyledLabel(achievement.countText(), TextStyle::Body, parent);
    count->setObjectName(QStringLiteral("achievementCount"));
    count->setAlignment(Qt::AlignCenter);
    if (captionCount)
        applyTextTone(count, TextTone::Secondary);
    column->addWidget(count);
}

QLabel* centredAchievementText(const QString& text, TextStyle style, const char* name, QWidget* parent,
                               std::optional<QFont::Weight> weight = std::nullopt) {
    QLabel* label = makeStyledLabel(text, style, parent, weight);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A tile's usual height (badge, two lines of title, progress) before it is built.
constexpr int kAchievementTileEstimate = 200;

} // namespace

// The ratio of the two point sizes: a chosen 19.5 against a standard 13 gives 1.5, and so a badge
// of 96 instead of 64. A font set in pixels reports a point size of -1, for which no ratio can be
// formed, so the scale falls back to 1.
qreal achievementBadgeScale() {
    const qreal chosen = QApplication::font().pointSizeF();
    const qreal standard = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    if (chosen <= 0 || standard <= 0)
        return 1.0;
    return chosen / standard;
}

// Builds the whole tile once from its copy of the achievement; nothing updates it later, so
// changed data, language or font needs a new tile, which the view's render() provides.
MacAchievementTile::MacAchievementTile(MacAchievement achievement, QWidget* parent)
    : QAbstractButton(parent), achievement_(std::move(achievement)) {
    setObjectName(QStringLiteral("achievementTile"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QString name = localizedText(achievement_.title);
    // The accessible name says in words what the lock shows, since the lock is only painted.
    if (!achievement_.unlocked)
        name += u' ' + localizedText(QStringLiteral("未解锁"));
    setAccessibleName(name);
    setToolTip(plainToolTip(localizedText(achievement_.title)));

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(12);
    column_->addWidget(achievementBadgeStack(achievement_, true, this), 0, Qt::AlignHCenter);
    column_->addWidget(centredAchievementText(localizedText(achievement_.title), TextStyle::Headline,
                                              "achievementTitle", this));
    if (!achievement_.unlocked)
        addAchievementProgress(column_, achievement_, true, this);
    // The children show; the tile takes every click.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize MacAchievementTile::sizeHint() const {
    return column_->sizeHint();
}

// The title wraps, so a narrower tile may need more lines and height; the layout works that out,
// and its plain size hint serves when nothing in it depends on width.
int MacAchievementTile::heightForWidth(int width) const {
    return column_->hasHeightForWidth() ? column_->heightForWidth(width) : column_->sizeHint().height();
}

void MacAchievementTile::paintEvent(QPaintEvent*) {
    // Flat: only a light wash under the pointer or while pressed, and the focus frame.
    QPainter painter(this);
    if (isDown() || underMouse()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor wash = palette().color(QPalette::Highlight);
        // Pressed wins over hovered, since a pressed tile usually has the pointer on it as well.
        wash.setAlphaF(isDown() ? 0.18 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        // The inset of one pixel keeps the smoothed edge inside the tile.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

MacAchievementSheet::MacAchievementSheet(MacAchievement achievement, QWidget* parent)
    : QDialog(parent), achievement_(std::move(achievement)) {
    setObjectName(QStringLiteral("achievementSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(localizedText(achievement_.title));
    // With margins of 32 on each side this leaves 336 for the texts, which wrap and make the sheet
    // taller instead of wider.
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(20);
    // No lock here: the sheet shows a locked state through the badge itself and the progress
    // below.
    column->addWidget(achievementBadgeStack(achievement_, false, this), 0, Qt::AlignHCenter);
    column->addWidget(centredAchievementText(localizedText(achievement_.title), TextStyle::Title2,
                                             "achievementSheetTitle", this, QFont::Bold));
    column->addWidget(centredAchievementText(localizedText(achievement_.requirement), TextStyle::Body,
                                             "achievementRequirement", this));
    // An absent rarity leaves the line out, while a rarity of 0 is still shown. A value of 12.5 is
    // formatted as 12.50, and the doubled percent sign prints one.
    if (achievement_.rarityPercent) {
        QLabel* rarity = centredAchievementText(
            localizedFormat(QStringLiteral("%.2f%% 的用户已获得"), *achievement_.rarityPercent),
            TextStyle::Body, "achievementRarity", this);
        applyTextTone(rarity, TextTone::Secondary);
        column->addWidget(rarity);
    }
    if (achievement_.unlockedAt) {
        QLabel* when = centredAchievementText(*achievement_.unlockedAt, TextStyle::Callout,
                                              "achievementUnlockedAt", this);
        applyTextTone(when, TextTone::Secondary);
        column->addWidget(when);
    }
    if (!achievement_.unlocked)
        addAchievementProgress(column, achievement_, false, this);
    auto* close = new QPushButton(localizedLabel(QStringLiteral("关闭")), this);
    close->setObjectName(QStringLiteral("achievementSheetClose"));
    close->setShortcut(QKeySequence::Cancel);
    // Push buttons in a dialog are auto-default in Qt, so without this Return could close the
    // sheet.
    close->setAutoDefault(false);
    // Going through reject() makes the dialog emit finished, on which the view relies to clear its
    // selection.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(close, 0, Qt::AlignHCenter);
}

MacAchievementsView::MacAchievementsView(qint64 userID, QWidget* parent) : QWidget(parent), userID_(userID) {
    setObjectName(QStringLiteral("achievements"));
    setWindowTitle(localizedText(QStringLiteral("成就")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("achievementsContent"));
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    grid_ = new QWidget(content);
    grid_->setObjectName(QStringLiteral("achievementGrid"));
    gridLayout_ = new MacAdaptiveGridLayout(170, 240, 24, 28, grid_);
    gridLayout_->setContentsMargins(28, 28, 28, 28);
    column_->addWidget(grid_);
    // The retry holds the view through a QPointer, so a retry that runs after the view is gone
    // does nothing.
    errorView_ =
        new MacErrorView(QString(), [self = QPointer<MacAchievementsView>(this)]() -> QCoro::Task<void> {
            if (self)
                self->reload();
            co_return;
        });
    errorView_->setObjectName(QStringLiteral("achievementsError"));
    errorView_->hide();
    column_->addWidget(errorView_);
    // Takes up the spare height, so a short grid or the error stays at the top.
    column_->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("achievementsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the grid lays its columns out anew on resizing
    // and needs no horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    new LazyStandInWatcher(scroll);

    // Created last, because load() begins with render(), which uses grid_, gridLayout_ and
    // errorView_. The second function gives the key, read from userID_ whenever it is asked for.
    load_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return load(std::move(run)); },
        [this] { return QString::number(userID_); });
}

MacAchievementsView::~MacAchievementsView() {
    // The sheet is a child and would otherwise go in the QWidget destructor, after this class's
    // members. Deleting it here means that whatever it signals while going still finds sheet_ and
    // selected_ alive.
    if (sheet_)
        delete sheet_.data();
}

void MacAchievementsView::setUserID(qint64 userID) {
    if (userID == userID_)
        return;
    // Must be set before the call below, since the key function reads it.
    userID_ = userID;
    load_->keyMayHaveChanged();
}

void MacAchievementsView::reload() {
    load_->reload();
}

void MacAchievementsView::select(const MacAchievement& achievement) {
    // Only one sheet is current. The earlier one is deleted later, from the event loop, and once
    // sheet_ points to the new one, a finished signal from the old one no longer clears the new
    // selection.
    if (sheet_)
        sheet_->deleteLater();
    selected_ = achievement;
    auto* sheet = new MacAchievementSheet(achievement, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    // However the sheet goes (the button, Escape, the window's close), the selection goes with it.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (sheet_ == sheet)
            selected_.reset();
    });
    // Returns at once without waiting for the sheet; what follows its closing is up to the handler
    // above.
    sheet->open();
}

QCoro::Task<void> MacAchievementsView::load(KeyedLoad::Run run) {
    // The old list goes before the request starts, so another member's tiles are not shown while
    // loading, and a failed load leaves the list empty.
    items_.clear();
    error_.reset();
    render();
    try {
        auto fetching = fetchAchievements(userID_, run.token());
        QList<MacAchievement> items = co_await std::move(fetching);
        // Checked straight after the wait, before any member is touched, because the view may have
        // moved on to another load meanwhile.
        if (!run.isCurrent())
            co_return;
        items_ = std::move(items);
    } catch (...) {
        if (!run.isCurrent()) // cancelled or superseded: leaves nothing behind
            co_return;
        error_ = describeError(std::current_exception());
    }
    render();
    // Emitted after success and failure alike, once items(), error() and the widgets agree; a run
    // that is no longer current does not emit it.
    Q_EMIT loadFinished();
}

void MacAchievementsView::render() {
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        // takeAt() only takes the item out of the layout. The widget still belongs to grid_ and
        // has to be deleted separately from the item.
        if (QWidget* tile = item->widget())
            tile->deleteLater();
        delete item;
    }
    // Tiles draw their badges when they first come into view; the rest hold their place.
    for (const MacAchievement& achievement : std::as_const(items_)) {
        // The achievement is captured by value, because the tile may be built long after this
        // loop, when items_ already holds another list.
        auto build = [this, achievement]() -> QWidget* {
            auto* tile = new MacAchievementTile(achievement);
            connect(tile, &QAbstractButton::clicked, this, [this, tile] { select(tile->achievement()); });
            return tile;
        };
        gridLayout_->addWidget(new LazyStandIn(
            build, [](int) { return kAchievementTileEstimate; }, grid_));
    }
    // Hiding an empty grid also removes its 28 pixel margins, so the error is not pushed down.
    grid_->setVisible(!items_.isEmpty());
    errorView_->setFailure(error_);
}

void MacAchievementsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // Texts are translated when the widgets are built, so the title is set again and the tiles
        // are rebuilt.
        setWindowTitle(localizedText(QStringLiteral("成就")));
        render();
    } else if (event->type() == QEvent::FontChange) {
        render(); // the badges grow and shrink with the application font
    }
}

} // namespace skyvane
