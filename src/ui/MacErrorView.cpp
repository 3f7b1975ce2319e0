/*
 * Shows a failure text beside a warning symbol, with a button that starts the caller's retry
 * coroutine. A press hands a copy of the action to runErrorViewRetry(), which logs what is thrown
 * and never touches the banner. setFailure() turns an optional text into a shown or hidden banner,
 * and retranslate() renews the button label, text colour and symbol after a language or palette
 * change.
 */
#include "ui/MacErrorView.h"

#include "net/Localization.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <exception>

namespace skyvane {

namespace {

// The run holds its own copy of the action, so it outlives the banner that started it.
QCoro::Task<void> runErrorViewRetry(MacErrorView::Retry retry) {
    // Nobody awaits this run, so an exception that got past here would go unnoticed. The call to
    // retry() is inside the block too, as it can throw before it returns a task.
    try {
        auto running = retry();
        co_await std::move(running);
    } catch (const std::exception& error) {
        qWarning() << "retry failed:" << error.what();
    } catch (...) {
        qWarning() << "retry failed";
    }
}

} // namespace

MacErrorView::MacErrorView(QString message, Retry retry, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), retry_(std::move(retry)), symbol_(new QLabel(this)),
      messageLabel_(new QLabel(this)), retryButton_(new QPushButton(this)) {
    setObjectName(QStringLiteral("errorView"));
    messageLabel_->setObjectName(QStringLiteral("errorMessage"));
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setWordWrap(true);
    messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageLabel_->setText(message_);
    retryButton_->setObjectName(QStringLiteral("errorRetryButton"));
    connect(retryButton_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so without an action a press does nothing.
        if (!retry_)
            return;
        // The task object goes away when this handler ends, but the run continues: a QCoro task
        // starts at once and does not need the object to finish.
        auto running = runErrorViewRetry(retry_);
        Q_UNUSED(running);
    });

    auto* layout = new QHBoxLayout(this);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(symbol_, 0, Qt::AlignVCenter);
    // The message takes the spare width, which keeps the button at the far edge.
    layout->addWidget(messageLabel_, 1, Qt::AlignVCenter);
    layout->addStretch(0);
    layout->addWidget(retryButton_, 0, Qt::AlignVCenter);
    retranslate();
}

void MacErrorView::setMessage(QString message) {
    message_ = std::move(message);
    messageLabel_->setText(message_);
}

void MacErrorView::setFailure(const std::optional<QString>& failure) {
    // Without a failure the last text stays in place and is only hidden, so message() still
    // returns it.
    if (failure)
        setMessage(*failure);
    setVisible(failure.has_value());
}

void MacErrorView::retranslate() {
    retryButton_->setText(localizedLabel(QStringLiteral("重试")));
    // The colour comes from the banner's palette, so it has to be applied again after each palette
    // change.
    applySecondaryTextColor(messageLabel_, palette());
    // The symbol is a square as high as one line of the message, so the two match in size.
    const int size = QFontMetrics(messageLabel_->font()).height();
    symbol_->setPixmap(
        symbolIcon(QStringLiteral("exclamationmark.triangle")).pixmap(size, size, QIcon::Disabled));
}

void MacErrorView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

} // namespace skyvane
