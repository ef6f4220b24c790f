#include "models/category_model.h"

#include "models/json_rules.h"

using namespace Qt::StringLiterals;

// Builds a CategoryModel from a server JSON object through the shared JsonRules readers, so
// category ids and titles follow the same text rules as the other models.
CategoryModel CategoryModel::fromJson(const QJsonObject &json)
{
    CategoryModel model;
    model.id = JsonRules::requiredText(json, "id"_L1);
    model.title = JsonRules::orUnknown(JsonRules::textFormOr(json, "title"_L1, JsonRules::unknownText()));
    return model;
}
