// qev-provider: a local stand-in for the maker's service, an Xtream Codes panel and an M3U
// host, with real media. The first line on stdout names the address it listens on.

#include "provider_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace {

QVector<ProviderServer::Account> stockAccounts(const QString &demo)
{
    // Expiry times are seconds since the epoch: the demo account ends a year from now, "expired"
    // ended 30 days ago, and std::nullopt means no end, which playerApi reports as Active.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString user = demo.section(':', 0, 0);
    // section(':', 1) keeps everything after the first colon, so a password may itself hold
    // colons: "demo:a:b" gives user "demo" and password "a:b".
    const QString password = demo.section(':', 1);
    return {
        {user, password, now + 365 * 86400},
        // An account past its end: the player loads it as the M3U list its get.php serves.
        {"expired", "expired", now - 30 * 86400},
        {"unlimited", "unlimited", std::nullopt},
    };
}

// Returns 2 so that a rejected option can be told apart from a failed serve(), which exits with 1.
int fail(const QString &message)
{
    std::fprintf(stderr, "qev-provider: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Stop signals are taken by one thread with sigwait, so every server thread runs undisturbed.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked in the main thread before QCoreApplication or any server thread starts, so every
    // thread created later inherits the mask and only the sigwait call ever receives these
    // signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Without this, writing to a socket the player has already closed would end the process
    // instead of failing that one write.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("qev-provider");

    QCommandLineParser parser;
    parser.setApplicationDescription("Local stand-in for the QEV service, an Xtream Codes server and M3U "
                                     "hosting, with media made by ffmpeg.\n"
                                     "Listens on 127.0.0.1 only; the first line on stdout is the address.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Port to listen on (0: any free port).", "N", "0");
    const QCommandLineOption dataOption("data", "Folder for the device state and the media cache.", "DIR",
                                        "qev-provider-data");
    const QCommandLineOption mediaOption(
        "media-cache", "Folder for the media made with ffmpeg (default: DIR/media).", "DIR");
    const QCommandLineOption sizeOption(
        "catalogue-size", "Number of channels, movies and series: N for each, or N,M,S for each kind.",
        "N[,M,S]", "40");
    const QCommandLineOption faultOption(
        "fault",
        "Answer badly on purpose: MODE or MODE:ROUTE, modes " + Faults::modeNames() +
            "; ROUTE is a service endpoint, a player API action (\"login\" for the login) or a path "
            "prefix starting with \"/\". Repeatable.",
        "MODE[:ROUTE]");
    const QCommandLineOption alphabetOption(
        "alphabet", "Scrambler alphabet (62 characters; default: $SCRAMBLER_ALPHABET, else the stock order).",
        "ABC");
    const QCommandLineOption accountOption("account", "Xtream Codes user and password of the demo account.",
                                           "USER:PASS", "demo:demo");
    const QCommandLineOption stdinOption(
        "stop-on-stdin-eof",
        "Stop when standard input closes (a test harness that dies takes the provider along).");
    const QCommandLineOption m3uFileOption(
        "m3u-file", "Serve FILE as /m3u/demo.m3u and list that playlist first for new devices.", "FILE");
    const QCommandLineOption m3uFirstOption(
        "m3u-first", "List the M3U playlist first for new devices (as --m3u-file does).");
    const QCommandLineOption bareOption("no-stock-playlists",
                                        "New devices start with no playlists (a first start).");
    const QCommandLineOption burstOption(
        "live-burst",
        "Send live MPEG-TS streams as panels do: SECONDS of the broadcast at once, then at the clock's "
        "rate (default: whole segments, one ahead of the clock).",
        "SECONDS");
    parser.addOptions({portOption, dataOption, mediaOption, sizeOption, faultOption, alphabetOption,
                       accountOption, stdinOption, m3uFileOption, m3uFirstOption, bareOption, burstOption});
    // QCommandLineParser::process answers --help and rejects unknown options itself, exiting
    // before any of the checks below.
    parser.process(app);

    ProviderServer::Options options;
    // Relative folders are resolved against the working directory at start, so later changes of
    // directory do not move the data.
    options.dataDir = QDir(parser.value(dataOption)).absolutePath();
    if (parser.isSet(mediaOption))
        options.mediaDir = QDir(parser.value(mediaOption)).absolutePath();

    if (parser.isSet(m3uFileOption))
        options.m3uFile = QFileInfo(parser.value(m3uFileOption)).absoluteFilePath();

    options.bareDevices = parser.isSet(bareOption);
    options.m3uFirst = parser.isSet(m3uFirstOption);

    bool ok = false;
    QList<int> sizes;
    // Each comma-separated part that is not a positive integer becomes -1. For example "40" gives
    // {40, 40, 40}, "10,5" has two parts and is rejected, and "10,x,3" holds -1 and is rejected.
    for (const QString &part : parser.value(sizeOption).split(u','))
        if (const int size = part.trimmed().toInt(&ok); ok && size > 0)
            sizes << size;
        else
            sizes << -1;
    if (sizes.size() == 1)
        sizes = {sizes.first(), sizes.first(), sizes.first()};
    if (sizes.size() != 3 || sizes.contains(-1))
        return fail("--catalogue-size needs a positive number, or three joined by commas");
    options.channelCount = sizes.at(0);
    options.movieCount = sizes.at(1);
    options.seriesCount = sizes.at(2);
    if (parser.isSet(burstOption)) {
        // The accepted range is above 0 and at most 60 seconds; a value such as "abc" fails the
        // conversion and is rejected the same way.
        options.liveBurstSeconds = parser.value(burstOption).toDouble(&ok);
        if (!ok || options.liveBurstSeconds <= 0 || options.liveBurstSeconds > 60)
            return fail("--live-burst needs a number of seconds above 0, at most 60");
    }
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return fail("--port needs a number from 0 to 65535");

    // Precedence is --alphabet, then $SCRAMBLER_ALPHABET, then the stock order; an empty option or
    // an empty variable falls through to the stock order.
    QByteArray alphabet = qgetenv("SCRAMBLER_ALPHABET");
    if (parser.isSet(alphabetOption))
        alphabet = parser.value(alphabetOption).toLatin1();
    if (alphabet.isEmpty())
        alphabet = Scrambler::defaultAlphabet;
    if (!Scrambler::isValidAlphabet(alphabet))
        return fail("the scrambler alphabet must hold 62 distinct letters and digits");
    options.alphabet = alphabet;

    const QString demo = parser.value(accountOption);
    // Both halves must be non-empty: "demo:" and ":demo" are both refused.
    if (!demo.contains(':') || demo.section(':', 0, 0).isEmpty() || demo.section(':', 1).isEmpty())
        return fail("--account needs USER:PASS");
    options.accounts = stockAccounts(demo);

    // --fault may be repeated, and each fault is added in the order given.
    for (const QString &text : parser.values(faultOption)) {
        const auto fault = Faults::parse(text);
        if (!fault)
            return fail("unknown fault \"" + text + "\"; modes: " + Faults::modeNames());
        options.faults.append(*fault);
    }

    ProviderServer server(options);
    // bind returns the port actually bound (the chosen one when --port is 0) or -1, so any result
    // of zero or below is a failure.
    const int bound = server.bind(port);
    if (bound <= 0)
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
    // Flushed at once because stdout is buffered when it is a pipe, and a harness waits for this
    // line before it connects.
    std::printf("qev-provider listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);

    // The signal set is captured by value. The thread is detached because serve() returns only
    // after stop(), and main then ends.
    std::thread signalWaiter([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });
    signalWaiter.detach();
    // Reads and discards input until EOF or a read error, then stops the server, so the provider
    // ends when the process holding its stdin does.
    if (parser.isSet(stdinOption)) {
        std::thread stdinWatcher([&server] {
            char buffer[256];
            while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
            }
            server.stop();
        });
        stdinWatcher.detach();
    }

    // Exits with 0 when listening ends normally and with 1 when serve() fails, for example when
    // the --m3u-file cannot be read.
    return server.serve() ? 0 : 1;
}
