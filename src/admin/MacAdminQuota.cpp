/*
 * Shows the week's upload figures to staff and lets administrators reset everyone's count or hand
 * out reset cards. An operation is frozen in prepare with its id, count and targets, confirmed in
 * a password sheet and posted by submit, which shows the figures from the reply and then reloads
 * them. A search fills the user table after a short pause; the chosen ids live in selection_,
 * apart from the table, so they outlast a new search. The show and sync methods turn stored state
 * into widgets, and the coroutines check a QPointer before they touch the page after a wait.
 */
#include "admin/MacAdminQuota.h"

#include "model/JsonRead.h"
#include "net/APIRequest.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "review/AdminAPI.h"
#include "review/MacAdminPasswordSheet.h"
#include "ui/KeyedLoad.h"
#include "ui/MacActionState.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kQuotaPadding = 24;
constexpr int kQuotaSpacing = 20;
constexpr int kQuotaStatsSpacing = 40;
constexpr int kQuotaIDRole = Qt::UserRole + 1;

QString quotaSheetTitleKey(const QString& action) {
    return action == u"reset_all" ? QStringLiteral("重置所有用户的当前次数，重置时间不变")
                                  : QStringLiteral("发送上传次数重置卡");
}

} // namespace

void from_json(const nlohmann::json& json, MacQuotaStats& out) {
    json::requireObject(json);
    out.totalUsers = json::required<qint64>(json, "total_users");
    out.limitedUsers = json::required<qint64>(json, "limited_users");
    out.unlimitedUsers = json::required<qint64>(json, "unlimited_users");
    out.averageRemaining = json::optional<double>(json, "average_remaining");
    out.averageUploads = json::required<double>(json, "average_uploads");
    out.weekUploads = json::required<qint64>(json, "week_uploads");
}

// A reply may carry just success and message, so both callers test success before they use stats.
void from_json(const nlohmann::json& json, MacQuotaResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.stats = json::optional<MacQuotaStats>(json, "stats");
}

// The factories set the kind together with the one field that belongs to it; the others keep their
// defaults, so read only the field that kind_ names.
MacJSONValue MacJSONValue::string(QString text) {
    MacJSONValue value;
    value.kind_ = Kind::String;
    value.text_ = std::move(text);
    return value;
}

MacJSONValue MacJSONValue::integer(qint64 number) {
    MacJSONValue value;
    value.kind_ = Kind::Integer;
    value.number_ = number;
    return value;
}

MacJSONValue MacJSONValue::array(std::vector<MacJSONValue> elements) {
    MacJSONValue value;
    value.kind_ = Kind::Array;
    value.elements_ = std::move(elements);
    return value;
}

nlohmann::ordered_json MacJSONValue::toJSON() const {
    switch (kind_) {
    case Kind::String:
        return text_.toStdString();
    case Kind::Integer:
        return number_;
    case Kind::Array: {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const MacJSONValue& element : elements_)
            out.push_back(element.toJSON());
        return out;
    }
    }
    return nullptr;
}

// The id is made here and not in requestBody, so building the body again for a retry repeats the
// same request_id. Another call to prepare starts a separate operation.
MacQuotaOperation MacQuotaOperation::prepare(QString action, int count,
                                             std::optional<QSet<qint64>> selection) {
    MacQuotaOperation operation;
    operation.id = QUuid::createUuid();
    operation.action = std::move(action);
    operation.count = count;
    if (selection) {
        // QSet iterates in no fixed order, so the ids are sorted: {42, 7, 19} becomes [7, 19, 42].
        // Without a selection targets stays nullopt, which is not the same as an empty list.
        QList<qint64> targets(selection->begin(), selection->end());
        std::sort(targets.begin(), targets.end());
        operation.targets = std::move(targets);
    }
    return operation;
}

