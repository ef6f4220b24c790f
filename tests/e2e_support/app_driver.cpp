#include "app_driver.h"

#include "app/app_bootstrap.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/wait_for.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include <algorithm>

AppDriver::AppDriver() = default;

AppDriver::~AppDriver()
{
    stop();
}

bool AppDriver::openGlRun()
{
    return qEnvironmentVariable("QEV_GRAPHICS_API") == QLatin1String("opengl");
}

QmlAppShell &AppDriver::shell()
{
    return m_bootstrap->shell();
}

bool AppDriver::start(const QStringList &providerArguments)
{
    return start(providerArguments, {});
}

bool AppDriver::start(const QStringList &providerArguments, const std::function<void(Settings &)> &configure)
{
    // The software scene graph offscreen; Qt Quick on OpenGL where tests/run-on-xvfb runs the
    // test on a display of its own.
    QQuickWindow::setGraphicsApi(openGlRun() ? QSGRendererInterface::OpenGL : QSGRendererInterface::Software);
    m_shotDir = qEnvironmentVariable("QEV_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(m_shotDir);

    if (!m_provider.start({}, providerArguments)) {
        m_error = m_provider.errorString();
        return false;
    }
    m_fixture = std::make_unique<TestRegistry>(m_provider.serviceBaseUrl());
    if (configure)
        configure(m_fixture->settings());
    qev::waitFor(m_fixture->get<StorageRepository>().initCoreStorage());

    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
    m_bootstrap->shell().setExitHandler([this](int code) { m_exitCode = code; });
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = m_bootstrap->load(*m_engine);
    if (!m_window) {
        m_error = m_bootstrap->loadErrors().join(QLatin1Char('\n'));
        return false;
    }
    m_window->resize(1280, 720);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window)) {
        m_error = QStringLiteral("the window was never exposed");
        return false;
    }
    return true;
}

void AppDriver::stop()
{
    m_window = nullptr;
    // As the program ends: the interface, then the registry it drew from (while the application
    // object lives), the shell after both.
    m_engine.reset();
    if (m_fixture)
        m_fixture->registry().clear();
    m_provider.stop();
}

static QQuickItem *findIn(QQuickItem *item, const QString &name, bool hiddenToo)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name && (hiddenToo || item->isVisible()))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findIn(child, name, hiddenToo))
            return found;
    }
    return nullptr;
}

QQuickItem *AppDriver::find(const QString &name, bool hiddenToo) const
{
    return m_window ? findIn(m_window->contentItem(), name, hiddenToo) : nullptr;
}

QQuickItem *AppDriver::waitFor(const QString &name, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QQuickItem *item = find(name);
    while (!item && !deadline.hasExpired()) {
        QTest::qWait(20);
        item = find(name);
    }
    return item;
}

QString AppDriver::textOf(const QString &name) const
{
    QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QString();
}

bool AppDriver::shoot(const QString &name) const
{
    // Let pending frames and animations settle before the picture.
    QTest::qWait(300);
    const QImage image = m_window->grabWindow();
    // The OpenGL run's pictures lie beside the software run's.
    const QString path = m_shotDir + QLatin1Char('/') + name + (openGlRun() ? QStringLiteral("_gl") : QString()) +
                         QStringLiteral(".png");
    if (!image.save(path)) {
        qWarning() << "could not save" << path;
        return false;
    }
    return true;
}

void AppDriver::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window, key, modifiers);
}

bool AppDriver::inTransition() const
{
    if (!m_window)
        return false;
    if (QQuickItem *stack = find(QStringLiteral("navigationStack"), true);
        stack && stack->property("busy").toBool())
        return true;
    // Dialogs are popups: shown but not yet (or no longer) "opened" while they fade.
    const QList<QObject *> objects = m_window->contentItem()->findChildren<QObject *>();
    return std::any_of(objects.cbegin(), objects.cend(), [](const QObject *object) {
        return object->inherits("QQuickPopup") && object->property("visible").toBool() &&
               !object->property("opened").toBool();
    });
}

bool AppDriver::click(QQuickItem *item)
{
    if (!item)
        return false;
    // The stack view drops mouse input while a screen slides in or out, and so does a dialog
    // while it fades in or out; a person clicks what has appeared, so the click waits for such
    // transitions to end.
    QDeadlineTimer deadline(5000);
    while (inTransition() && !deadline.hasExpired())
        QTest::qWait(20);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    return true;
}

void AppDriver::typeText(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

void AppDriver::closeAllDialogs()
{
    // Handles are small increasing numbers; the shell ignores the ones it does not know.
    for (int handle = 1; handle < 10000; ++handle)
        m_bootstrap->shell().closeDialog(handle);
}

QObject *AppDriver::openLiveCategory(int row)
{
    if (!click(find(QStringLiteral("homeButton0"))))
        return nullptr;
    QQuickItem *screen = waitFor(QStringLiteral("channelsScreen"));
    QObject *live = screen ? screen->findChild<QObject *>(QStringLiteral("channelsState")) : nullptr;
    if (!live || !QTest::qWaitFor([screen] { return screen->hasActiveFocus(); }, 5000))
        return nullptr;
    const auto number = [live](const char *name) { return live->property(name).toInt(); };
    pressKey(Qt::Key_Left);
    if (!QTest::qWaitFor([&] { return number("focusRegion") == 0; }, 5000))
        return nullptr;
    while (number("categoryFocusRow") < row) {
        const int at = number("categoryFocusRow");
        pressKey(Qt::Key_Down);
        if (!QTest::qWaitFor([&] { return number("categoryFocusRow") == at + 1; }, 5000))
            return nullptr;
    }
    pressKey(Qt::Key_Return);
    const bool selected = QTest::qWaitFor(
        [&] { return number("selectedCategoryIndex") == row && live->property("hasChannel").toBool(); },
        10000);
    return selected ? live : nullptr;
}
