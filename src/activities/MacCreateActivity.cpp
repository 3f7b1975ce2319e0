/*
 * Presents the form for a new activity, gathers its fields into a draft and sends that draft with
 * an optional cover. Edits to the fields lead to sync(), the one place that derives what is
 * visible and enabled from the switches, the eligibility reply, the chosen airport and the action
 * state. Picking a cover and submitting share that action state, so the form is locked while
 * either runs. The eligibility request and the airport search run outside it, each with a
 * cancellation token of its own, and the form stays usable meanwhile. A successful submission
 * leaves through the same signal as the cancel button.
 */
#include "activities/MacCreateActivity.h"

#include "activities/ActivityEndpoints.h"
#include "browse/AirportEndpoints.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/MacActionState.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "upload/ImageFilePicker.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// The pause after an edit before the airport search is sent, in milliseconds; a further edit
// within it starts the wait again.
constexpr qint64 kAirportSearchPauseMs = 300;
constexpr qsizetype kAirportResultLimit = 8;
constexpr int kCreateFormPadding = 24;

// Plain text keeps an airport name or a translation that contains markup characters from being
// rendered as rich text.
QLabel* createFormLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QDateTimeEdit* createFormTimePicker(const QDateTime& moment, QWidget* parent) {
    // The person's own time; the request turns it into Shanghai time.
    auto* picker = new QDateTimeEdit(moment, parent);
    picker->setCalendarPopup(true);
    picker->setTimeSpec(Qt::LocalTime);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    return picker;
}

} // namespace

