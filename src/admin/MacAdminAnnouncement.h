#pragma once

#include "net/CancellationToken.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace skyvane {

class KeyedLoad;
class MacActionState;

// The staff console's announcement: the banner text with its switch beside the pop-up text, loaded
// each time the page is shown and saved whole with "保存" or Ctrl+S. The texts go out exactly as
// edited; the page checks no permission (the console offers it only to those it admits).
class MacAdminAnnouncement : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaneMinimumWidth = 300;

    explicit MacAdminAnnouncement(QWidget* parent = nullptr);
    ~MacAdminAnnouncement() override;

    QString banner() const;
    QString popup() const;
    bool enabled() const;
    MacActionState* action() const { return action_; }

    // Fills the three fields from the server; throws its refusal ("加载失败" without a message).
    QCoro::Task<void> load(CancellationToken cancel = {});
    // Sends the three fields; "已保存" in the alert once the server took them.
    QCoro::Task<void> save();
    // "保存" and Ctrl+S: a save through the action state, ignored while another action runs.
    void requestSave();

    QPlainTextEdit* bannerField() const { return banner_; }
    QPlainTextEdit* popupField() const { return popup_; }
    QCheckBox* bannerSwitch() const { return enabled_; }
    QToolButton* saveButton() const { return save_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void syncChrome();
    void retranslate();

    MacActionState* action_;
    QLabel* title_;
    QToolButton* save_;
    QLabel* bannerHeading_;
    QCheckBox* enabled_;
    QPlainTextEdit* banner_;
    QLabel* popupHeading_;
    QPlainTextEdit* popup_;
    KeyedLoad* load_;
};

} // namespace skyvane
