/*
 * Builds the common frame of the staff console pages: a title bar, a list column beside a detail
 * stack, and shortcut keys. It also keeps late loads and programmatic table changes from being
 * taken for current ones or for the user's own choices. A load takes a ConsoleLoadTicket and asks
 * it before using its result. Table filling and row selection raise a flag on the table, which the
 * selection handler reads to stay quiet.
 */
#include "review/ConsolePageParts.h"

#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// Escape empties the search field; an empty field lets Escape do what it always does.
class ConsoleSearchEscape : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key press, so the Escape that clears the text does not also
    // reach the field or its parents. A second Escape finds the field empty and passes on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            auto* field = qobject_cast<QLineEdit*>(watched);
            if (field && !field->text().isEmpty()) {
                field->clear();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

constexpr int kConsoleFooterPadding = 10;
// Set on a table while the page itself changes its rows or selection.
constexpr const char* kConsoleTableSyncing = "skyvaneConsoleSyncing";

// Goes through click(), so a shortcut runs the same handlers as the mouse and obeys the same
// enabled state.
void pressWhileEnabled(QAbstractButton* button) {
    if (button && button->isEnabled())
        button->click();
}

void addConsoleShortcut(QWidget* page, const QKeySequence& keys, std::function<void()> slot) {
    auto* shortcut = new QShortcut(keys, page);
    // Limits the keys to when focus is on the page or inside it, so several pages in one window
    // can each register F5 without making it ambiguous.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, page, std::move(slot));
}

} // namespace

// Writes a fresh id into the page's generation, which retires earlier tickets: after tickets A and
// B are made on one page, only B still matches. The signed-in member is noted now, to be compared
// when the load ends.
ConsoleLoadTicket::ConsoleLoadTicket(QWidget* page, QUuid& generation, CancellationToken cancel)
    : page_(page), generation_(&generation), token_(QUuid::createUuid()),
      member_(MacSession::shared().userID()), cancel_(std::move(cancel)) {
    generation = token_;
}

// page_ is tested first, so the generation is not read through its pointer once page_ is null. The
// generation variable must live as long as the page.
bool ConsoleLoadTicket::ownsGeneration() const {
    return page_ && *generation_ == token_;
}

// Stricter than ownsGeneration: a cancelled load, or one begun under another member, still owns
// the generation until a newer ticket replaces it, but its result no longer counts.
bool ConsoleLoadTicket::counts() const {
    return ownsGeneration() && !cancel_.isCancelled() && MacSession::shared().userID() == member_;
}

