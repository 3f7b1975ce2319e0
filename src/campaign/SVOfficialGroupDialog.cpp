/*
 * Shows a group's QR code on a card that scales and fades in over a shaded window, with buttons to
 * save the code or stop being offered it. The first show starts the reveal animation and then the
 * load; the coroutines change flags and optionals, and render() turns that state into widgets.
 * While the reveal value is below 1 or the dialog is closing, a snapshot of the card is painted in
 * place of the real one. Closing runs the value back to 0 and then calls the dismiss callback. The
 * surrounding layer owns the dialog, draws the shade from the same value and keeps focus and
 * presses off the page.
 */
#include "campaign/SVOfficialGroupDialog.h"

#include "campaign/OfficialGroupImage.h"
#include "campaign/OfficialGroupQRView.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/MacGlass.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace skyvane {

namespace {

// The sheet is 460 wide with 24 of padding on either side, which leaves 412, so this limit
// decides: min(390, 412) = 390.
constexpr int kGroupCardMaxWidth = 390;
constexpr qreal kGroupBackdropOpacity = 0.42;
constexpr qreal kGroupHiddenCardScale = 0.92;

// The values serve as indexes into body_, so they must keep the order in which the constructor
// adds the pages.
enum GroupBodyPage { GroupBodyLoading = 0, GroupBodyError, GroupBodyCode, GroupBodyPlaceholder };

QProgressBar* makeGroupSmallProgress(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // An empty range makes the bar run as a busy indicator, with no percentage to report.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(28, 6);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->hide();
    return bar;
}

} // namespace

MacPlainButton* makeOfficialGroupRowButton(QWidget* parent, const QString& objectName,
                                           QProgressBar*& progress, QLabel*& label, TextStyle style,
                                           bool semibold, int verticalPadding) {
    auto* button = new MacPlainButton(parent);
    button->setObjectName(objectName);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, verticalPadding, 12, verticalPadding);
    row->setSpacing(8);
    // This stretch and the one at the end centre the pair. A hidden progress bar takes no room in
    // the layout, so at rest the text is centred alone.
    row->addStretch(1);
    progress = makeGroupSmallProgress(button);
    row->addWidget(progress, 0, Qt::AlignVCenter);
    label = new QLabel(button);
    label->setTextFormat(Qt::PlainText);
    // Presses on the text, like those on the bar, must fall to the button, or its middle would not
    // react.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyTextStyle(label, style, semibold ? std::optional<QFont::Weight>(QFont::DemiBold) : std::nullopt);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // The content sits in a child layout rather than in the button's own text, so the height is
    // set by hand: with a padding of 13, the label's hint plus 26.
    button->setMinimumHeight(label->sizeHint().height() + 2 * verticalPadding);
    return button;
}

