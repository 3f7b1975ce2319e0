/*
 * Turns a Simplified Chinese key into text of the chosen language and writes numbers and dates to
 * match. A lookup reads the language preference, tries the built-in table, then the bundled JSON
 * catalog, and falls back to the key itself; in Simplified Chinese an ordinary key is returned
 * without touching either source. Table and catalog are built on first use and then kept, so a
 * changed preference takes effect on the next call without a reload. Templates are translated
 * before they are filled. Server dates are parsed into a moment first and shown in Shanghai time,
 * while local dates use the computer's zone.
 */
#include "net/Localization.h"

#include "net/LocalizationCatalog.h"
#include "net/Preferences.h"
#include "net/ShanghaiDate.h"
#include "net/StartTrace.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace skyvane {

namespace {

// These codes are compared with the stored preference and also used as the inner keys of the
// catalog, so their spelling has to agree with both.
constexpr QLatin1String kSimplified("zh-Hans");
constexpr QLatin1String kTraditional("zh-Hant");

// The "⌘" shortcuts of the keys are written as this client's own ("Ctrl+O") in the translations.
// These are the only texts of their keys: the lookup never reads the catalog for them, so the
// catalog keeps an entry of one only for the intents, which read the catalog alone, and then with
// the same texts.
constexpr BuiltInText kBuiltInTexts[] = {
    {"照片编号", "Photo ID", "照片編號"},
    {"审核时间", "Reviewed", "審核時間"},
    {"活动类型", "Type", "活動類型"},
    {"创建时间", "Created", "建立時間"},
    {"是", "Yes", "是"},
    {"否", "No", "否"},
    {"HOT 原因", "HOT Reason", "HOT 原因"},
    {"暂无 EXIF 信息", "No EXIF information", "暫無 EXIF 資訊"},
    {"建议", "Suggestion", "建議"},
    {"共 %d 个活动", "%d activities", "共 %d 個活動"},
    {"正常", "Active", "正常"},
    {"搜索会话", "Search conversations", "搜尋對話"},
    {"选择热点", "Select a hotspot", "選擇熱點"},
    {"选择会话", "Select a conversation", "選擇對話"},
    {"注册时间", "Registered", "註冊時間"},
    {"%d 位用户", "%d users", "%d 位使用者"},
    {"选择用户", "Select a user", "選擇使用者"},
    {"用户信息", "User Info", "使用者資訊"},
    {"内容", "Content", "內容"},
    {"复制照片编号", "Copy Photo ID", "複製照片編號"},
    {"选择照片开始审核", "Select a photo to start reviewing", "選擇照片開始審核"},
    {"从左侧队列选择一张照片。", "Choose a photo from the queue on the left.", "從左側佇列選擇一張照片。"},
    {"搜索照片或摄影师", "Search photos or photographers", "搜尋照片或攝影師"},
    {"申诉原因", "Appeal reason", "申訴原因"},
    {"选择申诉", "Select an appeal", "選擇申訴"},
    {"选择活动", "Select an activity", "選擇活動"},
    {"搜索活动", "Search activities", "搜尋活動"},
    {"%.2f%% 的用户已获得", "Earned by %.2f%% of users", "%.2f%% 的使用者已獲得"},
    {"上传量", "Uploads", "上傳量"},
    {"为桌面重新设计的上传", "Uploading, redesigned for the desktop", "為桌面重新設計的上傳"},
    {"你的摄影社区", "Your photography community", "你的攝影社群"},
    {"使用侧边栏浏览图库、每日飞机、每日摄影师和热点。照片可以在独立窗口中打开。",
     "Use the sidebar to browse the gallery, the daily aircraft, the daily photographer and hotspots. Photos "
     "can open in their own windows.",
     "使用側邊欄瀏覽圖庫、每日飛機、每日攝影師和熱點。照片可以在獨立視窗中開啟。"},
    {"发送 %d 张照片", "Send %d Photos", "傳送 %d 張照片"},
    {"审核量", "Reviews", "審核量"},
    {"将照片拖进上传窗口，检查直方图、拖动水印，或保存为私有草稿。使用 ⌘O 打开上传窗口。",
     "Drag a photo into the upload window, inspect its histogram, position the watermark, or save a private "
     "draft. Press Ctrl+O to open the upload window.",
     "將照片拖進上傳視窗，檢查直方圖、拖曳浮水印，或儲存為私人草稿。使用 Ctrl+O 開啟上傳視窗。"},
    {"本周上传 %d 次", "%d uploads this week", "本週上傳 %d 次"},
    {"欢迎使用 Skyvane for Mac", "Welcome to Skyvane for Mac", "歡迎使用 Skyvane for Mac"},
    {"每人 %d 张重置卡", "%d reset cards per user", "每人 %d 張重置卡"},
    {"每小时 %.1f 张", "%.1f per hour", "每小時 %.1f 張"},
    {"浏览与发现", "Browse and discover", "瀏覽與探索"},
    {"照片、摄影师和机场，现在拥有独立的 Mac 应用。",
     "Photos, photographers and airports now have their own Mac app.",
     "照片、攝影師和機場，現在擁有獨立的 Mac 應用程式。"},
    {"访问好友、通知、成就和客服。使用 ⌘F 搜索照片、摄影师和活动。",
     "Visit friends, notifications, achievements and support. Press Ctrl+F to search photos, photographers "
     "and activities.",
     "造訪好友、通知、成就和客服。使用 Ctrl+F 搜尋照片、攝影師和活動。"},
    {"重新上传 #%d", "Re-upload #%d", "重新上傳 #%d"},
    {"隐私", "Privacy", "隱私"},
    {"上传已取消", "Upload cancelled", "上傳已取消"},
    {"允许其他用户搜索到我", "Let other users find me in search", "允許其他使用者搜尋到我"},
    {"允许陌生人私信", "Allow direct messages from strangers", "允許陌生人私訊"},
    {"上传结果尚未确认，请先检查我的照片，避免重复提交。",
     "The upload result is not confirmed yet. Check My Photos first to avoid submitting twice.",
     "上傳結果尚未確認，請先檢查我的照片，避免重複提交。"},
    {"上次上传结果尚未确认，请先检查我的照片，避免重复提交。",
     "The result of the last upload is not confirmed yet. Check My Photos first to avoid submitting twice.",
     "上次上傳結果尚未確認，請先檢查我的照片，避免重複提交。"},
    {"下架此热点？", "Unpublish this hotspot?", "下架此熱點？"},
    {"不使用头像框", "No Avatar Frame", "不使用頭像框"},
    {"两次输入的密码不一致或密码不足6位", "The passwords do not match or are shorter than 6 characters",
     "兩次輸入的密碼不一致或密碼不足6位"},
    {"二次审核结果", "Second Review Result", "二次審核結果"},
    {"人数上限", "Capacity", "人數上限"},
    {"保存用户名", "Save Username", "儲存使用者名稱"},
    {"停止录音", "Stop Recording", "停止錄音"},
    {"允许通知", "Allow notifications", "允許通知"},
    {"允许重试", "Allow retry", "允許重試"},
    {"创建活动", "New Activity", "建立活動"},
    {"删除原因", "Reason for deletion", "刪除原因"},
    {"删除好友", "Remove Friend", "刪除好友"},
    {"删除被举报照片", "Delete Reported Photo", "刪除被檢舉照片"},
    {"加入申请", "Join Requests", "加入申請"},
    {"原因", "Reason", "原因"},
    {"反馈内容", "Feedback", "回饋內容"},
    {"发布", "Publish", "發佈"},
    {"发送上传次数重置卡", "Send Upload Reset Cards", "傳送上傳次數重置卡"},
    {"发送照片", "Send Photos", "傳送照片"},
    {"取消下载", "Cancel Download", "取消下載"},
    {"取消管理员", "Remove Admin", "取消管理員"},
    {"向所有用户发送重置卡", "Send Reset Cards to All Users", "向所有使用者傳送重置卡"},
    {"客服", "Support", "客服"},
    {"封禁用户", "Ban User", "停權使用者"},
    {"已上架", "Published", "已上架"},
    {"已处理申诉", "Resolved appeals", "已處理申訴"},
    {"已检查我的照片，允许重试", "I have checked My Photos, allow retry", "已檢查我的照片，允許重試"},
    {"开启消息通知", "Turn On Notifications", "開啟訊息通知"},
    {"当前精选", "Currently Featured", "目前精選"},
    {"录制语音", "Record Voice Message", "錄製語音"},
    {"录音失败", "Recording failed", "錄音失敗"},
    {"恢复上传", "Restore Uploads", "恢復上傳"},
    {"我", "Me", "我"},
    {"我创建的", "Created by Me", "我建立的"},
    {"我加入的", "Joined", "我加入的"},
    {"打开系统设置", "Open System Settings", "開啟系統設定"},
    {"执行AI决策", "Apply AI Decision", "執行AI決策"},
    {"执行AI决策？", "Apply AI decision?", "執行AI決策？"},
    {"授权失败", "Authorization failed", "授權失敗"},
    {"授权登录", "Authorize Sign-In", "授權登入"},
    {"排行榜", "Leaderboard", "排行榜"},
    {"搜索用户", "Search users", "搜尋使用者"},
    {"摄影群", "Photography Group", "攝影群"},
    {"播放语音", "Play Voice Message", "播放語音"},
    {"操作", "Action", "操作"},
    {"数据统计", "Statistics", "數據統計"},
    {"无权访问", "Access denied", "無權存取"},
    {"日期", "Date", "日期"},
    {"更换背景", "Change Background", "更換背景"},
    {"更改权限", "Change Role", "變更權限"},
    {"替换全部精选照片？", "Replace all featured photos?", "取代全部精選照片？"},
    {"最多审核", "Most Reviewed", "最多審核"},
    {"横幅公告", "Banner Announcement", "橫幅公告"},
    {"永久", "Permanent", "永久"},
    {"注册号（多个用逗号分隔）", "Registrations (separate several with commas)", "註冊號（多個用逗號分隔）"},
    {"活动介绍", "Description", "活動介紹"},
    {"活动聊天", "Activity chat", "活動聊天"},
    {"消息免打扰", "Mute Notifications", "訊息勿擾"},
    {"消息已撤回", "Message recalled", "訊息已收回"},
    {"添加好友", "Add Friend", "新增好友"},
    {"照片审核", "Photo review", "照片審核"},
    {"登录请求已过期，请重试", "The sign-in request has expired. Please try again.",
     "登入請求已過期，請重試"},
    {"确定解散此活动？", "Disband this activity?", "確定解散此活動？"},
    {"确认已检查我的照片且没有重复提交？",
     "Have you checked My Photos and made sure nothing was submitted twice?",
     "確認已檢查我的照片且沒有重複提交？"},
    {"确认操作？", "Confirm this action?", "確認操作？"},
    {"确认管理操作", "Confirm administrative action", "確認管理操作"},
    {"移除", "Remove", "移除"},
    {"移除精选照片？", "Remove featured photo?", "移除精選照片？"},
    {"系统通知", "System notifications", "系統通知"},
    {"累计审核", "Total reviews", "累計審核"},
    {"范围", "Range", "範圍"},
    {"解除封禁", "Lift Ban", "解除停權"},
    {"请在系统设置中允许 Skyvane 发送通知。", "Allow Skyvane to send notifications in System Settings.",
     "請在系統設定中允許 Skyvane 傳送通知。"},
    {"请在系统设置中允许麦克风访问", "Allow microphone access in System Settings",
     "請在系統設定中允許麥克風存取"},
    {"请输入你自己的账户密码", "Enter your own account password", "請輸入你自己的帳戶密碼"},
    {"追加发布精选照片？", "Add to the featured photos?", "追加發佈精選照片？"},
    {"适合窗口", "Fit to Window", "符合視窗大小"},
    {"重新上传", "Re-upload", "重新上傳"},
    {"重新连接推送", "Reconnect push notifications", "重新連接推播"},
    {"重置所有用户的当前次数，重置时间不变",
     "Reset every user's current count; the reset time stays the same",
     "重置所有使用者的目前次數，重置時間不變"},
    {"链接无效", "Invalid link", "連結無效"},
    {"阅读条款", "Read the terms", "閱讀條款"},
    {"集合地点", "Meeting Place", "集合地點"},
    {"登录失败", "Sign-in failed", "登入失敗"},
    {"更多", "More", "更多"},
    {"缩放", "Zoom", "縮放"},
    {"拍摄机场", "Airport", "拍攝機場"},
    {"确定删除这张照片？", "Delete this photo?", "確定刪除這張照片？"},
    {"已提交", "Submitted", "已提交"},
    {"下载失败", "Download failed", "下載失敗"},
    {"作品名称", "Title", "作品名稱"},
    {"照片类型", "Photo Type", "照片類型"},
    {"已自动勾选", "Selected automatically", "已自動勾選"},
    {"水印", "Watermark", "浮水印"},
    {"大小", "Size", "大小"},
    {"透明度", "Opacity", "透明度"},
    {"颜色", "Color", "顏色"},
    {"允许社交媒体分享", "Allow sharing on social media", "允許社群媒體分享"},
    {"本周剩余 %d 次", "%d left this week", "本週剩餘 %d 次"},
    {"草稿", "Drafts", "草稿"},
    {"账号/邮箱", "Account/email", "帳號/電子郵件"},
    {"所在城市", "City", "所在城市"},
    {"简介", "Bio", "簡介"},
    {"简体中文", "Simplified Chinese", "簡體中文"},
    {"繁體中文", "Traditional Chinese", "繁體中文"},
    {"显示模式", "Appearance", "顯示模式"},
    {"跟随系统", "Match system", "跟隨系統"},
    {"明亮", "Light", "明亮"},
    {"夜间", "Dark", "夜間"},
    {"自定义通知", "Custom notifications", "自訂通知"},
    {"申诉拒绝", "Appeal rejected", "申訴駁回"},
    {"我已阅读并同意用户协议、隐私政策和上传规范",
     "I have read and agree to the User Agreement, Privacy Policy and Upload Guidelines",
     "我已閱讀並同意使用者協議、隱私權政策和上傳規範"},
    {"刷新", "Refresh", "重新整理"},
    {"参加人数", "Participants", "參加人數"},
    {"申请加入", "Request to Join", "申請加入"},
    {"搜索机场", "Search airports", "搜尋機場"},
    {"部分内容加载失败，请重试", "Some content failed to load. Please try again.",
     "部分內容載入失敗，請重試"},
    {"水印资源加载失败", "Failed to load watermark resources", "浮水印資源載入失敗"},
};

// Holds a row's texts already converted from UTF-8, so a lookup hands out a shared QString instead
// of decoding the literal again.
struct Translation {
    QString english;
    QString traditional;
};

const QHash<QString, Translation>& builtInTable() {
    static const QHash<QString, Translation> table = [] {
        QHash<QString, Translation> built;
        built.reserve(std::size(kBuiltInTexts));
        // QHash::insert replaces the value of a key it already holds, so if a key were listed
        // twice the later row would win.
        for (const BuiltInText& row : kBuiltInTexts)
            built.insert(QString::fromUtf8(row.key),
                         Translation{QString::fromUtf8(row.english), QString::fromUtf8(row.traditional)});
        return built;
    }();
    return table;
}

// The catalog is parsed by the first lookup that needs it and then kept for the life of the
// process. An empty result of a failed load is kept too, so a failure is not retried.
const L10nCatalog& bundledCatalog() {
    static const L10nCatalog catalog = [] {
        L10nCatalog loaded = loadCatalog(QString::fromLatin1(kL10nCatalogPath));
        // The mark sits inside the initializer, so it is set once, at the real parse, and not at
        // all in a run whose lookups never reach the catalog.
        StartTrace::mark("catalog parsed");
        return loaded;
    }();
    return catalog;
}

// Script and territory are given explicitly because they decide the date and time patterns used
// further down, which a bare language code would leave to Qt's defaults.
QLocale localeForLanguage(const QString& language) {
    if (language == kSimplified)
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    if (language == kTraditional)
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    if (language == QLatin1String("en"))
        return QLocale(QLocale::English, QLocale::UnitedStates);
    // A name that QLocale cannot interpret gives the C locale, so formatting still works with an
    // unknown stored code.
    return QLocale(language);
}

// Fills the first value placeholder ("%d", "%.1f", "%.2f") the way printf would, but with the
// decimal sign of the chosen language; "%%" becomes "%". printf does not group thousands, so
// neither does this.
QString fillTemplate(const QString& format, qlonglong integer, double real) {
    QLocale locale = currentLocale();
    // The option is set on a local copy, so 12345 is written "12345" here while other users of
    // currentLocale() keep their grouping.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString out;
    out.reserve(format.size() + 16);
    // Only one value is available, so only the first placeholder takes it; the flag makes a later
    // one come out as literal text.
    bool filled = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // At the last character the rest is empty, which the first branch tests before anything
        // reads rest[0]; a "%" at the very end is therefore copied as it is.
        const QStringView rest = QStringView(format).mid(i + 1);
        if (format[i] != u'%' || rest.isEmpty()) {
            out += format[i];
        } else if (rest[0] == u'%') {
            out += u'%';
            i += 1;
        } else if (!filled && rest[0] == u'd') {
            out += locale.toString(integer);
            filled = true;
            i += 1;
        } else if (!filled && rest.size() >= 3 && rest[0] == u'.' && rest[1] >= u'0' && rest[1] <= u'9' &&
                   rest[2] == u'f') {
            // With 12.5, "%.2f%%" becomes "12.50%": the digit 2 sets the decimals, the index moves
            // on to the "f" and the loop's own increment passes it, and the "%%" that follows is
            // then reduced to one "%".
            out += locale.toString(real, 'f', rest[1].digitValue());
            filled = true;
            i += 3;
        } else {
            // An unknown or second placeholder loses nothing: its "%" is copied here and its
            // remaining characters follow in the next rounds.
            out += format[i];
        }
    }
    return out;
}

