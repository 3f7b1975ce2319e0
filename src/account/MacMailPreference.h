#pragma once

// The member's e-mail notification choices as the server sends them with both requests: the
// categories it offers, in display order, and the member's choice for each. Read strictly: a
// missing member or one of another kind fails the whole reply.

#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace skyvane {

struct MacMailOption {
    QString key; // its entry in MacMailPreference::categories
    QString title;

    friend bool operator==(const MacMailOption&, const MacMailOption&) = default;
};

struct MacMailPreference {
    bool success = false;
    qint64 userID = 0;
    bool enabled = false; // e-mails may be sent at all
    // Whether e-mails of a category are wanted; an offered category may have no entry yet.
    QMap<QString, bool> categories;
    QList<MacMailOption> options;

    // The switch of an offered category: its entry, on when it has none.
    bool wants(const QString& key) const { return categories.value(key, true); }
    // The categories as the save form carries them: one compact JSON object.
    QString categoriesText() const;

    friend bool operator==(const MacMailPreference&, const MacMailPreference&) = default;
};

void from_json(const nlohmann::json& json, MacMailOption& out);
void from_json(const nlohmann::json& json, MacMailPreference& out);

} // namespace skyvane
