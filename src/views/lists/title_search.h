#pragma once

#include <QString>

// The title test of every list: the title contains the search text in any mix of case. It
// compares case-folded characters in place instead of making a lower-case copy of every title,
// which is most of a search's time on a large list. An empty search passes every title.
class TitleSearch
{
public:
    explicit TitleSearch(const QString &text) : m_needle(text) {}

    bool isEmpty() const { return m_needle.isEmpty(); }
    bool matches(const QString &title) const
    {
        return m_needle.isEmpty() || QStringView(title).contains(m_needle, Qt::CaseInsensitive);
    }

private:
    QString m_needle;
};
