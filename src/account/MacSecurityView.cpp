/*
 * Builds the account security page and keeps its device list tied to the signed-in member. Loads
 * start from load_, from refresh() or after a sign-out, and all pass through loadDevices(), which
 * stores a reply only if the same member is still signed in. Signing a device out goes from
 * askToRevoke() through the dialog to revoke() and revokeStep(), with revoking_ holding the device
 * in question. Rows are never edited in place: a new list, a busy change or a language change
 * rebuilds them all.
 */
#include "account/MacSecurityView.h"

#include "account/AccountEndpoints.h"
#include "account/MacAccountDeletion.h"
#include "account/MacPasswordFlow.h"
#include "account/MacProfilePrivacy.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace skyvane {

namespace {

// Neither the box nor the content needs a parent here: the layout makes the content a child of the
// box, and the caller must add the box to a layout of its own.
QGroupBox* securitySection(const QString& name, QWidget* content) {
    auto* box = new QGroupBox();
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    return box;
}

} // namespace

// The steps depend on their order: retranslate() comes last because it dereferences the title,
// both links and the devices box, and through rebuildRows() also deviceRows_ and action_.
MacSecurityView::MacSecurityView(QWidget* parent)
    : QWidget(parent), action_(new MacActionState(this)), load_(nullptr), privacy_(new MacProfilePrivacy),
      title_(nullptr), passwordLink_(nullptr), deletionLink_(nullptr), devicesBox_(nullptr),
      deviceRows_(nullptr), refresh_(new QPushButton) {
    setObjectName(QStringLiteral("securityView"));

    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(16);
    QLabel* title = makeStyledLabel(QString(), TextStyle::Title3, column, QFont::DemiBold);
    title->setObjectName(QStringLiteral("securityTitle"));
    title_ = title;
    layout->addWidget(title);

    auto* passwordLink = makeTitledNavigationLink(
        [] {
            auto* flow = new MacPasswordFlow(true);
            // A changed password, or the member gone, ends the page.
            connect(flow, &MacPasswordFlow::finished, flow, [flow] {
                // The zero timer leaves the page change to the event loop, so the flow is not
                // removed while it is still emitting finished(). With the flow as context, the
                // timer is dropped if the flow dies first.
                QTimer::singleShot(0, flow, [flow] {
                    MacNavigationStack* stack = MacNavigationStack::enclosing(flow);
                    // Going back is right only while the flow is the page on show; otherwise
                    // back() would leave some other page.
                    if (stack && stack->currentPage() == flow)
                        stack->back();
                });
            });
            return flow;
        },
        QStringLiteral("更改密码"), QStringLiteral("changePasswordLink"), nullptr);
    passwordLink_ = passwordLink;
    layout->addWidget(securitySection(QStringLiteral("passwordSection"), passwordLink));

    layout->addWidget(privacy_);

    auto* devicesBox = new QGroupBox(column);
    devicesBox->setObjectName(QStringLiteral("devicesSection"));
    devicesBox_ = devicesBox;
    auto* devicesLayout = new QVBoxLayout(devicesBox);
    devicesLayout->setContentsMargins(16, 12, 16, 12);
    devicesLayout->setSpacing(10);
    // The rows get a host of their own, so rebuildRows() can empty the layout without touching the
    // refresh button below it. It finds this host again through deviceRows_->parentWidget().
    auto* rowsHost = new QWidget(devicesBox);
    deviceRows_ = new QVBoxLayout(rowsHost);
    deviceRows_->setContentsMargins(0, 0, 0, 0);
    deviceRows_->setSpacing(10);
    devicesLayout->addWidget(rowsHost);
    refresh_->setObjectName(QStringLiteral("devicesRefresh"));
    refresh_->setAutoDefault(false);
    devicesLayout->addWidget(refresh_, 0, Qt::AlignLeft);
    layout->addWidget(devicesBox);

    auto* deletionLink =
        makeTitledNavigationLink([] { return new MacAccountDeletion(); }, QStringLiteral("注销账号"),
                                 QStringLiteral("accountDeletionLink"), nullptr);
    deletionLink_ = deletionLink;
    layout->addWidget(securitySection(QStringLiteral("deletionSection"), deletionLink));
    layout->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(makeCentredScrollArea(column, 640));

    new ActionAlert(this, action_);
    // The inner lambda copies run, so the check can still be asked after this callback has
    // returned and the reply comes in.
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) {
        return loadDevices(run.token(), [run] { return run.isCurrent(); });
    });
    connect(load_, &KeyedLoad::failed, this,
            [this](const QString& message) { action_->setMessage(message); });
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacSecurityView::memberChanged);
    // A row's button gets its enabled state when it is built, so a busy change has to build the
    // rows again.
    connect(action_, &MacActionState::busyChanged, this, &MacSecurityView::rebuildRows);
    connect(refresh_, &QPushButton::clicked, this, &MacSecurityView::refresh);
    retranslate();
}

