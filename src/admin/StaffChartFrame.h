#pragma once

// The place of one chart of the staff data page. The chart itself comes from the charts module;
// when the module cannot load, the frame shows "加载失败" in its place and the page goes on.

#include "admin/StaffChartsModule.h"

#include <QWidget>

class QLabel;

namespace skyvane {

class StaffChartFrame : public QWidget {
    Q_OBJECT
public:
    explicit StaffChartFrame(QWidget* parent = nullptr);

    // Whether the module gave a chart; false while the failure text stands in its place.
    bool hasChart() const { return chart_ != nullptr; }

protected:
    // The charts module, or null (loaded on the first call).
    static StaffChartsModule* chartsModule();
    // What the module's charts need of the client.
    static StaffChartEnvironment chartEnvironment();
    // Shows the module's chart, or the failure text for null.
    void host(QWidget* chart);
    // Gives the chart the frame's size now: before the frame is first shown its layout has not
    // placed the chart yet, and a chart lays out its labels for the width it has.
    void fitChart();
    void changeEvent(QEvent* event) override;

private:
    QWidget* chart_ = nullptr;
    QLabel* unavailable_ = nullptr;
};

} // namespace skyvane
