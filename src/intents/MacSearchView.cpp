/*
 * Runs the search sheet: a field on top, results below, and a navigation stack around both. The
 * field's text is the key of load_, which calls search() with a run that can go stale. search()
 * writes loading_, error_ and result_, and render() passes all three to the results view, so a
 * change to them shows only after render(). After each wait a run must still be the current one
 * before it touches these fields.
 */
#include "intents/MacSearchView.h"

#include "intents/MacSearchResultsView.h"
#include "intents/SVSearchQueryBuilder.h"
#include "net/APIRequest.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/UserPerceivedText.h"
#include "ui/MacNavigationStack.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

const QString kSearchPath = QStringLiteral("api/app_search.php");
constexpr int kSearchSymbolSide = 18;

} // namespace

// Trimming comes first so that blanks at the start do not use up the limit: three spaces followed
// by 100 characters keep all 100.
QString MacSearchView::searchText(const QString& text) {
    return userPerceivedPrefix(text.trimmed(), kMaxQueryLength);
}

MacSearchView::MacSearchView(const QString& initialQuery, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("searchView"));

    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("searchRoot"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    auto* symbol = new QLabel(root);
    symbol->setObjectName(QStringLiteral("searchSymbol"));
    showSymbol(symbol, QStringLiteral("magnifyingglass"), kSearchSymbolSide);
    header->addWidget(symbol);
    field_ = new QLineEdit(root);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setFrame(false);
    // The plain style: the text sits on the sheet itself, without a box of its own.
    QPalette plain = field_->palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(plain);
    applyTextStyle(field_, TextStyle::Title3);
    // The signal for text changes is connected further down, so setting the initial text here does
    // not reach load_.
    field_->setText(searchText(initialQuery));
    field_->installEventFilter(this);
    header->addWidget(field_, 1);
    close_ = new QToolButton(root);
    close_->setObjectName(QStringLiteral("searchClose"));
    close_->setIcon(symbolIcon(QStringLiteral("xmark")));
    close_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    close_->setAutoRaise(true);
    connect(close_, &QToolButton::clicked, this, &MacSearchView::dismiss);
    header->addWidget(close_);
    column->addLayout(header);
    column->addWidget(makeDivider(root));

    results_ = new MacSearchResultsView(root);
    column->addWidget(results_, 1);

    // Escape closes the sheet from wherever the focus is inside it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &MacSearchView::dismiss);

    stack_ = new MacNavigationStack(this);
    stack_->setObjectName(QStringLiteral("searchStack"));
    stack_->setRoot(root, QStringLiteral("搜索"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    // Needs field_ and close_, and render() needs results_, so both calls follow the building of
    // the widgets.
    retranslate();
    render();
    // The search follows the field's raw text and the member: a trailing space starts it afresh.
    load_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return search(std::move(run)); },
        [this] { return field_->text(); });
    connect(field_, &QLineEdit::textChanged, load_, &KeyedLoad::keyMayHaveChanged);
}

MacSearchView::~MacSearchView() = default;

QString MacSearchView::query() const {
    return field_->text();
}

// Clears the old outcome, then pauses, builds the query, fetches the reply and shows it. Blank
// text ends the run after the clearing, so a field holding two spaces shows neither progress nor
// results. The text is taken before the first wait, and later typing does not alter this run.
QCoro::Task<void> MacSearchView::search(KeyedLoad::Run run) {
    const QString text = searchText(field_->text());
    result_.reset();
    error_.reset();
    loading_ = !text.isEmpty();
    render();
    if (text.isEmpty())
        co_return;

    std::optional<QString> failure;
    try {
        // Each keystroke starts a new run, so in quick typing the earlier runs are dropped within
        // these 300 ms and send no request.
        auto pausing = Clock::shared().wait(kSearchPauseMs, run.token());
        co_await std::move(pausing);
        auto building = SVSearchQueryBuilder::queryItems(text, run.token());
        QueryItems items = co_await std::move(building);
        auto fetching =
            getRecord<MacSearchResult>(&APIClient::shared(), kSearchPath, std::move(items), run.token());
        MacSearchResult reply = co_await std::move(fetching);
        run.throwIfStale(); // a superseded or closed search never writes into the sheet
        if (!reply.success) {
            // An empty message would leave the sheet blank: it counts as none.
            const bool hasMessage = reply.message && !reply.message->trimmed().isEmpty();
            // Thrown inside the try block so that a refusal by the server takes the same way to
            // error_ as a failed request.
            throw APIError::server(hasMessage ? *reply.message
                                              : localizedText(QStringLiteral("搜索暂时不可用")));
        }
        result_ = std::move(reply);
        loading_ = false;
        render();
        co_return;
    } catch (const CancelledError&) {
        // Leaves the fields alone, because a newer run may already have reset them for itself.
        co_return;
    } catch (...) {
        // A superseded request can also fail with an ordinary error, which must not replace the
        // newer run's state.
        if (!run.isCurrent())
            co_return;
        failure = describeError(std::current_exception());
    }
    // result_ is still empty here, since it is filled just before the successful return, so the
    // failure text never stands beside old hits.
    error_ = failure;
    loading_ = false;
    render();
}

void MacSearchView::render() {
    results_->present(loading_, error_, result_);
}

// Inside a dialog the sheet ends as rejected; in any other window the window itself is closed.
void MacSearchView::dismiss() {
    if (auto* sheet = qobject_cast<QDialog*>(window()))
        sheet->reject();
    else
        window()->close();
}

// The second focus call has the field as its context object, so Qt drops it if the field is
// destroyed before the event loop gets there.
void MacSearchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
    // Again once the sheet has finished appearing, which hands the focus to its first child.
    QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
}

bool MacSearchView::eventFilter(QObject* watched, QEvent* event) {
    // Return in the field does nothing: the search already follows the typing.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true consumes the key, so a dialog around the sheet cannot take it as a press
        // of its default button. Key_Enter is the one on the keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MacSearchView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Covers the texts set directly on the field and the close button. It runs once during
// construction and again on each language change.
void MacSearchView::retranslate() {
    field_->setPlaceholderText(localizedText(QStringLiteral("搜索照片、摄影师、活动")));
    const QString closeText = localizedText(QStringLiteral("关闭"));
    close_->setToolTip(closeText);
    close_->setAccessibleName(closeText);
}

} // namespace skyvane