void MacSecurityView::refresh() {
    // Not cancelled by later loads: the last reply to arrive wins, each checked for its member.
    const std::optional<qint64> member = MacSession::shared().userID();
    const QPointer<MacSecurityView> self(this);
    // The coroutine lambda captures nothing and takes its state as parameters. Parameters are
    // copied into the coroutine frame, while captures would die with the temporary lambda at the
    // end of this statement, before the reply arrives.
    [](QPointer<MacSecurityView> view, std::optional<qint64> started) -> QCoro::Task<void> {
        try {
            auto loading = view->loadDevices(
                {}, [view, started] { return view && MacSession::shared().userID() == started; });
            co_await std::move(loading);
        } catch (...) {
            // A failure is shown only to the member who asked: if member 7 pressed refresh and
            // member 9 is signed in by now, the message is dropped.
            if (view && MacSession::shared().userID() == started)
                view->action_->setMessage(describeError(std::current_exception()));
        }
    }(self, member);
}

// Without a member it empties the list at once and sends nothing. Otherwise the reply must pass
// two checks before it replaces the list, and an exception from the request goes on to the caller,
// which decides how to show it.
QCoro::Task<void> MacSecurityView::loadDevices(CancellationToken token, std::function<bool()> stillWanted) {
    const std::optional<qint64> member = MacSession::shared().userID();
    if (!member) {
        devices_.clear();
        listedMember_.reset();
        rebuildRows();
        co_return;
    }
    auto listing = fetchLoginDevices(token);
    MacDevicesResponse reply = co_await std::move(listing);
    // This check must come before any use of a member: the callers refresh() and revokeStep() test
    // a QPointer in it, and after the wait the view may be gone.
    if (!stillWanted())
        co_return;
    // The reply must name the member it was requested for, and that member must still be signed
    // in. If 7 asked and the reply or the session says 9, the list stays as it was.
    if (!reply.success || reply.userID != *member || MacSession::shared().userID() != member)
        co_return;
    devices_ = std::move(reply.devices);
    // Set together with devices_, so memberChanged() can tell whose devices are listed.
    listedMember_ = member;
    rebuildRows();
}

// revoking_ is the state and the dialog only follows it, so each change of revoking_ is followed
// by syncDialog().
void MacSecurityView::askToRevoke(const MacLoginDevice& device) {
    revoking_ = device;
    syncDialog();
}

void MacSecurityView::cancelRevoke() {
    revoking_.reset();
    syncDialog();
}

QCoro::Task<void> MacSecurityView::revoke() {
    if (!revoking_)
        co_return;
    const std::optional<qint64> member = MacSession::shared().userID();
    if (!member)
        co_return;
    // Copied before the reset below, which destroys the stored device.
    MacLoginDevice device = *revoking_;
    revoking_.reset();
    syncDialog();
    // The member is fixed at the moment of confirming, so revokeStep() can notice a change of
    // member during the request.
    auto running = action_->run([this, device, member] { return revokeStep(device, *member); });
    co_await std::move(running);
}

QCoro::Task<void> MacSecurityView::revokeStep(MacLoginDevice device, qint64 member) {
    const QPointer<MacSecurityView> self(this);
    auto revoking = revokeLoginDevice(device.id, member);
    const MacRevokeResponse reply = co_await std::move(revoking);
    // Nothing here touches the view, so the check works even if the page has closed. Throwing
    // hands the failure to the action that runs this step.
    if (!reply.success || reply.userID != member || MacSession::shared().userID() != member)
        throw APIError::unauthorized();
    // Handled before the test of self: the session has to end even when the page is already gone.
    if (reply.revokedCurrent) {
        // The server already dropped this installation's token: no logout request to send.
        MacSession::shared().expire();
        co_return;
    }
    if (!self)
        co_return;
    // The list is read again from the server instead of removing one row here. A failed reload
    // leaves this step as an exception, like a failed sign-out.
    auto loading =
        loadDevices({}, [self, member] { return self && MacSession::shared().userID() == member; });
    co_await std::move(loading);
}

// The list belongs to one member: it goes at once when someone else signs in or out.
void MacSecurityView::memberChanged() {
    // Two empty values also count as equal, so a signal that brings no change of member keeps the
    // list and an open question.
    if (MacSession::shared().userID() == listedMember_)
        return;
    devices_.clear();
    listedMember_.reset();
    // A pending question goes too, or its confirmation would name a device of the previous member.
    revoking_.reset();
    syncDialog();
    rebuildRows();
}

