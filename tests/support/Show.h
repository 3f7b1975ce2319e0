/*
 * Overloads of show pick the text form by the argument's static type, and opt makes an optional of
 * a table cell.
 */
#pragma once

// Compact texts of optional values for table tests: "none" for an absent value.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace skyvane::test {

// "~" in a table stands for an absent text.
inline std::optional<QString> opt(const QString& text) {
    // An empty cell stays a present, empty text.
    return text == u"~" ? std::nullopt : std::optional<QString>(text);
}

inline QString show(const std::optional<QString>& v) {
    return v ? *v : QStringLiteral("none");
}
inline QString show(const std::optional<qint64>& v) {
    return v ? QString::number(*v) : QStringLiteral("none");
}
// Six significant digits: 1234567.0 gives "1.23457e+06", so values differing only beyond them look
// alike.
inline QString show(const std::optional<double>& v) {
    return v ? QString::number(*v) : QStringLiteral("none");
}
// A plain int converts to bool before it does to an optional, so show(5) gives "true".
inline QString show(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString show(const std::optional<bool>& v) {
    return v ? show(*v) : QStringLiteral("none");
}
inline QString show(const std::optional<QUrl>& v) {
    return v ? v->toString(QUrl::FullyEncoded) : QStringLiteral("none");
}
// An empty list gives "[]", not "none".
inline QString show(const std::optional<QList<QString>>& v) {
    return v ? QStringLiteral("[") + QStringList(*v).join(u'|') + QStringLiteral("]")
             : QStringLiteral("none");
}
inline QString show(const std::optional<QMap<QString, QString>>& v) {
    if (!v)
        return QStringLiteral("none");
    QStringList parts;
    // QMap iterates in key order, so insertion order never changes the text: {a=1,b=2}.
    for (auto it = v->begin(); it != v->end(); ++it)
        parts << it.key() + u'=' + it.value();
    return QStringLiteral("{") + parts.join(u',') + QStringLiteral("}");
}

} // namespace skyvane::test
