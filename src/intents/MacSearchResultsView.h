#pragma once

// The search sheet's results below its divider: the progress indicator, the failure text, and the
// groups "照片" (an adaptive grid of photo tiles), "摄影师" and "活动", or "没有找到相关结果". A
// reply may hold hundreds of hits, so the rows and tiles are built only once they scroll into view:
// the column is laid out from sizes known in advance and a hit's widget, with its image, comes to
// be the first time its place is on screen.

#include "intents/MacSearchResult.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <memory>
#include <optional>

namespace skyvane {

class MacAdaptiveGridLayout;

class MacSearchResultsView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kPadding = 22;
    static constexpr int kSpacing = 20; // between every item of the column
    static constexpr int kMinimumTileWidth = 170;
    static constexpr int kTileSpacing = 14;
    static constexpr int kAvatarSide = 32;
    static constexpr int kAvatarLimit = 960;
    static constexpr int kUserRowPadding = 4;

    explicit MacSearchResultsView(QWidget* parent = nullptr);
    ~MacSearchResultsView() override;

    // Shows the progress indicator while `loading`, the failure text when there is one, and the
    // result's groups when there is a result.
    void present(bool loading, std::optional<QString> error, std::optional<MacSearchResult> result);

    QWidget* content() const { return widget(); }
    // Hit widgets built so far, by group ("photo", "user", "event").
    int builtCount(const QString& group) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Kind { progress, error, title, photo, user, event, empty };
    struct Slot {
        Kind kind;
        qsizetype index = 0; // of the hit within its group
        QString text;        // the error text, or the title's key
        QRect rect;
        QPointer<QWidget> widget;
    };

    void rebuildSlots();
    void relayout();
    void buildVisible();
    QWidget* build(const Slot& slot);
    int slotHeight(const Slot& slot, int width) const;

    std::optional<MacSearchResult> result_;
    QList<Slot> slots_;
    std::unique_ptr<MacAdaptiveGridLayout> grid_; // its column arithmetic only
    int laidOutWidth_ = -1;
};

} // namespace skyvane