QTimeZone shanghaiZone() {
    QTimeZone zone(QByteArrayLiteral("Asia/Shanghai"));
    // Without zone data the fixed offset is the same: Shanghai has kept UTC+8 all year since 1991.
    return zone.isValid() ? zone : QTimeZone(8 * 3600);
}

QDateTime parseServerDate(const QString& text) {
    // The plain server form is read as date and time apart and then placed in Shanghai time, never
    // through the computer's own zone, where a wall time in a daylight-saving gap would not exist.
    if (text.size() == 19 && text[10] == u' ') {
        // In "2026-10-23 08:05:00" the first ten characters are the date and the time starts at
        // index 11, just after the space.
        const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
        // A text of the right shape with an impossible date, such as 30 February, falls through to
        // the pattern below. That one demands a "T", so the result is an invalid moment rather
        // than a shifted date.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, shanghaiZone());
    }
    // An internet date-time: date, "T", time and a zone; without a zone it names no moment.
    static const QRegularExpression internet(QStringLiteral(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2})$"));
    // The pattern checks digits and punctuation only; a month 13 passes it and is turned down by
    // fromString, which then gives an invalid moment. A valid result keeps the offset of the text
    // and is moved to Shanghai time when it is formatted.
    if (internet.match(text).hasMatch())
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    return {};
}

