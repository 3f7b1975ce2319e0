/*
 * Checks the client's text lookup, number formatting, server date formatting, catalog parsing and
 * hex output against fixed expectations. Language-dependent tests first write the language into
 * the shared preferences and then call the function under test, which reads it from there, so the
 * setting is state shared by the whole run and is removed after each test. The lookup tests expect
 * the built-in table to answer first, then the JSON catalog, and the key itself when neither has a
 * text. Other tests walk the table and the shipped catalog directly, comparing them with the key
 * lists below and with each other. A changed key or wording therefore has to be changed here as
 * well.
 */
#include "support/TestMain.h"

#include "net/Localization.h"
#include "net/LocalizationCatalog.h"
#include "net/Preferences.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <ctime>
#include <initializer_list>

using namespace skyvane;

// Qt Test keeps data columns as QVariant values, so DateStyle has to be a known metatype before
// addColumn<DateStyle> and QFETCH can carry it in the serverDate rows.
Q_DECLARE_METATYPE(skyvane::DateStyle)

namespace {

// The built-in table's keys, in the order the table keeps them.
const char* const kTableKeys[] = {
    "照片编号",
    "审核时间",
    "活动类型",
    "创建时间",
    "是",
    "否",
    "HOT 原因",
    "暂无 EXIF 信息",
    "建议",
    "共 %d 个活动",
    "正常",
    "搜索会话",
    "选择热点",
    "选择会话",
    "注册时间",
    "%d 位用户",
    "选择用户",
    "用户信息",
    "内容",
    "复制照片编号",
    "选择照片开始审核",
    "从左侧队列选择一张照片。",
    "搜索照片或摄影师",
    "申诉原因",
    "选择申诉",
    "选择活动",
    "搜索活动",
    "%.2f%% 的用户已获得",
    "上传量",
    "为桌面重新设计的上传",
    "你的摄影社区",
    "使用侧边栏浏览图库、每日飞机、每日摄影师和热点。照片可以在独立窗口中打开。",
    "发送 %d 张照片",
    "审核量",
    "将照片拖进上传窗口，检查直方图、拖动水印，或保存为私有草稿。使用 ⌘O 打开上传窗口。",
    "本周上传 %d 次",
    "欢迎使用 Skyvane for Mac",
    "每人 %d 张重置卡",
    "每小时 %.1f 张",
    "浏览与发现",
    "照片、摄影师和机场，现在拥有独立的 Mac 应用。",
    "访问好友、通知、成就和客服。使用 ⌘F 搜索照片、摄影师和活动。",
    "重新上传 #%d",
    "隐私",
    "上传已取消",
    "允许其他用户搜索到我",
    "允许陌生人私信",
    "上传结果尚未确认，请先检查我的照片，避免重复提交。",
    "上次上传结果尚未确认，请先检查我的照片，避免重复提交。",
    "下架此热点？",
    "不使用头像框",
    "两次输入的密码不一致或密码不足6位",
    "二次审核结果",
    "人数上限",
    "保存用户名",
    "停止录音",
    "允许通知",
    "允许重试",
    "创建活动",
    "删除原因",
    "删除好友",
    "删除被举报照片",
    "加入申请",
    "原因",
    "反馈内容",
    "发布",
    "发送上传次数重置卡",
    "发送照片",
    "取消下载",
    "取消管理员",
    "向所有用户发送重置卡",
    "客服",
    "封禁用户",
    "已上架",
    "已处理申诉",
    "已检查我的照片，允许重试",
    "开启消息通知",
    "当前精选",
    "录制语音",
    "录音失败",
    "恢复上传",
    "我",
    "我创建的",
    "我加入的",
    "打开系统设置",
    "执行AI决策",
    "执行AI决策？",
    "授权失败",
    "授权登录",
    "排行榜",
    "搜索用户",
    "摄影群",
    "播放语音",
    "操作",
    "数据统计",
    "无权访问",
    "日期",
    "更换背景",
    "更改权限",
    "替换全部精选照片？",
    "最多审核",
    "横幅公告",
    "永久",
    "注册号（多个用逗号分隔）",
    "活动介绍",
    "活动聊天",
    "消息免打扰",
    "消息已撤回",
    "添加好友",
    "照片审核",
    "登录请求已过期，请重试",
    "确定解散此活动？",
    "确认已检查我的照片且没有重复提交？",
    "确认操作？",
    "确认管理操作",
    "移除",
    "移除精选照片？",
    "系统通知",
    "累计审核",
    "范围",
    "解除封禁",
    "请在系统设置中允许 Skyvane 发送通知。",
    "请在系统设置中允许麦克风访问",
    "请输入你自己的账户密码",
    "追加发布精选照片？",
    "适合窗口",
    "重新上传",
    "重新连接推送",
    "重置所有用户的当前次数，重置时间不变",
    "链接无效",
    "阅读条款",
    "集合地点",
    "登录失败",
    "更多",
    "缩放",
    "拍摄机场",
    "确定删除这张照片？",
    "已提交",
    "下载失败",
    "作品名称",
    "照片类型",
    "已自动勾选",
    "水印",
    "大小",
    "透明度",
    "颜色",
    "允许社交媒体分享",
    "本周剩余 %d 次",
    "草稿",
    "账号/邮箱",
    "所在城市",
    "简介",
    "简体中文",
    "繁體中文",
    "显示模式",
    "跟随系统",
    "明亮",
    "夜间",
    "自定义通知",
    "申诉拒绝",
    "我已阅读并同意用户协议、隐私政策和上传规范",
    "刷新",
    "参加人数",
    "申请加入",
    "搜索机场",
    "部分内容加载失败，请重试",
    "水印资源加载失败",
};

// Keys the rest of the client takes from the shipped catalog.
const char* const kCatalogKeys[] = {
    "网络请求失败，请稍后重试",
    "登录已过期，请重新登录",
    "服务器返回异常页面，请稍后重试",
    "请求失败",
    "保存失败",
    "设置保存失败",
    "条款确认未能保存，请稍后重试",
    "提示",
    "确定",
    "取消",
    "已取消",
    "无法连接到服务器，请检查网络后重试",
    "请求超时，请稍后重试",
    "安全连接失败，请稍后重试",
    "网络连接中断，请稍后重试",
    "表单字段名称无效",
    "管理员",
    "审核员",
    "高级审核员",
    "运营",
    "普通用户",
};

// Marks "no language stored" in the data rows. An empty string cannot play this part, because a
// stored empty value is a case of its own in lookup_data.
const QString kUnset = QStringLiteral("<unset>");

// The sentinel removes the preference instead of storing it, while any other value, even an empty
// one, is written. The change lasts until the next call or until cleanup.
void setLanguage(const QString& language) {
    if (language == kUnset)
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
    else
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
}

// Returns the conversions in the order they appear, so comparing two lists checks kind, precision,
// count and order together. For "%.2f%% 的用户已获得" it gives "%.2f" and "%%". A percent sign that
// starts none of the three forms is not reported.
QStringList placeholders(const QString& text) {
    static const QRegularExpression conversion(QStringLiteral("%(?:%|\\.[0-9]+f|d)"));
    QStringList found;
    for (auto it = conversion.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace

// Qt Test runs each private slot as a test, apart from its own hooks initTestCase and cleanup. A
// slot ending in _data fills the rows for the slot of the same name without that suffix, so the
// two names must be changed together.
class LocalizationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the zone is already in force when the date rows are
    // evaluated.
    void initTestCase() {
        // A foreign machine zone: server times must still come out in Shanghai time.
        qputenv("TZ", "America/Los_Angeles");
        // Changing the environment variable alone does not update zone data the C library has
        // already loaded; this call makes it read TZ again.
        tzset();
    }

    // Runs after every test function and after every data row, also when one fails, so a language
    // chosen by one case cannot leak into the next.
    void cleanup() { setLanguage(kUnset); }

    // The two sources treat an unsupported language differently, and the rows pin both: a table
    // key under "fr" gives the English text, while a catalog key under "fr" gives the key back
    // because its entry has no such member.
    void lookup_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QString exif = QStringLiteral("暂无 EXIF 信息");
        QTest::newRow("unset keeps table key") << kUnset << exif << exif;
        // This row really stores an empty value, whereas the row before it removes the preference;
        // both must end in Simplified Chinese.
        QTest::newRow("empty value counts as unset") << QString() << exif << exif;
        QTest::newRow("zh-Hans keeps table key") << QStringLiteral("zh-Hans") << exif << exif;
        QTest::newRow("zh-Hant") << QStringLiteral("zh-Hant") << exif << QStringLiteral("暫無 EXIF 資訊");
        QTest::newRow("en") << QStringLiteral("en") << exif << QStringLiteral("No EXIF information");
        QTest::newRow("fr falls to English")
            << QStringLiteral("fr") << exif << QStringLiteral("No EXIF information");
        // Language codes are compared with case. "zh-hant" matches neither Chinese variant, so a
        // table key falls to English just as it does for "fr".
        QTest::newRow("zh-hant is not zh-Hant")
            << QStringLiteral("zh-hant") << exif << QStringLiteral("No EXIF information");

        // This key is itself written in Traditional characters, so under zh-Hans it stays as it
        // is. Simplified output is the key unchanged, not a conversion of its characters.
        const QString traditional = QStringLiteral("繁體中文");
        QTest::newRow("traditional key en")
            << QStringLiteral("en") << traditional << QStringLiteral("Traditional Chinese");
        QTest::newRow("traditional key zh-Hant") << QStringLiteral("zh-Hant") << traditional << traditional;
        QTest::newRow("traditional key zh-Hans") << QStringLiteral("zh-Hans") << traditional << traditional;

        QTest::newRow("yes en") << QStringLiteral("en") << QStringLiteral("是") << QStringLiteral("Yes");
        QTest::newRow("yes zh-Hant") << QStringLiteral("zh-Hant") << QStringLiteral("是")
                                     << QStringLiteral("是");
        // The lookup returns templates with their placeholders untouched, "%d" and "%%" included.
        // Filling them in is left to localizedFormat, which the format rows cover.
        QTest::newRow("template en") << QStringLiteral("en") << QStringLiteral("共 %d 个活动")
                                     << QStringLiteral("%d activities");
        QTest::newRow("template zh-Hant")
            << QStringLiteral("zh-Hant") << QStringLiteral("共 %d 个活动") << QStringLiteral("共 %d 個活動");
        QTest::newRow("percent en") << QStringLiteral("en") << QStringLiteral("%.2f%% 的用户已获得")
                                    << QStringLiteral("Earned by %.2f%% of users");
        QTest::newRow("percent zh-Hant") << QStringLiteral("zh-Hant") << QStringLiteral("%.2f%% 的用户已获得")
                                         << QStringLiteral("%.2f%% 的使用者已獲得");
        QTest::newRow("welcome en") << QStringLiteral("en") << QStringLiteral("欢迎使用 Skyvane for Mac")
                                    << QStringLiteral("Welcome to Skyvane for Mac");
        QTest::newRow("welcome zh-Hant")
            << QStringLiteral("zh-Hant") << QStringLiteral("欢迎使用 Skyvane for Mac")
            << QStringLiteral("歡迎使用 Skyvane for Mac");
        // The key names the shortcut as ⌘O, but both translations must say Ctrl+O. Under zh-Hans
        // the key would come back as written.
        const QString upload = QStringLiteral(
            "将照片拖进上传窗口，检查直方图、拖动水印，或保存为私有草稿。使用 ⌘O 打开上传窗口。");
        QTest::newRow("shortcut en")
            << QStringLiteral("en") << upload
            << QStringLiteral("Drag a photo into the upload window, inspect its histogram, position the "
                              "watermark, or save a private draft. Press Ctrl+O to open the upload window.");
        QTest::newRow("shortcut zh-Hant") << QStringLiteral("zh-Hant") << upload
                                          << QStringLiteral("將照片拖進上傳視窗，檢查直方圖、拖曳浮水印，或儲"
                                                            "存為私人草稿。使用 Ctrl+O 開啟上傳視窗。");

        // Keys outside the table come from the catalog under the exact language code.
        const QString network = QStringLiteral("网络请求失败，请稍后重试");
        QTest::newRow("catalog unset") << kUnset << network << network;
        QTest::newRow("catalog en") << QStringLiteral("en") << network
                                    << QStringLiteral("Network request failed. Please try again later.");
        QTest::newRow("catalog zh-Hant")
            << QStringLiteral("zh-Hant") << network << QStringLiteral("網路請求失敗，請稍後重試");
        // Without a member for the exact code the catalog gives no English fallback, so the
        // Chinese key itself is the result. Adding such a fallback would break this row and the
        // next.
        QTest::newRow("catalog fr has no member") << QStringLiteral("fr") << network << network;
        QTest::newRow("catalog zh-hant has no member") << QStringLiteral("zh-hant") << network << network;
        QTest::newRow("in table and catalog")
            << QStringLiteral("en") << QStringLiteral("拍摄机场") << QStringLiteral("Airport");

        // One page, one term: the status beside the ban operations, the quota page's buttons beside
        // its reset cards, the leaderboard's titles side by side.
        QTest::newRow("ban status as the ban operation")
            << QStringLiteral("zh-Hant") << QStringLiteral("已封禁") << QStringLiteral("已停權");
        QTest::newRow("ban operation")
            << QStringLiteral("zh-Hant") << QStringLiteral("封禁用户") << QStringLiteral("停權使用者");
        QTest::newRow("reset-card button as the reset cards")
            << QStringLiteral("zh-Hant") << QStringLiteral("发送重置卡") << QStringLiteral("傳送重置卡");
        QTest::newRow("reset-all button") << QStringLiteral("zh-Hant") << QStringLiteral("重置所有用户")
                                          << QStringLiteral("重置所有使用者");
        QTest::newRow("reset cards to all")
            << QStringLiteral("zh-Hant") << QStringLiteral("向所有用户发送重置卡")
            << QStringLiteral("向所有使用者傳送重置卡");
        QTest::newRow("most reviewed")
            << QStringLiteral("en") << QStringLiteral("最多审核") << QStringLiteral("Most Reviewed");
        QTest::newRow("most approved")
            << QStringLiteral("en") << QStringLiteral("最多通过") << QStringLiteral("Most Approved");

        // Stands for a text that neither source knows. It must come back unchanged in each
        // translated language, so a missing entry shows the source text and not a blank.
        const QString unknown = QStringLiteral("一段没有翻译的文本");
        // Values passed on as the server sent them have a Simplified entry too.
        QTest::newRow("raw value unset") << kUnset << QStringLiteral("reject") << QStringLiteral("拒绝");
        // For raw values the key is a code and not a readable Simplified text, so here zh-Hans
        // must consult the catalog too instead of returning the key at once.
        QTest::newRow("raw value zh-Hans")
            << QStringLiteral("zh-Hans") << QStringLiteral("normal") << QStringLiteral("普通涂装");
        QTest::newRow("raw value en")
            << QStringLiteral("en") << QStringLiteral("pending") << QStringLiteral("Pending review");
        QTest::newRow("raw value zh-Hant")
            << QStringLiteral("zh-Hant") << QStringLiteral("military") << QStringLiteral("軍用飛機");
        // Keys are matched with case: "reject" has an entry, but "Reject" does not and comes back
        // as it was sent.
        QTest::newRow("unknown raw value zh-Hans")
            << QStringLiteral("zh-Hans") << QStringLiteral("Reject") << QStringLiteral("Reject");
        QTest::newRow("unknown en") << QStringLiteral("en") << unknown << unknown;
        QTest::newRow("unknown zh-Hant") << QStringLiteral("zh-Hant") << unknown << unknown;
        // An empty key gives an empty text, with no error and no placeholder wording.
        QTest::newRow("empty key") << QStringLiteral("en") << QString() << QString();
    }

    // The language must be set before the call, since localizedText takes only the key and finds
    // the language in the preferences.
    void lookup() {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        setLanguage(language);
        QCOMPARE(localizedText(key), expected);
    }

    // Switches the language between calls for one key, so a result or language cached from an
    // earlier call would show up as a wrong text. With the preference removed, currentLanguage
    // must report "zh-Hans" and not an empty string.
    void languageIsReadOnEveryCall() {
        const QString key = QStringLiteral("刷新");
        setLanguage(QStringLiteral("en"));
        QCOMPARE(localizedText(key), QStringLiteral("Refresh"));
        setLanguage(QStringLiteral("zh-Hant"));
        QCOMPARE(localizedText(key), QStringLiteral("重新整理"));
        setLanguage(kUnset);
        QCOMPARE(currentLanguage(), QStringLiteral("zh-Hans"));
        QCOMPARE(localizedText(key), key);
    }

    // Ties the table to kTableKeys row by row, so adding, removing or moving a row needs the same
    // edit in that list. It then checks each row's texts and finally looks them up through
    // localizedText, which proves the table is what the lookup really uses.
    void builtInTableIsComplete() {
        const auto rows = builtInTexts();
        // A failed QCOMPARE leaves the function, so the loop below runs only with equal sizes and
        // the index stays in range for both arrays.
        QCOMPARE(rows.size(), std::size(kTableKeys));
        QSet<QString> seen;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QString key = QString::fromUtf8(rows[i].key);
            const QString english = QString::fromUtf8(rows[i].english);
            const QString traditional = QString::fromUtf8(rows[i].traditional);
            QCOMPARE(key, QString::fromUtf8(kTableKeys[i]));
            // A repeated key would leave one of its two rows out of reach of a lookup by key, so
            // duplicates fail with the key as the message.
            QVERIFY2(!seen.contains(key), qPrintable(key));
            seen.insert(key);
            QVERIFY2(!english.isEmpty() && !traditional.isEmpty(), qPrintable(key));
            // Formatting takes its value according to the placeholder, so a translation must keep
            // the key's conversions exactly. "Earned by %.2f%% of users" passes because it yields
            // "%.2f" and "%%" as its key does; "%.1f" in its place would fail.
            QCOMPARE(placeholders(english), placeholders(key));
            QCOMPARE(placeholders(traditional), placeholders(key));
            // Only the translations are held to this. Keys may contain the sign, as the ones that
            // mention ⌘O and ⌘F do.
            QVERIFY2(!english.contains(u'⌘') && !traditional.contains(u'⌘'), qPrintable(key));

            setLanguage(QStringLiteral("en"));
            QCOMPARE(localizedText(key), english);
            setLanguage(QStringLiteral("zh-Hant"));
            QCOMPARE(localizedText(key), traditional);
        }
    }

