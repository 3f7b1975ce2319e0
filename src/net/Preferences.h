#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class QSettings;

namespace skyvane {

// The user's preferences ("sv.mac.language", "sv.mac.installation", ...), one store for the
// whole process. Reads are safe from any thread because the localisation lookup runs off the main
// thread too; `changed` is emitted on the thread that wrote the value.
class Preferences : public QObject {
    Q_OBJECT
public:
    static Preferences& shared();

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    QString text(const QString& key, const QString& fallback = {}) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

Q_SIGNALS:
    void changed(const QString& key);

private:
    Preferences();
    ~Preferences() override;
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

inline constexpr const char* kLanguageKey = "sv.mac.language";
inline constexpr const char* kAppearanceKey = "sv.mac.appearance";
inline constexpr const char* kInstallationKey = "sv.mac.installation";

} // namespace skyvane
