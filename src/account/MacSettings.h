#pragma once

#include <QWidget>

class QComboBox;
class QFormLayout;
class QLabel;
class QTabWidget;

namespace skyvane {

class MacPrivacySettings;
class MacRecommendationSetting;

// The settings window's content, four tabs: "通用" (the interface language, the appearance, the
// version and, for a signed-in member, personalised recommendations), "通知" (the notification
// preferences), "登录与安全" (the sign-in form or the security page) and "条款" (the legal
// documents). The two preferences it edits itself are written at once and reach every window.
class MacSettings : public QWidget {
    Q_OBJECT
public:
    explicit MacSettings(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    QFormLayout* generalForm() const { return form_; }
    // The general tab's fourth row, present only while a member is signed in.
    MacRecommendationSetting* recommendation() const { return recommendation_; }
    MacPrivacySettings* notifications() const { return notifications_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void syncFromPreferences();
    void syncRecommendationRow();

    QTabWidget* tabs_;
    QFormLayout* form_;
    MacRecommendationSetting* recommendation_ = nullptr;
    MacPrivacySettings* notifications_;
    QLabel* languageLabel_;
    QComboBox* language_;
    QLabel* appearanceLabel_;
    QComboBox* appearance_;
    QLabel* versionLabel_;
    QLabel* version_;
};

} // namespace skyvane
