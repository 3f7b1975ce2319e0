#pragma once

#include "account/MacMailPreference.h"
#include "net/CancellationToken.h"
#include "ui/KeyedLoad.h"

#include <QGroupBox>
#include <QList>
#include <optional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace skyvane {

class MacActionState;

// The section "邮件通知": whether the server may send the signed-in member notification e-mails,
// and for which of the categories it offers. Loaded when shown and whenever the member changes,
// edited locally and stored with "保存".
class MacMailSettings : public QGroupBox {
    Q_OBJECT
public:
    explicit MacMailSettings(QWidget* parent = nullptr);

    MacActionState* action() const { return action_; }
    // As last received, with the member's unsaved edits; none while loading or after a refusal.
    const std::optional<MacMailPreference>& value() const { return value_; }
    void setMailEnabled(bool on);
    void setCategory(const QString& key, bool on);

    // "重新加载" and "保存"; each returns when it is over and never throws.
    QCoro::Task<void> reload();
    QCoro::Task<void> save();

Q_SIGNALS:
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(std::optional<KeyedLoad::Run> run);
    QCoro::Task<void> saveStep();
    void memberChanged();
    void retranslate();
    void rebuildCategories();
    void sync();

    MacActionState* action_;
    KeyedLoad* load_;
    CancellationSource reloads_;
    std::optional<MacMailPreference> value_;
    std::optional<qint64> shownFor_; // the member whose choices value_ holds
    QPushButton* reload_;
    QCheckBox* enabled_;
    QWidget* categoryBox_;
    QVBoxLayout* categoryRows_;
    QList<QCheckBox*> categorySwitches_;
    QPushButton* save_;
};

} // namespace skyvane
