#include "ui/MacNavigationStack.h"

#include "net/Localization.h"
#include "ui/KeyedView.h"
#include "ui/MacFocusRing.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QStyleOption>
#include <QVBoxLayout>

namespace skyvane {

MacNavigationStack::MacNavigationStack(QWidget* parent)
    : QWidget(parent), frames_(new QStackedLayout()),
      backShortcut_(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this)) {
    setObjectName(QStringLiteral("navigationStack"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Every page stays shown under the ones pushed over it, so a covered page neither stops nor
    // reloads what it loads and is as it was when the user comes back; it only takes no input.
    frames_->setStackingMode(QStackedLayout::StackAll);
    layout->addLayout(frames_);
    // A click on a sidebar row or a toolbar leaves the keyboard outside the stack, yet the key
    // still means "back" while a pushed page shows: it is the window's, and the window decides
    // which of its stacks goes back. Every stack with a pushed page holds the same key, so each
    // press reaches one of them, plainly or as ambiguous; either way the same stack goes back.
    backShortcut_->setContext(Qt::WindowShortcut);
    const auto backInThisWindow = [this] {
        if (MacNavigationStack* target = backTarget(window()))
            target->back();
    };
    connect(backShortcut_, &QShortcut::activated, this, backInThisWindow);
    connect(backShortcut_, &QShortcut::activatedAmbiguously, this, backInThisWindow);
    syncShortcut();
}

MacNavigationStack* MacNavigationStack::backTarget(QWidget* window) {
    if (!window)
        return nullptr;
    const auto canGoBack = [](const MacNavigationStack* stack) {
        return stack->depth() > 1 && stack->isVisible() && stack->isEnabled();
    };
    // The stack the keyboard is in, the innermost one with a page to leave.
    QWidget* focus = window->focusWidget();
    for (QWidget* w = focus; w && w != window->parentWidget(); w = w->parentWidget()) {
        auto* stack = qobject_cast<MacNavigationStack*>(w);
        if (stack && canGoBack(stack))
            return stack;
    }
    // Else the innermost shown one: a stack inside a pushed page goes back before the stack that
    // holds the page.
    MacNavigationStack* best = nullptr;
    int bestNesting = -1;
    QList<MacNavigationStack*> stacks = window->findChildren<MacNavigationStack*>();
    if (auto* self = qobject_cast<MacNavigationStack*>(window))
        stacks.prepend(self);
    for (MacNavigationStack* stack : std::as_const(stacks)) {
        if (!canGoBack(stack))
            continue;
        int nesting = 0;
        for (const QWidget* w = stack; w && w != window; w = w->parentWidget())
            ++nesting;
        if (nesting > bestNesting) {
            best = stack;
            bestNesting = nesting;
        }
    }
    return best;
}

void MacNavigationStack::setRoot(QWidget* root, QString titleKey) {
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it)
        discardWidget(it->frame);
    pages_.clear();
    if (!root)
        root = new QWidget();
    root->setEnabled(true);
    frames_->addWidget(root);
    frames_->setCurrentWidget(root);
    pages_.append(Entry{root, root, std::move(titleKey), true});
    syncShortcut();
    Q_EMIT currentChanged();
}

void MacNavigationStack::push(QWidget* page, QString titleKey, bool translate) {
    if (!page)
        return;
    if (pages_.isEmpty()) {
        setRoot(page, std::move(titleKey));
        return;
    }
    auto* frame = new QWidget();
    frame->setObjectName(QStringLiteral("navigationFrame"));
    auto* back = new QPushButton(frame);
    back->setObjectName(QStringLiteral("navigationBack"));
    back->setFlat(true);
    back->setAutoDefault(false);
    back->setCursor(Qt::PointingHandCursor);
    // The style draws no focus on a flat button.
    MacFocusRing::attach(back);
    auto* title = new QLabel(frame);
    title->setObjectName(QStringLiteral("navigationTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(8, 4, 8, 4);
    bar->addWidget(back);
    bar->addWidget(title, 1);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    frameLayout->addLayout(bar);
    frameLayout->addWidget(page, 1);
    connect(back, &QPushButton::clicked, this, [this] { this->back(); });
    pages_.append(Entry{frame, page, std::move(titleKey), translate, back, title});
    retranslate();
    // The bar's spacer mirrors the back button so the title stays centred.
    bar->addSpacing(back->sizeHint().width());
    // The top page paints its own background over the ones it covers.
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(backgroundRole());
    pages_[pages_.size() - 2].frame->setEnabled(false);
    frames_->addWidget(frame);
    frames_->setCurrentWidget(frame);
    syncShortcut();
    Q_EMIT currentChanged();
}

bool MacNavigationStack::back() {
    if (pages_.size() < 2)
        return false;
    const Entry top = pages_.takeLast();
    pages_.constLast().frame->setEnabled(true);
    frames_->setCurrentWidget(pages_.constLast().frame);
    // The page's own back button may be the sender: it goes from the event loop.
    discardWidget(top.frame);
    syncShortcut();
    Q_EMIT currentChanged();
    return true;
}

QWidget* MacNavigationStack::root() const {
    return pages_.isEmpty() ? nullptr : pages_.constFirst().page.data();
}

QWidget* MacNavigationStack::currentPage() const {
    return pages_.isEmpty() ? nullptr : pages_.constLast().page.data();
}

QString MacNavigationStack::currentTitleKey() const {
    return pages_.isEmpty() ? QString() : pages_.constLast().titleKey;
}

QPushButton* MacNavigationStack::backButton() const {
    return pages_.isEmpty() ? nullptr : pages_.constLast().back;
}

MacNavigationStack* MacNavigationStack::enclosing(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<MacNavigationStack*>(w))
            return stack;
    }
    return nullptr;
}

void MacNavigationStack::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MacNavigationStack::retranslate() {
    const auto shownTitle = [](const Entry& entry) {
        return entry.translate ? localizedText(entry.titleKey) : entry.titleKey;
    };
    for (qsizetype i = 1; i < pages_.size(); ++i) {
        const Entry& entry = pages_[i];
        entry.back->setText(QStringLiteral("‹ ") + shownTitle(pages_[i - 1]));
        entry.title->setText(shownTitle(entry));
    }
}

void MacNavigationStack::syncShortcut() {
    // Only a stack with somewhere to go takes the key, so a stack nested in another's page does
    // not make the shortcut ambiguous while it sits at its root.
    backShortcut_->setEnabled(pages_.size() > 1);
}

bool pushDestination(const QWidget* from, QWidget* destination, const QString& titleKey, bool translate) {
    MacNavigationStack* stack = MacNavigationStack::enclosing(from);
    if (!stack) {
        delete destination;
        return false;
    }
    stack->push(destination, titleKey, translate);
    return true;
}

MacNavigationLink::MacNavigationLink(Destination destination, QString titleKey, QWidget* parent,
                                     bool translate)
    : QAbstractButton(parent), destination_(std::move(destination)), titleKey_(std::move(titleKey)),
      translate_(translate) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Text inside draws as text on a page, not as button text, so the colours labels set apply.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (destination_)
            pushDestination(this, destination_(), titleKey_, translate_);
    });
}

QSize MacNavigationLink::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize(40, 24);
}

QSize MacNavigationLink::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void MacNavigationLink::paintEvent(QPaintEvent*) {
    if (!underMouse() && !isDown() && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(isDown() ? 0.16 : 0.08);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, tint);
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1.5));
        painter.drawPath(path);
    }
}

void MacNavigationLink::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

MacNavigationLink* makeTitledNavigationLink(MacNavigationLink::Destination destination,
                                            const QString& titleKey, const QString& objectName,
                                            QWidget* parent) {
    auto* link = new MacNavigationLink(std::move(destination), titleKey, parent);
    link->setObjectName(objectName);
    auto* row = new QHBoxLayout(link);
    row->setContentsMargins(12, 10, 12, 10);
    QLabel* title = makeStyledLabel(localizedText(titleKey), TextStyle::Body, link);
    title->setObjectName(QStringLiteral("linkTitle"));
    title->setProperty("titleKey", titleKey);
    row->addWidget(title);
    row->addStretch(1);
    QLabel* chevron = makeStyledLabel(QStringLiteral("›"), TextStyle::Body, link);
    applyTextTone(chevron, TextTone::Secondary);
    row->addWidget(chevron);
    return link;
}

} // namespace skyvane
