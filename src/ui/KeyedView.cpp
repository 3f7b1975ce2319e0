/*
 * Swaps a single child widget when a key function returns a different string. The session's user
 * change and outside callers both enter through refresh(), which compares before it rebuilds, so
 * an unchanged key keeps the current content and its state.
 */
#include "ui/KeyedView.h"

#include "net/MacSession.h"

#include <QVBoxLayout>

namespace skyvane {

KeyedView::KeyedView(KeyFunction key, Builder build, QWidget* parent)
    : QWidget(parent), keyFunction_(std::move(key)), build_(std::move(build)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&MacSession::shared(), &MacSession::userChanged, this, &KeyedView::refresh);
    // The first build bypasses refresh(): an empty first key would equal the default key_ and
    // leave the view without content.
    key_ = keyFunction_();
    rebuild();
}

void KeyedView::refresh() {
    const QString key = keyFunction_();
    if (key == key_)
        return;
    key_ = key;
    rebuild();
}

void discardWidget(QWidget* widget) {
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void KeyedView::rebuild() {
    discardWidget(content_);
    content_ = build_();
    // A builder may return null; an empty widget then takes its place, so the layout and the
    // signal still get a real one.
    if (!content_)
        content_ = new QWidget();
    layout()->addWidget(content_);
    Q_EMIT rebuilt(content_);
}

} // namespace skyvane
