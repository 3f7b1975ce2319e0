#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skyvane {

class MacAdminInformationView;
class MacAdminReview;
class MacCollapsibleSection;

// The right column of the review workspace: the photo's facts and EXIF data, the AI suggestion,
// and for a pending photo the rejection reasons and the decision buttons. It keeps no decision of
// its own: everything it shows and changes is the workspace's and its flow's.
class MacAdminDecisionPanel : public QWidget {
    Q_OBJECT
public:
    explicit MacAdminDecisionPanel(MacAdminReview* workspace, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scroll_; }
    // The facts as shown, "EXIF" rows included, in order.
    QList<MacAdminInformationView*> factViews() const;
    QList<MacAdminInformationView*> exifViews() const;
    MacCollapsibleSection* exifSection() const { return exifSection_; }
    QLabel* exifEmptyLabel() const { return exifEmpty_; }
    QWidget* aiSection() const { return aiSection_; }
    QLabel* aiReasonsLabel() const { return aiReasons_; }
    QLabel* aiNotesLabel() const { return aiNotes_; }
    QPushButton* aiButton() const { return aiButton_; }

    QWidget* reasonEditor() const { return editor_; }
    const QList<MacCollapsibleSection*>& reasonSections() const { return reasonSections_; }
    // Every reason's checkbox, in catalogue order; its "reason" property holds the text sent.
    const QList<QCheckBox*>& reasonBoxes() const { return reasonBoxes_; }
    QPlainTextEdit* customField() const { return custom_; }

    QWidget* decisionBar() const { return bar_; }
    QPushButton* approveButton() const { return approve_; }
    QPushButton* rejectButton() const { return reject_; }
    QLabel* failureLabel() const { return failure_; }
    QPushButton* flowRetryButton() const { return flowRetry_; }
    QProgressBar* progress() const { return progress_; }

    // Presses a control as its shortcut does: only while it is shown and enabled.
    static bool pressIfAvailable(QPushButton* button);

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildEditor();
    void buildBar();
    void rebuildFacts();
    void addFact(QVBoxLayout* layout, const QString& label, const std::optional<QString>& value);
    void syncReasons();
    void syncControls();
    void syncStructure();
    void chainTabOrder();
    void retranslate();

    MacAdminReview* workspace_;
    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    QWidget* facts_ = nullptr;
    qint64 factsRevision_ = -1;
    MacCollapsibleSection* exifSection_ = nullptr;
    QLabel* exifEmpty_ = nullptr;
    QWidget* aiSection_ = nullptr;
    QLabel* aiReasons_ = nullptr;
    QLabel* aiNotes_ = nullptr;
    QPushButton* aiButton_ = nullptr;

    QWidget* editor_ = nullptr;
    QList<MacCollapsibleSection*> reasonSections_;
    QList<QCheckBox*> reasonBoxes_;
    QPlainTextEdit* custom_ = nullptr;

    QWidget* barDivider_ = nullptr;
    QWidget* bar_ = nullptr;
    QPushButton* approve_ = nullptr;
    QPushButton* reject_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* flowRetry_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace skyvane
