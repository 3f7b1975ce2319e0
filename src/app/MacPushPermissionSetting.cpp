/*
 * Shows the member what the push permission allows now and offers the button that fits. The
 * model's three change signals lead to sync(), which reads the model afresh, so no copy of its
 * state is kept here. Clicks go the other way, to the push service for the desktop's settings or
 * to the model for a permission request, and their outcome comes back through the same signals.
 */
#include "app/MacPushPermissionSetting.h"

#include "app/MacPushNotifications.h"
#include "net/Localization.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

MacPushPermissionSetting::MacPushPermissionSetting(MacPushNotifications& push, QWidget* parent)
    : QGroupBox(parent), push_(&push), denied_(nullptr), openSettings_(new QPushButton),
      request_(new QPushButton), message_(nullptr) {
    setObjectName(QStringLiteral("pushPermission"));
    openSettings_->setObjectName(QStringLiteral("pushOpenSettings"));
    request_->setObjectName(QStringLiteral("pushRequestPermission"));
    // Keeps a dialog around this section from taking either button as its default, where Enter
    // pressed in another field would trigger it.
    openSettings_->setAutoDefault(false);
    request_->setAutoDefault(false);
    denied_ = makeStyledLabel(QString(), TextStyle::Body, this);
    denied_->setObjectName(QStringLiteral("pushDenied"));
    denied_->setWordWrap(true);
    applyTextTone(denied_, TextTone::Secondary);
    message_ = makeStyledLabel(QString(), TextStyle::Caption, this);
    message_->setObjectName(QStringLiteral("pushMessage"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    applyTextTone(message_, TextTone::Secondary);

    // Installed on this widget, so addWidget() gives the two parentless buttons their parent and
    // owner.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(8);
    rows->addWidget(denied_);
    rows->addWidget(openSettings_, 0, Qt::AlignLeft);
    rows->addWidget(request_, 0, Qt::AlignLeft);
    rows->addWidget(message_);

    connect(&push, &MacPushNotifications::authorizationChanged, this, &MacPushPermissionSetting::sync);
    connect(&push, &MacPushNotifications::requestingChanged, this, &MacPushPermissionSetting::sync);
    connect(&push, &MacPushNotifications::messageChanged, this, &MacPushPermissionSetting::sync);
    connect(openSettings_, &QPushButton::clicked, this, [this] {
        // The service is looked up at each click, so one set later through setService() is the one
        // that opens the settings.
        if (push_ && push_->service())
            push_->service()->openNotificationSettings();
    });
    connect(request_, &QPushButton::clicked, this, [this] {
        if (!push_)
            return;
        // The task starts at once and runs on after its handle is gone, so the click returns
        // without waiting for the person's answer.
        auto asking = push_->requestPermission();
        Q_UNUSED(asking);
    });
    // Must follow the layout: sync() shows buttons, and showing a widget that has no parent yet
    // would open it as a window of its own.
    retranslate();
}

void MacPushPermissionSetting::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    // The person may have changed the permission in the desktop's settings meanwhile.
    if (push_) {
        auto refreshing = push_->refreshAuthorization();
        Q_UNUSED(refreshing);
    }
}

void MacPushPermissionSetting::retranslate() {
    setTitle(localizedText(QStringLiteral("系统通知")));
    denied_->setText(localizedText(QStringLiteral("请在系统设置中允许 Skyvane 发送通知。")));
    openSettings_->setText(localizedLabel(QStringLiteral("打开系统设置")));
    sync();
}

// Denied shows the explanation and the settings button and hides the request button. The other
// states show the request button: Authorized labels it "重新连接推送", while NotDetermined, Provisional
// and Ephemeral label it "允许通知". Since that label depends on the state, it is set here, and
// retranslate() ends by calling this.
void MacPushPermissionSetting::sync() {
    if (!push_)
        return;
    const PushService::Authorization status = push_->authorization();
    const bool denied = status == PushService::Authorization::Denied;
    denied_->setVisible(denied);
    openSettings_->setVisible(denied);
    request_->setVisible(!denied);
    request_->setText(localizedLabel(status == PushService::Authorization::Authorized
                                         ? QStringLiteral("重新连接推送")
                                         : QStringLiteral("允许通知")));
    // Disabled while a request is running, so a second click cannot start another.
    request_->setEnabled(!push_->requesting());
    message_->setVisible(push_->message().has_value());
    message_->setText(push_->message().value_or(QString()));
}

void MacPushPermissionSetting::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
