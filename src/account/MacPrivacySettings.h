#pragma once

#include "model/PushPreferences.h"
#include "ui/KeyedLoad.h"

#include <QList>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace skyvane {

class MacMailSettings;

// The settings window's notification tab: the e-mail section, the desktop's notification
// permission and the member's push-notification switches, which the server keeps per member.
// The switches are edited locally and sent with "保存"; they always belong to the member they were
// loaded for, and are dropped the moment another member is signed in.
class MacPrivacySettings : public QWidget {
    Q_OBJECT
public:
    explicit MacPrivacySettings(QWidget* parent = nullptr);

    const std::optional<PushPreferences>& preferences() const { return preferences_; }
    const std::optional<QString>& error() const { return error_; }
    bool saving() const { return saving_; }
    MacMailSettings* mailSection() const { return mail_; }
    QWidget* permissionSection() const { return permission_; }

    // A switch's edit, in memory only; ignored while nothing is loaded. `index` follows the order
    // of the fourteen switches on screen, "自定义通知" first.
    void setSwitch(int index, bool on);
    // "保存": sends the switches as they are now. Returns when it is over; never throws.
    QCoro::Task<void> save();

    // The fourteen labels, in the order shown.
    static QList<QString> switchLabels();

Q_SIGNALS:
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    void memberChanged();
    void setError(std::optional<QString> error);
    void retranslate();
    void sync();

    KeyedLoad* load_;
    std::optional<PushPreferences> preferences_;
    std::optional<qint64> owner_; // the member the switches were loaded for
    std::optional<QString> error_;
    bool saving_ = false;
    quint64 generation_ = 0; // bumped at each change of member: older replies are dropped
    QScrollArea* scroll_;
    MacMailSettings* mail_;
    QWidget* permission_;
    QLabel* signedOut_;
    QWidget* progress_;
    QList<QCheckBox*> switches_;
    QPushButton* save_;
    QLabel* errorLabel_;
};

} // namespace skyvane