SVOfficialGroupDialog::SVOfficialGroupDialog(HideAction onHide, std::function<void()> onDismiss,
                                             QWidget* parent)
    : QWidget(parent), onHide_(std::move(onHide)), onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("SVOfficialGroupDialog"));
    setFixedSize(kSheetSize);
    // The dialog needs to hold the focus itself for Escape to reach keyPressEvent when no child
    // has it.
    setFocusPolicy(Qt::StrongFocus);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("officialGroupCard"));
    // The image and the save button fill the card's width, so the card takes all it may: the
    // sheet less its outer padding, at most the card's own limit.
    card_->setFixedWidth(std::min(kGroupCardMaxWidth, kSheetSize.width() - 2 * 24));
    // The sheet's card lies over the home page: nothing of the page reads through it.
    SVGroupGlass{GlassShape::roundedRectangle(26), false, GlassBacking::Opaque}.apply(card_);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    title_ = new QLabel(card_);
    title_->setTextFormat(Qt::PlainText);
    applyTextStyle(title_, TextStyle::Headline);
    header->addWidget(title_);
    header->addStretch(1);
    close_ = new MacPlainButton(card_);
    close_->setObjectName(QStringLiteral("officialGroupClose"));
    close_->setIcon(symbolIcon(QStringLiteral("xmark")));
    close_->setIconSize(QSize(13, 13));
    close_->setFixedSize(30, 30);
    header->addWidget(close_);
    column->addLayout(header);

    // One page is visible at a time and render() picks it. The pages below are added in the order
    // of GroupBodyPage.
    body_ = new QStackedWidget(card_);
    auto* loadingPage = new QWidget(body_);
    loadingPage->setFixedHeight(200);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    auto* spinner = new QProgressBar(loadingPage);
    spinner->setObjectName(QStringLiteral("officialGroupLoading"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(80, 6);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    body_->addWidget(loadingPage);

    auto* errorPage = new QWidget(body_);
    auto* errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setSpacing(10);
    errorLabel_ = new QLabel(errorPage);
    errorLabel_->setObjectName(QStringLiteral("officialGroupError"));
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignCenter);
    applyTextStyle(errorLabel_, TextStyle::Subheadline);
    errorLayout->addStretch(1);
    errorLayout->addWidget(errorLabel_);
    retry_ = new MacPlainButton(errorPage);
    retry_->setObjectName(QStringLiteral("officialGroupRetry"));
    errorLayout->addWidget(retry_, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    body_->addWidget(errorPage);

    auto* codePage = new QWidget(body_);
    auto* codeLayout = new QVBoxLayout(codePage);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(18);
    qr_ = new OfficialGroupQRView(OfficialGroupQRView::Look{}, codePage);
    qr_->setObjectName(QStringLiteral("officialGroupQR"));
    // The code takes 43% of the sheet's height, up to 300: int(0.43 * 560) = 240 here.
    qr_->setFixedHeight(std::min(int(0.43 * kSheetSize.height()), 300));
    codeLayout->addWidget(qr_);
    save_ = makeOfficialGroupRowButton(codePage, QStringLiteral("officialGroupSave"), saveProgress_,
                                       saveLabel_, TextStyle::Subheadline, true, 13);
    SVGroupGlass{GlassShape::capsule(), true}.apply(save_);
    codeLayout->addWidget(save_);
    body_->addWidget(codePage);

    auto* placeholderPage = new QWidget(body_);
    auto* placeholderLayout = new QVBoxLayout(placeholderPage);
    placeholderLayout->setContentsMargins(0, 20, 0, 20);
    placeholderLayout->setSpacing(10);
    auto* symbol = new QLabel(placeholderPage);
    showSymbol(symbol, QStringLiteral("qrcode"), 48, QIcon::Disabled);
    symbol->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(symbol);
    placeholder_ = new QLabel(placeholderPage);
    placeholder_->setObjectName(QStringLiteral("officialGroupPlaceholder"));
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setWordWrap(true);
    placeholder_->setAlignment(Qt::AlignCenter);
    applyTextStyle(placeholder_, TextStyle::Subheadline);
    placeholderLayout->addWidget(placeholder_);
    body_->addWidget(placeholderPage);
    column->addWidget(body_);

    notice_label_ = new QLabel(card_);
    notice_label_->setObjectName(QStringLiteral("officialGroupNotice"));
    notice_label_->setTextFormat(Qt::PlainText);
    notice_label_->setWordWrap(true);
    notice_label_->setAlignment(Qt::AlignCenter);
    applyTextStyle(notice_label_, TextStyle::Footnote);
    column->addWidget(notice_label_);

    hide_ = makeOfficialGroupRowButton(card_, QStringLiteral("officialGroupHide"), hideProgress_, hideLabel_,
                                       TextStyle::Footnote, false, 8);
    column->addWidget(hide_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addWidget(card_, 0, Qt::AlignCenter);

    connect(close_, &QAbstractButton::clicked, this, &SVOfficialGroupDialog::closeDialog);
    connect(retry_, &QAbstractButton::clicked, this, &SVOfficialGroupDialog::load);
    connect(save_, &QAbstractButton::clicked, this, &SVOfficialGroupDialog::save);
    connect(hide_, &QAbstractButton::clicked, this, &SVOfficialGroupDialog::hideGroup);

    // The card is drawn from a snapshot while it scales; the live one shows once it has arrived.
    auto* fade = new QGraphicsOpacityEffect(card_);
    // Zero matches the initial reveal_, so the real card stays unseen until the first animation
    // step.
    fade->setOpacity(0);
    card_->setGraphicsEffect(fade);

    // Both calls touch labels and buttons from the whole card, whose pointers have no value before
    // this point, so they come after the building is done.
    retranslate();
    render();
}

SVOfficialGroupDialog::~SVOfficialGroupDialog() {
    // A coroutine may still be suspended when the dialog goes. Each holds its own token and checks
    // it after waiting, so that it returns instead of touching members that no longer exist.
    tasks_.cancel();
}

bool SVOfficialGroupDialog::reduceMotion() const {
    // Qt styles report a duration of zero when widget animations are turned off.
    return style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) == 0;
}

// Reads the page on display rather than the flags, so it tells what the last render() chose.
QString SVOfficialGroupDialog::bodyState() const {
    switch (body_->currentIndex()) {
    case GroupBodyLoading:
        return QStringLiteral("loading");
    case GroupBodyError:
        return QStringLiteral("error");
    case GroupBodyCode:
        return QStringLiteral("code");
    default:
        return QStringLiteral("placeholder");
    }
}

void SVOfficialGroupDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event whenever the widget is shown again; a later one neither animates nor
    // loads.
    if (appeared_)
        return;
    appeared_ = true;
    setFocus(Qt::OtherFocusReason);
    // A QCoro task starts running when called and goes on after its Task object is dropped, so
    // nothing has to keep it. load(), save() and hideGroup() rely on the same.
    auto appearing = appear();
    Q_UNUSED(appearing);
}

