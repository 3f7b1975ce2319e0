/*
 * Checks a new password and its confirmation, counting and comparing them as a reader sees them.
 */
#include "account/MacPasswordRules.h"

#include "net/Localization.h"
#include "net/UserPerceivedText.h"

namespace skyvane {

qsizetype MacPasswordRules::characterCount(const QString& text) {
    return userPerceivedLength(text);
}

bool MacPasswordRules::accepts(const QString& password, const QString& confirmation) {
    if (characterCount(password) < kMinimumCharacters)
        return false;
    // For example, é as one code point and as e plus a combining accent differ as strings, but
    // both normalise to U+00E9.
    return password == confirmation || password.normalized(QString::NormalizationForm_C) ==
                                           confirmation.normalized(QString::NormalizationForm_C);
}

QString MacPasswordRules::failureText() {
    return localizedText(QStringLiteral("两次输入的密码不一致或密码不足6位"));
}

} // namespace skyvane
