#pragma once

#include "model/PhotoDetail.h"
#include "net/CancellationToken.h"
#include "review/ReviewRecords.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace skyvane {

class MacActionState;
class MacErrorView;
class MacPhotoCanvas;
class MacReviewSuspendSheet;
class PhotoReviewFlow;

// The workspace of one queue photo: loads its detail and, while the photo is pending, holds the
// server's review lock on it (renewed every 20 seconds, given back when the workspace goes or
// reloads), and reports an accepted decision to the queue. The decision panel beside the photo is
// another page's; its column is kept here at its width.
class MacAdminReview : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kKeepAliveMs = 20'000;
    static constexpr double kZoomMin = 0.5;
    static constexpr double kZoomMax = 4.0;
    static constexpr double kZoomStep = 0.25;

    MacAdminReview(AdminPhotoItem photo, std::function<void()> completed, QWidget* parent = nullptr);
    ~MacAdminReview() override;

    const AdminPhotoItem& photo() const { return photo_; }
    PhotoReviewFlow* reviewFlow() const { return reviewFlow_; }
    MacActionState* action() const { return action_; }
    const std::optional<PhotoDetail>& detail() const { return detail_; }
    bool ready() const { return ready_; }
    bool preparing() const { return preparing_; }
    const std::optional<QString>& loadFailure() const { return loadFailure_; }
    // "<photo id>|<retry revision>": a load runs for each new value.
    QString loadKey() const;

    bool canDecide() const;
    // A new revision: the running load (and the lock it holds) gives way to a fresh one.
    void retry();
    // Posts the flow's decision when the member may decide; on acceptance tells the queue.
    QCoro::Task<void> submitDecision();

    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    bool actualPixels() const { return actualPixels_; }
    void setActualPixels(bool actualPixels);
    bool grid() const { return grid_; }
    void setGrid(bool grid);
    bool spot() const { return spot_; }
    void setSpot(bool spot);

    // The right column: the decision panel goes there.
    QWidget* decisionColumn() const { return decisionColumn_; }
    QPushButton* retryButton() const { return retryButton_; }
    QPushButton* suspendButton() const { return suspendButton_; }
    QLabel* titleLabel() const { return title_; }
    MacPhotoCanvas* canvas() const { return canvas_; }
    MacErrorView* errorView() const { return errorView_; }
    // The suspension sheet while it is shown.
    MacReviewSuspendSheet* suspendSheet() const { return suspendSheet_; }
    void openSuspendSheet();

Q_SIGNALS:
    // ready, preparing, detail or loadFailure changed.
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void startLoad();
    QCoro::Task<void> load(CancellationToken cancel);
    void setState(bool ready, bool preparing);
    void fail(const QString& description);
    void syncView();
    void retranslate();
    void stepZoom(int steps);

    AdminPhotoItem photo_;
    std::function<void()> completed_;
    MacActionState* action_;
    PhotoReviewFlow* reviewFlow_;
    std::optional<PhotoDetail> detail_;
    bool ready_ = false;
    bool preparing_ = false;
    std::optional<QString> loadFailure_;
    QUuid retryRevision_;
    bool grid_ = false;
    bool spot_ = false;
    double zoom_ = 1.0;
    bool actualPixels_ = false;

    std::optional<QString> loadedKey_;
    CancellationSource loading_;

    QLabel* title_;
    QProgressBar* progress_;
    QPushButton* retryButton_;
    QPushButton* suspendButton_;
    QStackedWidget* photoArea_;
    MacPhotoCanvas* canvas_;
    MacErrorView* errorView_;
    QWidget* spinner_;
    QWidget* decisionColumn_;
    QPointer<MacReviewSuspendSheet> suspendSheet_;
};

} // namespace skyvane