QString withoutWeekday(QString pattern) {
    // A weekday at the start takes the separators after it along: "dddd, MMMM d, yyyy" becomes
    // "MMMM d, yyyy".
    static const QRegularExpression leading(QStringLiteral("^dddd?[\\s,]*"));
    // A weekday elsewhere takes the separators before it along: "yyyy年M月d日dddd" becomes
    // "yyyy年M月d日". The lookarounds accept a run of exactly three or four "d", so the day of the
    // month ("d" or "dd") stays.
    static const QRegularExpression inner(QStringLiteral("[\\s,]*(?<!d)dddd?(?!d)"));
    // The leading form has to go first: the inner expression would also match a weekday at the
    // start, but would leave its comma behind.
    pattern.remove(leading);
    pattern.remove(inner);
    return pattern.trimmed();
}

QString datePattern(const QLocale& locale, DateStyle style) {
    switch (style) {
    case DateStyle::None:
        return {};
    case DateStyle::Short:
        return locale.dateFormat(QLocale::ShortFormat);
    case DateStyle::Medium: {
        // Matches a run of exactly four "M", so "MMMM d, yyyy" becomes "MMM d, yyyy", while a
        // numeric month as in "M月" is left alone.
        static const QRegularExpression fullMonth(QStringLiteral("(?<!M)MMMM(?!M)"));
        return withoutWeekday(locale.dateFormat(QLocale::LongFormat))
            .replace(fullMonth, QStringLiteral("MMM"));
    }
    case DateStyle::Long:
        return withoutWeekday(locale.dateFormat(QLocale::LongFormat));
    case DateStyle::Full:
        return locale.dateFormat(QLocale::LongFormat);
    }
    // Reached only by a value outside the enumerators, which then adds no date part, just like
    // None.
    return {};
}