// card_count goes out for every action, reset_all included. user_ids appears only when targets is
// set; an empty target list would still send an empty array.
QMap<QString, MacJSONValue> MacQuotaOperation::requestBody(const QString& password) const {
    QMap<QString, MacJSONValue> body{
        {QStringLiteral("action"), MacJSONValue::string(action)},
        {QStringLiteral("card_count"), MacJSONValue::integer(count)},
        {QStringLiteral("request_id"), MacJSONValue::string(id.toString(QUuid::WithoutBraces).toUpper())},
        {QStringLiteral("admin_password"), MacJSONValue::string(password)}};
    if (targets) {
        std::vector<MacJSONValue> ids;
        ids.reserve(size_t(targets->size()));
        for (qint64 target : *targets)
            ids.push_back(MacJSONValue::integer(target));
        body.insert(QStringLiteral("user_ids"), MacJSONValue::array(std::move(ids)));
    }
    return body;
}

QString quotaAverageText(std::optional<double> value) {
    // Always a full stop, whatever the interface language.
    return value ? QString::asprintf("%.2f", *value) : QStringLiteral("—");
}

// ---- page ----------------------------------------------------------------------------------

MacAdminQuota::MacAdminQuota(QWidget* parent)
    : QWidget(parent), action_(new MacActionState(this)), title_(new QLabel(this)),
      statsSection_(new QWidget(this)), averageRemainingCaption_(new QLabel()),
      averageRemaining_(new QLabel()), averageUploadsCaption_(new QLabel()), averageUploads_(new QLabel()),
      week_(new QLabel()), adminSection_(new QWidget(this)), stepperLabel_(new QLabel()),
      stepper_(new QSpinBox()), resetAll_(new QPushButton()), grantAll_(new QPushButton()),
      search_(new QLineEdit()), table_(new QTableWidget()), selected_(new QLabel()),
      grantSelected_(new QPushButton()) {
    setObjectName(QStringLiteral("MacAdminQuota"));
    new ActionAlert(this, action_);
    applyTextStyle(title_, TextStyle::Title2, QFont::DemiBold);

    const auto statColumn = [](QLabel* caption, QLabel* value) {
        auto* column = new QVBoxLayout();
        column->setSpacing(4);
        applyTextTone(caption, TextTone::Secondary);
        applyTextStyle(value, TextStyle::Title2, QFont::DemiBold);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(caption);
        column->addWidget(value);
        return column;
    };
    averageRemaining_->setObjectName(QStringLiteral("quotaAverageRemaining"));
    averageUploads_->setObjectName(QStringLiteral("quotaAverageUploads"));
    week_->setObjectName(QStringLiteral("quotaWeekUploads"));
    applyTextTone(week_, TextTone::Secondary);
    auto* statsRow = new QHBoxLayout();
    statsRow->setSpacing(kQuotaStatsSpacing);
    statsRow->addLayout(statColumn(averageRemainingCaption_, averageRemaining_));
    statsRow->addLayout(statColumn(averageUploadsCaption_, averageUploads_));
    statsRow->addStretch(1);
    auto* statsLayout = new QVBoxLayout(statsSection_);
    statsLayout->setContentsMargins(0, 0, 0, 0);
    statsLayout->addLayout(statsRow);
    statsLayout->addWidget(week_);

    stepper_->setObjectName(QStringLiteral("quotaCount"));
    stepper_->setRange(kMinCards, kMaxCards);
    stepper_->setValue(1);
    stepperLabel_->setBuddy(stepper_);
    connect(stepper_, &QSpinBox::valueChanged, this, &MacAdminQuota::syncChrome);
    resetAll_->setObjectName(QStringLiteral("quotaResetAll"));
    applyDestructiveTone(resetAll_);
    connect(resetAll_, &QPushButton::clicked, this, [this] { prepare(QStringLiteral("reset_all")); });
    grantAll_->setObjectName(QStringLiteral("quotaGrantAll"));
    connect(grantAll_, &QPushButton::clicked, this, [this] { prepare(QStringLiteral("grant_cards")); });
    auto* operations = new QHBoxLayout();
    operations->addWidget(stepperLabel_);
    operations->addWidget(stepper_);
    operations->addStretch(1);
    operations->addWidget(resetAll_);
    operations->addWidget(grantAll_);

    search_->setObjectName(QStringLiteral("quotaSearch"));
    search_->setClearButtonEnabled(true);
    // textEdited, unlike textChanged, does not fire on setText, so setQuery can write to the field
    // without being called again.
    connect(search_, &QLineEdit::textEdited, this, &MacAdminQuota::setQuery);
    table_->setObjectName(QStringLiteral("quotaUsers"));
    table_->setColumnCount(2);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->resizeSection(1, 160);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MacAdminQuota::tableSelectionChanged);
    selected_->setObjectName(QStringLiteral("quotaSelected"));
    applyTextTone(selected_, TextTone::Secondary);
    grantSelected_->setObjectName(QStringLiteral("quotaGrantSelected"));
    connect(grantSelected_, &QPushButton::clicked, this,
            [this] { prepare(QStringLiteral("grant_selected")); });
    auto* selectedRow = new QHBoxLayout();
    selectedRow->addWidget(selected_);
    selectedRow->addStretch(1);
    selectedRow->addWidget(grantSelected_);
    auto* adminLayout = new QVBoxLayout(adminSection_);
    adminLayout->setContentsMargins(0, 0, 0, 0);
    adminLayout->setSpacing(kQuotaSpacing);
    adminLayout->addLayout(operations);
    adminLayout->addWidget(search_);
    adminLayout->addWidget(table_, 1);
    adminLayout->addLayout(selectedRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kQuotaPadding, kQuotaPadding, kQuotaPadding, kQuotaPadding);
    layout->setSpacing(kQuotaSpacing);
    layout->addWidget(title_);
    layout->addWidget(statsSection_);
    layout->addWidget(adminSection_, 1);
    layout->addStretch(0);

    // query_ is the key of this load, so setQuery must change it before calling keyMayHaveChanged.
    // The pointer is first set here, so nothing earlier in the constructor may reach setQuery.
    searchLoad_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return searchUsers(run.token()); }, [this] { return query_; });
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacAdminQuota::syncChrome);

    // Needs every widget in place: it ends in showUsers, whose syncChrome sets the counts and the
    // visibility of the administrator section.
    retranslate();
    showStats(std::nullopt);
}