QCoro::Task<void> SVOfficialGroupDialog::appear() {
    // The token is taken before the first wait, because afterwards tasks_ itself may be gone.
    const CancellationToken token = tasks_.token();
    // One turn of the event loop first, so the card animates in after its first frame.
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(0);
    auto ticking = qCoro(tick).waitForTimeout();
    co_await std::move(ticking);
    // Escape can arrive during that one turn of the event loop. A dialog already closing must not
    // be revealed again.
    if (token.isCancelled() || closing_)
        co_return;
    revealed_ = true;
    animateReveal(true);
    // The animation is driven by the event loop, so the load runs alongside it. The snapshot was
    // taken on the loading page, and a result that comes early is seen once the real card takes
    // over.
    auto loading = runLoad();
    co_await std::move(loading);
}

void SVOfficialGroupDialog::load() {
    auto loading = runLoad();
    Q_UNUSED(loading);
}

// Fetches the record and settles on one of three outcomes: a record, no record, or an error text.
// A failure leaves the earlier info_ in place, but render() gives the error precedence.
QCoro::Task<void> SVOfficialGroupDialog::runLoad() {
    const CancellationToken token = tasks_.token();
    loading_ = true;
    // render() tests error_ before info_, so a message left from the last attempt would cover a
    // successful retry.
    error_.reset();
    render();
    try {
        auto fetching = fetchOfficialGroup(token);
        std::optional<SVOfficialGroupInfo> record = co_await std::move(fetching);
        if (token.isCancelled())
            co_return;
        info_ = std::move(record);
    } catch (...) {
        if (token.isCancelled())
            co_return;
        // The exception becomes display text here, as no caller waits for this task to rethrow it.
        error_ = describeError(std::current_exception());
    }
    loading_ = false;
    render();
}

void SVOfficialGroupDialog::closeDialog() {
    if (closing_)
        return;
    // Must be set before the animation starts: setReveal() treats a value of 1 as the live card
    // unless closing_ is set, and the closing animation starts from 1 when the card is fully
    // shown.
    closing_ = true;
    revealed_ = false;
    // Disables the hide button first, so a snapshot taken for the closing animation already shows
    // it that way.
    render();
    animateReveal(false);
}