QString timePattern(const QLocale& locale, DateStyle style) {
    QString pattern;
    switch (style) {
    case DateStyle::None:
        return {};
    case DateStyle::Short:
        pattern = locale.timeFormat(QLocale::ShortFormat);
        break;
    case DateStyle::Medium: {
        // Finds a zone field, a run of "t" with no letter next to it, together with optional
        // square brackets and the spaces around it.
        static const QRegularExpression zone(QStringLiteral("\\s*\\[?(?<![A-Za-z])t+(?![A-Za-z])\\]?\\s*"));
        // One space replaces the match so that fields on both sides of the zone do not run
        // together. Where the zone stood at an end the space is trimmed: "h:mm:ss AP t" becomes
        // "h:mm:ss AP".
        pattern = locale.timeFormat(QLocale::LongFormat).replace(zone, QStringLiteral(" ")).trimmed();
        break;
    }
    case DateStyle::Long:
    case DateStyle::Full:
        pattern = locale.timeFormat(QLocale::LongFormat);
        break;
    }
    // Some locales (zh_TW) give the day period as "B", which Qt's formatter does not know and
    // would print literally; its morning/afternoon text is the nearest it has.
    static const QRegularExpression dayPeriod(QStringLiteral("B+"));
    // A whole run of "B" becomes a single "AP", so a longer field does not print the day period
    // several times.
    return pattern.replace(dayPeriod, QStringLiteral("AP"));
}