// Builds one row per entry of devices_, in list order, after discarding the old ones. Pointers to
// row widgets must not be kept across a call.
void MacSecurityView::rebuildRows() {
    discardLayoutItems(deviceRows_);
    const bool busy = action_->busy();
    QWidget* host = deviceRows_->parentWidget();
    for (const MacLoginDevice& device : std::as_const(devices_)) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("deviceRow"));
        row->setProperty("deviceID", device.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(5);
        auto* name = new MacElidedLabel(device.name, row);
        name->setObjectName(QStringLiteral("deviceName"));
        texts->addWidget(name);
        // A device without a last active time gets an empty line here.
        QLabel* lastActive =
            makeStyledLabel(device.lastActiveAt.value_or(QString()), TextStyle::Caption, row);
        lastActive->setObjectName(QStringLiteral("deviceLastActive"));
        applyTextTone(lastActive, TextTone::Secondary);
        texts->addWidget(lastActive);
        line->addLayout(texts, 1);
        if (device.isCurrent) {
            QLabel* current =
                makeStyledLabel(localizedText(QStringLiteral("当前设备")), TextStyle::Body, row);
            current->setObjectName(QStringLiteral("deviceCurrent"));
            applyTextTone(current, TextTone::Secondary);
            line->addWidget(current);
        }
        // The current device has this button as well; revokeStep() then ends the session when the
        // reply says so.
        auto* signOut = new QPushButton(localizedLabel(QStringLiteral("退出登录")), row);
        signOut->setObjectName(QStringLiteral("deviceRevoke"));
        signOut->setAutoDefault(false);
        signOut->setEnabled(!busy);
        applyDestructiveTone(signOut);
        // The device is captured by copy, because the loop variable refers into devices_, which a
        // later load replaces.
        connect(signOut, &QPushButton::clicked, this, [this, device] { askToRevoke(device); });
        line->addWidget(signOut);
        deviceRows_->addWidget(row);
    }
    // Emitted on every rebuild, so also after a busy or language change with the same devices.
    Q_EMIT devicesChanged();
}

// Brings the dialog in line with revoking_: a device without a dialog opens one, a dialog without
// a device is closed, and in the other two cases nothing happens.
void MacSecurityView::syncDialog() {
    if (revoking_ && !dialog_) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, localizedText(QStringLiteral("退出此设备？")),
                            localizedText(QStringLiteral("退出此设备？")), QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("revokeDialog"));
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        // Each box serves one question. When it is deleted the QPointer dialog_ becomes null, and
        // the next question can open a new one.
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* confirm =
            box->addButton(localizedLabel(QStringLiteral("退出登录")), QMessageBox::DestructiveRole);
        confirm->setObjectName(QStringLiteral("revokeConfirm"));
        // Signing out is not undone by a stray Return.
        box->setDefaultButton(
            box->addButton(localizedLabel(QStringLiteral("取消")), QMessageBox::RejectRole));
        // Every way of closing ends here, Escape included, and anything but the confirm button
        // counts as a cancel.
        connect(box, &QMessageBox::finished, this, [this, box, confirm] {
            if (box->clickedButton() == confirm) {
                // The task is not awaited; it runs on by itself and revoke() passes its work to
                // action_.
                auto revoking = revoke();
                Q_UNUSED(revoking);
            } else {
                cancelRevoke();
            }
        });
        dialog_ = box;
        // open() returns at once, so the answer arrives only through finished().
        box->open();
    } else if (!revoking_ && dialog_) {
        dialog_->close();
    }
}

void MacSecurityView::retranslate() {
    setWindowTitle(localizedText(QStringLiteral("登录与安全")));
    static_cast<QLabel*>(title_)->setText(localizedText(QStringLiteral("登录与安全")));
    // Each link label keeps its untranslated key in a property. Translating from the key works
    // after any number of language changes, which the text on show would not allow.
    for (QWidget* link : {passwordLink_, deletionLink_}) {
        if (auto* label = link->findChild<QLabel*>(QStringLiteral("linkTitle")))
            label->setText(localizedText(label->property("titleKey").toString()));
    }
    static_cast<QGroupBox*>(devicesBox_)->setTitle(localizedText(QStringLiteral("登录设备")));
    refresh_->setText(localizedLabel(QStringLiteral("刷新")));
    // Row texts are translated while the rows are built, so they need a rebuild.
    rebuildRows();
}

void MacSecurityView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
