/*
 * Answers a table model's header query with the catalog text of one column.
 */
#include "ui/ColumnTitles.h"

#include "net/Localization.h"

namespace skyvane {

std::optional<QString> localizedColumnTitle(std::initializer_list<const char*> keys, int section,
                                            Qt::Orientation orientation, int role) {
    // The bound matters because the iterator arithmetic below is unchecked: three keys allow
    // sections 0 to 2.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= int(keys.size()))
        return std::nullopt;
    return localizedText(QString::fromUtf8(*(keys.begin() + section)));
}

} // namespace skyvane
