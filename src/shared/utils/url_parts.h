#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Pieces of addresses made from the user's and the panel's text (credentials, ids). Characters
// that would end a path segment or a query value early, or that servers read apart ("/" in a
// path, "?", "#", "&", "=", "+", "%", spaces) are percent-encoded; the others stay readable.
namespace UrlParts {

inline QString pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,;=:@")));
}

inline QString queryValue(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,;:@/")));
}

} // namespace UrlParts
