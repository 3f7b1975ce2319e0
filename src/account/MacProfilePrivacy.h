#pragma once

#include "model/ProfileRecords.h"
#include "ui/KeyedLoad.h"

#include <QGroupBox>
#include <optional>

class QCheckBox;
class QPushButton;

namespace skyvane {

class MacActionState;

// The section "隐私": the two privacy switches of the signed-in member's profile, loaded when the
// section is shown and whenever the member changes, edited locally and stored with "保存".
class MacProfilePrivacy : public QGroupBox {
    Q_OBJECT
public:
    explicit MacProfilePrivacy(QWidget* parent = nullptr);

    MacActionState* action() const { return action_; }
    const std::optional<SharedProfilePrivacy>& privacy() const { return privacy_; }
    std::optional<qint64> owner() const { return owner_; }
    void setDiscoverable(bool on);
    void setAllowPrivateMessages(bool on);

    // "重新加载" and "保存"; each returns when it is over and never throws.
    QCoro::Task<void> reload();
    QCoro::Task<void> save();

Q_SIGNALS:
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(std::optional<KeyedLoad::Run> run);
    QCoro::Task<void> fetchStep(std::optional<KeyedLoad::Run> run, std::optional<qint64> member);
    QCoro::Task<void> saveStep();
    bool ownerHolds() const;
    void memberChanged();
    void retranslate();
    void sync();

    MacActionState* action_;
    KeyedLoad* load_;
    std::optional<SharedProfilePrivacy> privacy_;
    std::optional<qint64> owner_;
    QPushButton* reload_;
    QCheckBox* discoverable_;
    QCheckBox* allowPrivateMessages_;
    QPushButton* save_;
};

} // namespace skyvane
