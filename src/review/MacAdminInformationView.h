#pragma once

#include "review/MacAdminInformationField.h"

#include <QWidget>

class QLabel;

namespace skyvane {

// One row of a staff panel: the translated label in small grey type above the value, which is
// shown exactly as it came, wraps without limit and can be selected for copying.
class MacAdminInformationView : public QWidget {
    Q_OBJECT
public:
    explicit MacAdminInformationView(MacAdminInformationField field, QWidget* parent = nullptr);

    const MacAdminInformationField& field() const { return field_; }
    QLabel* labelView() const { return label_; }
    QLabel* valueView() const { return value_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    MacAdminInformationField field_;
    QLabel* label_;
    QLabel* value_;
};

} // namespace skyvane
