/*
 * Converts between the server's JSON and the preference structs: reading a preference also reads
 * its options through their own from_json, and categoriesText() writes the choices back for
 * saving.
 */
#include "account/MacMailPreference.h"

#include "model/JsonRead.h"

#include <nlohmann/json.hpp>

namespace skyvane {

QString MacMailPreference::categoriesText() const {
    // Starting from an explicit object makes an empty map give {} instead of null; two choices
    // give, for example, {"a":true,"b":false}.
    nlohmann::json object = nlohmann::json::object();
    for (auto it = categories.cbegin(); it != categories.cend(); ++it)
        object[it.key().toStdString()] = it.value();
    return QString::fromStdString(object.dump());
}

void from_json(const nlohmann::json& json, MacMailOption& out) {
    json::requireObject(json);
    out.key = json::required<QString>(json, "key");
    out.title = json::required<QString>(json, "title");
}

void from_json(const nlohmann::json& json, MacMailPreference& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.userID = json::required<qint64>(json, "user_id");
    out.enabled = json::required<bool>(json, "enabled");
    out.categories = json::required<QMap<QString, bool>>(json, "categories");
    out.options = json::required<QList<MacMailOption>>(json, "options");
}

} // namespace skyvane
