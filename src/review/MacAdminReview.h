#pragma once

#include "model/PhotoDetail.h"
#include "net/CancellationToken.h"
#include "review/MacAdminInformationField.h"
#include "review/ReviewRecords.h"
#include "upload/LocalPhotoHistogram.h"

#include <QMessageBox>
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
class MacAdminDecisionPanel;
class MacErrorView;
class MacHistogramChart;
class MacPhotoCanvas;
class MacReviewAidBar;
class MacReviewSuspendSheet;
class PhotoReviewFlow;

// The workspace of one queue photo: loads its detail and, while the photo is pending, holds the
// server's review lock on it (renewed every 20 seconds, given back when the workspace goes or
// reloads), and reports an accepted decision to the queue. Beside the photo, the decision panel;
// under it, the inspection aids and the photo's brightness histogram.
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
    // Counts the details loaded, so views can tell a fresh copy of the same photo.
    qint64 detailRevision() const { return detailRevision_; }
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
    // Takes "approve" or "reject" for the flow; a suggestion's reasons replace the ticked ones. A
    // rejection without any reason keeps the choice and sends nothing.
    QCoro::Task<void> decide(QString action, std::optional<AiTestSuggestion> suggestion = std::nullopt);
    // Decides as the detail's AI suggests, when it suggests an action.
    void applyAISuggestion();

    // Whether the EXIF section is open; it starts open.
    bool showMetadata() const { return showMetadata_; }
    void setShowMetadata(bool show);
    // The AI confirmation while it is shown.
    QMessageBox* aiConfirm() const { return aiConfirm_; }
    void openAIConfirm();
    // The confirmation's texts for the loaded detail.
    static QString aiConfirmTitle(const std::optional<PhotoDetail>& detail);
    static QString aiConfirmMessage(const std::optional<PhotoDetail>& detail);
    // The suggestion's reasons joined with the separator of the interface language.
    static QString joinedAIReasons(const AiTestSuggestion& suggestion);

    // One EXIF row: white balance is translated, every other value kept; blank shows "—".
    static MacAdminInformationField exifRow(const QMap<QString, QString>& exif, const QString& label);
    // The EXIF rows in code-point order of their labels; none for an empty or missing map.
    static QList<MacAdminInformationField> exifRows(const std::optional<QMap<QString, QString>>& exif);

    // The brightness of the loaded detail's preview, once computed.
    const std::optional<LocalPhotoHistogram>& histogram() const { return histogram_; }
    // The detail id the preview load ran for, if any.
    std::optional<qint64> previewKey() const { return previewKey_; }
    void toggleActualPixels();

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
    MacAdminDecisionPanel* decisionPanel() const { return decisionPanel_; }
    MacReviewAidBar* aidBar() const { return aidBar_; }
    QWidget* histogramStrip() const { return histogramStrip_; }
    MacHistogramChart* histogramChart() const { return histogramChart_; }
    MacPhotoCanvas* canvas() const { return canvas_; }
    MacErrorView* errorView() const { return errorView_; }
    // The suspension sheet while it is shown.
    MacReviewSuspendSheet* suspendSheet() const;
    void openSuspendSheet();

Q_SIGNALS:
    // ready, preparing, detail or loadFailure changed.
    void stateChanged();
    void showMetadataChanged();
    void aidsChanged();
    void histogramChanged();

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
    void startPreviewLoad();
    QCoro::Task<void> loadPreview(CancellationToken cancel);
    void syncHistogram();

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
    bool showMetadata_ = true;
    qint64 detailRevision_ = 0;
    std::optional<LocalPhotoHistogram> histogram_;
    std::optional<qint64> previewKey_;
    bool previewStarted_ = false;
    CancellationSource previewing_;
    QPointer<QMessageBox> aiConfirm_;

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
    MacAdminDecisionPanel* decisionPanel_ = nullptr;
    MacReviewAidBar* aidBar_ = nullptr;
    QWidget* histogramStrip_ = nullptr;
    MacHistogramChart* histogramChart_ = nullptr;
    QPointer<MacReviewSuspendSheet> suspendSheet_;
};

} // namespace skyvane
