/*
 * Builds one airport's page from two optionals, the reply and the error text: both empty means
 * loading, and a finished load fills one of them. A load clears both, draws the spinner, awaits
 * the fetch, stores its outcome and draws again. Drawing always means building a whole new column
 * and swapping it into the scroll area, so it can be repeated at any time without a fetch, as
 * language and palette changes do. Tile heights are set by hand after each swap and whenever the
 * column is resized.
 */
#include "browse/MacAirportDetail.h"

#include "browse/AirportEndpoints.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/MacErrorView.h"
#include "ui/MacPhotoTile.h"
#include "ui/MonospacedFont.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kAirportColumnSpacing = 20;

// The label starts without a parent; the layout it is added to gives it one. The name is read as
// Latin-1, so keep it to plain ASCII.
QLabel* airportTextLabel(const QString& text, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    // Server text: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

MacAirportDetail::MacAirportDetail(qint64 airportID, QWidget* parent)
    : QWidget(parent), airportID_(airportID) {
    setObjectName(QStringLiteral("airportDetail"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("airportDetailScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    // Both optionals are still empty, so this draws the spinner. It needs scroll_ but not load_,
    // which is why it can run before the loader exists.
    rebuild();
    // Runs when the page appears and whenever the airport changes; a run for an earlier airport,
    // or for a page that went away, is dropped.
    load_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return load(std::move(run)); },
        [this] { return QString::number(airportID_); });
}

MacAirportDetail::~MacAirportDetail() = default;

// Setting the id already shown neither clears nor fetches; reload() does that. The loader's key is
// read from airportID_, so the id must be stored before the loader is told to compare.
void MacAirportDetail::setAirportID(qint64 airportID) {
    if (airportID == airportID_)
        return;
    airportID_ = airportID;
    load_->keyMayHaveChanged();
}

void MacAirportDetail::reload() {
    load_->reload();
}

// Gives the error view the task it expects. The task ends once the reload has been asked for and
// does not wait for the reply.
QCoro::Task<void> MacAirportDetail::retry() {
    reload();
    co_return;
}

QCoro::Task<void> MacAirportDetail::load(KeyedLoad::Run run) {
    response_.reset();
    error_.reset();
    rebuild();
    // The outcome stays in a local until the run has proved current, so no member is written for a
    // page that may be gone.
    std::optional<QString> failure;
    try {
        auto fetching = fetchAirportPage(airportID_, 0, kPhotoLimit, run.token());
        AirportPageResponse reply = co_await std::move(fetching);
        if (!run.isCurrent()) // before touching `this`: the page may be gone
            co_return;
        if (!reply.success) {
            failure = reply.message.value_or(localizedText(QStringLiteral("加载失败")));
        } else if (!reply.airport) {
            // Nothing to show: the error view with its retry, never an endless spinner.
            failure = localizedText(QStringLiteral("加载失败"));
        } else {
            response_ = std::move(reply);
        }
    } catch (const Error& error) {
        // A failed fetch also resumes after a wait, so `this` needs the same check here as after a
        // reply.
        if (!run.isCurrent())
            co_return;
        failure = error.description();
    } catch (const std::exception&) {
        if (!run.isCurrent())
            co_return;
        failure = localizedText(QStringLiteral("加载失败"));
    }
    // After a success `failure` is empty, so error_ stays empty beside the stored reply.
    error_ = failure;
    rebuild();
}

void MacAirportDetail::rebuild() {
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("airportDetailContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kAirportColumnSpacing, kAirportColumnSpacing, kAirportColumnSpacing,
                               kAirportColumnSpacing);
    column->setSpacing(kAirportColumnSpacing);
    column->setAlignment(Qt::AlignTop);

    if (response_ && response_->airport) {
        const AirportMapItem& airport = *response_->airport;
        QLabel* title = airportTextLabel(airport.displayName(), "airportTitle");
        applyTextStyle(title, TextStyle::Title2, QFont::Bold);
        column->addWidget(title);

        QLabel* codes = airportTextLabel(airport.codeLine(), "airportCodeLine");
        applySecondaryTextColor(codes, palette());
        column->addWidget(codes);

        if (airport.isClass4f.value_or(false)) {
            QLabel* badge = airportTextLabel(QStringLiteral("4F"), "airportClassBadge");
            badge->setFont(monospacedFont(textStyleFont(TextStyle::Caption)));
            column->addWidget(badge);
        }
        // A missing or empty text adds no label at all, since even an empty one would take up a
        // gap of column spacing.
        const auto introduction = [&](const std::optional<QString>& text, const char* name) {
            if (!text || text->isEmpty())
                return;
            QLabel* label = airportTextLabel(*text, name);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            column->addWidget(label);
        };
        introduction(airport.introAirport, "airportIntro");
        introduction(airport.introCity, "airportCityIntro");

        for (const PhotoItem& photo : response_->photos.value_or(QList<PhotoItem>()))
            column->addWidget(new MacPhotoTile(photo.id, photo.title, photo.imageURL()));
    } else if (!error_) {
        auto* progress = new QProgressBar();
        progress->setObjectName(QStringLiteral("airportDetailProgress"));
        // An equal minimum and maximum of 0 turns the bar into a busy indicator without a
        // percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(160);
        column->addWidget(progress, 0, Qt::AlignHCenter);
    } else {
        auto* errorView = new MacErrorView(*error_, [this] { return retry(); });
        errorView->setObjectName(QStringLiteral("airportDetailError"));
        column->addWidget(errorView);
    }

    // The old column must be taken out first, because setWidget() deletes the widget it replaces
    // at once.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(content);
    content_ = content;
    content->installEventFilter(this);
    // The swap may already have resized the column before the filter was installed, so the first
    // sizing is done directly. It reads content_, which must point to the new column by now.
    sizeTiles();
    if (old) {
        old->hide();
        old->deleteLater(); // may be the retry button's own page, still in its click handler
    }
}

// The column stretches the tiles across its width; each is given the height its 4:3 picture and
// title need at that width (a scrolled column does not ask its items' height for width).
void MacAirportDetail::sizeTiles() {
    if (!content_)
        return;
    // The margins on both sides come off: a column 640 wide leaves 600 for the tiles, and one 30
    // wide gives 0 instead of -10.
    const int width = std::max(0, content_->width() - 2 * kAirportColumnSpacing);
    for (MacPhotoTile* tile : content_->findChildren<MacPhotoTile*>())
        tile->setFixedHeight(MacPhotoTile::heightForWidthOfTile(width));
}

// Only the current column counts; one waiting for deletion no longer matches content_. The event
// is passed on, so the column still handles its own resize.
bool MacAirportDetail::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize)
        sizeTiles();
    return QWidget::eventFilter(watched, event);
}

void MacAirportDetail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The fallback name is localised, and the secondary colour follows the appearance.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        rebuild();
}

} // namespace skyvane
