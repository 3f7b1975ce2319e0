/*
 * Shows three profile figures side by side, each a caption above a value, with a dash where a
 * value is missing or malformed. The setters replace a stored input and call sync(), which formats
 * the values, passes on the colour and rebuilds the accessible names. A language change goes
 * through retranslate(), which renews the captions first and then calls sync(). Each text sits in
 * a MetricTextLine, which picks its font size and cuts its text anew at every paint.
 */
#include "community/SVProfileHeaderMetrics.h"

#include "net/Localization.h"
#include "net/UserPerceivedText.h"
#include "ui/MonospacedFont.h"
#include "ui/TextStyle.h"

#include <QApplication>
#include <QDate>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {

const QString kMetricDash = QString(QChar(0x2014));
constexpr qreal kMetricShrinkFloor = 0.7;
constexpr qreal kMetricLabelOpacity = 0.8;
constexpr int kMetricValuePixelSize = 14;
// Indexed by column, so the order must match the one in which sync() fills the values.
const char* const kMetricLabelKeys[3] = {"通过照片数", "过图率", "加入时间"};

} // namespace

// One centred line that first shrinks its font to 70 % to fit and only then cuts with an ellipsis.
class MetricTextLine : public QWidget {
public:
    MetricTextLine(QFont font, qreal opacity, QWidget* parent)
        : QWidget(parent), font_(font), opacity_(opacity) {
        // Ignored keeps the text's width out of the layout: a long text has to shrink instead of
        // widening its column.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    const QString& text() const { return text_; }
    void setText(const QString& text) {
        // sync() sets all three values whatever changed, so equal text returns early and saves a
        // layout pass.
        if (text == text_)
            return;
        text_ = text;
        updateGeometry();
        update();
    }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    void setBaseFont(const QFont& font) {
        font_ = font;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font_);
        return {metrics.horizontalAdvance(text_), metrics.height()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font_).height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Starts from the full-size font_ at every paint, so the text grows back when the line
        // gets wider.
        const QFont font = SVProfileHeaderMetrics::shrunkFont(font_, text_, width());
        painter.setFont(font);
        painter.setOpacity(opacity_);
        // An invalid colour, such as a default QColor, means the palette's text colour.
        painter.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
        const QString shown = QFontMetricsF(font).elidedText(text_, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QFont font_;
    qreal opacity_;
    QColor color_;
    QString text_;
};

QFont SVProfileHeaderMetrics::shrunkFont(const QFont& font, const QString& text, qreal width) {
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    // Empty text has no width and returns here, before the division below.
    if (natural <= width || natural <= 0)
        return font;
    const qreal scale = std::max(kMetricShrinkFloor, width / natural);
    QFont shrunk = font;
    // pixelSize() is -1 for a font set in points. Pixel sizes are whole numbers, so the result is
    // rounded down to fit but kept at or above 70 %: at 14 px a scale of 0.8 gives 11, while 0.7
    // would give 9 and is raised to 10. The 0.001 keeps a product just above a whole number from
    // being rounded up to the next one.
    if (font.pixelSize() > 0)
        shrunk.setPixelSize(std::max(int(std::ceil(font.pixelSize() * kMetricShrinkFloor - 0.001)),
                                     int(std::floor(font.pixelSize() * scale))));
    else
        shrunk.setPointSizeF(font.pointSizeF() * scale);
    return shrunk;
}

QString SVProfileHeaderMetrics::approvedText(const std::optional<UserProfileStats>& stats) {
    // A known count of zero still shows as 0; the dash stands for an unknown one.
    if (!stats || !stats->approvedCount)
        return kMetricDash;
    return QString::number(*stats->approvedCount);
}

QString SVProfileHeaderMetrics::passRateText(const std::optional<UserProfileStats>& stats) {
    if (!stats || !stats->passRate)
        return kMetricDash;
    // The rate is printed without scaling, so it has to arrive in percent: 92.5 shows as 92.5%,
    // 0.925 as 0.9%.
    return QString::asprintf("%.1f%%", *stats->passRate);
}

QString SVProfileHeaderMetrics::joinDateText(const std::optional<QString>& joinedAt) {
    if (!joinedAt || userPerceivedLength(*joinedAt) < 10)
        return kMetricDash;
    // Drops whatever follows the day, such as a time, and converts no time zone: the day is shown
    // as written.
    const QString day = userPerceivedPrefix(*joinedAt, 10);
    // Only the digits and dashes of the pattern: Qt would also take a sign or a short field.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    // The pattern alone would let through a month 13; QDate rejects days that do not exist.
    if (!shape.match(day).hasMatch() || !QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
        return kMetricDash;
    QString shown = day;
    shown.replace(u'-', u'.');
    return shown;
}

QFont SVProfileHeaderMetrics::valueFont() {
    QFont font = QApplication::font();
    // Keeps the application font when its digits pass the check and otherwise takes a monospaced
    // one. Size and weight are set afterwards, so they hold for either font.
    if (!sharesOneAdvance(font, u"0123456789"))
        font = monospacedFont(font);
    font.setPixelSize(kMetricValuePixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

SVProfileHeaderMetrics::SVProfileHeaderMetrics(std::optional<UserProfileStats> stats,
                                               std::optional<QString> joinedAt, QColor foreground,
                                               QWidget* parent)
    : QWidget(parent), stats_(std::move(stats)), joinedAt_(std::move(joinedAt)), foreground_(foreground) {
    setObjectName(QStringLiteral("profileHeaderMetrics"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QFont labelFont = textStyleFont(TextStyle::Caption);
    const QFont numbers = valueFont();
    for (int column = 0; column < 3; ++column) {
        auto* box = new QWidget(this);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(7);
        labels_[column] = new MetricTextLine(labelFont, kMetricLabelOpacity, box);
        values_[column] = new MetricTextLine(numbers, 1.0, box);
        values_[column]->setObjectName(QStringLiteral("metricValue%1").arg(column));
        stack->addWidget(labels_[column]);
        stack->addWidget(values_[column]);
        stack->addStretch(1);
        // With the width ignored and equal stretch, the three columns share the row evenly however
        // long their texts are.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(box, 1, Qt::AlignTop);
        columns_[column] = box;
    }
    retranslate();
    sync();
}

void SVProfileHeaderMetrics::setStats(std::optional<UserProfileStats> stats) {
    stats_ = std::move(stats);
    sync();
}

void SVProfileHeaderMetrics::setJoinedAt(std::optional<QString> joinedAt) {
    joinedAt_ = std::move(joinedAt);
    sync();
}

void SVProfileHeaderMetrics::setForeground(QColor foreground) {
    foreground_ = foreground;
    sync();
}

QStringList SVProfileHeaderMetrics::values() const {
    return {value(0), value(1), value(2)};
}

QString SVProfileHeaderMetrics::value(int column) const {
    // column must be 0, 1 or 2, as it indexes the array directly. The full text comes back even
    // when the painted one is cut.
    return values_[column]->text();
}

QString SVProfileHeaderMetrics::label(int column) const {
    return labels_[column]->text();
}

void SVProfileHeaderMetrics::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange)
        sync();
}

void SVProfileHeaderMetrics::sync() {
    // The captions must be in place by now, because the accessible names below join caption and
    // value.
    values_[0]->setText(approvedText(stats_));
    values_[1]->setText(passRateText(stats_));
    values_[2]->setText(joinDateText(joinedAt_));
    for (int column = 0; column < 3; ++column) {
        labels_[column]->setColor(foreground_);
        values_[column]->setColor(foreground_);
        // Assistive technology reads each column as one element.
        columns_[column]->setAccessibleName(labels_[column]->text() + u' ' + values_[column]->text());
    }
}

void SVProfileHeaderMetrics::retranslate() {
    for (int column = 0; column < 3; ++column)
        labels_[column]->setText(localizedText(QString::fromUtf8(kMetricLabelKeys[column])));
    // Needed after the captions change, or the accessible names would keep the old language.
    sync();
}

} // namespace skyvane
