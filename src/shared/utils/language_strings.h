#pragma once

#include <QJsonObject>
#include <QString>

// The word table of the current interface language: text keys to texts. It starts empty and is
// only ever replaced as a whole, so code that took a copy keeps a consistent table while a new
// language is installed.
class LanguageStrings
{
public:
    // The current table (a cheap shared copy).
    static QJsonObject data() { return s_data; }
    static void replace(QJsonObject words) { s_data = std::move(words); }

    // The text stored for `key`, or `fallback` when the key is absent or its value is null.
    static QString text(const QString &key, const QString &fallback);

private:
    static inline QJsonObject s_data;
};
