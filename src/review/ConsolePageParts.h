#pragma once

// What the staff console's list pages share: the bar across the top (title, search, buttons), the
// keys every list page answers to, and the keys of a page that decides the selected row.

#include "net/CancellationToken.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QWidget;

namespace skyvane {

// The title at the leading end, then the search field and the buttons in the given order. The bar
// is named `pageName` + "Bar" and the title, styled here, `pageName` + "Title".
QWidget* makeConsoleBar(const QString& pageName, QLabel* title, QLineEdit* search,
                        const QList<QWidget*>& buttons);

// The search field of a list page: a clear button, the magnifier in front, at most 320 wide.
void setUpConsoleSearch(QLineEdit* search, const QString& objectName);
// "刷新" with its symbol beside the text.
void setUpConsoleRefresh(QToolButton* refresh, const QString& objectName);

// Fills `page` with the bar, a rule, and the list and the detail side by side; the list keeps its
// width when the window grows. The detail starts on `placeholder`. Names: `pageName` + "Split" and
// + "Placeholder"; the detail is named `detailName`.
void layOutConsolePage(QWidget* page, const QString& pageName, QWidget* bar, QWidget* list,
                       QStackedWidget* detail, const QString& detailName, QWidget* placeholder,
                       int listIdealWidth, int detailMinimumWidth);

// The list column: the table with its overlays stacked over it (each with its alignment; a zero
// alignment fills the table), a rule, and the footer of the count label and a small spinner. The
// label is named `pageName` + "Footer" and the spinner `pageName` + "FooterProgress".
QWidget* makeConsoleListColumn(const QString& pageName, const QString& columnName, int minimumWidth,
                               int maximumWidth, QWidget* table,
                               const QList<QPair<QWidget*, Qt::Alignment>>& overlays, QLabel* footerLabel,
                               QProgressBar* footerProgress);

// The row tables of the appeal and activity pages: whole rows, one at a time, not editable. Each
// row's first cell holds the id of what the row shows under kConsoleRowIDRole.
inline constexpr int kConsoleRowIDRole = Qt::UserRole + 1;
void setUpConsoleTable(QTableWidget* table, const QString& objectName);
// Refills the table with `rows` rows; `fill` sets the cells of one. Changes no selection of the page.
void fillConsoleTable(QTableWidget* table, int rows, const std::function<void(int row)>& fill);
// Selects the row of the id, or nothing when no row holds it, without telling the page.
void selectConsoleRow(QTableWidget* table, std::optional<qint64> id);
// `chosen` gets the id of each row the user selects (clicks, arrow keys), none when the user
// clears the selection.
void onConsoleRowChosen(QTableWidget* table, QObject* context,
                        std::function<void(std::optional<qint64> id)> chosen);

// One load of a list page. Starting it takes the page's generation; its reply still counts while
// the page lives, nothing cancelled the load, no newer load took the generation and the member it
// started for is still the one signed in.
class ConsoleLoadTicket {
public:
    // `generation` is the page's own and lives as long as the page.
    ConsoleLoadTicket(QWidget* page, QUuid& generation, CancellationToken cancel);
    const CancellationToken& cancel() const { return cancel_; }
    bool counts() const;
    // No newer load started: this one still decides whether the page shows it loading.
    bool ownsGeneration() const;

private:
    QPointer<QWidget> page_;
    QUuid* generation_;
    QUuid token_;
    std::optional<qint64> member_;
    CancellationToken cancel_;
};

// The first record of the list whose id is `id`; none for no id or when none has it.
template <class Record>
std::optional<Record> recordWithID(const QList<Record>& records, std::optional<qint64> id) {
    if (!id)
        return std::nullopt;
    for (const Record& record : records) {
        if (record.id == *id)
            return record;
    }
    return std::nullopt;
}

// Ctrl+F focuses the search field and Escape in it empties it; F5 and Ctrl+R press `refresh`
// while it is enabled. The keys work anywhere inside `page`.
void installConsoleListKeys(QWidget* page, QLineEdit* search, QAbstractButton* refresh);

// Alt+A presses `approve` and Alt+R `reject`, each only while enabled.
void installConsoleDecisionKeys(QWidget* page, QAbstractButton* approve, QAbstractButton* reject);

// "<text> (<keys>)": a control's tooltip naming its keyboard shortcut.
QString consoleToolTip(const QString& key, const QString& keys);

} // namespace skyvane
