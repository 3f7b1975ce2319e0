#pragma once

#include "model/ProfileRecords.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

namespace skyvane {

class MetricTextLine;

// The statistics row of a profile header: approved photos, approval rate and join date in three
// equal columns, each a small label over its value. Makes no request: the page that loaded the
// profile hands in what it has, and absent values show as "—".
class SVProfileHeaderMetrics : public QWidget {
    Q_OBJECT
public:
    SVProfileHeaderMetrics(std::optional<UserProfileStats> stats, std::optional<QString> joinedAt,
                           QColor foreground, QWidget* parent = nullptr);

    void setStats(std::optional<UserProfileStats> stats);
    void setJoinedAt(std::optional<QString> joinedAt);
    void setForeground(QColor foreground);

    // The three values as shown, in column order.
    QStringList values() const;
    QString value(int column) const;
    // The column's label, as shown.
    QString label(int column) const;

    // The count in plain decimal digits (no grouping), "—" when absent.
    static QString approvedText(const std::optional<UserProfileStats>& stats);
    // "86.5%" written in the C locale whatever the interface language, "—" when absent.
    static QString passRateText(const std::optional<UserProfileStats>& stats);
    // The first ten characters of the server's time with "." for "-", when they are a real
    // "yyyy-MM-dd" date; "—" otherwise.
    static QString joinDateText(const std::optional<QString>& joinedAt);
    // The font of the values: the application font at 14 px semi-bold when its ten digits share
    // one advance width, else the system's fixed-pitch font, so numbers never jitter.
    static QFont valueFont();
    // The font a text of the row is drawn in within `width`: `font` when the text fits, else smaller
    // down to 70 % of its size (the text is cut with an ellipsis past that).
    static QFont shrunkFont(const QFont& font, const QString& text, qreal width);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void retranslate();

    std::optional<UserProfileStats> stats_;
    std::optional<QString> joinedAt_;
    QColor foreground_;
    MetricTextLine* labels_[3];
    MetricTextLine* values_[3];
    QWidget* columns_[3];
};

} // namespace skyvane
