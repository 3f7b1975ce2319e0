/*
 * Supplies the fixed catalogue of rejection categories and a hash for them that agrees with their
 * equality.
 */
#include "review/AdminRejectReason.h"

#include <QHashFunctions>

namespace skyvane::AdminRejectReason {

// Feeds id, title and each reason in list order, the same members operator== compares, so equal
// categories hash alike and reordered reasons count as a different category.
size_t qHash(const Category& category, size_t seed) noexcept {
    seed = qHashMulti(seed, category.id, category.title, category.reasons.size());
    for (const QString& reason : category.reasons)
        seed = qHashMulti(seed, reason);
    return seed;
}

// Built on the first call and shared afterwards, so the reference stays valid until static
// destruction at exit. A text alone does not identify a category: "质量不佳" is both a reason under
// not_recommended and the title of quality, so keep the id with it.
const QList<Category>& categories() {
    static const QList<Category> catalogue{
        {QStringLiteral("not_recommended"),
         QStringLiteral("不建议上传"),
         {QStringLiteral("质量不佳"), QStringLiteral("不明意图"), QStringLiteral("严重违法条约")}},
        {QStringLiteral("quality"),
         QStringLiteral("质量不佳"),
         {QStringLiteral("颜色不佳"), QStringLiteral("过曝"), QStringLiteral("欠曝"), QStringLiteral("过亮"),
          QStringLiteral("过暗"), QStringLiteral("对比度过低"), QStringLiteral("对比度过高"),
          QStringLiteral("脏点"), QStringLiteral("噪点"), QStringLiteral("暗角"), QStringLiteral("虚焦"),
          QStringLiteral("锐化过少"), QStringLiteral("遮挡"), QStringLiteral("热变形"),
          QStringLiteral("手机截图"), QStringLiteral("顶光"), QStringLiteral("薄雾"),
          QStringLiteral("光线不佳"), QStringLiteral("逆光")}},
        {QStringLiteral("crop"),
         QStringLiteral("裁切不佳"),
         {QStringLiteral("偏上"), QStringLiteral("偏下"), QStringLiteral("偏左"), QStringLiteral("偏右"),
          QStringLiteral("地平不正")}},
        {QStringLiteral("info"),
         QStringLiteral("信息问题"),
         {QStringLiteral("无效hot"), QStringLiteral("信息错误"), QStringLiteral("exif内容错误")}},
    };
    return catalogue;
}

} // namespace skyvane::AdminRejectReason