// Builds the fields as nested groups, so that hiding one container hides what belongs to it:
// onSite_ sits in meetUp_, which sits in form_. Captions are left empty here and filled by
// retranslate(), which needs the widgets to exist, hence its place at the end.
MacCreateActivity::MacCreateActivity(QWidget* parent)
    : QWidget(parent), action_(new MacActionState(this)), alert_(new ActionAlert(this, action_)) {
    setObjectName(QStringLiteral("createActivity"));
    // Read once so that both pickers start from the same moment: opened at 14:00, the form
    // proposes 15:00 as the start and 16:00 as the end.
    const QDateTime now = Clock::shared().now();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kCreateFormPadding, kCreateFormPadding, kCreateFormPadding, kCreateFormPadding);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    form_ = new QWidget();
    auto* fields = new QFormLayout(form_);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    titleLabel_ = createFormLabel(form_);
    title_ = new QLineEdit(form_);
    title_->setObjectName(QStringLiteral("createActivityTitle"));
    fields->addRow(titleLabel_, title_);

    textLabel_ = createFormLabel(form_);
    text_ = new QPlainTextEdit(form_);
    text_->setObjectName(QStringLiteral("createActivityText"));
    // Tab moves on to the next field instead of being typed into the text, so the form can be
    // filled from the keyboard.
    text_->setTabChangesFocus(true);
    fitPlainTextHeight(text_, 4, 10);
    // The height is fitted again at each edit, with the same limits as the first fit above.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] { fitPlainTextHeight(text_, 4, 10); });
    fields->addRow(textLabel_, text_);

    group_ = new QCheckBox(form_);
    group_->setObjectName(QStringLiteral("createActivityGroup"));
    // Off until loadEligibility() has an answer; afterwards sync() sets it from eligible_.
    group_->setEnabled(false);
    fields->addRow(QString(), group_);

    meetUp_ = new QWidget(form_);
    auto* meetUpFields = new QFormLayout(meetUp_);
    meetUpFields->setContentsMargins(0, 0, 0, 0);
    meetUpFields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    meetUpFields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    online_ = new QCheckBox(meetUp_);
    online_->setObjectName(QStringLiteral("createActivityOnline"));
    meetUpFields->addRow(QString(), online_);
    startLabel_ = createFormLabel(meetUp_);
    start_ = createFormTimePicker(now.addSecs(3600), meetUp_);
    start_->setObjectName(QStringLiteral("createActivityStart"));
    meetUpFields->addRow(startLabel_, start_);
    endLabel_ = createFormLabel(meetUp_);
    end_ = createFormTimePicker(now.addSecs(7200), meetUp_);
    end_->setObjectName(QStringLiteral("createActivityEnd"));
    meetUpFields->addRow(endLabel_, end_);
    capacityLabel_ = createFormLabel(meetUp_);
    capacity_ = new QLineEdit(QStringLiteral("10"), meetUp_);
    capacity_->setObjectName(QStringLiteral("createActivityCapacity"));
    meetUpFields->addRow(capacityLabel_, capacity_);

    onSite_ = new QWidget(meetUp_);
    auto* onSiteFields = new QFormLayout(onSite_);
    onSiteFields->setContentsMargins(0, 0, 0, 0);
    onSiteFields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    onSiteFields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    locationLabel_ = createFormLabel(onSite_);
    location_ = new QLineEdit(onSite_);
    location_->setObjectName(QStringLiteral("createActivityLocation"));
    onSiteFields->addRow(locationLabel_, location_);
    airportLabel_ = createFormLabel(onSite_);
    airportQuery_ = new QLineEdit(onSite_);
    airportQuery_->setObjectName(QStringLiteral("createActivityAirportSearch"));
    airportQuery_->setClearButtonEnabled(true);
    onSiteFields->addRow(airportLabel_, airportQuery_);
    chosenAirportRow_ = new QWidget(onSite_);
    auto* chosenLayout = new QHBoxLayout(chosenAirportRow_);
    chosenLayout->setContentsMargins(0, 0, 0, 0);
    auto* plane = new QLabel(chosenAirportRow_);
    const int iconSize = plane->fontMetrics().height();
    showSymbol(plane, QStringLiteral("airplane"), iconSize);
    chosenAirport_ = createFormLabel(chosenAirportRow_);
    chosenAirport_->setObjectName(QStringLiteral("createActivityChosenAirport"));
    chosenLayout->addWidget(plane);
    chosenLayout->addWidget(chosenAirport_, 1);
    chosenAirportRow_->hide();
    onSiteFields->addRow(QString(), chosenAirportRow_);
    results_ = new QWidget(onSite_);
    results_->setObjectName(QStringLiteral("createActivityAirports"));
    resultsLayout_ = new QVBoxLayout(results_);
    resultsLayout_->setContentsMargins(0, 0, 0, 0);
    resultsLayout_->setSpacing(4);
    onSiteFields->addRow(QString(), results_);
    meetUpFields->addRow(onSite_);
    fields->addRow(meetUp_);

    coverButton_ = new QPushButton(form_);
    coverButton_->setObjectName(QStringLiteral("createActivityCover"));
    fields->addRow(QString(), coverButton_);

    // The rows keep their natural height at the top whatever is hidden.
    auto* column = new QWidget(scroll);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(form_);
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    cancelButton_ = new QPushButton(this);
    cancelButton_->setObjectName(QStringLiteral("createActivityCancel"));
    submitButton_ = new QPushButton(this);
    submitButton_->setObjectName(QStringLiteral("createActivitySubmit"));
    submitButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(submitButton_);
    outer->addLayout(buttons);

    // One handler serves the fields and the busy state, because sync() works out everything afresh
    // and does not need to know what changed.
    const auto resync = [this] { sync(); };
    connect(title_, &QLineEdit::textChanged, this, resync);
    connect(text_, &QPlainTextEdit::textChanged, this, resync);
    connect(group_, &QCheckBox::toggled, this, resync);
    connect(online_, &QCheckBox::toggled, this, resync);
    connect(start_, &QDateTimeEdit::dateTimeChanged, this, resync);
    connect(end_, &QDateTimeEdit::dateTimeChanged, this, resync);
    connect(location_, &QLineEdit::textChanged, this, resync);
    connect(action_, &MacActionState::busyChanged, this, resync);
    // The search text has a handler of its own since it is not part of the draft; what counts
    // there is the chosen airport.
    connect(airportQuery_, &QLineEdit::textChanged, this, &MacCreateActivity::airportQueryChanged);
    connect(cancelButton_, &QPushButton::clicked, this, &MacCreateActivity::dismissRequested);
    connect(submitButton_, &QPushButton::clicked, this, [this] {
        auto submitting = submit();
        Q_UNUSED(submitting);
    });
    connect(coverButton_, &QPushButton::clicked, this, [this] {
        auto picking = pickCover();
        Q_UNUSED(picking);
    });

    retranslate();
    sync();
}

MacCreateActivity::~MacCreateActivity() = default;

// Reads the widgets as they stand, including those currently hidden: a location typed before
// "线上活动" was ticked is still in the draft, next to online = true.
ActivityDraft MacCreateActivity::draft() const {
    ActivityDraft draft;
    draft.title = title_->text();
    draft.text = text_->toPlainText();
    draft.capacity = capacity_->text();
    draft.location = location_->text();
    draft.start = start_->dateTime();
    draft.end = end_->dateTime();
    draft.group = group_->isChecked();
    draft.online = online_->isChecked();
    draft.airport = airport_;
    return draft;
}

// The busy flag is part of the rule, so a second submission is refused while an action runs.
bool MacCreateActivity::canSubmit() const {
    return canSubmitActivity(draft(), action_->busy());
}