void SVOfficialGroupDialog::animateReveal(bool shown) {
    // The animation was started with DeleteWhenStopped, so stopping it also disposes of it, and
    // the guarded pointer clears itself. Two animations would otherwise fight over the same
    // property.
    if (animation_)
        animation_->stop();
    const bool reduced = reduceMotion();
    // The name refers to the Q_PROPERTY in the class, so each step goes through setReveal().
    // Renaming the property means changing this string too.
    auto* animation = new QPropertyAnimation(this, "reveal", this);
    // Starting from the current value avoids a jump: closed at 0.6 on its way in, the card runs
    // from 0.6 down to 0.
    animation->setStartValue(reveal_);
    animation->setEndValue(shown ? 1.0 : 0.0);
    if (shown) {
        animation->setDuration(reduced ? 180 : 380);
        QEasingCurve curve(reduced ? QEasingCurve::OutCubic : QEasingCurve::OutBack);
        if (!reduced)
            curve.setOvershoot(1.2);
        animation->setEasingCurve(curve);
    } else {
        animation->setDuration(reduced ? 150 : 300);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        // The callback waits for the end of the closing animation. dismissed_ is set before the
        // call, so the owner is told once.
        connect(animation, &QPropertyAnimation::finished, this, [this] {
            if (dismissed_)
                return;
            dismissed_ = true;
            if (onDismiss_)
                onDismiss_();
        });
    }
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Switches between the real card and its picture. Below 1 the real card is made transparent and
// paintEvent() draws the snapshot; from 1 up, unless closing, the effect is turned off and the
// snapshot dropped. The spring's values above 1 count as live, so the real card appears when 1 is
// first reached.
void SVOfficialGroupDialog::setReveal(qreal value) {
    const bool wasLive = reveal_ >= 1.0 && !closing_;
    reveal_ = value;
    const bool live = value >= 1.0 && !closing_;
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(card_->graphicsEffect());
    // A snapshot is taken on leaving the live state or when none exists. Closing halfway through
    // the reveal therefore reuses the picture already in hand. With the effect left on at opacity
    // 0, the grab would come out blank.
    if (!live && (wasLive || snapshot_.isNull())) {
        // The card as it looks now; the effect must be off while it is taken.
        if (fade)
            fade->setEnabled(false);
        snapshot_ = card_->grab();
        if (fade)
            fade->setEnabled(true);
    }
    if (fade) {
        // Transparency is used instead of hide() because the card keeps its place in the layout,
        // and paintEvent() reads its geometry.
        fade->setOpacity(live ? 1.0 : 0.0);
        fade->setEnabled(!live);
    }
    if (live)
        snapshot_ = QPixmap();
    update();
    // The surrounding layer repaints its shade on this signal, keeping backdrop and card in step.
    Q_EMIT revealChanged(value);
}

void SVOfficialGroupDialog::paintEvent(QPaintEvent*) {
    if (snapshot_.isNull() || (reveal_ >= 1.0 && !closing_))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Closing during the spring can start slightly above 1, so the opacity is held within its
    // range while the scale may follow the value.
    painter.setOpacity(std::clamp(reveal_, 0.0, 1.0));
    const qreal from = reduceMotion() ? 1.0 : kGroupHiddenCardScale;
    // At a reveal of 0.5 the scale is 0.92 + 0.08 * 0.5 = 0.96. With reduced motion it starts from
    // 1 and stays there, which leaves a plain fade.
    const qreal scale = from + (1.0 - from) * reveal_;
    const QRectF area = card_->geometry();
    // Moving the origin to the card's centre makes it grow from the middle; hence the target
    // rectangle below starts at minus half its size. The source rectangle is in the pixmap's own
    // pixels, which may outnumber the widget's on a dense screen.
    painter.translate(area.center());
    painter.scale(scale, scale);
    painter.drawPixmap(QRectF(-area.width() / 2, -area.height() / 2, area.width(), area.height()), snapshot_,
                       QRectF(snapshot_.rect()));
}

void SVOfficialGroupDialog::mousePressEvent(QMouseEvent* event) {
    // The backdrop around the card.
    if (!card_->geometry().contains(event->position().toPoint()))
        closeDialog();
    // Accepted inside the card as well: an ignored press would travel up to the layer, which
    // closes the dialog on any press it gets.
    event->accept();
}

void SVOfficialGroupDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closeDialog();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SVOfficialGroupDialog::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change matters too, since the secondary text colours are derived from the card's
    // palette and have to be applied again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

void SVOfficialGroupDialog::retranslate() {
    const QPalette& source = card_->palette();
    title_->setText(localizedText(QStringLiteral("Skyvane 官方交流群")));
    close_->setAccessibleName(localizedText(QStringLiteral("关闭")));
    close_->setToolTip(close_->accessibleName());
    retry_->setText(localizedText(QStringLiteral("重试")));
    saveLabel_->setText(localizedText(QStringLiteral("保存二维码")));
    save_->setAccessibleName(saveLabel_->text());
    hideLabel_->setText(localizedText(QStringLiteral("不再显示")));
    hide_->setAccessibleName(hideLabel_->text());
    for (QLabel* label : {errorLabel_, placeholder_, notice_label_, hideLabel_})
        applySecondaryTextColor(label, source);
    // The placeholder's wording depends on the state, so render() sets it in the new language.
    render();
}

// Derives the widgets from the state alone, so it can be called at any time and must be called
// after a flag, info_, error_ or notice_ changes. Loading wins over an error, and an error over a
// record.
void SVOfficialGroupDialog::render() {
    if (loading_) {
        body_->setCurrentIndex(GroupBodyLoading);
    } else if (error_) {
        errorLabel_->setText(*error_);
        body_->setCurrentIndex(GroupBodyError);
    } else if (info_ && !info_->isExpired) {
        qr_->showURL(info_->imageURL());
        body_->setCurrentIndex(GroupBodyCode);
    } else {
        // A record that reaches this branch has expired; without one, nothing has been uploaded.
        placeholder_->setText(localizedText(info_ ? QStringLiteral("二维码已过期，请等待管理员更新")
                                                  : QStringLiteral("管理员暂未上传官方群二维码")));
        body_->setCurrentIndex(GroupBodyPlaceholder);
    }
    save_->setEnabled(!saving_);
    saveProgress_->setVisible(saving_);
    notice_label_->setVisible(notice_.has_value());
    notice_label_->setText(notice_.value_or(QString()));
    // The same three conditions guard runHide(), so the button is enabled just when a click would
    // act.
    hide_->setEnabled(!hiding_ && !saving_ && !closing_);
    hideProgress_->setVisible(hiding_);
}

void SVOfficialGroupDialog::save() {
    auto saving = runSave();
    Q_UNUSED(saving);
}

QCoro::Task<void> SVOfficialGroupDialog::runSave() {
    // Without a record there is no address to download from, and a second call during a save is
    // dropped.
    if (saving_ || !info_)
        co_return;
    const CancellationToken token = tasks_.token();
    // Copied, because a load() finishing while the save waits may replace info_.
    const QUrl source = info_->imageURL();
    // Set before the destination is asked for, so that another save() meanwhile returns at the
    // guard.
    saving_ = true;
    notice_.reset();
    render();
    const std::optional<QString> destination =
        chooseOfficialGroupSaveLocation(QStringLiteral("Skyvane-official-group.png"));
    if (token.isCancelled())
        co_return;
    // Backing out of the choice is no failure: the button is freed and no notice appears.
    if (!destination) {
        saving_ = false;
        render();
        co_return;
    }
    std::optional<QString> notice;
    try {
        auto downloading = downloadOfficialGroupImage(source, token);
        const QByteArray bytes = co_await std::move(downloading);
        if (token.isCancelled())
            co_return;
        // The write returns a text when there is something to report. An empty result means
        // success, and the notice then says the image was saved.
        notice =
            writeOfficialGroupImage(*destination, bytes).value_or(localizedText(QStringLiteral("已保存")));
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        if (token.isCancelled())
            co_return;
        // Kept in a local like the success text, then both reach notice_ through the same lines
        // below.
        notice = describeError(std::current_exception());
    }
    notice_ = notice;
    saving_ = false;
    render();
}

void SVOfficialGroupDialog::hideGroup() {
    auto hiding = runHide();
    Q_UNUSED(hiding);
}

// Runs the owner's hide action and closes the dialog if it succeeds; a failure leaves it open with
// the reason as its notice. The action receives no token, so destroying the dialog does not call
// it off.
QCoro::Task<void> SVOfficialGroupDialog::runHide() {
    if (hiding_ || saving_ || closing_)
        co_return;
    const CancellationToken token = tasks_.token();
    hiding_ = true;
    notice_.reset();
    render();
    std::optional<QString> failure;
    try {
        auto hiding = onHide_();
        co_await std::move(hiding);
    } catch (...) {
        // Held in a local because the token has not been checked yet, and notice_ may belong to a
        // dialog that is gone.
        failure = describeError(std::current_exception());
    }
    if (token.isCancelled())
        co_return;
    hiding_ = false;
    if (failure) {
        notice_ = failure;
        render();
        co_return;
    }
    render();
    closeDialog();
}

OfficialGroupSheetLayer::OfficialGroupSheetLayer(QWidget* window, SVOfficialGroupDialog* content)
    : QWidget(window), content_(content) {
    setObjectName(QStringLiteral("officialGroupSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The layer becomes the dialog's parent and so its owner. Changing the parent hides a widget,
    // which is why content->show() follows below.
    content->setParent(this);
    // Read before the dialog takes the focus, so the destructor can give it back to the widget
    // that had it.
    previousFocus_ = window->focusWidget();
    window->installEventFilter(this);
    // Focus can land on any widget of the window, so the whole application is watched; the filter
    // on the window serves its resizes and new children.
    qApp->installEventFilter(this);
    connect(content, &SVOfficialGroupDialog::revealChanged, this, qOverload<>(&QWidget::update));
    connect(content, &QObject::destroyed, this, &QObject::deleteLater);
    // Positioned before being shown, so the first frame already covers the window.
    place();
    show();
    raise();
    content->show();
    content->setFocus(Qt::OtherFocusReason);
}

OfficialGroupSheetLayer::~OfficialGroupSheetLayer() {
    // The guarded pointer is empty if that widget was destroyed while the sheet was up.
    if (previousFocus_)
        previousFocus_->setFocus(Qt::OtherFocusReason);
}

void OfficialGroupSheetLayer::place() {
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    if (content_) {
        // In a 1000 by 700 window the 460 by 560 content lands at (270, 70). In a window narrower
        // than the content the left edge turns negative and both sides are cut alike.
        QRect area(QPoint(0, 0), content_->size());
        area.moveCenter(rect().center());
        content_->setGeometry(area);
    }
}

bool OfficialGroupSheetLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ZOrderChange)
            raise();
        return false;
    }
    // The page beneath takes no keyboard while the sheet is up: focus that lands on it comes back.
    if (event->type() == QEvent::FocusIn && content_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Other windows keep their focus, as do widgets inside the sheet. The return is put off to
        // the next turn of the event loop so the current focus change can finish first, and the
        // guarded pointer covers a dialog that goes in between.
        if (widget && widget->window() == window() && widget != this && !isAncestorOf(widget))
            QTimer::singleShot(0, content_, [dialog = content_] {
                if (dialog)
                    dialog->setFocus(Qt::OtherFocusReason);
            });
    }
    // Events are observed here, never swallowed, so the application goes on as usual.
    return false;
}

void OfficialGroupSheetLayer::paintEvent(QPaintEvent*) {
    if (!content_)
        return;
    QPainter painter(this);
    QColor shade(Qt::black);
    // At a reveal of 0.5 the shade's alpha is 0.42 * 0.5 = 0.21. The clamp keeps the spring's
    // overshoot from darkening the window beyond 0.42.
    shade.setAlphaF(float(kGroupBackdropOpacity * std::clamp(content_->reveal(), 0.0, 1.0)));
    painter.fillRect(rect(), shade);
}

void OfficialGroupSheetLayer::mousePressEvent(QMouseEvent* event) {
    if (content_)
        content_->closeDialog();
    // Accepted even when the dialog is gone, so the press does not reach the window beneath.
    event->accept();
}

} // namespace skyvane
