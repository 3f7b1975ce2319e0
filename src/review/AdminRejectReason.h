#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace skyvane {

// The rejection reasons offered to a reviewer, compiled in. The reason texts are what the server
// receives, whatever the interface language: only the labels shown for them are translated.
namespace AdminRejectReason {

struct Category {
    QString id;
    QString title;
    QStringList reasons;

    friend bool operator==(const Category&, const Category&) = default;
};

size_t qHash(const Category& category, size_t seed = 0) noexcept;

// Always the same four categories in display order.
const QList<Category>& categories();

} // namespace AdminRejectReason

} // namespace skyvane
