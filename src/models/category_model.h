#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// A category of live channels, movies or series, or one of the pseudo-categories
// ("all", "favorites", "continue-watching", "recent").
struct CategoryModel
{
    QString id;
    QString title;

    // "id" must be a text; "title" in its text form, "Unknown" when absent or empty.
    static CategoryModel fromJson(const QJsonObject &json);
    // Pseudo-categories and M3U groups are built directly.
    static CategoryModel make(const QString &id, const QString &title) { return {id, title}; }

    bool operator==(const CategoryModel &other) const = default;
};

using CategoryList = QList<CategoryModel>;