std::optional<QString> catalogText(const QString& key, const QString& language) {
    const L10nCatalog& catalog = bundledCatalog();
    // Both levels can miss: the key may be absent, or its entry may lack this language. Either
    // gives no value and lets the caller fall back, whereas an empty text that is present counts
    // as found.
    if (const auto entry = catalog.constFind(key); entry != catalog.cend()) {
        if (const auto text = entry->constFind(language); text != entry->cend())
            return *text;
    }
    return std::nullopt;
}

// A Chinese key is its own Simplified text. Some callers pass a value as the server sent it
// ("reject", "pending"), and those need a Simplified entry too; testing for plain ASCII keeps the
// catalog unread in Simplified Chinese for every ordinary key.
bool isRawServerValue(const QString& key) {
    // all_of is true for an empty range, so without this test an empty key would count as a raw
    // value and load the catalog.
    if (key.isEmpty())
        return false;
    // One character outside ASCII makes a key an ordinary one: "HOT 原因" is not raw, "reject" is.
    return std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

QString joinedDateTimePattern(const QString& datePart, const QString& timePart) {
    // With one part empty the sum is simply the other part, so a date without a time gets no
    // trailing space.
    return datePart.isEmpty() || timePart.isEmpty() ? datePart + timePart : datePart + u' ' + timePart;
}

} // namespace