    // The table wins, so the lookup never reads a catalog entry for one of its keys; such an entry
    // stands only for the intents, which read the catalog alone, and then says what the table says.
    // Two texts for one key would show one wording in the windows and another in the answers.
    void catalogNeverContradictsTheTable() {
        // If this load came back empty, each row would be skipped and nothing compared;
        // shippedCatalogHasTheClientsKeys is the test that fails in that case.
        const L10nCatalog catalog = loadCatalog(QString::fromLatin1(kL10nCatalogPath));
        QStringList contradicted;
        // Contradicting keys are gathered and reported together after the loop, so one run names
        // them all.
        for (const BuiltInText& row : builtInTexts()) {
            const QString key = QString::fromUtf8(row.key);
            const auto entry = catalog.constFind(key);
            if (entry == catalog.cend())
                continue;
            // A language missing from the entry reads as an empty string. Table texts are never
            // empty, as builtInTableIsComplete demands, so an entry with only one of the two
            // languages counts as a contradiction.
            if (entry->value(QStringLiteral("en")) != QString::fromUtf8(row.english) ||
                entry->value(QStringLiteral("zh-Hant")) != QString::fromUtf8(row.traditional))
                contradicted.append(key);
        }
        QVERIFY2(contradicted.isEmpty(), qPrintable(contradicted.join(QStringLiteral(", "))));
    }

