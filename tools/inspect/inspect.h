#pragma once

#include "models/category_model.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

struct InspectOptions
{
    bool items{false}; // one JSON line per record after the summary
};

// Each command writes its JSON to stdout and diagnostics to stderr, and gives the exit code.
QCoro::Task<int> inspectM3u(QString source, InspectOptions options);
QCoro::Task<int> inspectXtream(QString server, QString user, QString password, InspectOptions options);

// Small JSON writing helpers shared by the commands.
namespace InspectJson {
// A JSON string literal (with quotes) of the text.
QByteArray quoted(const QString &text);
// Writes one line and a line feed to stdout.
void printLine(const QByteArray &line);

inline QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// ["id", ...] in category order.
QByteArray idList(const CategoryList &categories);

// {"id": count, ...} in category order; the pseudo-categories named in `pseudoIds` are left out
// unless a record is filed under them.
template <typename Records>
QByteArray categoryCounts(const CategoryList &categories, const Records &records,
                          std::initializer_list<QLatin1String> pseudoIds)
{
    QHash<QString, qint64> counts;
    for (const auto &record : records)
        ++counts[record->categoryId()];
    QByteArray out = "{";
    bool first = true;
    for (const CategoryModel &category : categories) {
        if (!counts.contains(category.id) &&
            std::find(pseudoIds.begin(), pseudoIds.end(), category.id) != pseudoIds.end())
            continue;
        out += (first ? "" : ", ") + quoted(category.id) + ": " + number(counts.value(category.id));
        first = false;
    }
    return out + "}";
}
} // namespace InspectJson