L10nCatalog parseCatalog(const QByteArray& json) {
    // The last argument turns exceptions off: malformed input comes back as a discarded value,
    // which the next test catches.
    const nlohmann::json document = nlohmann::json::parse(json.cbegin(), json.cend(), nullptr, false);
    // The object test matters beyond the parse check, because items() also accepts an array and
    // would hand out its indexes as keys.
    if (document.is_discarded() || !document.is_object())
        return {};
    L10nCatalog catalog;
    catalog.reserve(qsizetype(document.size()));
    // Rows are collected in a local catalog, so returning early on a bad one drops those already
    // read. A key with an empty object passes and is kept without texts.
    for (const auto& [key, texts] : document.items()) {
        if (!texts.is_object())
            return {};
        QHash<QString, QString> byLanguage;
        for (const auto& [language, text] : texts.items()) {
            if (!text.is_string())
                return {};
            // The string test above has to come first, since get_ref throws when the stored type
            // differs. The reference spares a copy before the UTF-8 is converted.
            byLanguage.insert(QString::fromStdString(language),
                              QString::fromStdString(text.get_ref<const std::string&>()));
        }
        catalog.insert(QString::fromStdString(key), byLanguage);
    }
    return catalog;
}

L10nCatalog loadCatalog(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseCatalog(file.readAll());
}

// The span views a constant array with static storage, so it stays valid throughout the run, and
// it keeps the source order that the hash table loses.
std::span<const BuiltInText> builtInTexts() {
    return kBuiltInTexts;
}

