#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace skyvane {

class MacLegalDocuments;
class MacTermsGateModel;

// The full-window consent a signed-in member sees until the current terms revision is accepted:
// the legal documents, a consent box, "同意并继续" and "退出登录". It has no way around it; the
// session gate drops it once the session's member has accepted.
class MacTermsGate : public QWidget {
    Q_OBJECT
public:
    explicit MacTermsGate(QWidget* parent = nullptr);

    MacTermsGateModel* model() const { return model_; }
    bool busy() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void sync();

    MacTermsGateModel* model_;
    QLabel* title_;
    MacLegalDocuments* documents_;
    QLabel* error_;
    QCheckBox* agreed_;
    QPushButton* signOut_;
    QProgressBar* progress_;
    QPushButton* accept_;
};

} // namespace skyvane
