/*
 * Checks the settings window: which rows and tabs it shows for the session, how its texts follow
 * the language, and how the recommendation switch waits for the server. The session and the
 * preferences are shared by the process, so init() signs out and removes the stored language and
 * appearance before each test. Session changes reach an open window by themselves, while a
 * language change needs the stored preference and a LanguageChange event, which
 * setInterfaceLanguage supplies.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/MacLoginView.h"
#include "account/MacPrivacySettings.h"
#include "account/MacRecommendationSetting.h"
#include "account/MacSecurityView.h"
#include "account/MacSettings.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kRecommendationPath = QStringLiteral("api/recommendation_behavior.php");

void setInterfaceLanguage(QWidget* root, const QString& language) {
    // Stored before the events go out, so a widget that looks up its texts while handling the
    // event finds the new language.
    Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
    // What the application does when the language changes: every widget hears LanguageChange.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // sendEvent delivers at once and does not take ownership, so an event on the stack is
        // enough and the texts can be checked right after the helper returns.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(widget, &change);
    }
}

QStringList settingsTabTexts(const MacSettings& settings) {
    QStringList out;
    for (int i = 0; i < settings.tabs()->count(); ++i)
        out.append(settings.tabs()->tabText(i));
    return out;
}

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        MacSession::shared().expire();
        // Without these keys the window shows its defaults, which rowsFollowTheSession expects as
        // a fresh installation.
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
        Preferences::shared().remove(QString::fromLatin1(kAppearanceKey));
        // Default replies: the recommendation is on and saves succeed. A test that needs another
        // answer sets its own before the request.
        server->setReply("GET", kRecommendationPath,
                         ScriptedReply::json(R"({"success":true,"enabled":true})"));
        server->setReply("POST", kRecommendationPath, ScriptedReply::json(R"({"success":true})"));
        server->clearRequests();
    }

    void rowsFollowTheSession() {
        MacSettings settings;
        settings.show();
        // A fresh installation.
        QCOMPARE(settings.findChild<QComboBox*>(QStringLiteral("languagePicker"))->currentText(),
                 QStringLiteral("简体中文"));
        QCOMPARE(settings.findChild<QComboBox*>(QStringLiteral("appearancePicker"))->currentText(),
                 QStringLiteral("跟随系统"));
        QCOMPARE(settings.findChild<QLabel*>(QStringLiteral("versionValue"))->text(), appVersionString());
        // Language, appearance and version make up the three rows of a signed-out window. The
        // recommendation row is the fourth and exists only for a signed-in member.
        QCOMPARE(settings.generalForm()->rowCount(), 3);
        QVERIFY(!settings.recommendation());
        QVERIFY(settings.tabs()->widget(2)->findChild<MacLoginView*>());
        QVERIFY(settings.tabs()->widget(1) == settings.notifications());

        signInLocally(member(5));
        // The row count is checked straight after the session change, so the form must change at
        // once. The security tab is given time to swap the login view for the security view.
        QCOMPARE(settings.generalForm()->rowCount(), 4);
        QVERIFY(settings.recommendation());
        QTRY_VERIFY(settings.tabs()->widget(2)->findChild<MacSecurityView*>());
        QVERIFY(!settings.tabs()->widget(2)->findChild<MacLoginView*>());

        MacSession::shared().expire();
        QCOMPARE(settings.generalForm()->rowCount(), 3);
        QVERIFY(!settings.recommendation());
        QTRY_VERIFY(settings.tabs()->widget(2)->findChild<MacLoginView*>());
    }

    void languageSwitchRetranslates() {
        signInLocally(member(5));
        MacSettings settings;
        settings.show();
        const QStringList chinese = settingsTabTexts(settings);
        QCOMPARE(chinese, (QStringList{"通用", "通知", "登录与安全", "条款"}));
        auto* language = settings.findChild<QComboBox*>(QStringLiteral("languagePicker"));
        language->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user.
        // It is emitted by hand so that the picker stores the language.
        Q_EMIT language->activated(2);
        QCOMPARE(Preferences::shared().text(QString::fromLatin1(kLanguageKey)), QStringLiteral("en"));
        setInterfaceLanguage(&settings, QStringLiteral("en"));
        const QStringList english = settingsTabTexts(settings);
        for (int i = 0; i < 4; ++i) {
            // Two checks per tab: the text must differ from the Chinese one, and it must be the
            // one localizedLabel gives. The second alone would also pass if a label had no
            // translation and came back unchanged.
            QVERIFY2(english[i] != chinese[i], qPrintable(english[i]));
            QCOMPARE(english[i], localizedLabel(chinese[i]));
        }
        // The notification tab is named as the sidebar's page of the same notifications.
        QCOMPARE(english[1], localizedText(QStringLiteral("消息通知")));
        auto* form = settings.generalForm();
        // Just the first three rows are read by their label; the recommendation row is checked
        // through its checkbox below.
        for (int row = 0; row < 3; ++row) {
            const auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            for (const QChar c : label->text())
                QVERIFY2(c.unicode() < 0x2e80, qPrintable(label->text()));
        }
        QCOMPARE(settings.findChild<QCheckBox*>(QStringLiteral("recommendationSwitch"))->text(),
                 localizedLabel(QStringLiteral("个性化推荐")));
        QVERIFY(settings.findChild<QCheckBox*>(QStringLiteral("recommendationSwitch"))->text() !=
                QStringLiteral("个性化推荐"));
        // The language names stay as written; the appearance names follow the language.
        QStringList names;
        for (int i = 0; i < language->count(); ++i)
            names.append(language->itemText(i));
        QCOMPARE(names, (QStringList{"简体中文", "繁體中文", "English"}));
        QCOMPARE(settings.findChild<QComboBox*>(QStringLiteral("appearancePicker"))->itemText(0),
                 localizedText(QStringLiteral("跟随系统")));
        QVERIFY(settings.findChild<QComboBox*>(QStringLiteral("appearancePicker"))->itemText(0) !=
                QStringLiteral("跟随系统"));
        // The notification tab's switches follow too.
        QCOMPARE(
            settings.notifications()->findChildren<QCheckBox*>(QStringLiteral("pushSwitch")).first()->text(),
            localizedLabel(QStringLiteral("自定义通知")));
        // Going back must restore the first list exactly, so a widget must translate from its
        // original text and not from the English one on screen.
        setInterfaceLanguage(&settings, QStringLiteral("zh-Hans"));
        QCOMPARE(settingsTabTexts(settings), chinese);
    }

    void everyNewLabelIsTranslated() {
        // No widget is involved here: localizedText reads the stored language, so setting the
        // preference is enough.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        // The switch labels come from the class itself, so a switch added to that list is covered
        // without a change here.
        QStringList texts = MacPrivacySettings::switchLabels();
        texts << "个性化推荐"
              << "请先登录"
              << "保存"
              << "邮件通知"
              << "接收邮件通知"
              << "重新加载"
              << "系统通知"
              << "请在系统设置中允许 Skyvane 发送通知。"
              << "打开系统设置"
              << "重新连接推送"
              << "允许通知"
              << "此电脑没有可用的推送通知服务"
              << "显示模式"
              << "跟随系统"
              << "明亮"
              << "夜间";
        // as_const keeps the loop from detaching the shared list. A text that comes back equal to
        // its Chinese source counts as untranslated.
        for (const QString& text : std::as_const(texts))
            QVERIFY2(localizedText(text) != text, qPrintable(text));
    }

    void recommendationIsNotOptimistic() {
        signInLocally(member(5));
        // The 200 ms delay keeps the first load open long enough to see the busy state. It is set
        // before the widget exists, because showing it starts the load.
        server->setReply("GET", kRecommendationPath,
                         delayedJsonReply(R"({"success":true,"enabled":false})", 200));
        MacRecommendationSetting setting;
        setting.show();
        // Busy, and the switch disabled, until the first load ends.
        QVERIFY(setting.busy());
        QVERIFY(!setting.toggle()->isEnabled());
        QTRY_VERIFY(!setting.busy());
        QVERIFY(setting.toggle()->isEnabled());
        QVERIFY(!setting.toggle()->isChecked());

        // A click: the switch stays off until the server has taken the value.
        server->setReply("POST", kRecommendationPath, delayedJsonReply(R"({"success":true})", 200));
        setting.toggle()->click();
        QVERIFY(!setting.toggle()->isChecked());
        QVERIFY(setting.busy());
        QVERIFY(!setting.toggle()->isEnabled());
        // The switch turns on only after the reply, and enabled() changes with it.
        QTRY_VERIFY(setting.toggle()->isChecked());
        QVERIFY(setting.enabled());
        // The load's GET uses the same path, so the save is the last recorded request, not the
        // first.
        const RecordedRequest sent = server->requestsTo(kRecommendationPath).constLast();
        QCOMPARE(sent.body, QByteArray("action=preference&enabled=1&expected_user_id=5"));

        // A refused save puts nothing on screen but the alert; the switch stays on.
        server->setReply("POST", kRecommendationPath, ScriptedReply::json(R"({"success":false})"));
        // The switch is on, so this click asks for off. The refusal leaves it on, and nothing has
        // to be turned back.
        setting.toggle()->click();
        QTRY_VERIFY(setting.error().has_value());
        // The reply carries no message, so the text shown is the client's own, in the current
        // language.
        QCOMPARE(*setting.error(), localizedText(QStringLiteral("设置保存失败")));
        QVERIFY(setting.toggle()->isChecked());
        QVERIFY(setting.enabled());
        // Once the refusal is handled the widget is no longer busy, although the alert is still
        // open.
        QVERIFY(!setting.busy());
        // "确定" clears it.
        setting.alertState()->setMessage(std::nullopt);
        QVERIFY(!setting.error());
    }
};

SKYVANE_TEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
