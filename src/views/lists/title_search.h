#pragma once

#include <QString>

// The title test of every list: the title in lower case contains the search text in lower
// case. An empty search passes every title without reading it.
class TitleSearch
{
public:
    explicit TitleSearch(const QString &text) : m_needle(text.toLower()) {}

    bool isEmpty() const { return m_needle.isEmpty(); }
    bool matches(const QString &title) const
    {
        return m_needle.isEmpty() || title.toLower().contains(m_needle);
    }

private:
    QString m_needle;
};
