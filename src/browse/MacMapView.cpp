/*
 * Joins the search field, the map canvas and a side inspector, and turns typing and camera
 * movement into delayed airport requests. Both inputs end in scheduleLoad(), which cancels the
 * previous load and gives the new one a fresh generation_; load() touches airports_, the canvas or
 * the error panel just while its token and generation still hold. Selection runs separately: a
 * click on the canvas or the close button reaches setSelected(), which updates the canvas and then
 * the inspector.
 */
#include "browse/MacMapView.h"

#include "browse/AirportEndpoints.h"
#include "browse/MacAirportDetail.h"
#include "browse/MapCanvas.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kErrorPanelInset = 16;

// The failure panel over the map: plain text on a small rounded, translucent card.
class MapErrorPanel : public QLabel {
public:
    explicit MapErrorPanel(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("mapErrorPanel"));
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setContentsMargins(12, 8, 12, 8);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Opaque: the panel lies over the map, whose markers would read through it.
        const QColor fill = palette().color(QPalette::Window);
        QColor edge = palette().color(QPalette::Mid);
        edge.setAlphaF(0.5f);
        painter.setPen(QPen(edge, 0.5));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // QLabel opens its own painter on this widget, and a widget takes one active painter at a
        // time, so this one has to end first.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

MacMapView::MacMapView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mapView"));

    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("mapSearchField"));
    searchField_->setClearButtonEnabled(true);

    canvas_ = new MapCanvas();
    canvas_->setMarkerIcon(symbolIcon(QStringLiteral("airplane")));
    errorPanel_ = new MapErrorPanel(canvas_);
    errorPanel_->hide();

    inspector_ = new QWidget();
    inspector_->setObjectName(QStringLiteral("mapInspector"));
    inspector_->setMinimumWidth(kInspectorMinimumWidth);
    inspector_->setMaximumWidth(kInspectorMaximumWidth);
    auto* inspectorLayout = new QVBoxLayout(inspector_);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->setSpacing(0);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(8, 6, 8, 0);
    bar->addStretch();
    closeButton_ = new QToolButton(inspector_);
    closeButton_->setObjectName(QStringLiteral("mapInspectorClose"));
    closeButton_->setAutoRaise(true);
    bar->addWidget(closeButton_);
    inspectorLayout->addLayout(bar);
    inspector_->hide();

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("mapSplitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(canvas_);
    splitter_->addWidget(inspector_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(12, 10, 12, 10);
    top->addWidget(searchField_);
    layout->addLayout(top);
    layout->addWidget(splitter_, 1);

    // The canvas is not visible yet and keeps the region until its first resize. fitRegion()
    // reports no camera change; region_ already starts at the same default.
    canvas_->fitRegion(kDefaultMapRegion);

    // The error panel is placed by hand inside the canvas, not by a layout, so it must follow the
    // canvas's resizes.
    canvas_->installEventFilter(this);

    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        search_ = text;
        scheduleLoad();
    });
    connect(canvas_, &MapCanvas::cameraChanged, this, &MacMapView::cameraMoved);
    connect(canvas_, &MapCanvas::selectedChanged, this,
            [this](std::optional<qint64> id) { setSelected(id); });
    connect(closeButton_, &QToolButton::clicked, this, [this] { setSelected(std::nullopt); });
    retranslate();
}

MacMapView::~MacMapView() = default;

void MacMapView::cameraMoved() {
    region_ = canvas_->visibleRegion();
    scheduleLoad();
}

void MacMapView::reportFittedCamera() {
    // The first load asks for the default region, which the canvas fitted to its own shape and so
    // shows with more around it; that fit is no camera movement of its own. Once the first load
    // is over, what the map really shows is asked for like after any movement.
    if (fittedCameraReported_ || canvas_->width() <= 0 || canvas_->height() <= 0)
        return;
    // Set before cameraMoved(), whose load ends up here again; the flag limits this to one
    // follow-up load. A canvas without a size leaves it unset, and a later load tries again.
    fittedCameraReported_ = true;
    if (canvas_->visibleRegion() != region_)
        cameraMoved();
}

void MacMapView::scheduleLoad() {
    CancellationToken cancel = request_.renew();
    generation_ = QUuid::createUuid();
    // Dropping the returned task does not stop the load: a QCoro coroutine starts at the call and
    // runs on without it.
    auto loading = load(generation_, region_, search_.trimmed(), cancel);
    Q_UNUSED(loading);
}

