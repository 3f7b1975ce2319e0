#pragma once

#include <QString>

namespace skyvane {

// The rules a new password must meet before it is sent: at least six characters as a person sees
// them (an emoji or a letter with its accents is one) and the same text twice.
struct MacPasswordRules {
    static constexpr qsizetype kMinimumCharacters = 6;

    // User-perceived characters (grapheme clusters), not bytes or UTF-16 units.
    static qsizetype characterCount(const QString& text);
    // Long enough, and the confirmation is the same text (compared as it looks, so two encodings
    // of the same accented letter match).
    static bool accepts(const QString& password, const QString& confirmation);
    // "两次输入的密码不一致或密码不足6位" in the interface language.
    static QString failureText();
};

} // namespace skyvane
