// qev-inspect: prints what the catalogue sources make of a playlist.
//   qev-inspect m3u <file-or-url> [--items]
//   qev-inspect xtream <server> <user> <password> [--items]
#include "inspect.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <clocale>
#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: qev-inspect m3u <file-or-url> [--items]\n"
               "       qev-inspect xtream <server> <user> <password> [--items]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    QStringList args = app.arguments().mid(1);
    InspectOptions options;
    options.items = args.removeAll(QStringLiteral("--items")) > 0;
    if (args.isEmpty())
        return usage();

    const QString command = args.takeFirst();
    if (command == QLatin1String("m3u") && args.size() == 1)
        return QCoro::waitFor(inspectM3u(args.at(0), options));
    if (command == QLatin1String("xtream") && args.size() == 3)
        return QCoro::waitFor(inspectXtream(args.at(0), args.at(1), args.at(2), options));
    return usage();
}