MacAdminQuota::~MacAdminQuota() = default;

bool MacAdminQuota::isAdministrator() const {
    const auto& user = MacSession::shared().user();
    return user && user->role == u"admin";
}

int MacAdminQuota::count() const {
    return stepper_->value();
}

// QSpinBox clamps to the range set in the constructor: 50 becomes 20 and 0 becomes 1.
void MacAdminQuota::setCount(int count) {
    stepper_->setValue(count);
}

void MacAdminQuota::setQuery(const QString& query) {
    if (query_ == query)
        return;
    query_ = query;
    // After typing, the field already holds this text; writing it again would move the cursor to
    // the end.
    if (search_->text() != query)
        search_->setText(query);
    searchLoad_->keyMayHaveChanged();
}

// Replaces the whole choice, including ids the table does not list at the moment. showUsers then
// redraws the highlights without letting the table write back into selection_.
void MacAdminQuota::setSelection(QSet<qint64> ids) {
    selection_ = std::move(ids);
    showUsers(users_);
}

// Freezes the operation and opens the sheet that will submit it. passwordSheet_ turns null only
// when the closed sheet is deleted, so a second click cannot start another operation while one is
// pending.
void MacAdminQuota::prepare(const QString& action) {
    if (!isAdministrator() || passwordSheet_)
        return;
    if (action == u"grant_selected" && selection_.isEmpty())
        return;
    // selection_ is copied, so later clicks or searches do not alter what the password confirms.
    // The other two actions carry no targets.
    request_ = MacQuotaOperation::prepare(
        action, count(), action == u"grant_selected" ? std::optional(selection_) : std::nullopt);
    // The sheet holds this one prepared operation: every attempt in it sends the same request id.
    QPointer<MacAdminQuota> self(this);
    // The callback needs its own copy because request_ is reset after a successful submit and when
    // the sheet finishes.
    const MacQuotaOperation operation = *request_;
    auto* sheet = new MacAdminPasswordSheet(
        localizedText(quotaSheetTitleKey(action)),
        [self, operation](QString password) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto submitting = self->submit(operation, std::move(password));
            co_await std::move(submitting);
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    passwordSheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this] {
        request_.reset();
        syncChrome();
    });
    sheet->open();
}

