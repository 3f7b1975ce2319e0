#include "browse/MacAirportDetail.h"

#include "browse/AirportEndpoints.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/MacRemoteImage.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kAirportColumnSpacing = 20;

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
    rebuild();
}

MacAirportDetail::~MacAirportDetail() = default;

void MacAirportDetail::setAirportID(qint64 airportID) {
    if (airportID == airportID_)
        return;
    airportID_ = airportID;
    loading_.cancel();
    if (isVisible())
        reload();
    else
        loaded_ = false;
}

void MacAirportDetail::reload() {
    loaded_ = true;
    CancellationToken cancel = loading_.renew();
    auto loading = load(airportID_, cancel);
    Q_UNUSED(loading);
}

QCoro::Task<void> MacAirportDetail::load(qint64 airportID, CancellationToken cancel) {
    response_.reset();
    error_.reset();
    rebuild();
    std::optional<QString> failure;
    try {
        auto fetching = fetchAirportPage(airportID, 0, kPhotoLimit, cancel);
        AirportPageResponse reply = co_await std::move(fetching);
        // A cancelled load belongs to an earlier id or to a page that went away.
        if (cancel.isCancelled())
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
        if (cancel.isCancelled())
            co_return;
        failure = error.description();
    } catch (const std::exception&) {
        if (cancel.isCancelled())
            co_return;
        failure = localizedText(QStringLiteral("加载失败"));
    }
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
        QFont titleFont = title->font();
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.55);
        titleFont.setBold(true);
        title->setFont(titleFont);
        column->addWidget(title);

        QLabel* codes = airportTextLabel(airport.codeLine(), "airportCodeLine");
        QPalette secondary = codes->palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        codes->setPalette(secondary);
        column->addWidget(codes);

        if (airport.isClass4f.value_or(false)) {
            QLabel* badge = airportTextLabel(QStringLiteral("4F"), "airportClassBadge");
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPointSizeF(badge->font().pointSizeF() * 0.85);
            badge->setFont(mono);
            column->addWidget(badge);
        }
        const auto introduction = [&](const std::optional<QString>& text, const char* name) {
            if (!text || text->isEmpty())
                return;
            QLabel* label = airportTextLabel(*text, name);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            column->addWidget(label);
        };
        introduction(airport.introAirport, "airportIntro");
        introduction(airport.introCity, "airportCityIntro");

        for (const PhotoItem& photo : response_->photos.value_or(QList<PhotoItem>())) {
            auto* tile = new QWidget();
            tile->setObjectName(QStringLiteral("airportPhotoTile"));
            tile->setProperty("photoID", photo.id);
            auto* tileLayout = new QVBoxLayout(tile);
            tileLayout->setContentsMargins(0, 0, 0, 0);
            auto* image = new MacRemoteImage(photo.imageURL(), false, 960, tile);
            image->setMinimumHeight(180);
            tileLayout->addWidget(image);
            tileLayout->addWidget(airportTextLabel(photo.title, "airportPhotoTitle"));
            column->addWidget(tile);
        }
    } else if (!error_) {
        auto* progress = new QProgressBar();
        progress->setObjectName(QStringLiteral("airportDetailProgress"));
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(160);
        column->addWidget(progress, 0, Qt::AlignHCenter);
    } else {
        auto* errorBox = new QWidget();
        errorBox->setObjectName(QStringLiteral("airportDetailError"));
        auto* errorLayout = new QVBoxLayout(errorBox);
        errorLayout->addWidget(airportTextLabel(*error_, "airportDetailErrorText"));
        auto* retry = new QPushButton(localizedText(QStringLiteral("重试")));
        retry->setObjectName(QStringLiteral("airportDetailRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { reload(); });
        errorLayout->addWidget(retry, 0, Qt::AlignLeading);
        column->addWidget(errorBox);
    }

    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(content);
    content_ = content;
    if (old) {
        old->hide();
        old->deleteLater(); // may be the retry button's own page, still in its click handler
    }
}

void MacAirportDetail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && !loaded_)
        reload();
}

void MacAirportDetail::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Going away drops the load in flight; appearing again loads afresh.
    loading_.cancel();
    loaded_ = false;
}

void MacAirportDetail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

} // namespace skyvane
