#include "intents/SVSiriText.h"

#include "net/Localization.h"

namespace skyvane {

QString siriText(const QString& key) {
    return localizedText(key);
}

QString siriFormat(const QString& key, qlonglong value) {
    // Decimal without grouping, whatever the language.
    return siriText(key).replace(QStringLiteral("%lld"), QString::number(value));
}

namespace {

// The text goes in last, as it is: a "%lld" inside it stays itself.
QString siriInsertText(const QString& format, const QString& text) {
    const qsizetype at = format.indexOf(QStringLiteral("%@"));
    if (at < 0)
        return format;
    return format.left(at) + text + format.mid(at + 2);
}

} // namespace

QString siriFormat(const QString& key, const QString& text) {
    return siriInsertText(siriText(key), text);
}

QString siriFormat(const QString& key, const QString& text, qlonglong value) {
    return siriInsertText(siriFormat(key, value), text);
}

} // namespace skyvane
