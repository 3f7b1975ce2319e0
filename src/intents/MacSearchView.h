#pragma once

// The global search sheet's content: one field that finds photos, photographers and activities at
// once. Typing pauses 0.3 s before the text goes out; every edit and every change of the signed-in
// member starts the search afresh and drops the one before, so a late reply never shows. Photos
// open their own window; photographers and activities open inside the sheet's own navigation stack.

#include "intents/MacSearchResult.h"
#include "ui/KeyedLoad.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QToolButton;

namespace skyvane {

class MacNavigationStack;
class MacSearchResultsView;

class MacSearchView : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxQueryLength = 100; // user-perceived characters
    static constexpr qint64 kSearchPauseMs = 300;
    static constexpr int kHeaderPadding = 18;

    explicit MacSearchView(const QString& initialQuery, QWidget* parent = nullptr);
    ~MacSearchView() override;

    // The text as searched: trimmed at both ends and cut to its first 100 characters.
    static QString searchText(const QString& text);

    // The field's text.
    QString query() const;
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<MacSearchResult>& result() const { return result_; }

    QLineEdit* field() const { return field_; }
    QToolButton* closeButton() const { return close_; }
    MacNavigationStack* navigationStack() const { return stack_; }
    MacSearchResultsView* resultsView() const { return results_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> search(KeyedLoad::Run run);
    void render();
    void dismiss();
    void retranslate();

    MacNavigationStack* stack_;
    QLineEdit* field_;
    QToolButton* close_;
    MacSearchResultsView* results_;
    KeyedLoad* load_;
    std::optional<MacSearchResult> result_;
    bool loading_ = false;
    std::optional<QString> error_;
};

} // namespace skyvane
