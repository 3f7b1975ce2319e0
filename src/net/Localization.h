#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>

namespace skyvane {

// Every text shown is written in Simplified Chinese where it is used and passed through this
// lookup, which answers in the language of the preference "sv.mac.language" (read on each call).
// A raw server value (plain ASCII, such as "reject") is looked up in Simplified Chinese as well.
QString localizedText(const QString& key);
// The same text for a control whose label takes mnemonics (buttons, tabs, menu and toolbar
// actions, check boxes): a "&" of the text shows as itself rather than underlining the next letter.
QString localizedLabel(const QString& key);

// The photo types as the server shows them ("photo_types_display"), several joined with "；" (the
// record joins an array so): each name is looked up on its own, and the separator too.
QString localizedPhotoTypes(const QString& joined);

// Translates a template such as "共 %d 个活动" first and then fills it; numbers are written in
// the locale of the chosen language.
QString localizedFormat(const QString& key, qlonglong value);
QString localizedFormat(const QString& key, double value);
// A template with "%@" filled with a text, which is put in as it is (a "%" in it stays itself).
QString localizedFormat(const QString& key, const QString& text);
// Any other integer (int, qsizetype, ...) would otherwise be ambiguous between the two above.
template <std::integral Integer> QString localizedFormat(const QString& key, Integer value) {
    return localizedFormat(key, static_cast<qlonglong>(value));
}

// The chosen language ("zh-Hans", "zh-Hant", "en" or whatever is stored), "zh-Hans" when unset.
QString currentLanguage();

// The locale of the chosen language: zh_CN, zh_TW, en_US, else whatever QLocale makes of the code.
QLocale currentLocale();

// The formatter styles: Short and Full are Qt's short and long formats, Medium the long date with
// abbreviated month and no weekday ("Oct 23, 2026", "2026年10月23日"), Long the long date without
// weekday; times: Short hours and minutes, Medium with seconds, Long and Full also the zone.
enum class DateStyle { None, Short, Medium, Long, Full };

// Server timestamps ("yyyy-MM-dd HH:mm:ss" in Shanghai time, or ISO 8601) shown in the chosen
// language and always in Shanghai time, whatever the computer's own zone.
std::optional<QString> formatServerDate(const std::optional<QString>& text, DateStyle date, DateStyle time);
// A moment of the computer's own (drafts, files) in the chosen language and the computer's zone.
QString formatLocalDate(const QDateTime& moment, DateStyle date, DateStyle time = DateStyle::None);

QStringList hexByteStrings(const QByteArray& bytes);

} // namespace skyvane
