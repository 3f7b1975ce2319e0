/*
 * Shows appeals awaiting a decision as a searchable table beside a detail pane, and sends the
 * approval or rejection that staff choose. load() replaces items_, recompute() derives the visible
 * rows from it, and the sync methods then bring table selection, detail and buttons into line.
 * Approving goes straight to decide(); rejecting first opens a sheet whose appeal waits in
 * pending_ until confirmReject() passes it on. A successful decision removes the appeal from
 * items_. Each change to items_ must be followed by recompute(), because visible_ stores positions
 * in that list.
 */
#include "review/MacAdminAppeals.h"

#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/LocalizedSearch.h"
#include "net/MacSession.h"
#include "review/AdminAPI.h"
#include "review/ConsolePageParts.h"
#include "ui/KeyedLoad.h"
#include "ui/KeyedView.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextEntrySheet.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kAppealDetailSpacing = 20;
constexpr int kAppealDetailPadding = 24;
constexpr int kAppealSheetSpacing = 16;
constexpr int kAppealReasonMinLines = 3;
constexpr int kAppealReasonMaxLines = 10;

// The last entry is the number of columns, 3, not a column. retranslate() lists the header texts
// in this same order, so a new column needs a text there and a cell in recompute().
enum AppealColumn { AppealTitleColumn, AppealMemberColumn, AppealDateColumn, AppealColumnCount };

// A missing title or username counts as empty text, so an appeal lacking one can still be found by
// the other. recompute() does not call this for an empty query.
bool appealMatches(const AdminAppealItem& appeal, const QString& query) {
    return localizedStandardContains(appeal.photoTitle.value_or(QString()), query) ||
           localizedStandardContains(appeal.username.value_or(QString()), query);
}