// An empty optional removes the cover; retranslate() follows because the cover button's caption
// depends on whether there is one.
void MacCreateActivity::setCover(std::optional<QByteArray> cover) {
    cover_ = std::move(cover);
    retranslate();
}

// Looks at direct children of results_, which are the result buttons in the order they were added;
// setAirports() uses this list to clear the old ones.
QList<QPushButton*> MacCreateActivity::airportButtons() const {
    return results_->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// The airport's name replaces whatever was typed as the location. The text and the airport are
// separate fields of the draft, so editing the location afterwards does not unset the airport.
// Clearing the results closes the list, and retranslate() puts the name into the chosen row and
// shows it through sync().
void MacCreateActivity::chooseAirport(const AirportMapItem& airport) {
    airport_ = airport;
    location_->setText(airport.displayName());
    setAirports({});
    retranslate();
}

void MacCreateActivity::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears; the flag keeps the eligibility request to
    // the first one.
    if (eligibilityStarted_)
        return;
    eligibilityStarted_ = true;
    auto loading = loadEligibility();
    Q_UNUSED(loading);
}

// Asks whether this person may create a photography group. A failure, a missing value and a
// refusal end alike, with the switch disabled.
QCoro::Task<void> MacCreateActivity::loadEligibility() {
    QPointer<MacCreateActivity> self(this);
    CancellationToken cancel = eligibilityCancel_.renew();
    bool allowed = false;
    try {
        auto fetching = fetchActivityEligibility(cancel);
        const ActivityEligibilityResponse reply = co_await std::move(fetching);
        allowed = reply.canCreatePhotographyGroup.value_or(false);
    } catch (...) {
        allowed = false; // no word is shown; the switch just stays off
    }
    // The form may have been destroyed during the request, so this test has to come before
    // eligible_ and the calls below.
    if (!self || cancel.isCancelled())
        co_return;
    eligible_ = allowed;
    sync();
    Q_EMIT eligibilityChanged();
}

void MacCreateActivity::airportQueryChanged(const QString& text) {
    // Renewed before the empty check, so that clearing the field also drops a search still waiting
    // or under way; otherwise its late reply would fill the list again.
    CancellationToken cancel = searchCancel_.renew();
    if (text.isEmpty()) {
        setAirports({});
        return;
    }
    auto searching = searchAirportsAfterPause(text, cancel);
    Q_UNUSED(searching);
}

// Waits, then searches, then shows the results. Typing "PV" and then "PVG" within 300 ms leaves
// the first task with a cancelled token, so it returns after its wait and the search goes out for
// "PVG". The text is taken by value because the signal's string need not outlive the first
// suspension.
QCoro::Task<void> MacCreateActivity::searchAirportsAfterPause(QString text, CancellationToken cancel) {
    // The token is checked before `this`: once it is cancelled the form may be gone.
    auto pause = Clock::shared().wait(kAirportSearchPauseMs, cancel);
    co_await std::move(pause);
    if (cancel.isCancelled())
        co_return;
    std::optional<QList<AirportMapItem>> found;
    try {
        auto searching = searchAirports(text, cancel);
        AirportMapListResponse reply = co_await std::move(searching);
        // A reply without results counts as an empty list and clears the previous buttons, unlike
        // a failed request, which leaves them.
        found = reply.results.value_or(QList<AirportMapItem>());
    } catch (...) {
        co_return; // the previous results stay
    }
    // Checked a second time because the text may have changed, or the form gone, while the request
    // itself was running.
    if (cancel.isCancelled())
        co_return;
    // Cuts a longer reply to its first entries: of 20 airports the first 8 are shown, while a
    // reply of 5 is left as it is.
    if (found->size() > kAirportResultLimit)
        found->resize(kAirportResultLimit);
    setAirports(std::move(*found));
}

// Replaces the result buttons with one for each given airport. The list is taken by value because
// retranslate() passes airports_ itself, which is assigned to in the first step.
void MacCreateActivity::setAirports(QList<AirportMapItem> airports) {
    airports_ = std::move(airports);
    // A result's own click gets here: the old buttons go once the click has finished.
    for (QPushButton* button : airportButtons()) {
        button->hide();
        // Without its parent the button is no longer found by airportButtons(), even though its
        // deletion is still to come.
        button->setParent(nullptr);
        button->deleteLater();
    }
    for (const AirportMapItem& airport : std::as_const(airports_)) {
        QString title = airport.displayName() + u' ' + airport.codeLine();
        auto* button = new QPushButton(title, results_);
        button->setObjectName(QStringLiteral("createActivityAirport"));
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
        // The airport is copied into the handler, since choosing it empties airports_ while the
        // handler is still running.
        connect(button, &QPushButton::clicked, this, [this, airport] { chooseAirport(airport); });
        resultsLayout_->addWidget(button);
    }
    // Hidden when there is nothing to list, as sync() does too; done here as well because a
    // finished search does not call sync().
    results_->setVisible(!airports_.isEmpty());
    Q_EMIT airportsChanged();
}

