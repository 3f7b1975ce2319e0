#pragma once

#include <QLineEdit>
#include <QString>

namespace skyvane {

// Updates a field from its model without moving the cursor of a field that already shows the text.
inline void showFieldText(QLineEdit* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

} // namespace skyvane