// Reports an Error through action_ instead of throwing, so showEvent can start it without
// awaiting. On failure the figures already on screen stay.
QCoro::Task<void> MacAdminQuota::loadStats() {
    QPointer<MacAdminQuota> self(this);
    std::optional<MacQuotaResponse> reply;
    std::optional<QString> failure;
    try {
        auto fetching = getRecord<MacQuotaResponse>(&APIClient::shared(),
                                                    QStringLiteral("api/admin_upload_quota.php"), {}, {});
        reply = co_await std::move(fetching);
    } catch (const CancelledError&) {
    } catch (const Error& error) {
        // Held in a local because action_ must not be touched until the page is known to exist. A
        // cancelled load leaves both locals empty and ends in silence.
        failure = error.description();
    }
    if (!self)
        co_return;
    if (reply && reply->success)
        self->showStats(reply->stats);
    else if (reply)
        self->action_->setMessage(reply->message.value_or(localizedText(QStringLiteral("加载失败"))));
    else if (failure)
        self->action_->setMessage(*failure);
}

// The pause comes first, so a run cancelled within its 300 ms sends no request. Page and token are
// checked again after each await, since either may have changed while the coroutine was suspended.
QCoro::Task<void> MacAdminQuota::searchUsers(CancellationToken cancel) {
    if (!isAdministrator())
        co_return;
    QPointer<MacAdminQuota> self(this);
    auto pausing = Clock::shared().wait(kSearchPauseMs, cancel);
    co_await std::move(pausing);
    if (!self || cancel.isCancelled())
        co_return;
    std::optional<AdminUsersResponse> reply;
    try {
        auto fetching = AdminAPI::users(self->query_, cancel);
        reply = co_await std::move(fetching);
    } catch (const CancelledError&) {
        co_return;
    } catch (const Error& error) {
        if (self && !cancel.isCancelled())
            self->action_->setMessage(error.description());
        co_return;
    }
    // Without this check a late reply to a cancelled search could overwrite the table of a newer
    // one.
    if (!self || cancel.isCancelled())
        co_return;
    // A refused search changes nothing and says nothing: the statistics stay the page's point.
    if (reply->success)
        self->showUsers(reply->users.value_or(QList<AdminUserItem>()));
}

// Runs once per password attempt, with the operation fixed in prepare. Both parameters are taken
// by value, so the coroutine's own copies stay valid while it is suspended.
QCoro::Task<void> MacAdminQuota::submit(MacQuotaOperation operation, QString password) {
    // Asked again because the session may have changed while the sheet was open.
    if (!isAdministrator())
        throw APIError::unauthorized();
    QPointer<MacAdminQuota> self(this);
    // The map iterates by key and ordered_json keeps insertion order, so the members go out as
    // action, admin_password, card_count, request_id and, if present, user_ids.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    const QMap<QString, MacJSONValue> members = operation.requestBody(password);
    for (auto it = members.begin(); it != members.end(); ++it)
        body[it.key().toStdString()] = it.value().toJSON();
    auto posting = postJSONRecord<MacQuotaResponse>(
        &APIClient::shared(), QStringLiteral("api/admin_upload_quota.php"), std::move(body), {});
    const MacQuotaResponse reply = co_await std::move(posting);
    // Thrown before request_ is reset, so a refused operation stays pending while its sheet is
    // open.
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
    if (!self)
        co_return;
    // Because loadStats turns an Error into a message, a failed reload does not make the finished
    // operation look failed to the sheet.
    self->showStats(reply.stats);
    self->request_.reset();
    auto reloading = self->loadStats();
    co_await std::move(reloading);
}

