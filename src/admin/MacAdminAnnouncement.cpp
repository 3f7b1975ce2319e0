/*
 * Builds the page that edits the announcement and moves its two texts and the banner switch to and
 * from the server. Loading and saving are coroutines run through one action state, whose
 * busyChanged signal switches the save button. A refusal by the server is thrown out of the
 * coroutine, while a successful save sets a message. The fields themselves are the page's data:
 * load() writes into them and save() reads them, with no copy kept beside them.
 */
#include "admin/MacAdminAnnouncement.h"

#include "net/Errors.h"
#include "net/Localization.h"
#include "review/AdminAPI.h"
#include "ui/KeyedLoad.h"
#include "ui/MacActionState.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

QPlainTextEdit* makeAnnouncementEditor(const char* objectName) {
    auto* editor = new QPlainTextEdit();
    editor->setObjectName(QString::fromLatin1(objectName));
    // Tab moves the focus on instead of typing a tab character, so the keyboard can leave the
    // editor.
    editor->setTabChangesFocus(true);
    applyTextStyle(editor, TextStyle::Body);
    // The outline of the separator colour around a rounded field, with the text 8 points in.
    editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 6px; "
                       "padding: 8px; background: palette(base); }"));
    return editor;
}

// The header and editor come in without a parent; putting them in the pane's layout makes the pane
// their owner. The stretch of 1 gives the editor the spare height.
QWidget* makeAnnouncementPane(QWidget* header, QPlainTextEdit* editor) {
    auto* pane = new QWidget();
    pane->setMinimumWidth(MacAdminAnnouncement::kPaneMinimumWidth);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(header);
    layout->addWidget(editor, 1);
    return pane;
}

} // namespace

MacAdminAnnouncement::MacAdminAnnouncement(QWidget* parent)
    : QWidget(parent), action_(new MacActionState(this)), title_(new QLabel(this)),
      save_(new QToolButton(this)), bannerHeading_(new QLabel()), enabled_(new QCheckBox()),
      banner_(makeAnnouncementEditor("announcementBanner")), popupHeading_(new QLabel()),
      popup_(makeAnnouncementEditor("announcementPopup")) {
    setObjectName(QStringLiteral("MacAdminAnnouncement"));
    new ActionAlert(this, action_);

    applyTextStyle(title_, TextStyle::Title2, QFont::DemiBold);
    save_->setObjectName(QStringLiteral("announcementSave"));
    save_->setIcon(symbolIcon(QStringLiteral("checkmark")));
    save_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(save_, &QToolButton::clicked, this, &MacAdminAnnouncement::requestSave);
    auto* shortcut = new QAction(this);
    shortcut->setShortcut(QKeySequence::Save);
    // Ctrl+S works while the focus is on this page or a widget inside it, such as one of the
    // editors, and stays free for the rest of the window.
    shortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QAction::triggered, this, &MacAdminAnnouncement::requestSave);
    // A QAction's shortcut has no effect until the action has been added to a widget.
    addAction(shortcut);
    auto* barHost = new QWidget(this);
    auto* bar = new QHBoxLayout(barHost);
    bar->setContentsMargins(16, 10, 16, 10);
    bar->addWidget(title_);
    bar->addStretch(1);
    bar->addWidget(save_);

    enabled_->setObjectName(QStringLiteral("announcementShowBanner"));
    applyTextStyle(bannerHeading_, TextStyle::Headline);
    applyTextStyle(popupHeading_, TextStyle::Headline);
    auto* bannerHeader = new QWidget();
    auto* bannerRow = new QHBoxLayout(bannerHeader);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->addWidget(bannerHeading_);
    bannerRow->addStretch(1);
    bannerRow->addWidget(enabled_);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(makeAnnouncementPane(bannerHeader, banner_));
    splitter->addWidget(makeAnnouncementPane(popupHeading_, popup_));
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barHost);
    layout->addWidget(makeDivider(this));
    layout->addWidget(splitter, 1);

    connect(action_, &MacActionState::busyChanged, this, &MacAdminAnnouncement::syncChrome);
    // The load goes through the action state as well, so requestSave() turns down a save while
    // that state is busy with loading.
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) {
        return action_->run([this, token = run.token()] { return load(token); });
    });
    retranslate();
}

MacAdminAnnouncement::~MacAdminAnnouncement() = default;

QString MacAdminAnnouncement::banner() const {
    return banner_->toPlainText();
}

QString MacAdminAnnouncement::popup() const {
    return popup_->toPlainText();
}

bool MacAdminAnnouncement::enabled() const {
    return enabled_->isChecked();
}

QCoro::Task<void> MacAdminAnnouncement::load(CancellationToken cancel) {
    // The page may be destroyed while the reply is awaited. The guarded pointer turns null then,
    // so members are reached through it after the co_await.
    QPointer<MacAdminAnnouncement> self(this);
    AnnouncementResponse reply;
    try {
        auto fetching = AdminAPI::announcement(cancel);
        reply = co_await std::move(fetching);
    } catch (const CancelledError&) {
        co_return; // the page went away or another member signed in
    }
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("加载失败"))));
    // Checked again because a reply can still arrive after cancellation, and writing it would
    // overwrite the fields.
    if (!self || cancel.isCancelled())
        co_return;
    // Absent values clear their field: a successful reply without data leaves both texts empty and
    // the switch off.
    const AnnouncementData data = reply.data.value_or(AnnouncementData());
    self->banner_->setPlainText(data.bannerContent.value_or(QString()));
    self->popup_->setPlainText(data.popupContent.value_or(QString()));
    self->enabled_->setChecked(data.showBanner.value_or(false));
}

QCoro::Task<void> MacAdminAnnouncement::save() {
    QPointer<MacAdminAnnouncement> self(this);
    // The fields are read before the coroutine suspends, so edits made while the request is under
    // way are not part of it.
    auto saving = AdminAPI::saveAnnouncement(banner(), popup(), enabled());
    const ActionMessageResponse reply = co_await std::move(saving);
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
    if (self)
        self->action_->setMessage(localizedText(QStringLiteral("已保存")));
}

void MacAdminAnnouncement::requestSave() {
    // The save button is disabled while busy but the shortcut's action is not, so Ctrl+S needs
    // this test.
    if (action_->busy())
        return;
    auto running = action_->run([this] { return save(); });
    // A QCoro coroutine runs on after its Task is dropped, so nothing has to hold this one.
    Q_UNUSED(running);
}

void MacAdminAnnouncement::syncChrome() {
    save_->setEnabled(!action_->busy());
}

void MacAdminAnnouncement::retranslate() {
    title_->setText(localizedText(QStringLiteral("编辑公告")));
    save_->setText(localizedLabel(QStringLiteral("保存")));
    save_->setToolTip(localizedText(QStringLiteral("保存")) + QStringLiteral(" (") +
                      QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText) + u')');
    bannerHeading_->setText(localizedText(QStringLiteral("横幅公告")));
    enabled_->setText(localizedLabel(QStringLiteral("显示横幅")));
    popupHeading_->setText(localizedText(QStringLiteral("弹窗公告")));
    syncChrome();
}

void MacAdminAnnouncement::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
