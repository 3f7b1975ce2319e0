#include "net/Preferences.h"

#include <QSettings>

namespace skyvane {

Preferences& Preferences::shared() {
    static Preferences* instance = new Preferences();
    return *instance;
}

Preferences::Preferences()
    : settings_(std::make_unique<QSettings>(QStringLiteral("Skyvane"), QStringLiteral("Skyvane"))) {}

Preferences::~Preferences() = default;

QVariant Preferences::value(const QString& key, const QVariant& fallback) const {
    std::lock_guard lock(mutex_);
    return settings_->value(key, fallback);
}

QString Preferences::text(const QString& key, const QString& fallback) const {
    const QVariant v = value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return fallback;
    return v.toString();
}

bool Preferences::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->contains(key);
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    {
        std::lock_guard lock(mutex_);
        settings_->setValue(key, value);
        // Written through at once: the store lives until the process ends and is never
        // destroyed, so a write left for later would be lost at quit or at the session's end.
        settings_->sync();
    }
    Q_EMIT changed(key);
}

void Preferences::remove(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        settings_->remove(key);
        settings_->sync();
    }
    Q_EMIT changed(key);
}

} // namespace skyvane