// A text of the member or the server: plain, selectable, wrapped.
QLabel* makeAppealText(const QString& text, TextStyle style, const QString& objectName) {
    QLabel* label = makeStyledLabel(text, style);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

// Ends with retranslate() and recompute(), which need the table, detail pane and buttons to exist.
// With nothing loaded yet, that leaves an empty table and disabled decision buttons.
MacAdminAppeals::MacAdminAppeals(QWidget* parent)
    : QWidget(parent), generation_(QUuid::createUuid()), action_(new MacActionState(this)),
      title_(new QLabel()), search_(new QLineEdit()), refresh_(new QToolButton()),
      approve_(new QToolButton()), reject_(new QToolButton()), table_(new QTableWidget(0, AppealColumnCount)),
      detail_(new QStackedWidget()),
      placeholder_(new MacContentUnavailableView(QStringLiteral("选择申诉"),
                                                 QStringLiteral("exclamationmark.bubble"))) {
    setObjectName(QStringLiteral("adminAppeals"));
    new ActionAlert(this, action_);

    setUpConsoleSearch(search_, QStringLiteral("adminAppealsSearch"));
    connect(search_, &QLineEdit::textChanged, this, &MacAdminAppeals::setQuery);
    setUpConsoleRefresh(refresh_, QStringLiteral("adminAppealsRefresh"));
    connect(refresh_, &QToolButton::clicked, this, &MacAdminAppeals::refresh);
    approve_->setObjectName(QStringLiteral("adminAppealsApprove"));
    approve_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(approve_, &QToolButton::clicked, this, &MacAdminAppeals::approveSelected);
    reject_->setObjectName(QStringLiteral("adminAppealsReject"));
    reject_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    applyDestructiveTone(reject_);
    connect(reject_, &QToolButton::clicked, this, &MacAdminAppeals::openRejectSheet);
    QWidget* bar =
        makeConsoleBar(QStringLiteral("adminAppeals"), title_, search_, {refresh_, approve_, reject_});

    setUpConsoleTable(table_, QStringLiteral("adminAppealsTable"));
    table_->horizontalHeader()->setSectionResizeMode(AppealTitleColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(AppealMemberColumn, QHeaderView::Interactive);
    table_->horizontalHeader()->setSectionResizeMode(AppealDateColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->resizeSection(AppealMemberColumn, 110);
    table_->setMinimumWidth(kTableMinimum);
    onConsoleRowChosen(table_, this, [this](std::optional<qint64> id) { setSelection(id); });

    layOutConsolePage(this, QStringLiteral("adminAppeals"), bar, table_, detail_,
                      QStringLiteral("adminAppealsDetail"), placeholder_, kTableIdeal, kDetailMinimum);

    installConsoleListKeys(this, search_, refresh_);
    installConsoleDecisionKeys(this, approve_, reject_);

    connect(action_, &MacActionState::busyChanged, this, &MacAdminAppeals::syncButtons);
    // The page loads when it is shown and again for another member; the console builds a new page
    // for another member anyway, so the key adds nothing of its own.
    mainTask_ = new KeyedLoad(this, [this](const KeyedLoad::Run&) { return load(); });

    retranslate();
    recompute();
}

// Cancels first, since running requests hold tokens from pageLife_. The sheet is a child of the
// page and would otherwise be deleted in ~QWidget, after pending_ and reason_, which its signal
// handlers write, are gone.
MacAdminAppeals::~MacAdminAppeals() {
    pageLife_.cancel();
    if (sheet_)
        delete sheet_.data();
}

// ---- loading ---------------------------------------------------------------------------------

void MacAdminAppeals::refresh() {
    // A QCoro task starts when called and keeps running after its handle is dropped, so load()
    // goes on past the end of this method and reports failures itself.
    auto loading = load();
    Q_UNUSED(loading);
}

QCoro::Task<void> MacAdminAppeals::load() {
    // Only the newest load may write the list: an older reply arriving last would bring back an
    // appeal decided in between.
    const ConsoleLoadTicket ticket(this, generation_, pageLife_.token());
    try {
        auto fetching = AdminAPI::appeals(QStringLiteral("pending"), ticket.cancel());
        AppealsResponse reply = co_await std::move(fetching);
        // A newer load may have begun during the wait, so items_ and action_ are left alone unless
        // the ticket still counts. An outdated reply is dropped without a message.
        if (!ticket.counts())
            co_return;
        if (!reply.success) {
            action_->setMessage(reply.message.value_or(localizedText(QStringLiteral("加载失败"))));
            co_return;
        }
        // A successful reply without a list is taken as no pending appeals. recompute() has to run
        // before the signal, because a listener calling visibleItems() would otherwise use
        // positions from the old list.
        items_ = reply.appeals.value_or(QList<AdminAppealItem>());
        recompute();
        Q_EMIT itemsChanged();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (ticket.counts())
            action_->setMessage(describeError(error));
    }
}

// ---- what is shown ---------------------------------------------------------------------------

QList<AdminAppealItem> MacAdminAppeals::visibleItems() const {
    // at() requires each position to lie inside items_, which holds as long as recompute() has run
    // since the list last changed.
    QList<AdminAppealItem> out;
    out.reserve(visible_.size());
    for (qsizetype index : visible_)
        out.append(items_.at(index));
    return out;
}

std::optional<AdminAppealItem> MacAdminAppeals::selectedAppeal() const {
    // After a decision has removed the record, selection_ still holds its id while this returns
    // nothing; that empty result is what clears the detail pane and disables the decision buttons.
    return recordWithID(items_, selection_);
}

// Rebuilds what is derived from items_ and query_. With ids 7, 8 and 9 loaded and the last two
// matching, visible_ becomes {1, 2} and table row 0 shows items_[1], id 8. The positions are
// refilled before the table because the row callback reads them; the sync calls follow because the
// rows and the selected record may have changed.
void MacAdminAppeals::recompute() {
    visible_.clear();
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (query_.isEmpty() || appealMatches(items_.at(i), query_))
            visible_.append(i);
    }
    const QColor secondary = palette().color(QPalette::Disabled, QPalette::Text);
    fillConsoleTable(table_, int(visible_.size()), [this, &secondary](int row) {
        const AdminAppealItem& appeal = items_.at(visible_.at(row));
        auto* title = new QTableWidgetItem(appeal.photoTitle.value_or(QString()));
        // The title cell carries the appeal's id for the whole row, so the row can be traced to
        // its record whatever its position.
        title->setData(kConsoleRowIDRole, appeal.id);
        title->setToolTip(plainToolTip(title->text()));
        auto* member = new QTableWidgetItem(appeal.username.value_or(QString()));
        member->setToolTip(plainToolTip(member->text()));
        auto* date = new QTableWidgetItem(
            formatServerDate(appeal.createdAt, DateStyle::Medium, DateStyle::None).value_or(QString()));
        date->setForeground(secondary);
        table_->setItem(row, AppealTitleColumn, title);
        table_->setItem(row, AppealMemberColumn, member);
        table_->setItem(row, AppealDateColumn, date);
    });
    syncTableSelection();
    syncDetail();
    syncButtons();
}

// Setting the field's text fires textChanged and enters this method again. query_ already holds
// the new text by then, so the inner call returns at the first test and recompute() runs once.
void MacAdminAppeals::setQuery(const QString& query) {
    if (query_ == query)
        return;
    query_ = query;
    if (search_->text() != query)
        search_->setText(query);
    // The selection stays when the search hides its row: the detail keeps showing it.
    recompute();
}

// selection_ is stored before the table is touched, so if selecting the row reports back through
// the row callback, the same id is found here and the call stops.
void MacAdminAppeals::setSelection(std::optional<qint64> appealID) {
    if (selection_ == appealID)
        return;
    selection_ = appealID;
    syncTableSelection();
    syncDetail();
    syncButtons();
    Q_EMIT selectionChanged();
}

// Keeps reason_ and the sheet's editor equal. Typed text arrives with the editor already equal, so
// it is not written again and the cursor stays put; a caller's text is written, and the resulting
// textChanged finds reason_ equal and returns.
void MacAdminAppeals::setReason(const QString& reason) {
    if (reason_ == reason)
        return;
    reason_ = reason;
    if (sheet_ && sheet_->editor()->toPlainText() != reason)
        sheet_->editor()->setPlainText(reason);
    syncButtons();
}

void MacAdminAppeals::syncTableSelection() {
    selectConsoleRow(table_, selection_);
}

// Keeps the present view while the selected record is the one shown, so typing in the search field
// does not rebuild it or lose its scroll position. The second half of the test demands that a view
// exists exactly when an appeal is chosen.
void MacAdminAppeals::syncDetail() {
    const std::optional<AdminAppealItem> chosen = selectedAppeal();
    if (chosen == shownAppeal_ && (chosen.has_value() == (appealView_ != nullptr)))
        return;
    shownAppeal_ = chosen;
    if (appealView_) {
        detail_->removeWidget(appealView_);
        discardWidget(appealView_);
        appealView_ = nullptr;
    }
    if (chosen) {
        appealView_ = buildAppealView(*chosen);
        detail_->addWidget(appealView_);
    }
    detail_->setCurrentWidget(appealView_ ? appealView_ : placeholder_);
}

// Returns the scrolling page without a parent; adding it to detail_ in syncDetail() gives it an
// owner. Missing texts become empty labels that keep their place, while a blank photo path leaves
// the photo out.
QWidget* MacAdminAppeals::buildAppealView(const AdminAppealItem& appeal) {
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(kAppealDetailPadding, kAppealDetailPadding, kAppealDetailPadding,
                               kAppealDetailPadding);
    layout->setSpacing(kAppealDetailSpacing);
    // A blank file path names no file: made absolute it would be the API's own address.
    const QString filePath = appeal.filePath.value_or(QString()).trimmed();
    if (!filePath.isEmpty()) {
        auto* photo = new MacRemoteImage(apiURL(filePath), true, kPhotoLimit);
        photo->setObjectName(QStringLiteral("adminAppealPhoto"));
        // At least the minimum, and as tall as the ideal while the pane has the room.
        photo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        photo->setMinimumHeight(kPhotoMinimumHeight);
        photo->setMaximumHeight(kPhotoIdealHeight);
        // Photo and closing stretch share spare height equally, but the photo stops growing at
        // 380, so in a tall pane the rest becomes blank space below the reasons.
        layout->addWidget(photo, 1);
    }
    QLabel* title = makeAppealText(appeal.photoTitle.value_or(QString()), TextStyle::Title2,
                                   QStringLiteral("adminAppealTitle"));
    applyTextStyle(title, TextStyle::Title2, QFont::DemiBold);
    layout->addWidget(title);

    auto* memberRow = new QWidget();
    auto* memberLayout = new QHBoxLayout(memberRow);
    memberLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* memberLabel = makeStyledLabel(localizedText(QStringLiteral("摄影师")), TextStyle::Body);
    memberLabel->setObjectName(QStringLiteral("adminAppealMemberLabel"));
    applyTextTone(memberLabel, TextTone::Secondary);
    memberLayout->addWidget(memberLabel);
    memberLayout->addWidget(makeAppealText(appeal.username.value_or(QString()), TextStyle::Body,
                                           QStringLiteral("adminAppealMember")),
                            1);
    layout->addWidget(memberRow);
    layout->addWidget(makeDivider(column));

    const auto section = [&](const char* heading, const std::optional<QString>& text, const QString& name,
                             bool secondary) {
        auto* block = new QWidget();
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        QLabel* head = makeStyledLabel(localizedText(QString::fromUtf8(heading)), TextStyle::Headline);
        head->setObjectName(name + QStringLiteral("Heading"));
        blockLayout->addWidget(head);
        QLabel* body = makeAppealText(text.value_or(QString()), TextStyle::Body, name);
        if (secondary)
            applyTextTone(body, TextTone::Secondary);
        blockLayout->addWidget(body);
        layout->addWidget(block);
    };
    section("申诉原因", appeal.reason, QStringLiteral("adminAppealReason"), false);
    section("拒绝原因", appeal.rejectionReasons, QStringLiteral("adminAppealRejection"), true);
    layout->addStretch(1);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("adminAppealView"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    return scroll;
}

// Works from the present state alone, so it can be called after any change. An appeal hidden by
// the search can still be decided. The sheet's button needs more than spaces: a reason of two
// spaces trims to nothing and keeps it off.
void MacAdminAppeals::syncButtons() {
    const bool busy = action_->busy();
    const bool selected = selectedAppeal().has_value();
    refresh_->setEnabled(!busy);
    approve_->setEnabled(selected && !busy);
    reject_->setEnabled(selected && !busy);
    if (sheet_)
        sheet_->submitButton()->setEnabled(!reason_.trimmed().isEmpty() && !busy);
}

// ---- decisions -------------------------------------------------------------------------------

QCoro::Task<void> MacAdminAppeals::decide(AdminAppealItem appeal, QString decision) {
    // The parameters are copies because closing the sheet may clear pending_ while the request
    // runs. The page may be destroyed in that time too, hence the guarded pointer, tested before
    // its members are used.
    QPointer<MacAdminAppeals> self(this);
    const CancellationToken cancel = pageLife_.token();
    auto running = action_->run([self, appeal, decision, cancel]() -> QCoro::Task<void> {
        // Rejections carry the reason exactly as typed; approvals carry none.
        const std::optional<QString> reason =
            decision == u"reject" && self ? std::optional<QString>(self->reason_) : std::nullopt;
        auto sending = AdminAPI::handleAppeal(appeal.id, decision, reason, cancel);
        const ActionMessageResponse reply = co_await std::move(sending);
        // Throwing skips the steps below, so after a refusal the appeal stays in the list and the
        // typed reason is kept for another try.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
        if (!self)
            co_return;
        // Goes by id because a load may have replaced the list during the request; if the record
        // is gone already, nothing is removed.
        self->items_.removeIf([&appeal](const AdminAppealItem& item) { return item.id == appeal.id; });
        // The draft is dropped after an approval as well. Clearing reason_ before the editor lets
        // the editor's textChanged find both equal, so setReason() returns early; recompute()
        // below updates the buttons.
        self->reason_.clear();
        if (self->sheet_)
            self->sheet_->editor()->clear();
        self->recompute();
        Q_EMIT self->itemsChanged();
    });
    co_await std::move(running);
    Q_UNUSED(self);
}

void MacAdminAppeals::approveSelected() {
    const std::optional<AdminAppealItem> appeal = selectedAppeal();
    if (!appeal)
        return;
    auto deciding = decide(*appeal, QStringLiteral("approve"));
    Q_UNUSED(deciding);
}

void MacAdminAppeals::openRejectSheet() {
    const std::optional<AdminAppealItem> appeal = selectedAppeal();
    if (!appeal)
        return;
    // Fixes the appeal the sheet is about; confirmReject() uses this copy and not whatever is
    // selected at that later moment.
    pending_ = appeal;
    // Built on first use and then reused, so the connections below are made once for each sheet.
    if (!sheet_) {
        auto* sheet = new TextEntrySheet(kRejectSheetWidth, 0, kAppealSheetSpacing, this);
        sheet->setObjectName(QStringLiteral("adminAppealRejectSheet"));
        sheet->headline()->hide(); // the sheet has no title line
        sheet->editor()->setObjectName(QStringLiteral("adminAppealReasonField"));
        sheet->cancelButton()->setObjectName(QStringLiteral("adminAppealRejectCancel"));
        sheet->submitButton()->setObjectName(QStringLiteral("adminAppealRejectConfirm"));
        applyDestructiveTone(sheet->submitButton());
        connect(sheet->editor(), &QPlainTextEdit::textChanged, this, [this, sheet] {
            fitPlainTextHeight(sheet->editor(), kAppealReasonMinLines, kAppealReasonMaxLines);
            setReason(sheet->editor()->toPlainText());
        });
        connect(sheet, &TextEntrySheet::submitRequested, this, [this] {
            auto confirming = confirmReject();
            Q_UNUSED(confirming);
        });
        // "取消", Escape and the window's close button all end here; the reason stays.
        connect(sheet, &QDialog::finished, this, [this] { pending_.reset(); });
        sheet_ = sheet;
    }
    sheet_->editor()->setPlainText(reason_);
    fitPlainTextHeight(sheet_->editor(), kAppealReasonMinLines, kAppealReasonMaxLines);
    // The constructor's retranslate() ran before there was a sheet, so a new one gets its button
    // texts and placeholder here.
    retranslate();
    syncButtons();
    // open() shows the sheet as a modal dialog and returns at once; what follows arrives through
    // submitRequested and finished.
    sheet_->open();
    sheet_->editor()->setFocus();
}

QCoro::Task<void> MacAdminAppeals::confirmReject() {
    if (!pending_)
        co_return;
    QPointer<MacAdminAppeals> self(this);
    auto deciding = decide(*pending_, QStringLiteral("reject"));
    co_await std::move(deciding);
    // Whatever came of it, the sheet closes; a failure shows in the page's alert.
    if (self)
        self->cancelRejectSheet();
}

// pending_ is cleared here as well as in the finished handler, because reject() is not called for
// a sheet that is already closed.
void MacAdminAppeals::cancelRejectSheet() {
    pending_.reset();
    if (sheet_ && sheet_->isVisible())
        sheet_->reject();
}

// The shortcuts in the tooltips are plain text, so a change to the keys installed in the
// constructor has to be repeated here.
void MacAdminAppeals::retranslate() {
    title_->setText(localizedText(QStringLiteral("待审核申诉")));
    search_->setPlaceholderText(localizedText(QStringLiteral("搜索照片或摄影师")));
    search_->setToolTip(consoleToolTip(QStringLiteral("搜索照片或摄影师"), QStringLiteral("Ctrl+F")));
    refresh_->setText(localizedLabel(QStringLiteral("刷新")));
    refresh_->setToolTip(consoleToolTip(QStringLiteral("刷新"), QStringLiteral("F5 / Ctrl+R")));
    approve_->setText(localizedLabel(QStringLiteral("通过申诉")));
    approve_->setToolTip(consoleToolTip(QStringLiteral("通过申诉"), QStringLiteral("Alt+A")));
    reject_->setText(localizedLabel(QStringLiteral("拒绝申诉")));
    reject_->setToolTip(consoleToolTip(QStringLiteral("拒绝申诉"), QStringLiteral("Alt+R")));
    table_->setHorizontalHeaderLabels({localizedText(QStringLiteral("标题")),
                                       localizedText(QStringLiteral("摄影师")),
                                       localizedText(QStringLiteral("日期"))});
    if (sheet_) {
        sheet_->editor()->setPlaceholderText(localizedText(QStringLiteral("拒绝原因")));
        sheet_->cancelButton()->setText(localizedLabel(QStringLiteral("取消")));
        sheet_->cancelButton()->setToolTip(consoleToolTip(QStringLiteral("取消"), QStringLiteral("Esc")));
        sheet_->submitButton()->setText(localizedLabel(QStringLiteral("拒绝")));
        sheet_->submitButton()->setToolTip(
            consoleToolTip(QStringLiteral("拒绝"), QStringLiteral("Ctrl+Return")));
    }
}

// Clearing shownAppeal_ makes syncDetail() see a difference for the same selected appeal and build
// its view again; otherwise its guard would keep the old headings.
void MacAdminAppeals::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Dates and the detail's headings follow the language.
        shownAppeal_.reset();
        recompute();
    }
}

} // namespace skyvane
