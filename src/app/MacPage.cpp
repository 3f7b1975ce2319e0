/*
 * Answers questions about pages from one constant table. An enum value finds its row by position,
 * while a raw value is searched for row by row. Titles are stored untranslated and pass through
 * localizedText in pageTitle() alone.
 */
#include "app/MacPage.h"

#include "net/Localization.h"

namespace skyvane {

namespace {

struct PageRow {
    MacPage page;
    const char* rawValue;
    const char* title;
    const char* symbol;
};

// The rows must stand in the order of the MacPage enumerators, since row() uses the enum value as
// the index: MacPage::map is 2 and reads the third row. The compiler does not check this, so a new
// page needs its row at the same position.
constexpr PageRow kPages[] = {
    {MacPage::home, "home", "首页", "house"},
    {MacPage::gallery, "gallery", "图库", "photo.on.rectangle"},
    {MacPage::map, "map", "地图", "map"},
    {MacPage::activities, "activities", "活动", "person.3"},
    {MacPage::dailyAircraft, "dailyAircraft", "每日飞机", "airplane"},
    {MacPage::photos, "photos", "我的照片", "photo.stack"},
    {MacPage::account, "account", "个人信息", "person.crop.circle"},
    {MacPage::myActivities, "myActivities", "我的活动", "calendar"},
    {MacPage::friends, "friends", "好友", "person.2"},
    {MacPage::notifications, "notifications", "消息通知", "bell"},
    {MacPage::achievements, "achievements", "成就", "medal"},
    {MacPage::support, "support", "客服反馈", "bubble.left.and.bubble.right"},
    {MacPage::security, "security", "登录与安全", "lock.shield"},
    {MacPage::data, "data", "数据", "chart.xyaxis.line"},
};

const PageRow& row(MacPage page) {
    return kPages[static_cast<int>(page)];
}

} // namespace

const QList<MacPage>& allMacPages() {
    // Built on the first call and kept, so the returned reference stays valid between calls.
    static const QList<MacPage> pages = [] {
        QList<MacPage> list;
        for (const PageRow& row : kPages)
            list.append(row.page);
        return list;
    }();
    return pages;
}

QString rawValue(MacPage page) {
    return QString::fromLatin1(row(page).rawValue);
}

// Case matters: "map" finds its page, "Map" gives none.
std::optional<MacPage> macPageFromRawValue(const QString& rawValue) {
    for (const PageRow& row : kPages) {
        if (rawValue == QLatin1String(row.rawValue))
            return row.page;
    }
    return std::nullopt;
}

QString pageTitleKey(MacPage page) {
    return QString::fromUtf8(row(page).title);
}

QString pageTitle(MacPage page) {
    return localizedText(pageTitleKey(page));
}

QString pageSymbol(MacPage page) {
    return QString::fromLatin1(row(page).symbol);
}

} // namespace skyvane