QString currentLanguage() {
    const QString language = Preferences::shared().text(QString::fromLatin1(kLanguageKey));
    // An empty preference counts as unset, so callers can rely on getting a language code.
    return language.isEmpty() ? QString(kSimplified) : language;
}

QLocale currentLocale() {
    return localeForLanguage(currentLanguage());
}

QString localizedText(const QString& key) {
    const QString language = currentLanguage();
    // The built-in table is not consulted here. It has no Simplified column and its keys contain
    // Chinese characters, so a raw value could not match one.
    if (language == kSimplified)
        return isRawServerValue(key) ? catalogText(key, language).value_or(key) : key;
    const auto& table = builtInTable();
    // The table wins over the catalog. A language other than the two Chinese ones gets the English
    // text, even if its code is unknown, while a catalog key without that language falls back to
    // the key.
    if (const auto row = table.constFind(key); row != table.cend())
        return language == kTraditional ? row->traditional : row->english;
    return catalogText(key, language).value_or(key);
}

QString localizedLabel(const QString& key) {
    QString text = localizedText(key);
    // Qt draws "&&" as one "&", so "A & B" is stored as "A && B". The result is for labels only
    // and must not be escaped again.
    return text.replace(u'&', QStringLiteral("&&"));
}

QString localizedPhotoTypes(const QString& joined) {
    const QString separator = QStringLiteral("；");
    QStringList names = joined.split(separator);
    // A text without the separator, the empty text included, splits into one part and needs no
    // joining.
    if (names.size() == 1)
        return localizedText(joined);
    for (QString& name : names)
        name = localizedText(name);
    // The separator is itself a key, so a language can bring its own; without a translation the
    // full-width "；" remains.
    return names.join(localizedText(separator));
}

QString localizedFormat(const QString& key, qlonglong value) {
    // The value is passed in both forms because the translated template decides which is used: 3
    // gives "3" for "%d" and "3.0" for "%.1f".
    return fillTemplate(localizedText(key), value, double(value));
}

QString localizedFormat(const QString& key, double value) {
    // A "%d" template shows the nearest whole number, so 2.5 is written as 3, while the decimal
    // forms use the value unrounded.
    return fillTemplate(localizedText(key), qRound64(value), value);
}

QString localizedFormat(const QString& key, const QString& text) {
    QString format = localizedText(key);
    // Only the first "%@" is filled, by position, so the inserted text is not searched for
    // placeholders. This path does not run fillTemplate, so a "%%" in such a template stays
    // doubled.
    const qsizetype at = format.indexOf(QLatin1String("%@"));
    if (at >= 0)
        format.replace(at, 2, text);
    return format;
}

std::optional<QString> formatServerDate(const std::optional<QString>& text, DateStyle date, DateStyle time) {
    if (!text)
        return std::nullopt;
    const QDateTime moment = parseServerDate(*text);
    // A text that cannot be read as a date is returned as received, so the user still sees what
    // the server sent; only a missing value gives no value.
    if (!moment.isValid())
        return text;
    return formatShanghaiDate(moment, date, time, currentLocale());
}

QString formatShanghaiDate(const QDateTime& moment, DateStyle date, DateStyle time, const QLocale& locale) {
    const QString datePart = datePattern(locale, date);
    const QString timePart = timePattern(locale, time);
    // The moment is converted before formatting because the pattern prints the fields of the zone
    // it carries: 2026-10-23T20:00:00Z is shown as 24 October, 04:00.
    return locale.toString(moment.toTimeZone(shanghaiZone()), joinedDateTimePattern(datePart, timePart));
}

QString formatLocalDate(const QDateTime& moment, DateStyle date, DateStyle time) {
    const QLocale locale = currentLocale();
    return locale.toString(moment.toLocalTime(),
                           joinedDateTimePattern(datePattern(locale, date), timePattern(locale, time)));
}

QStringList hexByteStrings(const QByteArray& bytes) {
    QStringList out;
    out.reserve(bytes.size());
    // Each byte gives two lower-case digits with the leading zero kept, so 0x0A becomes "0a" and
    // the list is as long as the input.
    for (const char byte : bytes)
        out.append(QString::fromLatin1(QByteArray(1, byte).toHex()));
    return out;
}

} // namespace skyvane