QWidget* makeConsoleBar(const QString& pageName, QLabel* title, QLineEdit* search,
                        const QList<QWidget*>& buttons) {
    title->setObjectName(pageName + QStringLiteral("Title"));
    title->setTextFormat(Qt::PlainText);
    applyTextStyle(title, TextStyle::Title3, QFont::DemiBold);
    auto* bar = new QWidget();
    bar->setObjectName(pageName + QStringLiteral("Bar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->addWidget(title);
    layout->addStretch(1);
    // The stretch and the search field have equal weight, so they share the spare width; once the
    // field reaches its maximum width, the stretch takes the rest.
    layout->addWidget(search, 1);
    for (QWidget* button : buttons)
        layout->addWidget(button);
    return bar;
}

void setUpConsoleSearch(QLineEdit* search, const QString& objectName) {
    search->setObjectName(objectName);
    search->setClearButtonEnabled(true);
    search->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    search->setMaximumWidth(320);
}

void setUpConsoleRefresh(QToolButton* refresh, const QString& objectName) {
    refresh->setObjectName(objectName);
    refresh->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// The page must not have a layout yet, since one is installed on it here. The bar, list, detail
// and placeholder all end up owned by the page through its layout and splitter.
void layOutConsolePage(QWidget* page, const QString& pageName, QWidget* bar, QWidget* list,
                       QStackedWidget* detail, const QString& detailName, QWidget* placeholder,
                       int listIdealWidth, int detailMinimumWidth) {
    placeholder->setObjectName(pageName + QStringLiteral("Placeholder"));
    detail->setObjectName(detailName);
    detail->setMinimumWidth(detailMinimumWidth);
    // In an empty stack the first widget added becomes the current one, so the placeholder shows
    // until the page switches to something else.
    detail->addWidget(placeholder);
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(pageName + QStringLiteral("Split"));
    split->setChildrenCollapsible(false);
    split->addWidget(list);
    split->addWidget(detail);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // These are starting proportions, not fixed widths: a list of 300 and a detail minimum of 400
    // give 300 to 800. With stretch factors 0 and 1, later growth goes to the detail side.
    split->setSizes({listIdealWidth, detailMinimumWidth * 2});

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(makeDivider(page));
    layout->addWidget(split, 1);
}

QWidget* makeConsoleListColumn(const QString& pageName, const QString& columnName, int minimumWidth,
                               int maximumWidth, QWidget* table,
                               const QList<QPair<QWidget*, Qt::Alignment>>& overlays, QLabel* footerLabel,
                               QProgressBar* footerProgress) {
    auto* stage = new QWidget();
    auto* stageLayout = new QGridLayout(stage);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    stageLayout->addWidget(table, 0, 0);
    // Overlays share the table's grid cell and, being added later, lie above it in list order. An
    // empty alignment fills the cell and covers the table, while AlignCenter keeps the overlay at
    // its own size.
    for (const auto& [overlay, alignment] : overlays)
        stageLayout->addWidget(overlay, 0, 0, alignment);

    footerLabel->setObjectName(pageName + QStringLiteral("Footer"));
    footerLabel->setTextFormat(Qt::PlainText);
    applyTextStyle(footerLabel, TextStyle::Caption);
    footerProgress->setObjectName(pageName + QStringLiteral("FooterProgress"));
    // An empty range makes QProgressBar show a busy indicator instead of a percentage.
    footerProgress->setRange(0, 0);
    footerProgress->setTextVisible(false);
    footerProgress->setFixedSize(12, 12);
    auto* footer = new QWidget();
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(kConsoleFooterPadding, kConsoleFooterPadding, kConsoleFooterPadding,
                                     kConsoleFooterPadding);
    footerLayout->addWidget(footerLabel);
    footerLayout->addStretch(1);
    footerLayout->addWidget(footerProgress);

    auto* column = new QWidget();
    column->setObjectName(columnName);
    column->setMinimumWidth(minimumWidth);
    column->setMaximumWidth(maximumWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stage, 1);
    layout->addWidget(makeDivider(column));
    layout->addWidget(footer);
    return column;
}

void setUpConsoleTable(QTableWidget* table, const QString& objectName) {
    table->setObjectName(objectName);
    // Needed by onConsoleRowChosen: selectedRows() reports only rows selected in full, so choosing
    // single cells would look like choosing nothing.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionsClickable(false);
}

// The flag is raised because removing rows can change the selection, which would otherwise be
// reported as a choice. It is a plain bool, not a counter, so fill must not call selectConsoleRow,
// which would lower it before the remaining rows are done.
void fillConsoleTable(QTableWidget* table, int rows, const std::function<void(int row)>& fill) {
    table->setProperty(kConsoleTableSyncing, true);
    table->clearContents();
    table->setRowCount(rows);
    for (int row = 0; row < rows; ++row)
        fill(row);
    table->setProperty(kConsoleTableSyncing, false);
}

// Looks for the id stored in column 0 under kConsoleRowIDRole, and the first match wins: with ids
// 11, 12, 13, asking for 12 selects row 1. With no id, or one not in the table, the selection is
// cleared. Either way the chosen callback is not run, so the caller must update the detail itself.
void selectConsoleRow(QTableWidget* table, std::optional<qint64> id) {
    int row = -1;
    for (int i = 0; id && i < table->rowCount(); ++i) {
        const QTableWidgetItem* cell = table->item(i, 0);
        if (cell && cell->data(kConsoleRowIDRole).toLongLong() == *id) {
            row = i;
            break;
        }
    }
    table->setProperty(kConsoleTableSyncing, true);
    if (row < 0) {
        // clear() drops the current index as well as the selection, so no row keeps the keyboard
        // position.
        table->selectionModel()->clear();
    } else {
        const QModelIndex index = table->model()->index(row, 0);
        table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
        table->scrollTo(index);
    }
    table->setProperty(kConsoleTableSyncing, false);
}

// The connection is to the selection model the table has now, so giving the table another one
// would silence it. It ends when context is destroyed.
void onConsoleRowChosen(QTableWidget* table, QObject* context,
                        std::function<void(std::optional<qint64> id)> chosen) {
    // Selection, not the current row: focusing a table makes a row current without choosing it.
    QObject::connect(
        table->selectionModel(), &QItemSelectionModel::selectionChanged, context,
        [table, chosen = std::move(chosen)] {
            if (table->property(kConsoleTableSyncing).toBool())
                return;
            const QModelIndexList rows = table->selectionModel()->selectedRows();
            const QTableWidgetItem* cell = rows.isEmpty() ? nullptr : table->item(rows.first().row(), 0);
            // Passes on the id, not the row number, since rows move when the table is refilled. An
            // emptied selection or a missing first cell is reported as nullopt.
            chosen(cell ? std::optional<qint64>(cell->data(kConsoleRowIDRole).toLongLong()) : std::nullopt);
        });
}

void installConsoleListKeys(QWidget* page, QLineEdit* search, QAbstractButton* refresh) {
    // Parented to the field, so the filter is destroyed with it.
    search->installEventFilter(new ConsoleSearchEscape(search));
    addConsoleShortcut(page, QKeySequence::Find, [search] {
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });
    // The shortcuts belong to the page but hold plain pointers to the button and the field, so
    // both must live as long as the page.
    addConsoleShortcut(page, QKeySequence(Qt::Key_F5), [refresh] { pressWhileEnabled(refresh); });
    addConsoleShortcut(page, QKeySequence(Qt::CTRL | Qt::Key_R), [refresh] { pressWhileEnabled(refresh); });
}

// Alt+R rejects while Ctrl+R refreshes, so the modifiers must stay distinct. A disabled button
// makes its key do nothing.
void installConsoleDecisionKeys(QWidget* page, QAbstractButton* approve, QAbstractButton* reject) {
    addConsoleShortcut(page, QKeySequence(Qt::ALT | Qt::Key_A), [approve] { pressWhileEnabled(approve); });
    addConsoleShortcut(page, QKeySequence(Qt::ALT | Qt::Key_R), [reject] { pressWhileEnabled(reject); });
}

// Only the key is translated; keys is shown as given. A text localized as "Approve" with keys
// "Alt+A" gives "Approve (Alt+A)".
QString consoleToolTip(const QString& key, const QString& keys) {
    return localizedText(key) + QStringLiteral(" (") + keys + u')';
}

} // namespace skyvane