// Runs as an action, so the form and the submit button are disabled while the file picker is open.
QCoro::Task<void> MacCreateActivity::pickCover() {
    QPointer<MacCreateActivity> self(this);
    auto running = action_->run([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto picking = pickImageFile(self->window(), false);
        std::optional<QByteArray> picked = co_await std::move(picking);
        // When no image comes back the current cover stays, so backing out of the picker does not
        // remove an earlier choice.
        if (self && picked)
            self->setCover(std::move(picked));
    });
    co_await std::move(running);
}

// Checks the rule again itself, because it can be called without going through the button that
// sync() disables.
QCoro::Task<void> MacCreateActivity::submit() {
    if (!canSubmit())
        co_return;
    QPointer<MacCreateActivity> self(this);
    // Fields, cover and token are copied before the action starts, so the request does not read
    // the form's widgets while it runs.
    FormFields fields = activityCreateFields(draft());
    std::optional<QByteArray> cover = cover_;
    CancellationToken cancel = actionCancel_.token();
    auto running = action_->run([self, fields, cover, cancel]() -> QCoro::Task<void> {
        auto creating = createActivity(fields, cover, cancel);
        const ActivityCreateResponse reply = co_await std::move(creating);
        // Thrown so that the action state reports the server's message, or "提交失败" without one; the
        // form stays open with its contents for another try.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("提交失败"))));
        // The activity exists by now whatever happened to the form; this decides just whether
        // there is still a form to close.
        if (self && !cancel.isCancelled())
            Q_EMIT self->dismissRequested();
    });
    co_await std::move(running);
}

// Derives visibility and enabled state from current values and changes none of the draft's fields,
// so it can be called at any time and repeatedly.
void MacCreateActivity::sync() {
    const bool busy = action_->busy();
    // Disabling the container disables the fields inside it, while the two buttons below the
    // scroll area lie outside and are set separately.
    form_->setEnabled(!busy);
    cancelButton_->setEnabled(!busy);
    // While form_ is disabled this does not make the switch usable; Qt keeps a child disabled
    // until its parent is enabled again.
    group_->setEnabled(eligible_);
    // A photography group hides the whole meet-up part, times and capacity included; the online
    // switch hides the location and airport rows within it.
    meetUp_->setVisible(!group_->isChecked());
    onSite_->setVisible(!online_->isChecked());
    chosenAirportRow_->setVisible(airport_.has_value());
    results_->setVisible(!airports_.isEmpty());
    submitButton_->setEnabled(canSubmit());
}

void MacCreateActivity::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Sets the texts that depend on the language or on the form's state, which is why setCover() and
// chooseAirport() call it too and not just a language change.
void MacCreateActivity::retranslate() {
    titleLabel_->setText(localizedText(QStringLiteral("标题")));
    textLabel_->setText(localizedText(QStringLiteral("活动介绍")));
    group_->setText(localizedText(QStringLiteral("摄影群")));
    online_->setText(localizedText(QStringLiteral("线上活动")));
    startLabel_->setText(localizedText(QStringLiteral("开始时间")));
    endLabel_->setText(localizedText(QStringLiteral("结束时间")));
    capacityLabel_->setText(localizedText(QStringLiteral("人数上限")));
    locationLabel_->setText(localizedText(QStringLiteral("集合地点")));
    airportLabel_->setText(localizedText(QStringLiteral("搜索机场")));
    airportQuery_->setPlaceholderText(localizedText(QStringLiteral("搜索机场")));
    if (airport_)
        chosenAirport_->setText(airport_->displayName());
    // The caption follows the cover: "选择封面" without one, "更换封面" once an image is held.
    coverButton_->setText(localizedLabel(cover_ ? QStringLiteral("更换封面") : QStringLiteral("选择封面")));
    cancelButton_->setText(localizedLabel(QStringLiteral("取消")));
    submitButton_->setText(localizedLabel(QStringLiteral("提交")));
    // Result titles carry the airport's "机场 #<id>" in the interface language.
    if (!airports_.isEmpty())
        setAirports(airports_);
    // Ends with sync(), so callers that changed the cover or the airport need no call of their own
    // to update what is visible.
    sync();
}

} // namespace skyvane
