/*
 * Provides the pieces of review-team management: a round avatar, a read-only card for one member,
 * a dialog that changes a member's availability or role, and a searchable team table. The table
 * loads the team when first shown, filters it locally and opens the dialog from a button in each
 * row; when the dialog finishes, the table loads again. Dialog and table share one pattern:
 * handlers change plain state fields and then call render(), which derives the widgets' texts,
 * visibility and enabled state from them. Their requests are coroutines that check a QPointer
 * after waiting, because the widget may have been destroyed meanwhile.
 */
#include "admin/ReviewTeamViews.h"

#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/LocalizedSearch.h"
#include "net/Roles.h"
#include "review/AdminAPI.h"
#include "ui/MacRemoteImage.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

// Used for the header, the rows and tableHeight alike; the computed height fits whole rows only
// while all three agree.
constexpr int kTeamRowHeight = 36;
constexpr int kTeamMaximumRows = 10;

QString teamNumberText(double value) {
    // Two decimals are always written, so 12.5 becomes "12.50" and the figures in a column keep
    // the same form.
    return QString::asprintf("%.2f", value);
}

QLabel* makeTeamSecondaryLabel(const QString& text, TextStyle style, QWidget* parent) {
    QLabel* label = makeStyledLabel(text, style, parent);
    // The parent's palette is the source when there is one; the label's own is the fallback for a
    // null parent.
    applySecondaryTextColor(label, parent ? parent->palette() : label->palette());
    return label;
}

} // namespace

MacGlass* applyReviewTeamGlass(QWidget* target, GlassShape shape, bool interactive) {
    return MacGlass::apply(target, shape, interactive);
}

// Only "leave" and "inactive" have titles of their own. Any other value, including one not offered
// by the editor, reads as "在岗".
QString availabilityTitle(const QString& availability) {
    if (availability == u"leave")
        return localizedText(QStringLiteral("休假"));
    if (availability == u"inactive")
        return localizedText(QStringLiteral("暂时退出"));
    return localizedText(QStringLiteral("在岗"));
}

// ---- avatar ------------------------------------------------------------------------------------

ReviewTeamAvatar::ReviewTeamAvatar(const std::optional<QString>& path, int side, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(side, side);
    // A missing or blank path creates no loader, and paintEvent then draws the placeholder symbol
    // for good.
    if (path && !path->trimmed().isEmpty()) {
        loader_ = new RemoteImageLoader(apiURL(*path), side * 3, this);
        // QWidget::update has several overloads, so the one without arguments has to be picked
        // explicitly for the connection.
        connect(loader_, &RemoteImageLoader::changed, this, qOverload<>(&QWidget::update));
    }
}

void ReviewTeamAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    // Until the loader reports Loaded, and also if it never does, the code falls through to the
    // symbol at the end.
    if (loader_ && loader_->state() == RemoteImageLoader::State::Loaded) {
        QPainterPath circle;
        circle.addEllipse(frame);
        painter.setClipPath(circle);
        // Fill the circle: the picture's shorter side meets it.
        const QPixmap& pixmap = loader_->pixmap();
        // Expanding keeps the proportions and lets the longer side overflow. In a 30 by 30 frame a
        // 200 by 100 picture becomes 60 by 30; centred on (15, 15) it runs from x = -15 to 45, and
        // the clip path cuts it to the circle.
        const QSizeF size = QSizeF(pixmap.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawPixmap(QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size),
                           pixmap, QRectF(pixmap.rect()));
        return;
    }
    const QIcon icon = symbolIcon(QStringLiteral("person.crop.circle.fill"));
    icon.paint(&painter, rect(), Qt::AlignCenter, QIcon::Disabled);
}

// ---- own statistics card -----------------------------------------------------------------------

