#include "app/app_bootstrap.h"
#include "channels/scheduled_recorder.h"
#include "logger_setup.h"
#include "platform/desktop/quit_signals.h"
#include "platform/mpv/mpv_engine_pool.h"
#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_runtime.h"
#include "repositories/storage/data_folder.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/config/registry_setup.h"
#include "shared/config/settings.h"
#include "shared/utils/wait_for.h"

#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

Q_IMPORT_QML_PLUGIN(QevPlayerPlugin)

namespace {

struct Options
{
    QString dataDir;
    QString configFile;
    bool version{false};
    bool help{false};
};

constexpr auto usage =
    "Usage: qev-player [--data-dir DIR] [--config FILE] [--version] [--help]\n"
    "  --data-dir DIR   keep the local store in DIR instead of the application data folder\n"
    "  --config FILE    read settings from FILE instead of the program's .env\n"
    "  --version        print the version and exit\n"
    "  --help           print this help and exit\n";

// Parsed by hand so that --version and --help work without a display.
bool parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        auto value = [&](QString &target) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qev-player: option %s needs a value\n", argv[i]);
                return false;
            }
            target = QString::fromLocal8Bit(argv[++i]);
            return true;
        };
        if (arg == QLatin1String("--data-dir")) {
            if (!value(options.dataDir))
                return false;
        } else if (arg == QLatin1String("--config")) {
            if (!value(options.configFile))
                return false;
        } else if (arg == QLatin1String("--version")) {
            options.version = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
        } else {
            std::fprintf(stderr, "qev-player: unknown option '%s' (try --help)\n", argv[i]);
            return false;
        }
    }
    return true;
}

int fail(const char *step, const QString &detail)
{
    std::fprintf(stderr, "qev-player: start-up failed at %s: %s\n", step, qPrintable(detail));
    return 1;
}

// The .env beside the program (the build folder), else the installed one in share/qev-player.
QString defaultConfigPath(const char *argv0)
{
    // applicationDirPath() needs an application object. argv[0] is a bare name when the program
    // was found on PATH, so the kernel's link to the running file comes first.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QDir programDir =
        QFileInfo(self.exists() ? self.canonicalFilePath() : QString::fromLocal8Bit(argv0)).absoluteDir();
    const QString beside = programDir.filePath(QStringLiteral(".env"));
    const QString installed =
        QDir::cleanPath(programDir.filePath(QStringLiteral(QEV_INSTALLED_CONFIG_DIR "/.env")));
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}

void fixWindow(QQuickWindow *window, const QString &version)
{
    window->setTitle(QStringLiteral("QEV Player") + QStringLiteral(" v") + version);
    const QSize size(1280, 720);
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->resize(size);
    if (QScreen *screen = window->screen()) {
        const QRect available = screen->availableGeometry();
        window->setPosition(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
        return 2;
    const QString configPath = options.configFile.isEmpty() ? defaultConfigPath(argv[0]) : options.configFile;
    const auto configValues = Settings::readEnvFile(configPath);
    if (options.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!configValues)
        return fail("configuration", QStringLiteral("cannot read %1").arg(configPath));
    Settings settings = Settings::fromValues(*configValues);
    if (options.version) {
        std::printf("QEV Player %s\n", qPrintable(settings.appVersion));
        return 0;
    }
    if (!Settings::isValidAlphabet(settings.scramblerAlphabet))
        return fail("configuration",
                    QStringLiteral("SCRAMBLER_ALPHABET in %1 must hold the 62 letters and digits, each once")
                        .arg(configPath));

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QEV Player"));
    QCoreApplication::setOrganizationName(QStringLiteral("QEV"));
    QCoreApplication::setApplicationVersion(settings.appVersion);
    QGuiApplication::setDesktopFileName(QStringLiteral(QEV_APP_ID));
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral(QEV_APP_ID), QIcon(QStringLiteral(":/assets/images/logo1.png"))));
    initRootLogger();

    Registry &registry = Registry::instance();
    // What the registry builds holds Qt objects (the guide's database connections, sockets,
    // threads, timers): it goes while the application object lives, also on a failed start.
    // The registry itself is a static that would otherwise go after Qt's own.
    const auto closeRegistry = qScopeGuard([&registry] { registry.clear(); });
    QCoro::waitFor(setupRegistry(registry, &settings));

    settings.dataDirectory =
        options.dataDir.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/localData")
            : options.dataDir;
    if (QString error; !DataFolder::prepare(settings.dataDirectory, &error))
        return fail("data directory", error);

    try {
        qev::waitFor(registry.get<StorageRepository>().initCoreStorage());
    } catch (const std::exception &error) {
        return fail("core box",
                    QStringLiteral("%1 in %2").arg(QString::fromUtf8(error.what()), settings.dataDirectory));
    }

    MpvPlayer::setTimeshift({settings.timeshiftMinutes, {}});
    MpvPlayer::removeLeftoverPauseBuffers();
    QString mpvError;
    if (!initialiseMpvRuntime(&mpvError))
        return fail("media engine", QStringLiteral("libmpv: %1").arg(mpvError));

    // Scheduled recordings run from the start, whichever screen shows.
    registry.registerLazy<ScheduledRecorder>();
    (void)registry.get<ScheduledRecorder>();

    // The shell goes into the registry before the first screen asks for it.
    AppBootstrap bootstrap(registry);
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QQuickWindow *window = bootstrap.load(*engine);
    if (!window)
        return fail("window", QStringLiteral("the interface could not be loaded\n") +
                                  bootstrap.loadErrors().join(QLatin1Char('\n')));
    fixWindow(window, settings.appVersion);
    window->show();
    // Establishes the device identifier (stored in the core box on the first start) once the
    // event loop runs, so the window is up first.
    QTimer::singleShot(0, &app, [&registry] { (void)registry.get<UtilRepository>().getDeviceId(); });
    // A media engine made while the user looks at the first screen: the first player opens at once.
    QTimer::singleShot(0, &app, [] { MpvEnginePool::shared().prepare(); });
    // A session that ends (SIGTERM), Ctrl+C and a closed terminal quit as the exit question does:
    // recordings are closed and named, the boxes written.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &app, [] { QCoreApplication::exit(0); });
    const int code = app.exec();
    // The interface first, then the registry it drew from; the shell (in the bootstrap) last.
    engine.reset();
    registry.clear();
    return code;
}
