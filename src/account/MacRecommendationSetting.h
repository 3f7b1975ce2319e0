#pragma once

#include "ui/KeyedLoad.h"

#include <QWidget>
#include <optional>

class QCheckBox;

namespace skyvane {

class MacActionState;

// The switch "个性化推荐" of the signed-in member. It is not optimistic: it moves only once the
// server has taken the new value, and a refused save leaves it where it was, with the alert.
class MacRecommendationSetting : public QWidget {
    Q_OBJECT
public:
    explicit MacRecommendationSetting(QWidget* parent = nullptr);

    bool enabled() const { return enabled_; }
    // A load or a save is in flight; the switch is disabled. True until the first load ends.
    bool busy() const { return busy_; }
    // The last save failure, shown in the alert "提示" until it is closed.
    const std::optional<QString>& error() const;
    MacActionState* alertState() const { return alert_; }
    QCheckBox* toggle() const { return switch_; }

    // Flipping the switch: saves `on` and shows it once the server took it. Never throws.
    QCoro::Task<void> change(bool on);

Q_SIGNALS:
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    void setBusy(bool busy);
    void sync();

    bool enabled_ = false;
    bool busy_ = true;
    quint64 generation_ = 0; // a change of member makes every save in flight stale
    MacActionState* alert_;
    KeyedLoad* load_;
    QCheckBox* switch_;
};

} // namespace skyvane
