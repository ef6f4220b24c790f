#pragma once

#include <QList>
#include <QString>

#include <utility>

// The HTTP request headers one stream is opened with (a playlist entry may name a user agent,
// a referrer and further headers its server asks for). Names compare without case; a header
// set twice keeps its last value.
class StreamHeaders
{
public:
    using Header = std::pair<QString, QString>; // name, value

    bool isEmpty() const { return m_headers.isEmpty(); }
    const QList<Header> &headers() const { return m_headers; }

    // Sets a header. "user-agent" is spelled "User-Agent" and "referer" or "referrer" is
    // "Referer". A blank value, a name that is no header name and a value holding a control
    // character (a line break would start a header of its own) are ignored.
    void set(const QString &name, const QString &value)
    {
        const QString key = canonicalName(name.trimmed());
        const QString text = value.trimmed();
        if (!isHeaderName(key) || text.isEmpty() || hasControl(text))
            return;
        for (Header &header : m_headers) {
            if (header.first.compare(key, Qt::CaseInsensitive) == 0) {
                header.second = text;
                return;
            }
        }
        m_headers.append({key, text});
    }

    // The value of a header, empty when it is not set.
    QString value(const QString &name) const
    {
        const QString key = canonicalName(name);
        for (const Header &header : m_headers) {
            if (header.first.compare(key, Qt::CaseInsensitive) == 0)
                return header.second;
        }
        return {};
    }
    QString userAgent() const { return value(QStringLiteral("User-Agent")); }
    QString referrer() const { return value(QStringLiteral("Referer")); }

    friend bool operator==(const StreamHeaders &a, const StreamHeaders &b)
    {
        return a.m_headers == b.m_headers;
    }

private:
    static bool isHeaderName(const QString &name)
    {
        if (name.isEmpty())
            return false;
        for (QChar c : name) {
            const bool letter =
                (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
            if (!letter && c != u'-' && c != u'_')
                return false;
        }
        return true;
    }
    static bool hasControl(const QString &text)
    {
        for (QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return true;
        }
        return false;
    }
    static QString canonicalName(const QString &name)
    {
        if (name.compare(QLatin1String("user-agent"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("User-Agent");
        if (name.compare(QLatin1String("referer"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("referrer"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Referer");
        return name;
    }

    QList<Header> m_headers;
};