// The section is visible only while there are figures, so a successful reply without stats hides
// it.
void MacAdminQuota::showStats(std::optional<MacQuotaStats> stats) {
    stats_ = std::move(stats);
    statsSection_->setVisible(stats_.has_value());
    if (stats_) {
        averageRemaining_->setText(quotaAverageText(stats_->averageRemaining));
        averageUploads_->setText(quotaAverageText(stats_->averageUploads));
        week_->setText(localizedFormat(QStringLiteral("本周上传 %d 次"), stats_->weekUploads));
    }
}

// Row i of the table is users_[i]. tableSelectionChanged depends on that, so turning on sorting in
// the widget would break the match.
void MacAdminQuota::showUsers(QList<AdminUserItem> users) {
    users_ = std::move(users);
    // Refilling changes the table's own selection. Without this flag tableSelectionChanged would
    // find the new rows unselected and remove their ids from selection_ before the highlights are
    // restored.
    syncingTable_ = true;
    table_->clearContents();
    table_->setRowCount(int(users_.size()));
    for (int row = 0; row < users_.size(); ++row) {
        const AdminUserItem& user = users_.at(row);
        auto* name = new QTableWidgetItem(user.username);
        name->setData(kQuotaIDRole, user.id);
        table_->setItem(row, 0, name);
        table_->setItem(row, 1,
                        new QTableWidgetItem(roleDisplayName(user.role.value_or(QStringLiteral("user")))));
    }
    // Accounts chosen under an earlier search stay chosen; those listed again show it.
    QItemSelection chosen;
    // With {7, 12} chosen and a new list of 12 and 30, only the row of 12 is highlighted; 7 stays
    // chosen out of sight.
    for (int row = 0; row < users_.size(); ++row)
        if (selection_.contains(users_.at(row).id))
            chosen.select(table_->model()->index(row, 0), table_->model()->index(row, 1));
    table_->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    syncingTable_ = false;
    syncChrome();
}

// Updates the choice for the listed users and leaves other ids alone. With {7, 12} chosen and 12
// and 30 listed, a plain click on 30 removes 12 and adds 30, giving {7, 30}.
void MacAdminQuota::tableSelectionChanged() {
    if (syncingTable_)
        return;
    for (int row = 0; row < users_.size(); ++row) {
        const qint64 id = users_.at(row).id;
        if (table_->selectionModel()->isRowSelected(row, {}))
            selection_.insert(id);
        else
            selection_.remove(id);
    }
    syncChrome();
}

// The number of selected users includes those the current search does not list. Hiding the
// administrator section clears neither selection_ nor users_.
void MacAdminQuota::syncChrome() {
    adminSection_->setVisible(isAdministrator());
    stepperLabel_->setText(localizedFormat(QStringLiteral("每人 %d 张重置卡"), count()));
    selected_->setText(localizedFormat(QStringLiteral("已选择 %d 位用户"), selection_.size()));
    grantSelected_->setEnabled(!selection_.isEmpty());
}

void MacAdminQuota::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show is the console window coming back from being minimised: the page has not
    // come into view anew, and with the server down a load here would raise the alert again.
    if (event->spontaneous())
        return;
    // QCoro starts the coroutine at the call, so the request goes on without an await.
    auto loading = loadStats();
    Q_UNUSED(loading);
}

// Redraws from stored state as well, because the week line, the role names and the counts hold
// translated text. stats_ and users_ go in as copies, since the called functions assign to those
// same members.
void MacAdminQuota::retranslate() {
    title_->setText(localizedText(QStringLiteral("上传次数管理")));
    averageRemainingCaption_->setText(localizedText(QStringLiteral("平均剩余上传次数")));
    averageUploadsCaption_->setText(localizedText(QStringLiteral("本周人均上传次数")));
    resetAll_->setText(localizedLabel(QStringLiteral("重置所有用户")));
    grantAll_->setText(localizedLabel(QStringLiteral("向所有用户发送重置卡")));
    grantSelected_->setText(localizedLabel(QStringLiteral("发送重置卡")));
    search_->setPlaceholderText(localizedText(QStringLiteral("搜索用户")));
    table_->setHorizontalHeaderLabels(
        {localizedText(QStringLiteral("用户名")), localizedText(QStringLiteral("权限"))});
    showStats(stats_);
    showUsers(users_);
}

void MacAdminQuota::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
