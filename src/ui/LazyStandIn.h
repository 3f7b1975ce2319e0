#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace skyvane {

// Holds the place of a widget that costs something to build (selectable text, a photo tile, a
// drawn badge) at an estimated size, and builds it the first time it comes within reach of what
// its scroll area shows. Once built, the widget stays: scrolling back shows it as it was, with
// its selection and its loaded image.
class LazyStandIn : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*()>;
    // The estimated height for a width; the stand-in takes its width from its layout.
    using HeightEstimate = std::function<int(int width)>;

    LazyStandIn(Builder build, HeightEstimate estimate, QWidget* parent = nullptr);

    bool isBuilt() const { return content_ != nullptr; }
    // The built widget, or null before it is built.
    QWidget* content() const { return content_; }
    // Builds the widget now, if it is not built yet.
    void build();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void built(QWidget* content);

private:
    Builder builder_;
    HeightEstimate estimate_;
    QWidget* content_ = nullptr;
};

// Builds the stand-ins inside a scroll area that come within `reach` pixels of its visible part:
// when it scrolls, resizes or lays its content out again, and whenever asked.
class LazyStandInWatcher : public QObject {
    Q_OBJECT
public:
    explicit LazyStandInWatcher(QScrollArea* area, int reach = 600);

    // Builds what is in reach now, settling the layout between passes since built widgets can be
    // taller or shorter than their estimates.
    void buildInReach();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleBuild();

    QPointer<QScrollArea> area_;
    QPointer<QWidget> watchedContent_;
    int reach_;
    bool scheduled_ = false;
};

} // namespace skyvane