    // One term per concept in each language, the table's, in every text of the table and of the
    // catalog: a page that shows texts of both never names one thing two ways. A Simplified word
    // that also has another sense sets the phrases of that sense aside.
    void oneTermPerConcept() {
        // One rule of the check: a key containing the Simplified word must have the Traditional
        // word in its Traditional text and, if one is given, the English word in its English text.
        struct Term {
            const char* simplified;
            const char* traditional;
            const char* english; // null where the English wording follows the sentence
            std::initializer_list<const char*> otherSenses;
        };
        // A key that contains several of these words is checked once for each. "封禁用户" falls under
        // both 用户 and 封禁, and its text "停權使用者" satisfies both.
        const Term terms[] = {
            {"用户", "使用者", nullptr, {}},
            {"会话", "對話", "conversation", {}},
            // 权限 is a member's role; what one may do, or a file's modes, are other senses.
            {"权限", "權限", "role", {"没有权限", "文件权限"}},
            {"封禁", "停權", "ban", {}},
            {"发送", "傳送", nullptr, {}},
            {"账号", "帳號", nullptr, {}},
            {"账户", "帳戶", nullptr, {}},
            {"消息", "訊息", nullptr, {}},
        };
        // Gives table rows and catalog entries one shape so that a single loop can check both. The
        // source is kept for the failure message and for telling whether the table uses the term
        // at all.
        struct Text {
            QString source;
            QString key;
            QString english;
            QString traditional;
        };
        QList<Text> texts;
        for (const BuiltInText& row : builtInTexts())
            texts.append({QStringLiteral("table"), QString::fromUtf8(row.key), QString::fromUtf8(row.english),
                          QString::fromUtf8(row.traditional)});
        // A catalog entry without an English or Traditional member is taken in with an empty text,
        // which then counts as a stray if its key contains one of the terms.
        const L10nCatalog catalog = loadCatalog(QString::fromLatin1(kL10nCatalogPath));
        for (auto entry = catalog.cbegin(); entry != catalog.cend(); ++entry)
            texts.append({QStringLiteral("catalog"), entry.key(), entry->value(QStringLiteral("en")),
                          entry->value(QStringLiteral("zh-Hant"))});

        QStringList strays;
        for (const Term& term : terms) {
            const QString simplified = QString::fromUtf8(term.simplified);
            // Starts again for each term, because the requirement after the inner loop is that the
            // table itself uses every one of them.
            bool inTable = false;
            for (const Text& text : texts) {
                // Works on a copy, because the phrases of other senses are cut out before the
                // search while the message needs the full key. For 权限, "没有权限" is reduced to
                // nothing and skipped, but "更改权限" still contains the word and is checked. A key
                // holding both senses is checked too.
                QString key = text.key;
                for (const char* other : term.otherSenses)
                    key.remove(QString::fromUtf8(other));
                if (!key.contains(simplified))
                    continue;
                inTable = inTable || text.source == u"table";
                if (!text.traditional.contains(QString::fromUtf8(term.traditional)))
                    strays << text.source + u' ' + text.key + QStringLiteral(" → ") + text.traditional;
                // The English word is looked for as a substring without regard to case, so
                // "Conversation" at the start of a label and longer forms such as "banned" are
                // accepted. A null term skips this test.
                if (term.english &&
                    !text.english.contains(QString::fromUtf8(term.english), Qt::CaseInsensitive))
                    strays << text.source + u' ' + text.key + QStringLiteral(" → ") + text.english;
            }
            // The table gives the term: each one here is the word its own rows use.
            QVERIFY2(inTable, term.simplified);
        }
        // Strays are reported only after all terms are done, so one failure lists every text to
        // correct, each with its source and key. A text wrong in two ways appears twice.
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(QStringLiteral("; "))));
    }

    // Each key must be present with non-empty English and Traditional texts. No Simplified text is
    // asked for, because these keys are already the Simplified wording that the lookup falls back
    // to.
    void shippedCatalogHasTheClientsKeys() {
        const L10nCatalog catalog = loadCatalog(QString::fromLatin1(kL10nCatalogPath));
        for (const char* rawKey : kCatalogKeys) {
            const QString key = QString::fromUtf8(rawKey);
            QVERIFY2(catalog.contains(key), rawKey);
            QVERIFY2(!catalog[key].value(QStringLiteral("en")).isEmpty(), rawKey);
            QVERIFY2(!catalog[key].value(QStringLiteral("zh-Hant")).isEmpty(), rawKey);
        }
    }

    // Every value the server may send to a text that goes through the lookup: the review AI's
    // suggested actions, photo statuses and photo types (raw values and display names).
    void shippedCatalogHasTheServersValues() {
        // The raw codes below need a text in all three languages, since a code such as "wreck" is
        // no wording to show. The Chinese display names after them need only the two translations.
        const L10nCatalog catalog = loadCatalog(QString::fromLatin1(kL10nCatalogPath));
        const char* const rawValues[] = {"approve",  "reject",  "pending",       "approved", "featured",
                                         "rejected", "appeal",  "military",      "airport",  "normal",
                                         "style",    "special", "commemorative", "wreck"};
        for (const char* rawKey : rawValues) {
            const QString key = QString::fromUtf8(rawKey);
            // A missing row and a missing language both read as an empty string through the
            // chained value calls, so this one check covers both, and the message names key and
            // language.
            for (const char* language : {"zh-Hans", "en", "zh-Hant"})
                QVERIFY2(!catalog.value(key).value(QString::fromLatin1(language)).isEmpty(),
                         qPrintable(key + u' ' + QString::fromLatin1(language)));
        }
        // The full-width comma and semicolon are keys like the others and need translations as
        // well.
        for (const char* rawKey : {"军用飞机", "机场设施", "普通涂装", "风格图", "特殊涂装", "纪念/特殊飞行",
                                   "停产/残骸", "，", "；"}) {
            const QString key = QString::fromUtf8(rawKey);
            QVERIFY2(!catalog.value(key).value(QStringLiteral("en")).isEmpty(), rawKey);
            QVERIFY2(!catalog.value(key).value(QStringLiteral("zh-Hant")).isEmpty(), rawKey);
        }
    }

    // Parsing is all or nothing: any wrong part, from broken syntax to one bad text, gives an
    // empty catalog and no partial result. The expected count is therefore zero for everything but
    // the valid row.
    void parseCatalog_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("entries");
        // The second key has an empty object and still counts as an entry, so having no languages
        // is allowed. Only a value of the wrong type is refused.
        QTest::newRow("valid") << QByteArray(R"({"甲":{"en":"A","zh-Hant":"甲"},"乙":{}})") << 2;
        QTest::newRow("empty object") << QByteArray("{}") << 0;
        QTest::newRow("no bytes") << QByteArray() << 0;
        QTest::newRow("not json") << QByteArray("not json") << 0;
        // One closing brace ends the inner object and the outer one stays open, so the complete
        // first entry must not be kept.
        QTest::newRow("truncated") << QByteArray(R"({"甲":{"en":"A"})") << 0;
        QTest::newRow("trailing garbage") << QByteArray(R"({"甲":{"en":"A"}} x)") << 0;
        QTest::newRow("array at top") << QByteArray(R"([{"甲":{"en":"A"}}])") << 0;
        QTest::newRow("text instead of languages") << QByteArray(R"({"甲":"A"})") << 0;
        QTest::newRow("number as text") << QByteArray(R"({"甲":{"en":1}})") << 0;
        QTest::newRow("null as text") << QByteArray(R"({"甲":{"en":null}})") << 0;
        // The first key is well formed, yet it is dropped because the second one holds an object
        // where a text belongs.
        QTest::newRow("one bad row among good")
            << QByteArray(R"({"甲":{"en":"A"},"乙":{"en":{"x":"B"}}})") << 0;
    }

    void parseCatalog() {
        QFETCH(QByteArray, json);
        QFETCH(int, entries);
        // The namespace is spelled out because inside this class the plain name finds the test
        // method, which hides the function under test.
        const L10nCatalog catalog = skyvane::parseCatalog(json);
        QCOMPARE(catalog.size(), entries);
        // Only the valid row expects entries, so its key and text can be fixed here; the count
        // alone would not show that the texts were read.
        if (entries > 0)
            QCOMPARE(catalog.value(QStringLiteral("甲")).value(QStringLiteral("zh-Hant")),
                     QStringLiteral("甲"));
    }

    // A file that cannot be opened and a file with a wrong structure must look the same to the
    // caller: an empty catalog.
    void missingOrMalformedCatalogFileIsEmpty() {
        QVERIFY(loadCatalog(QStringLiteral(":/no-such-catalog.json")).isEmpty());
        QTemporaryFile file;
        // Opening creates the file and gives it its name, so fileName is usable only after this
        // step.
        QVERIFY(file.open());
        file.write(R"({"甲":{"en":"A"},"乙":["B"]})");
        // Closing writes out the buffered bytes, so the loader sees the full content. The file
        // itself stays on disk until the QTemporaryFile object is destroyed.
        file.close();
        QVERIFY(loadCatalog(file.fileName()).isEmpty());
    }

    // The value column is a double in every row, and the integer flag tells format which kind of
    // argument to pass. The integers used are small enough for a double to hold exactly.
    void format_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unset") << kUnset << QStringLiteral("共 %d 个活动") << true << 12.0
                               << QStringLiteral("共 12 个活动");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("共 %d 个活动") << true << 12.0
                            << QStringLiteral("12 activities");
        QTest::newRow("zh-Hant") << QStringLiteral("zh-Hant") << QStringLiteral("共 %d 个活动") << true
                                 << 12.0 << QStringLiteral("共 12 個活動");
        // Integers are printed as plain digits, without the group separator that English number
        // formatting would put into 12,345.
        QTest::newRow("no grouping") << QStringLiteral("en") << QStringLiteral("本周剩余 %d 次") << true
                                     << 12345.0 << QStringLiteral("12345 left this week");
        QTest::newRow("negative") << QStringLiteral("en") << QStringLiteral("重新上传 #%d") << true << -3.0
                                  << QStringLiteral("Re-upload #-3");
        // Two decimals are always written, so 12.5 becomes 12.50, and "%%" turns into a single
        // percent sign.
        QTest::newRow("percent en") << QStringLiteral("en") << QStringLiteral("%.2f%% 的用户已获得") << false
                                    << 12.5 << QStringLiteral("Earned by 12.50% of users");
        QTest::newRow("percent zh-Hans") << QStringLiteral("zh-Hans") << QStringLiteral("%.2f%% 的用户已获得")
                                         << false << 0.5 << QStringLiteral("0.50% 的用户已获得");
        QTest::newRow("one decimal zh-Hant") << QStringLiteral("zh-Hant") << QStringLiteral("每小时 %.1f 张")
                                             << false << 3.5 << QStringLiteral("每小時 3.5 張");
        // Text and number follow different rules here: the table has no French and gives the
        // English template, while the decimal separator still follows the chosen language, hence
        // "3,5 per hour".
        QTest::newRow("french decimal comma") << QStringLiteral("fr") << QStringLiteral("每小时 %.1f 张")
                                              << false << 3.5 << QStringLiteral("3,5 per hour");
        // With no entry the key itself serves as the template, and its placeholder must still be
        // filled in.
        QTest::newRow("untranslated template")
            << QStringLiteral("en") << QStringLiteral("第 %d 页") << true << 2.0 << QStringLiteral("第 2 页");
    }

    void format() {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(bool, integer);
        QFETCH(double, value);
        QFETCH(QString, expected);
        setLanguage(language);
        // The cast picks integer formatting for "%d" rows; without it the double would be passed
        // on for them too.
        QCOMPARE(integer ? localizedFormat(key, qlonglong(value)) : localizedFormat(key, value), expected);
    }

    // Callers pass counts and container sizes as they are, so int and qsizetype must both be
    // accepted without a cast and formatted as integers.
    void formatTakesAnyInteger() {
        setLanguage(QStringLiteral("en"));
        const int count = 7;
        const qsizetype size = 8;
        QCOMPARE(localizedFormat(QStringLiteral("%d 位用户"), count), QStringLiteral("7 users"));
        QCOMPARE(localizedFormat(QStringLiteral("%d 位用户"), size), QStringLiteral("8 users"));
    }

    // Two input forms are accepted: date and time separated by a space, read as Shanghai time, and
    // the "T" form with "Z" or an offset, which is converted. 07:04:05Z plus eight hours is
    // 15:04:05, and 09:04:05+02:00 is the same moment, so those rows share one expected text.
    void serverDate_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<DateStyle>("date");
        QTest::addColumn<DateStyle>("time");
        QTest::addColumn<QString>("expected");
        const auto M = DateStyle::Medium, S = DateStyle::Short, N = DateStyle::None, F = DateStyle::Full;
        const QString server = QStringLiteral("2026-10-23 15:04:05");
        const QString utc = QStringLiteral("2026-10-23T07:04:05Z");
        const QString zh = QStringLiteral("2026年10月23日 15:04");
        QTest::newRow("server form, unset") << kUnset << server << M << S << zh;
        QTest::newRow("utc form, unset") << kUnset << utc << M << S << zh;
        QTest::newRow("offset form") << kUnset << QStringLiteral("2026-10-23T09:04:05+02:00") << M << S << zh;
        QTest::newRow("fraction") << kUnset << QStringLiteral("2026-10-23T07:04:05.250Z") << M << S << zh;
        QTest::newRow("server form, en")
            << QStringLiteral("en") << server << M << S << QStringLiteral("Oct 23, 2026 3:04 PM");
        QTest::newRow("utc form, en")
            << QStringLiteral("en") << utc << M << S << QStringLiteral("Oct 23, 2026 3:04 PM");
        QTest::newRow("server form, zh-Hant")
            << QStringLiteral("zh-Hant") << server << M << S << QStringLiteral("2026年10月23日 下午3:04");
        QTest::newRow("utc form, zh-Hant")
            << QStringLiteral("zh-Hant") << utc << M << S << QStringLiteral("2026年10月23日 下午3:04");
        QTest::newRow("date only") << QStringLiteral("en") << server << M << N
                                   << QStringLiteral("Oct 23, 2026");
        QTest::newRow("date only zh") << kUnset << utc << M << N << QStringLiteral("2026年10月23日");
        QTest::newRow("short") << QStringLiteral("en") << server << S << S
                               << QStringLiteral("10/23/26 3:04 PM");
        // The medium time style shows seconds and the short one leaves them out, which is why 3:04
        // in the rows above becomes 3:04:05 here.
        QTest::newRow("full with seconds") << QStringLiteral("en") << server << F << M
                                           << QStringLiteral("Friday, October 23, 2026 3:04:05 PM");
        // Dates take French month names and a 24-hour clock, unlike table texts, which fall to
        // English for this language.
        QTest::newRow("fr") << QStringLiteral("fr") << utc << M << S << QStringLiteral("23 oct. 2026 15:04");
        // Evening UTC is the next morning in Shanghai.
        QTest::newRow("next day in Shanghai") << kUnset << QStringLiteral("2026-10-23T20:00:00Z") << M << S
                                              << QStringLiteral("2026年10月24日 04:00");
        // 02:30 on this day does not exist in the machine's zone (clocks jump to 03:00); it does in Shanghai.
        QTest::newRow("machine zone gap") << QStringLiteral("en") << QStringLiteral("2026-03-08 02:30:00")
                                          << M << S << QStringLiteral("Mar 8, 2026 2:30 AM");

        // Text outside the two forms must come back exactly as given. The near misses matter most:
        // a day that does not exist, a trailing space, missing seconds, "T" without a zone, and a
        // space together with "Z".
        for (const char* unchanged : {"", "not a date", "2026-10-23", "2026-10-23 15:04",
                                      "2026/10/23 15:04:05", "2026-02-30 10:00:00", "2026-10-23 15:04:05 ",
                                      "2026-10-23T07:04:05", "2026-10-23 07:04:05Z", "2026-10-23T07:04Z"}) {
            // The input is part of the row name, which keeps the names distinct and shows in a
            // failure which text was changed.
            QTest::addRow("unchanged '%s'", unchanged) << QStringLiteral("en") << QString::fromUtf8(unchanged)
                                                       << M << S << QString::fromUtf8(unchanged);
        }
    }

    void serverDate() {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(DateStyle, date);
        QFETCH(DateStyle, time);
        QFETCH(QString, expected);
        setLanguage(language);
        // The function returns an optional, so the expected text is wrapped to give both sides the
        // same type. Unreadable and empty inputs must still give a present value; absentServerDate
        // covers the one input here that gives none.
        QCOMPARE(formatServerDate(text, date, time), std::optional<QString>(expected));
    }

    // The long time style adds the zone after the time. How the zone is written is left open, so
    // only the text before it and the presence of something after it are checked.
    void serverDateShowsZoneInLongTime() {
        setLanguage(QStringLiteral("en"));
        const auto shown =
            formatServerDate(QStringLiteral("2026-10-23 15:04:05"), DateStyle::Long, DateStyle::Long);
        // Leaves the test if there is no value, so the dereferences below are reached only with
        // one.
        QVERIFY(shown);
        QVERIFY2(shown->startsWith(QStringLiteral("October 23, 2026 3:04:05 PM ")), qPrintable(*shown));
        // The expected prefix, with its trailing space, is 28 characters long, so a longer result
        // must have at least one character of zone text.
        QVERIFY2(shown->size() > 28, qPrintable(*shown));
    }

    // No date in means no date out, which a caller can tell apart from an empty text.
    void absentServerDate() {
        QCOMPARE(formatServerDate(std::nullopt, DateStyle::Medium, DateStyle::Short), std::nullopt);
    }

    void hexBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QByteArray() << QStringList();
        // The length is given explicitly so that it does not depend on a terminating zero; the
        // next row starts with a zero byte, and would otherwise be empty.
        QTest::newRow("0a ff") << QByteArray("\x0a\xff", 2)
                               << QStringList{QStringLiteral("0a"), QStringLiteral("ff")};
        // Each byte gives exactly two lowercase digits with the leading zero kept. Bytes from 0x80
        // up are negative where char is signed, so "ab" here and "ff" above also check that no
        // sign extension reaches the output.
        QTest::newRow("zero and mixed") << QByteArray("\x00\x7f\x10\xab", 4)
                                        << QStringList{QStringLiteral("00"), QStringLiteral("7f"),
                                                       QStringLiteral("10"), QStringLiteral("ab")};
    }

    void hexBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QCOMPARE(hexByteStrings(bytes), expected);
    }
};

// The Q_OBJECT class is defined in this source file and not in a header, so the output of moc is
// included below, where the class is already complete.
SKYVANE_TEST_MAIN(LocalizationTest)
#include "tst_localization.moc"
