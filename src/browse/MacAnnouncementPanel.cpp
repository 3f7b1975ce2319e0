/*
 * Shows a card over a dimmed host widget and animates it in and out. A single number, progress_,
 * runs from 0 to 1 and sets the backdrop's darkness and the opacity and scale of the card's image.
 * While a transition runs, the real card is hidden and a snapshot of it is painted instead.
 * Button, Escape and backdrop clicks all end in requestClose(), which only runs the callback; the
 * panel leaves when its owner then calls dismiss(), after which it deletes itself and must not be
 * used again.
 */
#include "browse/MacAnnouncementPanel.h"

#include "net/Localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace skyvane {

namespace {

constexpr double kBackdropOpacity = 0.28;
constexpr int kCardPadding = 28;
constexpr int kCardSpacing = 20;
constexpr int kCardRadius = 24;
constexpr int kWindowMargin = 24;
constexpr double kStartScale = 0.96;
constexpr int kAppearMs = 400;
constexpr int kDisappearMs = 250;

// The card: a rounded sheet of the window colour with a faint light edge. Opaque: without the
// platform's blur, the page underneath would show through the text.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The outline is 0.5 wide and centred on the path, so the shape is inset by half of that,
    // 0.25, to keep the stroke inside the widget.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        const QColor fill = palette().color(QPalette::Window);
        QColor edge(Qt::white);
        edge.setAlphaF(0.2f);
        painter.setPen(QPen(edge, 0.5));
        painter.setBrush(fill);
        painter.drawRoundedRect(shape, kCardRadius, kCardRadius);
    }
};

} // namespace

