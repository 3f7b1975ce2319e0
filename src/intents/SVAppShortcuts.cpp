/*
 * Holds the fixed table of shortcuts and answers lookups on it. Phrases are stored with a token
 * where the application's name belongs: appShortcuts puts the name in, phraseTemplates hands them
 * out as stored, and shortcutForPhrase searches the filled-in ones. Nothing is cached, so each
 * call rebuilds the table and returns values that belong to the caller.
 */
#include "intents/SVAppShortcuts.h"

namespace skyvane {

namespace {

// The two char pointers are converted with fromLatin1, so they must stay plain ASCII. Chinese text
// belongs in the QString members, where QStringLiteral keeps it as UTF-16.
struct ShortcutTemplate {
    const char* intent;
    QString shortTitle;
    const char* systemImage;
    QStringList phrases;
};

// The order matters in two ways. It is the meaning of the index given to phraseTemplates, so an
// entry put in the middle shifts those after it, and shortcutForPhrase returns the first match, so
// a phrase repeated under a later entry would never reach that entry. The intent strings must
// equal registered type names exactly, since SVIntentRegistry::find compares them whole and
// runIntent fails for a name it does not find.
QList<ShortcutTemplate> shortcutTemplates() {
    return {
        {"SVOpenUploadIntent",
         QStringLiteral("上传照片"),
         "plus",
         {QStringLiteral("用${applicationName}上传照片"), QStringLiteral("在${applicationName}上传照片"),
          QStringLiteral("在${applicationName}里上传照片"), QStringLiteral("在${applicationName}中上传照片"),
          QStringLiteral("${applicationName}上传照片"), QStringLiteral("上传照片到${applicationName}"),
          QStringLiteral("帮我在${applicationName}上传照片")}},
        {"SVSearchPhotosIntent",
         QStringLiteral("搜索照片"),
         "magnifyingglass",
         {QStringLiteral("在${applicationName}搜索照片"), QStringLiteral("在${applicationName}里搜照片"),
          QStringLiteral("${applicationName}搜索照片"), QStringLiteral("用${applicationName}查找照片"),
          QStringLiteral("帮我在${applicationName}搜索照片")}},
        {"SVReadUploadQuotaIntent",
         QStringLiteral("上传额度"),
         "photo.badge.plus",
         {QStringLiteral("查询${applicationName}的上传额度"),
          QStringLiteral("查看${applicationName}的上传额度"),
          QStringLiteral("查看一下${applicationName}的上传额度"),
          QStringLiteral("帮我看看${applicationName}的上传额度"),
          QStringLiteral("${applicationName}上传额度"), QStringLiteral("${applicationName}剩余上传次数"),
          QStringLiteral("我在${applicationName}还能上传多少张照片"),
          QStringLiteral("${applicationName}我还能上传几张照片"),
          QStringLiteral("用${applicationName}查剩余上传次数"),
          QStringLiteral("在${applicationName}里查询上传额度")}},
        {"SVReadResetCardsIntent",
         QStringLiteral("重置卡"),
         "arrow.counterclockwise",
         {QStringLiteral("查询${applicationName}的重置卡数量"),
          QStringLiteral("查看${applicationName}的重置卡"),
          QStringLiteral("查看一下${applicationName}的重置卡"),
          QStringLiteral("帮我看看${applicationName}还有几张重置卡"),
          QStringLiteral("${applicationName}重置卡"), QStringLiteral("我在${applicationName}还有几张重置卡"),
          QStringLiteral("${applicationName}重置卡还剩多少"),
          QStringLiteral("查询${applicationName}剩余重置卡"),
          QStringLiteral("用${applicationName}查重置卡数量")}},
        {"SVReadAchievementsIntent",
         QStringLiteral("我的成就"),
         "medal",
         {QStringLiteral("查看${applicationName}里我的成就"), QStringLiteral("${applicationName}我的成就"),
          QStringLiteral("查看${applicationName}的成就"), QStringLiteral("查看一下${applicationName}的成就"),
          QStringLiteral("帮我看看${applicationName}的成就"),
          QStringLiteral("我在${applicationName}获得了哪些成就"),
          QStringLiteral("${applicationName}我最近获得了什么成就"),
          QStringLiteral("查询${applicationName}已解锁的成就"),
          QStringLiteral("我在${applicationName}解锁了多少个成就"),
          QStringLiteral("我在${applicationName}有什么成就")}},
        {"SVReadDailyPhotographerIntent",
         QStringLiteral("每日摄影师"),
         "person.crop.square",
         {QStringLiteral("查看${applicationName}的每日摄影师"),
          QStringLiteral("${applicationName}每日摄影师"), QStringLiteral("${applicationName}今天推荐谁"),
          QStringLiteral("帮我查${applicationName}的每日摄影师"),
          QStringLiteral("在${applicationName}里看每日摄影师")}},
        {"SVReadAirportIntent",
         QStringLiteral("查询机场"),
         "airplane.circle",
         {QStringLiteral("在${applicationName}查询机场"), QStringLiteral("${applicationName}机场信息"),
          QStringLiteral("用${applicationName}查机场"), QStringLiteral("帮我在${applicationName}查询机场"),
          QStringLiteral("在${applicationName}中查看机场")}},
        {"SVReadNearbyAirportsIntent",
         QStringLiteral("附近机场"),
         "location",
         {QStringLiteral("${applicationName}附近有什么机场"),
          QStringLiteral("用${applicationName}查附近机场"),
          QStringLiteral("在${applicationName}里找附近的机场"),
          QStringLiteral("${applicationName}离我最近的机场"),
          QStringLiteral("帮我在${applicationName}查附近机场")}},
        {"SVReadCampaignRankIntent",
         QStringLiteral("活动排名"),
         "list.number",
         {QStringLiteral("我在${applicationName}活动排第几"),
          QStringLiteral("查询${applicationName}的活动排名"),
          QStringLiteral("${applicationName}我的活动排名"),
          QStringLiteral("帮我查${applicationName}传图活动排名"),
          QStringLiteral("在${applicationName}里查看活动排名"),
          QStringLiteral("查看${applicationName}的活动排名"),
          QStringLiteral("查看一下${applicationName}的活动排名"),
          QStringLiteral("帮我看看${applicationName}的活动排名"),
          QStringLiteral("${applicationName}活动排名"), QStringLiteral("${applicationName}传图活动排名"),
          QStringLiteral("我在${applicationName}活动中排第几"),
          QStringLiteral("我在${applicationName}传图活动排第几名"),
          QStringLiteral("查询${applicationName}11月传图活动排名"),
          QStringLiteral("在${applicationName}中查看活动排名"),
          QStringLiteral("${applicationName}活动排行榜")}},
        {"SVReadReviewProgressIntent",
         QStringLiteral("审核进度"),
         "clock",
         {QStringLiteral("查看${applicationName}的审核进度"), QStringLiteral("${applicationName}审核进度"),
          QStringLiteral("帮我查${applicationName}的审核进度"),
          QStringLiteral("我在${applicationName}的照片审核到哪了"),
          QStringLiteral("查看${applicationName}的待审核照片")}},
    };
}

} // namespace

QList<SVAppShortcut> SVAppShortcuts::appShortcuts() {
    QList<SVAppShortcut> shortcuts;
    // Token and name are converted once, before the loop, and used for each phrase.
    const QString token = QString::fromLatin1(kApplicationNameToken);
    const QString name = QString::fromLatin1(kApplicationName);
    for (const ShortcutTemplate& entry : shortcutTemplates()) {
        // The phrase list starts empty and is filled by the loop below, so the result holds no
        // phrase with the token still in it.
        SVAppShortcut shortcut{
            QString::fromLatin1(entry.intent), entry.shortTitle, QString::fromLatin1(entry.systemImage), {}};
        // The phrase is taken by value because QString::replace edits the string in place, and the
        // template should stay as it is. It replaces each occurrence of the token:
        // "上传照片到${applicationName}" becomes "上传照片到Skyvane".
        for (QString phrase : entry.phrases)
            shortcut.phrases.append(phrase.replace(token, name));
        shortcuts.append(std::move(shortcut));
    }
    return shortcuts;
}

QStringList SVAppShortcuts::phraseTemplates(qsizetype index) {
    // The index follows the order of appShortcuts, because both walk the same table: index 0 is
    // the upload shortcut in either.
    const QList<ShortcutTemplate> templates = shortcutTemplates();
    // QList::at requires an index within the list, so others are answered here first. With ten
    // entries, 0 to 9 are valid, and -1 or 10 gives an empty list. Each entry in the table has
    // phrases, so an empty result means the index was out of range.
    if (index < 0 || index >= templates.size())
        return {};
    return templates.at(index).phrases;
}

// Compares against the phrases with the name filled in, whole and case-sensitive, without
// trimming. "上传照片到Skyvane" finds the upload shortcut, while "上传照片到skyvane", the same text with a
// trailing space, or the template with its token finds nothing. A caller that wants looser
// matching has to normalise the text first.
std::optional<SVAppShortcut> SVAppShortcuts::shortcutForPhrase(const QString& text) {
    for (const SVAppShortcut& shortcut : appShortcuts())
        if (shortcut.phrases.contains(text))
            return shortcut;
    return std::nullopt;
}

} // namespace skyvane
