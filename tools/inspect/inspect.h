#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdio>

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
} // namespace InspectJson