// The arguments are taken by value because the coroutine outlives the call that started it. Text,
// when there is some, selects a search that ignores the region.
QCoro::Task<void> MacMapView::load(QUuid token, CoordinateRegion region, QString text,
                                   CancellationToken cancel) {
    // Whether this load still speaks for the view. The token is checked first: once it is
    // cancelled the view may be gone.
    const auto current = [this, token, cancel] { return !cancel.isCancelled() && generation_ == token; };
    try {
        // Cancelling this wait is what merges a burst: keystrokes at 0, 200 and 400 ms lead to one
        // request at about 750 ms.
        auto debounce = Clock::shared().wait(kDebounceMs, cancel);
        co_await std::move(debounce);
        AirportMapListResponse reply;
        if (!text.isEmpty()) {
            auto searching = searchAirports(text, cancel);
            reply = co_await std::move(searching);
        } else {
            auto fetching = fetchMapAirports(region, std::nullopt, cancel);
            reply = co_await std::move(fetching);
        }
        if (!current())
            co_return;
        // Turns a refused reply into an exception, so it takes the same path as a network failure;
        // the markers already on the map stay.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("加载失败"))));
        airports_ = reply.results.value_or(QList<AirportMapItem>());
        canvas_->setAirports(airports_);
        setError(std::nullopt);
    } catch (const Error& error) {
        if (current())
            setError(error.description());
    } catch (const std::exception&) {
        if (current())
            setError(localizedText(QStringLiteral("加载失败")));
    }
    // Follows a failed region load as well as a successful one. A search says nothing about the
    // region and is passed over.
    if (current() && text.isEmpty())
        reportFittedCamera();
}

void MacMapView::setError(std::optional<QString> error) {
    error_ = std::move(error);
    errorPanel_->setText(error_.value_or(QString()));
    errorPanel_->setVisible(error_.has_value());
    placeErrorPanel();
}

void MacMapView::setSelected(std::optional<qint64> airportID) {
    if (selected_ == airportID)
        return;
    // Stored before the canvas is told, because the canvas answers with selectedChanged, which
    // calls back into this method and must meet the early return.
    selected_ = airportID;
    canvas_->setSelected(airportID);
    syncInspector();
}

void MacMapView::syncInspector() {
    if (detail_ && (!selected_ || detail_->airportID() != *selected_)) {
        // Each airport gets a page of its own: the old one and its load go.
        MacAirportDetail* old = detail_;
        detail_ = nullptr;
        // Taken out of the inspector at once, but destroyed from the event loop, so code still
        // running inside the old page can return.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (!selected_) {
        inspector_->hide();
        return;
    }
    if (!detail_) {
        detail_ = new MacAirportDetail(*selected_, inspector_);
        inspector_->layout()->addWidget(detail_);
    }
    // isVisibleTo() asks whether the panel itself is hidden, even when the whole page is off
    // screen. Sizes are set just on opening, so a width dragged by the user survives a change of
    // airport; a splitter 1200 wide starts as 820 and 380.
    if (!inspector_->isVisibleTo(this)) {
        inspector_->show();
        const int total = splitter_->width();
        splitter_->setSizes({std::max(0, total - kInspectorIdealWidth), kInspectorIdealWidth});
    }
}

// Sizes the panel to its text on one line, up to a limit beyond which the text wraps. The limit is
// 480 for a canvas 1000 wide, 188 for 500 and 120 for 300.
void MacMapView::placeErrorPanel() {
    if (!errorPanel_->isVisible() && !error_)
        return;
    // As wide as the text wants, within the map's middle (the corners hold the controls).
    const int available = std::max(120, std::min(480, canvas_->width() - 2 * kErrorPanelInset - 2 * 140));
    const QMargins margins = errorPanel_->contentsMargins();
    const int textWidth = errorPanel_->fontMetrics().horizontalAdvance(errorPanel_->text()) + 2;
    const int width = std::min(available, textWidth + margins.left() + margins.right());
    const QSize size(width, errorPanel_->heightForWidth(width));
    errorPanel_->resize(size);
    errorPanel_->move((canvas_->width() - size.width()) / 2,
                      canvas_->height() - kErrorPanelInset - size.height());
    errorPanel_->raise();
}

void MacMapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window; a load
    // starts on the program's own show, including a return to this page.
    if (!event->spontaneous())
        scheduleLoad();
}

void MacMapView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The load in flight goes; the generation stays, so nothing else changes.
    if (!event->spontaneous())
        request_.cancel();
}

bool MacMapView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvas_ && event->type() == QEvent::Resize)
        placeErrorPanel();
    return QWidget::eventFilter(watched, event);
}

void MacMapView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MacMapView::retranslate() {
    searchField_->setPlaceholderText(localizedText(QStringLiteral("搜索机场")));
    closeButton_->setText(localizedText(QStringLiteral("关闭")));
}

} // namespace skyvane
