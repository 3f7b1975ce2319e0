/*
 * Shows one row per listed draft, or a failure in place of the rows, and passes on the one the
 * member picks. The constructor, setDrafts, showFailure and a change of language all end in
 * fill(), which rebuilds the view from drafts_ and failure_. The picked row carries no photo, so
 * openStoredDraft reads the full record through MacDraftStore and gives it to the model, after
 * checking again who is signed in.
 */
#include "upload/MacDraftsSheet.h"

#include "model/User.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacErrorView.h"
#include "ui/MacTextTone.h"
#include "ui/TextStyle.h"
#include "upload/MacUploadModel.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace skyvane {

namespace {

constexpr int kDraftsSheetWidth = 520;
constexpr int kDraftsSheetHeight = 440;

} // namespace

QString draftRowTitle(const MacDraftRecord& draft) {
    return draft.form.title.isEmpty() ? localizedText(QStringLiteral("草稿")) : draft.form.title;
}

QString draftRowDate(const QDateTime& date) {
    return formatLocalDate(date, DateStyle::Long);
}

MacDraftsSheet::MacDraftsSheet(QList<MacDraftRecord> drafts, QWidget* parent)
    : QDialog(parent), drafts_(std::move(drafts)) {
    setObjectName(QStringLiteral("draftsSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kDraftsSheetWidth, kDraftsSheetHeight);
    auto* column = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("draftsList"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A row is a button: a click or Return opens it.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { openRow(list_->row(item)); });
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { openRow(list_->row(item)); });
    column->addWidget(list_, 1);
    // The sheet cannot list drafts itself, so the retry only emits a signal. Whoever handles it
    // answers with setDrafts or showFailure; until then the old failure stays.
    failureView_ = new MacErrorView(
        QString(),
        [this]() -> QCoro::Task<void> {
            Q_EMIT retryRequested();
            co_return;
        },
        this);
    failureView_->setObjectName(QStringLiteral("draftsFailure"));
    column->addWidget(failureView_, 1, Qt::AlignVCenter);
    close_ = new QPushButton(this);
    close_->setObjectName(QStringLiteral("draftsCloseButton"));
    // In a dialog an auto-default button answers Return, which would close the sheet when the
    // member means to open a row.
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(close_, 0, Qt::AlignHCenter);
    fill();
}

void MacDraftsSheet::setDrafts(QList<MacDraftRecord> drafts) {
    drafts_ = std::move(drafts);
    failure_ = nullptr;
    fill();
}

// The rows go too, so openRow finds no draft behind a failed listing.
void MacDraftsSheet::showFailure(std::exception_ptr failure) {
    drafts_.clear();
    failure_ = std::move(failure);
    fill();
}

void MacDraftsSheet::fill() {
    setWindowTitle(localizedText(QStringLiteral("草稿箱")));
    close_->setText(localizedLabel(QStringLiteral("关闭")));
    // Described again on each fill, so the text follows a change of language.
    failureView_->setFailure(failure_ ? std::optional<QString>(describeError(failure_)) : std::nullopt);
    list_->setVisible(!failure_);
    list_->clear();
    for (const MacDraftRecord& draft : drafts_) {
        // Building the item with the list as parent appends it, so row n shows drafts_[n]; openRow
        // relies on that match.
        auto* item = new QListWidgetItem(list_);
        auto* cell = new QWidget(list_);
        auto* lines = new QVBoxLayout(cell);
        lines->setContentsMargins(8, 6, 8, 6);
        lines->setSpacing(2);
        // The member's own words: never read as markup.
        auto* title = new QLabel(draftRowTitle(draft), cell);
        title->setObjectName(QStringLiteral("draftTitle"));
        title->setTextFormat(Qt::PlainText);
        auto* date = new QLabel(draftRowDate(draft.date), cell);
        date->setObjectName(QStringLiteral("draftDate"));
        date->setTextFormat(Qt::PlainText);
        applyTextStyle(date, TextStyle::Caption);
        applyTextTone(date, TextTone::Secondary);
        lines->addWidget(title);
        lines->addWidget(date);
        // The list does not measure an item's widget, so the height is taken from the cell once
        // both labels are in it.
        item->setSizeHint(cell->sizeHint());
        list_->setItemWidget(item, cell);
    }
}

void MacDraftsSheet::openRow(int row) {
    // A click may arrive as both a click and an activation: one draft is opened once.
    if (chosen_ || row < 0 || row >= drafts_.size())
        return;
    // A copy, because a slot may call setDrafts while the signal is still being handled and so
    // replace drafts_.
    const MacDraftRecord draft = drafts_.at(row);
    // Asked at the moment of the pick, since the member may have signed out or changed after the
    // listing.
    const std::optional<qint64> user = MacSession::shared().userID();
    if (!user || *user != draft.ownerID)
        return;
    // The sheet goes at once; the draft is read after it has closed.
    chosen_ = true;
    reject();
    Q_EMIT draftChosen(draft);
}

void MacDraftsSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        fill();
}

// Both arguments are taken by value to last across the waits, and the QPointer turns null if the
// model is destroyed meanwhile, hence the tests before each use.
QCoro::Task<void> openStoredDraft(QPointer<MacUploadModel> model, MacDraftRecord row) {
    std::optional<MacDraftRecord> loaded;
    try {
        auto reading = MacDraftStore::shared().load(row.id, row.ownerID);
        loaded.emplace(co_await std::move(reading));
    } catch (...) {
        if (model)
            model->setMessage(describeError(std::current_exception()));
        co_return;
    }
    const std::optional<User>& user = MacSession::shared().user();
    // An upload that started meanwhile keeps its form and its guard.
    if (!model || model->busy() || !user || user->id != loaded->ownerID)
        co_return;
    auto opening = model->openDraft(std::move(*loaded), user->username);
    co_await std::move(opening);
}

} // namespace skyvane
