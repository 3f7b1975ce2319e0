#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The global search sheet. Stands in until its feature is built: shows its title and keeps the
// query it was opened with.
class MacSearchView : public MacContentUnavailableView {
    Q_OBJECT
public:
    static constexpr int kMaxQueryLength = 100;

    explicit MacSearchView(const QString& initialQuery, QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("搜索"), QStringLiteral("magnifyingglass"), parent),
          query_(initialQuery.trimmed().left(kMaxQueryLength)) {}
    const QString& query() const { return query_; }

private:
    QString query_;
};

} // namespace skyvane
