#pragma once

#include "activities/ActivityListRules.h"
#include "browse/AirportMapItem.h"
#include "net/CancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace skyvane {

class ActionAlert;
class MacActionState;

// The create-activity form: a meet-up (on site, with an optional airport, or online) or, for
// members the server allows, a photography group. Every presentation starts afresh, the times one
// and two hours from the moment it is built. Nothing typed is lost when the creation fails.
class MacCreateActivity : public QWidget {
    Q_OBJECT
public:
    explicit MacCreateActivity(QWidget* parent = nullptr);
    ~MacCreateActivity() override;

    // The form's content as it would be sent.
    ActivityDraft draft() const;
    bool eligible() const { return eligible_; }
    const QList<AirportMapItem>& airports() const { return airports_; }
    const std::optional<AirportMapItem>& airport() const { return airport_; }
    const std::optional<QByteArray>& cover() const { return cover_; }
    void setCover(std::optional<QByteArray> cover);
    MacActionState* actionState() const { return action_; }
    bool canSubmit() const;

    void chooseAirport(const AirportMapItem& airport);
    QCoro::Task<void> loadEligibility();
    QCoro::Task<void> submit();
    QCoro::Task<void> pickCover();

    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* textField() const { return text_; }
    QCheckBox* groupSwitch() const { return group_; }
    QCheckBox* onlineSwitch() const { return online_; }
    QDateTimeEdit* startPicker() const { return start_; }
    QDateTimeEdit* endPicker() const { return end_; }
    QLineEdit* capacityField() const { return capacity_; }
    QLineEdit* locationField() const { return location_; }
    QLineEdit* airportField() const { return airportQuery_; }
    QLabel* chosenAirportLabel() const { return chosenAirport_; }
    QList<QPushButton*> airportButtons() const;
    QPushButton* coverButton() const { return coverButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* submitButton() const { return submitButton_; }

Q_SIGNALS:
    // "取消" or a successful creation: the sheet closes.
    void dismissRequested();
    // The airport results changed (a search reply applied, cleared, or a choice).
    void airportsChanged();
    void eligibilityChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void airportQueryChanged(const QString& text);
    QCoro::Task<void> searchAirportsAfterPause(QString text, CancellationToken cancel);
    void setAirports(QList<AirportMapItem> airports);
    void sync();
    void retranslate();

    MacActionState* action_;
    ActionAlert* alert_;
    bool eligible_ = false;
    bool eligibilityStarted_ = false;
    std::optional<QByteArray> cover_;
    QList<AirportMapItem> airports_;
    std::optional<AirportMapItem> airport_;
    CancellationSource eligibilityCancel_;
    CancellationSource searchCancel_;
    CancellationSource actionCancel_;

    QWidget* form_;
    QLabel* titleLabel_;
    QLineEdit* title_;
    QLabel* textLabel_;
    QPlainTextEdit* text_;
    QCheckBox* group_;
    QWidget* meetUp_;
    QCheckBox* online_;
    QLabel* startLabel_;
    QDateTimeEdit* start_;
    QLabel* endLabel_;
    QDateTimeEdit* end_;
    QLabel* capacityLabel_;
    QLineEdit* capacity_;
    QWidget* onSite_;
    QLabel* locationLabel_;
    QLineEdit* location_;
    QLabel* airportLabel_;
    QLineEdit* airportQuery_;
    QWidget* chosenAirportRow_;
    QLabel* chosenAirport_;
    QWidget* results_;
    QVBoxLayout* resultsLayout_;
    QPushButton* coverButton_;
    QPushButton* cancelButton_;
    QPushButton* submitButton_;
};

} // namespace skyvane