ReviewSelfStatisticsView::ReviewSelfStatisticsView(std::optional<ReviewTeamMember> member, QWidget* parent)
    : QWidget(parent), member_(std::move(member)) {
    // The member is built into the widgets here and not updated by this constructor's code
    // afterwards; the statistics page replaces the whole card when its member changes.
    setObjectName(QStringLiteral("reviewSelfStatistics"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel* title = makeStyledLabel(QString(), TextStyle::Title2, this, QFont::Bold);
    setFixedText(title, QStringLiteral("我的审核统计"));
    column->addWidget(title);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("reviewSelfCard"));
    applyReviewTeamGlass(card, GlassShape::roundedRectangle(20), false);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    QLabel* userHeading = makeTeamSecondaryLabel(QString(), TextStyle::Caption, card);
    setFixedText(userHeading, QStringLiteral("用户"));
    header->addWidget(userHeading, 1);
    for (const char* title : {"近七天", "日均"}) {
        QLabel* label = makeTeamSecondaryLabel(QString(), TextStyle::Caption, card);
        setFixedText(label, QString::fromUtf8(title));
        // The same fixed width and right alignment are used for the values below, which is what
        // keeps the numbers under their headings.
        label->setFixedWidth(64);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        header->addWidget(label);
    }
    inner->addLayout(header);
    // Without a member the heading row stays and a note takes the place of the values.
    if (!member_) {
        QLabel* none = makeTeamSecondaryLabel(QString(), TextStyle::Subheadline, card);
        setFixedText(none, QStringLiteral("暂无数据"));
        none->setObjectName(QStringLiteral("reviewSelfEmpty"));
        inner->addWidget(none);
    } else {
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        row->addWidget(new ReviewTeamAvatar(member_->avatar, 34, card));
        auto* names = new QVBoxLayout();
        names->setSpacing(3);
        names->addWidget(new MacElidedLabel(member_->username, card));
        names->addWidget(makeTeamSecondaryLabel(roleDisplayName(member_->role), TextStyle::Caption, card));
        row->addLayout(names, 1);
        QLabel* count = makeStyledLabel(QString::number(member_->reviewed_count), TextStyle::Subheadline,
                                        card, QFont::DemiBold);
        count->setObjectName(QStringLiteral("reviewSelfCount"));
        QLabel* average =
            makeTeamSecondaryLabel(teamNumberText(member_->daily_average), TextStyle::Subheadline, card);
        average->setObjectName(QStringLiteral("reviewSelfAverage"));
        for (QLabel* label : {count, average}) {
            label->setFixedWidth(64);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(label);
        }
        inner->addLayout(row);
    }
    column->addWidget(card);
}

// ---- editor ------------------------------------------------------------------------------------

ReviewTeamEditor::ReviewTeamEditor(ReviewTeamMember member, QWidget* parent)
    : QDialog(parent), member_(std::move(member)), status_(member_.availability), role_(member_.role) {
    // The pickers' starting values are read from member_, since the parameter has been moved from
    // by then. Members are initialised in declaration order, so member_ must stay declared before
    // status_ and role_.
    setObjectName(QStringLiteral("reviewTeamEditor"));
    setWindowTitle(localizedText(QStringLiteral("审核团队")));
    setWindowModality(Qt::WindowModal);
    setFixedSize(480, 400);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addWidget(new MacElidedLabel(member_.username, this));
    // Item 0 is the name label added just above; inserting something before it would style the
    // wrong widget.
    applyTextStyle(column->itemAt(0)->widget(), TextStyle::Headline, QFont::DemiBold);

    auto* form = new QFormLayout();
    operationPicker_ = new QComboBox(this);
    operationPicker_->setObjectName(QStringLiteral("teamOperation"));
    // The item data, not the translated text, carries the operation. render() finds the entry by
    // it and the handlers read it back, so the visible wording can change freely.
    operationPicker_->addItem(localizedText(QStringLiteral("在岗状态")), QStringLiteral("status"));
    operationPicker_->addItem(localizedText(QStringLiteral("更改权限")), QStringLiteral("role"));
    form->addRow(localizedText(QStringLiteral("操作")), operationPicker_);
    statusTitle_ = new QLabel(localizedText(QStringLiteral("状态")), this);
    statusPicker_ = new QComboBox(this);
    statusPicker_->setObjectName(QStringLiteral("teamStatus"));
    for (const QString& value : availabilityOptions())
        statusPicker_->addItem(availabilityTitle(value), value);
    form->addRow(statusTitle_, statusPicker_);
    roleTitle_ = new QLabel(localizedText(QStringLiteral("权限")), this);
    rolePicker_ = new QComboBox(this);
    rolePicker_->setObjectName(QStringLiteral("teamRole"));
    for (const QString& value : roleOptions(member_))
        rolePicker_->addItem(roleDisplayName(value), value);
    // An administrator's role is displayed but cannot be changed through the picker.
    rolePicker_->setEnabled(member_.role != u"admin");
    form->addRow(roleTitle_, rolePicker_);
    column->addLayout(form);

    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("teamPassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(localizedText(QStringLiteral("管理员密码")));
    column->addWidget(password_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("teamEditorError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    error_->setPalette(red);
    column->addWidget(error_);
    progress_ = new QProgressBar(this);
    // A range of 0 to 0 makes the bar show activity without a percentage.
    progress_->setRange(0, 0);
    progress_->setMaximumWidth(120);
    column->addWidget(progress_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    cancel_ = new QPushButton(localizedLabel(QStringLiteral("取消")), this);
    cancel_->setObjectName(QStringLiteral("teamCancel"));
    save_ = new QPushButton(localizedLabel(QStringLiteral("保存")), this);
    save_->setObjectName(QStringLiteral("teamSave"));
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // activated is emitted for a user's choice and not for setCurrentIndex(). That lets render()
    // set the pickers without calling these handlers and, through them, itself.
    connect(operationPicker_, &QComboBox::activated, this,
            [this](int index) { setOperation(operationPicker_->itemData(index).toString()); });
    connect(statusPicker_, &QComboBox::activated, this,
            [this](int index) { setStatus(statusPicker_->itemData(index).toString()); });
    connect(rolePicker_, &QComboBox::activated, this,
            [this](int index) { setRole(rolePicker_->itemData(index).toString()); });
    // Typing or clearing the password re-evaluates the save button. render() never writes to this
    // field, so there is no loop.
    connect(password_, &QLineEdit::textChanged, this, &ReviewTeamEditor::render);
    connect(cancel_, &QPushButton::clicked, this, &ReviewTeamEditor::reject);
    connect(save_, &QPushButton::clicked, this, &ReviewTeamEditor::requestSave);
    render();
}

QStringList ReviewTeamEditor::availabilityOptions() {
    return {QStringLiteral("active"), QStringLiteral("leave"), QStringLiteral("inactive")};
}

QStringList ReviewTeamEditor::roleOptions(const ReviewTeamMember& member) {
    QStringList roles{QStringLiteral("user"), QStringLiteral("reviewer"), QStringLiteral("senior_reviewer"),
                      QStringLiteral("operations")};
    // "admin" is listed only for someone who already has that role, so that the picker can show
    // it; for other members it is not among the choices.
    if (member.role == u"admin")
        roles.append(QStringLiteral("admin"));
    return roles;
}

void ReviewTeamEditor::setOperation(const QString& operation) {
    // Anything other than "role" falls back to "status", so operation_ holds one of these two
    // values after the call.
    operation_ = operation == u"role" ? QStringLiteral("role") : QStringLiteral("status");
    render();
}

void ReviewTeamEditor::setStatus(const QString& status) {
    status_ = status;
    render();
}

void ReviewTeamEditor::setRole(const QString& role) {
    role_ = role;
    render();
}

bool ReviewTeamEditor::hasChanges() const {
    // Only the chosen operation counts. If a new role was picked and the operation is then
    // switched to "status" with the availability unchanged, there is nothing to save, though role_
    // keeps the pick for switching back.
    return operation_ == u"status" ? status_ != member_.availability : role_ != member_.role;
}

// Brings the dialog in line with operation_, status_, role_, errorMessage_ and saving_. It can be
// called at any time and repeated without effect, so a method that changes one of these fields
// only has to call it afterwards.
void ReviewTeamEditor::render() {
    operationPicker_->setCurrentIndex(operationPicker_->findData(operation_));
    const bool status = operation_ == u"status";
    statusTitle_->setVisible(status);
    statusPicker_->setVisible(status);
    roleTitle_->setVisible(!status);
    rolePicker_->setVisible(!status);
    // An availability outside the offered ones selects nothing until one is chosen.
    statusPicker_->setCurrentIndex(statusPicker_->findData(status_));
    rolePicker_->setCurrentIndex(rolePicker_->findData(role_));
    error_->setVisible(errorMessage_.has_value());
    error_->setText(errorMessage_.value_or(QString()));
    progress_->setVisible(saving_);
    // Saving needs a real change, a password and no save in progress. requestSave reads this
    // enabled state as its own precondition, so a new condition belongs here.
    save_->setEnabled(hasChanges() && !password_->text().isEmpty() && !saving_);
    cancel_->setEnabled(!saving_);
    operationPicker_->setEnabled(!saving_);
    password_->setEnabled(!saving_);
}

// Names the member and the value about to be set, for example "user1：休假" for a change of
// availability to "leave".
QString ReviewTeamEditor::confirmationText() const {
    return member_.username + localizedText(QStringLiteral("：")) +
           (operation_ == u"status" ? availabilityTitle(status_) : roleDisplayName(role_));
}

void ReviewTeamEditor::requestSave() {
    // Repeats the button's condition for calls that do not come from a click.
    if (!save_->isEnabled())
        return;
    // The title is also the box's text: a window-modal box may show no title bar of its own.
    auto* box = new QMessageBox(QMessageBox::NoIcon, localizedText(QStringLiteral("确认管理操作")),
                                localizedText(QStringLiteral("确认管理操作")), QMessageBox::NoButton, this);
    setPlainInformativeText(box, confirmationText());
    box->setObjectName(QStringLiteral("teamConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the box cannot live on the stack; it deletes itself when it
    // closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(localizedLabel(QStringLiteral("确认")), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("teamConfirm"));
    box->addButton(localizedLabel(QStringLiteral("取消")), QMessageBox::RejectRole);
    // Only the confirming button leads to save(); cancelling the box leaves the editor with its
    // input as it was.
    connect(confirm, &QPushButton::clicked, this, [this] {
        auto saving = save();
        Q_UNUSED(saving);
    });
    box->open();
}

QCoro::Task<void> ReviewTeamEditor::save() {
    // A second call during a save ends here, so one dialog has at most one request running.
    if (saving_)
        co_return;
    QPointer<ReviewTeamEditor> self(this);
    saving_ = true;
    render();
    // This copy belongs to the coroutine and stays valid while it is suspended, whatever happens
    // to the input field.
    const QString password = password_->text();
    std::optional<ActionMessageResponse> reply;
    std::optional<QString> failure;
    try {
        // One request is sent per save: the availability or the role, never both.
        if (operation_ == u"status") {
            auto sending = AdminAPI::updateReviewerAvailability(member_, status_, password);
            reply.emplace(co_await std::move(sending));
        } else {
            auto sending = AdminAPI::changeRole(member_.id, role_, password);
            reply.emplace(co_await std::move(sending));
        }
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // Comes before any member is read, since the dialog may have been destroyed during the wait.
    if (!self)
        co_return;
    if (reply && reply->success) {
        // Reset before clear(), because clearing the field emits textChanged and thereby runs
        // render(), which should already see the finished state.
        saving_ = false;
        password_->clear();
        accept();
        co_return;
    }
    // Either an exception was caught or a reply was stored, so reply can be dereferenced when
    // failure is empty. A refusal without a message falls back to "操作失败", and both kinds of error
    // end up as text in the same label.
    errorMessage_ = failure
                        ? *failure
                        : APIError::server(reply->message.value_or(localizedText(QStringLiteral("操作失败"))))
                              .description();
    saving_ = false;
    // The password is dropped after a failed attempt too. The save button therefore stays disabled
    // until it is typed again, while the chosen status or role is kept.
    password_->clear();
    render();
}

// The cancel button is connected here and QDialog calls it for Escape, so both routes obey the
// check and clear the password.
void ReviewTeamEditor::reject() {
    // Neither "取消" nor Escape closes the sheet while a save runs.
    if (saving_)
        return;
    password_->clear();
    QDialog::reject();
}

// ---- team table --------------------------------------------------------------------------------

AdminReviewTeamView::AdminReviewTeamView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("adminReviewTeam"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    QLabel* title = makeStyledLabel(QString(), TextStyle::Title2, this, QFont::Bold);
    setFixedText(title, QStringLiteral("审核团队"));
    header->addWidget(title);
    header->addStretch(1);
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("teamRefresh"));
    refresh_->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    setFixedToolTip(refresh_, QStringLiteral("刷新"));
    refresh_->setAutoRaise(true);
    refresh_->setFixedSize(34, 34);
    applyReviewTeamGlass(refresh_, GlassShape::circle(), true);
    header->addWidget(refresh_);
    column->addLayout(header);

    auto* searchRow = new QWidget(this);
    applyReviewTeamGlass(searchRow, GlassShape::capsule(), true);
    auto* search = new QHBoxLayout(searchRow);
    search->setContentsMargins(14, 10, 14, 10);
    search->setSpacing(8);
    auto* glass = new QLabel(searchRow);
    showSymbol(glass, QStringLiteral("magnifyingglass"), 16, QIcon::Disabled);
    search->addWidget(glass);
    search_ = new QLineEdit(searchRow);
    search_->setObjectName(QStringLiteral("teamSearch"));
    search_->setFrame(false);
    setFixedPlaceholder(search_, QStringLiteral("搜索用户"));
    search->addWidget(search_, 1);
    clear_ = new QToolButton(searchRow);
    clear_->setObjectName(QStringLiteral("teamSearchClear"));
    clear_->setAutoRaise(true);
    clear_->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill")));
    setFixedToolTip(clear_, QStringLiteral("清除"));
    search->addWidget(clear_);
    column->addWidget(searchRow);

    // The indicator, error, retry button and empty note sit permanently in the column above the
    // table; render() shows those that apply and the layout closes the gaps.
    progress_ = makeLoadingIndicator(QStringLiteral("teamProgress"));
    column->addWidget(progress_);
    error_ = makeStyledLabel(QString(), TextStyle::Subheadline, this);
    error_->setObjectName(QStringLiteral("teamError"));
    error_->setWordWrap(true);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    error_->setPalette(red);
    column->addWidget(error_);
    retry_ = new QPushButton(this);
    setFixedText(retry_, QStringLiteral("重试"));
    retry_->setObjectName(QStringLiteral("teamRetry"));
    column->addWidget(retry_, 0, Qt::AlignLeft);
    empty_ = makeTeamSecondaryLabel(QString(), TextStyle::Body, this);
    setFixedText(empty_, QStringLiteral("暂无数据"));
    empty_->setObjectName(QStringLiteral("teamEmpty"));
    column->addWidget(empty_);

    table_ = new QTableWidget(0, 6, this);
    table_->setObjectName(QStringLiteral("teamTable"));
    setHeaderTitles();
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(kTeamRowHeight);
    table_->horizontalHeader()->setFixedHeight(kTeamRowHeight);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->setColumnWidth(1, 120);
    table_->setColumnWidth(2, 80);
    table_->setColumnWidth(3, 90);
    table_->setColumnWidth(4, 90);
    table_->setColumnWidth(5, 44);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // render() fills cells by row number. With sorting on, setting an item could move its row
    // while the remaining cells are still being filled.
    table_->setSortingEnabled(false);
    table_->setFrameShape(QFrame::NoFrame);
    column->addWidget(table_);

    connect(refresh_, &QToolButton::clicked, this, &AdminReviewTeamView::reload);
    connect(retry_, &QPushButton::clicked, this, &AdminReviewTeamView::reload);
    connect(search_, &QLineEdit::textChanged, this, &AdminReviewTeamView::setQuery);
    // Clearing goes through the field, whose textChanged then reaches setQuery, so the field and
    // query_ change together.
    connect(clear_, &QToolButton::clicked, search_, &QLineEdit::clear);
    // Nothing has been loaded yet, so this first pass hides the table as well as the empty note,
    // which waits for loaded_.
    render();
}

QList<ReviewTeamMember> AdminReviewTeamView::filteredMembers(const QList<ReviewTeamMember>& members,
                                                             const QString& query) {
    // Surrounding spaces are ignored, and a query of spaces alone returns the whole list. Matches
    // keep the order of the input.
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return members;
    QList<ReviewTeamMember> matching;
    for (const ReviewTeamMember& member : members) {
        if (localizedStandardContains(member.username, trimmed))
            matching.append(member);
    }
    return matching;
}

int AdminReviewTeamView::tableHeight(qsizetype rows) {
    // One header row plus one to ten body rows of 36 each: 0 rows give 72, 3 give 144, and 25 are
    // capped at 396, beyond which the table has to scroll. The minimum of one keeps a body area
    // when a search matches nobody.
    return kTeamRowHeight + kTeamRowHeight * int(std::clamp<qsizetype>(rows, 1, kTeamMaximumRows));
}

void AdminReviewTeamView::setQuery(const QString& query) {
    query_ = query;
    // Serves both typing and calls from code. When called from code, setText() emits textChanged
    // and enters this method once more; the texts are equal then, so it stops there.
    if (search_->text() != query)
        search_->setText(query);
    render();
}

void AdminReviewTeamView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Loading waits until the view is first shown. loaded_ is set only by a successful reply, so
    // after a failure showing the view again makes another attempt.
    if (!loaded_) {
        auto loading = load();
        Q_UNUSED(loading);
    }
}

QCoro::Task<void> AdminReviewTeamView::load() {
    // A reload requested while one is running is dropped, not queued.
    if (loading_)
        co_return;
    QPointer<AdminReviewTeamView> self(this);
    loading_ = true;
    render();
    std::optional<ReviewTeamResponse> reply;
    std::optional<QString> failure;
    try {
        auto asking = AdminAPI::reviewTeam();
        reply.emplace(co_await std::move(asking));
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // A failed request or a refusal changes only the message: members_ keeps the last good list,
    // so the table stays usable beside the error and the retry button. The message goes away with
    // the next success.
    if (failure) {
        errorMessage_ = failure;
    } else if (reply->success) {
        // A successful reply without a list counts as an empty team, which makes render() show the
        // empty note.
        members_ = reply->members.value_or(QList<ReviewTeamMember>());
        loaded_ = true;
        errorMessage_.reset();
    } else {
        errorMessage_ = APIError::server(reply->message.value_or(localizedText(QStringLiteral("加载失败"))))
                            .description();
    }
    // Reset on success and failure alike; left set, it would block all later loads and keep the
    // refresh button disabled.
    loading_ = false;
    render();
}

void AdminReviewTeamView::reload() {
    auto loading = load();
    Q_UNUSED(loading);
}

ReviewTeamEditor* AdminReviewTeamView::edit(const ReviewTeamMember& member) {
    auto* editor = new ReviewTeamEditor(member, this);
    // The dialog deletes itself after closing, so a caller may use the returned pointer only while
    // the sheet is open.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet goes away, the list is read again.
    connect(editor, &QDialog::finished, this, &AdminReviewTeamView::reload);
    editor->open();
    return editor;
}

// Header texts are not covered by the fixed-text helpers used for the labels, so the constructor
// and changeEvent both call this. The order of the keys must match the column numbers in render().
void AdminReviewTeamView::setHeaderTitles() {
    QStringList titles;
    for (const char* key : {"用户", "权限", "状态", "最近七天", "平均每天", "管理"})
        titles.append(localizedText(QString::fromUtf8(key)));
    table_->setHorizontalHeaderLabels(titles);
}

void AdminReviewTeamView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    retranslateFixedTexts(this);
    setHeaderTitles();
    // Role and availability names are in the rows.
    render();
}

// Rebuilds the visible state from query_, members_, errorMessage_, loading_ and loaded_, including
// all table rows. It runs on each search edit and at the start and end of a load, so cell widgets
// must not be kept across calls.
void AdminReviewTeamView::render() {
    refresh_->setEnabled(!loading_);
    clear_->setVisible(!query_.isEmpty());
    // The indicator belongs to loads before the first success; a later refresh keeps the table in
    // view and only disables the refresh button.
    progress_->setVisible(loading_ && !loaded_);
    error_->setVisible(errorMessage_.has_value());
    error_->setText(errorMessage_.value_or(QString()));
    retry_->setVisible(errorMessage_.has_value());
    const QList<ReviewTeamMember> shown = filteredMembers(members_, query_);
    // Covers an empty team and a search without matches. The table depends on members_ instead, so
    // in the second case its header stays visible next to the note.
    empty_->setVisible(loaded_ && shown.isEmpty());
    table_->setVisible(!members_.isEmpty());
    table_->setFixedHeight(tableHeight(shown.size()));
    table_->clearContents();
    table_->setRowCount(int(shown.size()));
    for (int row = 0; row < shown.size(); ++row) {
        const ReviewTeamMember& member = shown[row];
        // Created without a parent because setCellWidget() gives the table ownership, as setItem()
        // does for the items.
        auto* user = new QWidget();
        auto* userRow = new QHBoxLayout(user);
        userRow->setContentsMargins(6, 0, 6, 0);
        userRow->setSpacing(10);
        userRow->addWidget(new ReviewTeamAvatar(member.avatar, 30, user));
        auto* name = new MacElidedLabel(member.username, user);
        applyTextStyle(name, TextStyle::Subheadline, QFont::DemiBold);
        userRow->addWidget(name, 1);
        table_->setCellWidget(row, 0, user);
        table_->setItem(row, 1, new QTableWidgetItem(roleDisplayName(member.role)));
        table_->setItem(row, 2, new QTableWidgetItem(availabilityTitle(member.availability)));
        table_->setItem(row, 3, new QTableWidgetItem(QString::number(member.reviewed_count)));
        table_->setItem(row, 4, new QTableWidgetItem(teamNumberText(member.daily_average)));
        auto* manage = new QToolButton();
        manage->setObjectName(QStringLiteral("teamManage"));
        manage->setAutoRaise(true);
        manage->setIcon(symbolIcon(QStringLiteral("ellipsis")));
        manage->setFixedSize(32, 32);
        // The button shows only a symbol, so its accessible name and tooltip say which member it
        // changes.
        manage->setAccessibleName(localizedText(QStringLiteral("修改")) + u' ' + member.username);
        manage->setToolTip(plainToolTip(manage->accessibleName()));
        applyReviewTeamGlass(manage, GlassShape::circle(), true);
        // The member is captured by value: the reference points into the local list shown, which
        // is gone by the time the button is clicked.
        connect(manage, &QToolButton::clicked, this, [this, member] { edit(member); });
        table_->setCellWidget(row, 5, manage);
    }
    // Emitted after the rows and the fixed height are set, so a listener sees the finished table.
    Q_EMIT changed();
}

} // namespace skyvane
