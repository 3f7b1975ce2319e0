#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QTabWidget;

namespace skyvane {

// The settings window's content: the interface language and the appearance in the general tab,
// sign-in or security, and the legal documents. The notification preferences, the security page
// and the recommendation setting stand in until the account feature builds them.
class MacSettings : public QWidget {
    Q_OBJECT
public:
    explicit MacSettings(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void syncFromPreferences();

    QTabWidget* tabs_;
    QLabel* languageLabel_;
    QComboBox* language_;
    QLabel* appearanceLabel_;
    QComboBox* appearance_;
    QLabel* versionLabel_;
    QLabel* version_;
};

} // namespace skyvane
