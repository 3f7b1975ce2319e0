/*
 * Lays out the settings tabs and links the two pickers of the general tab to the stored
 * preferences. A choice is written to Preferences, whose changed signal then sets the pickers, so
 * changes made elsewhere show up the same way. The session decides what the security tab holds and
 * whether the recommendation row exists. Tab and appearance texts are filled in by index from the
 * tables at the top, so tables and widgets must keep the same order.
 */
#include "account/MacSettings.h"

#include "account/MacLegalDocuments.h"
#include "account/MacLoginView.h"
#include "account/MacPrivacySettings.h"
#include "account/MacRecommendationSetting.h"
#include "account/MacSecurityView.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Preferences.h"
#include "ui/KeyedView.h"
#include "ui/MacNavigationStack.h"
#include "ui/SymbolIcon.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// The value is what gets stored, and it travels as the item's data; the name is the text for the
// reader.
struct Option {
    const char* value;
    const char* name;
};

// Language names are written in their own language whatever the interface language is.
constexpr Option kLanguages[] = {{"zh-Hans", "简体中文"}, {"zh-Hant", "繁體中文"}, {"en", "English"}};
// Unlike the language names, these are keys for translation, looked up by item index in
// retranslate().
constexpr Option kAppearances[] = {{"system", "跟随系统"}, {"light", "明亮"}, {"dark", "夜间"}};

// Both tables run parallel to the addTab() calls in the constructor. Index 2, for example, pairs
// the security title and the lock with the third tab added.
const char* const kTabTitles[] = {"通用", "通知", "登录与安全", "条款"};
const char* const kTabSymbols[] = {"gearshape", "bell", "lock", "doc.text"};

// findData() gives -1 for a value that is not in the box, and the box then shows no selection.
void selectValue(QComboBox* box, const QString& value) {
    box->setCurrentIndex(box->findData(value));
}

} // namespace

MacSettings::MacSettings(QWidget* parent)
    : QWidget(parent), tabs_(new QTabWidget(this)), form_(nullptr), notifications_(new MacPrivacySettings),
      languageLabel_(new QLabel), language_(new QComboBox), appearanceLabel_(new QLabel),
      appearance_(new QComboBox), versionLabel_(new QLabel), version_(new QLabel) {
    setObjectName(QStringLiteral("settings"));
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    tabs_->setDocumentMode(true);
    tabs_->setFixedSize(600, 440);
    language_->setObjectName(QStringLiteral("languagePicker"));
    appearance_->setObjectName(QStringLiteral("appearancePicker"));
    for (QComboBox* box : {language_, appearance_}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setMinimumWidth(200);
    }
    version_->setObjectName(QStringLiteral("versionValue"));
    version_->setTextFormat(Qt::PlainText);
    version_->setText(appVersionString());
    // Language items get their final text now, while appearance items start empty and are named by
    // retranslate().
    for (const Option& option : kLanguages)
        language_->addItem(QString::fromUtf8(option.name), QString::fromLatin1(option.value));
    for (const Option& option : kAppearances)
        appearance_->addItem(QString(), QString::fromLatin1(option.value));

    auto* general = new QWidget();
    auto* form = new QFormLayout(general);
    form_ = form;
    form->setContentsMargins(32, 24, 32, 24);
    form->setVerticalSpacing(14);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    form->addRow(languageLabel_, language_);
    form->addRow(appearanceLabel_, appearance_);
    form->addRow(versionLabel_, version_);

    // The key only tells signed in from signed out. A direct change from one member to another
    // leaves it the same, and MacSecurityView follows that change through its own userChanged
    // connection.
    auto* security = new KeyedView(
        [] { return MacSession::shared().signedIn() ? QStringLiteral("member") : QStringLiteral("none"); },
        []() -> QWidget* {
            // The security page opens the password change and the deletion over itself.
            auto* stack = new MacNavigationStack();
            if (MacSession::shared().signedIn())
                stack->setRoot(new MacSecurityView(), QStringLiteral("登录与安全"));
            else
                stack->setRoot(new MacLoginView(), QStringLiteral("登录"));
            return stack;
        });

    // Titles stay empty until retranslate(). A new tab needs an entry at the same place in
    // kTabTitles and kTabSymbols.
    tabs_->addTab(general, QString());
    tabs_->addTab(notifications_, QString());
    tabs_->addTab(security, QString());
    tabs_->addTab(new MacLegalDocuments(), QString());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(tabs_);

    // activated() fires only for a choice by the user, so the selection set by
    // syncFromPreferences() is not written back and no loop arises.
    connect(language_, &QComboBox::activated, this, [this](int index) {
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language_->itemData(index));
    });
    connect(appearance_, &QComboBox::activated, this, [this](int index) {
        Preferences::shared().setValue(QString::fromLatin1(kAppearanceKey), appearance_->itemData(index));
    });
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(kLanguageKey) || key == QLatin1String(kAppearanceKey))
            syncFromPreferences();
    });
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacSettings::syncRecommendationRow);
    // Needs the tabs and the appearance items in place, since it goes through both by index.
    retranslate();
    syncFromPreferences();
    syncRecommendationRow();
}

// Signing in adds the setting, fresh; signing out takes it away again. A direct change of member
// keeps the row: the setting loads the new member's value itself.
void MacSettings::syncRecommendationRow() {
    const bool signedIn = MacSession::shared().signedIn();
    // recommendation_ doubles as the mark that the row exists, so repeated signals with the same
    // sign-in state change nothing.
    if (signedIn && !recommendation_) {
        recommendation_ = new MacRecommendationSetting();
        form_->addRow(recommendation_);
    } else if (!signedIn && recommendation_) {
        // removeRow() also deletes the row's widget, so the pointer must be cleared right after
        // it.
        form_->removeRow(recommendation_);
        recommendation_ = nullptr;
    }
}

void MacSettings::syncFromPreferences() {
    const Preferences& preferences = Preferences::shared();
    // The fallback values must stay among the options of their table, or selectValue() would find
    // no item for them.
    selectValue(language_, preferences.text(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans")));
    selectValue(appearance_, preferences.text(QString::fromLatin1(kAppearanceKey), QStringLiteral("system")));
}

void MacSettings::retranslate() {
    // The loop indexes the tables by tab, so more tabs than table entries would read past their
    // end.
    for (int i = 0; i < tabs_->count(); ++i) {
        tabs_->setTabText(i, localizedLabel(QString::fromUtf8(kTabTitles[i])));
        tabs_->setTabIcon(i, symbolIcon(QString::fromLatin1(kTabSymbols[i])));
    }
    for (int i = 0; i < appearance_->count(); ++i)
        appearance_->setItemText(i, localizedText(QString::fromUtf8(kAppearances[i].name)));
    languageLabel_->setText(localizedLabel(QStringLiteral("语言")));
    appearanceLabel_->setText(localizedLabel(QStringLiteral("显示模式")));
    versionLabel_->setText(localizedLabel(QStringLiteral("版本")));
}

void MacSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
