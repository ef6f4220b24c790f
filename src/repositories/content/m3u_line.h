#pragma once

#include <QByteArrayView>

namespace M3uLine {

// The "#EXTM3U" header line of a playlist (without its line feed), the first line that is not
// blank after an optional byte order mark; null when the text has none. Reads only `text`.
inline QByteArrayView header(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    while (!text.isEmpty() && (text.front() == '\n' || text.front() == '\r' || text.front() == ' '))
        text = text.sliced(1);
    if (!text.startsWith("#EXTM3U"))
        return {};
    const qsizetype end = text.indexOf('\n');
    return end < 0 ? text : text.first(end);
}

// The value of `name="..."` (or name=value up to a blank or the line's end) on one line of a
// playlist, such as the #EXTM3U header or an #EXTINF line; null when the line has none. The
// name counts only whole: a blank before it and "=" after it.
inline QByteArrayView attribute(QByteArrayView line, QByteArrayView name)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = line.indexOf(name, from);
        if (at < 0)
            return {};
        from = at + name.size();
        if (at > 0 && line.at(at - 1) != ' ' && line.at(at - 1) != '\t')
            continue;
        if (from >= line.size() || line.at(from) != '=')
            continue;
        ++from;
        if (from < line.size() && line.at(from) == '"') {
            const qsizetype end = line.indexOf('"', from + 1);
            return line.sliced(from + 1, (end < 0 ? line.size() : end) - from - 1);
        }
        qsizetype end = from;
        while (end < line.size() && line.at(end) != ' ' && line.at(end) != '\t' && line.at(end) != '\r')
            ++end;
        return line.sliced(from, end - from);
    }
}

} // namespace M3uLine