MacAnnouncementPanel::MacAnnouncementPanel(QString text, std::function<void()> close, QWidget* host)
    : QWidget(host), text_(std::move(text)), close_(std::move(close)), host_(host) {
    setObjectName(QStringLiteral("announcementPanel"));
    setAttribute(Qt::WA_NoSystemBackground);

    card_ = new Card(this);
    card_->setObjectName(QStringLiteral("announcementCard"));
    title_ = new QLabel(card_);
    title_->setObjectName(QStringLiteral("announcementTitle"));
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    titleFont.setBold(true);
    title_->setFont(titleFont);

    textLabel_ = new QLabel(text_);
    textLabel_->setObjectName(QStringLiteral("announcementText"));
    // Server text: never markup.
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setWordWrap(true);
    textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    textLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    scroll_ = new QScrollArea(card_);
    scroll_->setObjectName(QStringLiteral("announcementScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    textLabel_->setAutoFillBackground(false);
    scroll_->setWidget(textLabel_);

    button_ = new QPushButton(card_);
    button_->setObjectName(QStringLiteral("announcementAcknowledge"));
    button_->setDefault(true);
    connect(button_, &QPushButton::clicked, this, &MacAnnouncementPanel::requestClose);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(button_);

    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(kCardSpacing);
    layout->addWidget(title_);
    layout->addWidget(scroll_);
    layout->addLayout(row);

    // The window's cancel action while the panel shows.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With the window as context, Escape works wherever in the window the focus is, not just
    // inside the panel.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &MacAnnouncementPanel::requestClose);

    // The title and button need their texts before layoutCard() below, which measures the card
    // from its size hint.
    retranslate();
    // An explicit hide keeps the panel from appearing along with its host when the host is first
    // shown; present() undoes it.
    hide();
    if (host_) {
        host_->installEventFilter(this);
        setGeometry(host_->rect());
    }
    layoutCard();
}

void MacAnnouncementPanel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    textLabel_->setText(text_);
    layoutCard();
}

// The animation deletes itself when it stops, which clears the QPointer, so a null pointer here
// means that no transition is running.
bool MacAnnouncementPanel::isAnimating() const {
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

// Clears leaving_, so close requests count again, and takes the host's current size before
// showing. Raising puts the panel above siblings added to the host later.
void MacAnnouncementPanel::present() {
    leaving_ = false;
    setGeometry(host_ ? host_->rect() : geometry());
    layoutCard();
    show();
    raise();
    button_->setFocus(Qt::OtherFocusReason);
    if (!animationsEnabled()) {
        progress_ = 1.0;
        card_->show();
        update();
        return;
    }
    animate(0.0, 1.0, {});
}

// Further calls while leaving do nothing, so the exit is not restarted.
void MacAnnouncementPanel::dismiss() {
    if (leaving_)
        return;
    leaving_ = true;
    // A hidden panel has nothing to fade, so it goes straight to deletion.
    if (!animationsEnabled() || !isVisible()) {
        hide();
        deleteLater();
        return;
    }
    // Starts from the current progress, so a panel dismissed while still appearing, say at 0.6,
    // fades from there without jumping to full strength.
    animate(progress_, 0.0, [this] {
        hide();
        deleteLater();
    });
}

// Does not hide anything itself. Until the owner calls dismiss(), repeated requests run the
// callback again; an empty callback makes them do nothing.
void MacAnnouncementPanel::requestClose() {
    if (leaving_ || !close_)
        return;
    close_();
}

bool MacAnnouncementPanel::animationsEnabled() const {
    return style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0;
}

// Stopping a transition midway does not emit finished(), so the `done` of an interrupted one is
// dropped, and with it a pending hide and deletion.
void MacAnnouncementPanel::animate(double from, double to, std::function<void()> done) {
    if (animation_)
        animation_->stop();
    // The card is drawn as an image while it scales; the real one comes back at the end.
    card_->show();
    cardImage_ = card_->grab();
    // The real card would otherwise be drawn at full size on top of its scaled image.
    card_->hide();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(to > from ? kAppearMs : kDisappearMs);
    // Close to a well-damped spring: fast start, no overshoot.
    animation->setEasingCurve(to > from ? QEasingCurve::OutCubic : QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    // The snapshot is released and the real card returns only after an appearance. After a
    // fade-out the card stays hidden, so it does not flash up before the panel goes.
    connect(animation, &QVariantAnimation::finished, this, [this, to, done = std::move(done)] {
        progress_ = to;
        cardImage_ = QPixmap();
        if (to > 0.0)
            card_->show();
        update();
        if (done)
            done();
    });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Sizes the card to the text and centres it. In an 800 by 600 area the card is min(500, 752) = 500
// wide, which leaves 444 for the text, and at most 552 high. A text 900 high gets 320 and scrolls;
// an empty one still gets one line's height.
void MacAnnouncementPanel::layoutCard() {
    const QRect area = rect();
    const int width = qMax(0, qMin(kCardWidth, area.width() - 2 * kWindowMargin));
    const int textWidth = qMax(1, width - 2 * kCardPadding);
    const int textHeight = textLabel_->heightForWidth(textWidth);
    scroll_->setFixedHeight(qMin(kTextMaximumHeight, qMax(textHeight, textLabel_->fontMetrics().height())));
    card_->setFixedWidth(width);
    card_->adjustSize();
    const int height = qMin(card_->sizeHint().height(), qMax(0, area.height() - 2 * kWindowMargin));
    QRect geometry(0, 0, width, height);
    geometry.moveCenter(area.center());
    card_->setGeometry(geometry);
}

// The panel is a child of the host, so the host's rect, in the host's own coordinates, is the
// geometry it needs.
bool MacAnnouncementPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
        layoutCard();
    }
    return QWidget::eventFilter(watched, event);
}

void MacAnnouncementPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor backdrop(Qt::black);
    backdrop.setAlphaF(float(kBackdropOpacity * progress_));
    painter.fillRect(rect(), backdrop);
    // Without a snapshot no transition is running, and the card paints itself as a child widget.
    if (cardImage_.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(progress_);
    // At progress 0.5 the scale is 0.96 + 0.04 * 0.5 = 0.98. Moving the origin to the card's
    // centre and back makes it grow from its middle.
    const double scale = kStartScale + (1.0 - kStartScale) * progress_;
    const QPointF centre = QRectF(card_->geometry()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.drawPixmap(card_->geometry().topLeft(), cardImage_);
}

// Presses the card does not use arrive here too, hence the geometry test. Accepting them keeps
// clicks from reaching the page underneath.
void MacAnnouncementPanel::mousePressEvent(QMouseEvent* event) {
    pressedOnBackdrop_ = !card_->geometry().contains(event->position().toPoint());
    event->accept();
}

// Press and release must both fall on the backdrop, so a drag that starts on the card and ends
// outside does not close the panel.
void MacAnnouncementPanel::mouseReleaseEvent(QMouseEvent* event) {
    const bool onBackdrop = !card_->geometry().contains(event->position().toPoint());
    event->accept();
    if (pressedOnBackdrop_ && onBackdrop && event->button() == Qt::LeftButton)
        requestClose();
    // Runs after the callback, so the callback must not delete the panel directly; dismiss()
    // defers its deletion and is fine here.
    pressedOnBackdrop_ = false;
}

void MacAnnouncementPanel::retranslate() {
    title_->setText(localizedText(QStringLiteral("公告")));
    button_->setText(localizedLabel(QStringLiteral("我知道了")));
}

void MacAnnouncementPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
