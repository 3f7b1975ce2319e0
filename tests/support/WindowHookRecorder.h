#pragma once

// Records every open and dismiss request of the window hooks while it exists ("photo:42",
// "upload:") and puts the previous hooks back when destroyed. Header only: the test links the
// library that holds ui/WindowHooks.

#include "ui/WindowHooks.h"

#include <QStringList>

namespace skyvane::test {

class WindowHookRecorder {
public:
    WindowHookRecorder()
        : previousOpen_(setOpenWindowHook(
              [this](const QString& id, std::optional<qint64> value) { opened_.append(text(id, value)); })),
          previousDismiss_(setDismissWindowHook([this](const QString& id, std::optional<qint64> value) {
              dismissed_.append(text(id, value));
          })) {}
    ~WindowHookRecorder() {
        setOpenWindowHook(std::move(previousOpen_));
        setDismissWindowHook(std::move(previousDismiss_));
    }
    WindowHookRecorder(const WindowHookRecorder&) = delete;
    WindowHookRecorder& operator=(const WindowHookRecorder&) = delete;

    const QStringList& opened() const { return opened_; }
    const QStringList& dismissed() const { return dismissed_; }
    void clear() {
        opened_.clear();
        dismissed_.clear();
    }

private:
    static QString text(const QString& id, std::optional<qint64> value) {
        return id + u':' + (value ? QString::number(*value) : QString());
    }

    QStringList opened_;
    QStringList dismissed_;
    WindowHook previousOpen_;
    WindowHook previousDismiss_;
};

} // namespace skyvane::test
