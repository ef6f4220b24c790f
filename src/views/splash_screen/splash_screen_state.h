#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>

// The splash screen's state: the device identity it shows and the start of the loading.
// The identity is read again on every tick, since it is set elsewhere without notification.
// When a load ends without any playlist (a new device, or no service and nothing stored) the
// screen says so for good and offers to load again or to add a playlist from here.
class SplashScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString deviceAddress READ deviceAddress NOTIFY refreshed)
    Q_PROPERTY(QString deviceKey READ deviceKey NOTIFY refreshed)
    Q_PROPERTY(bool showDevice READ showDevice NOTIFY refreshed)
    Q_PROPERTY(bool autoLoad MEMBER m_autoLoad)
    // Counts the rebuild ticks; texts bound to it follow a word table installed meanwhile.
    Q_PROPERTY(int tick READ tick NOTIFY ticked)
    // A load ended and there is no playlist to go on with.
    Q_PROPERTY(bool stuck READ stuck NOTIFY stuckChanged)
    // A load runs (the first one, a retry, or the one after an add).
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The maker's playlist-management page.
    Q_PROPERTY(QString pageUrl READ pageUrl CONSTANT)

public:
    static constexpr int tickMs = 300;

    struct Identity
    {
        QString deviceAddress;
        QString deviceKey;
    };
    using IdentitySource = std::function<Identity()>;

    explicit SplashScreenState(QObject *parent = nullptr);
    ~SplashScreenState() override;

    QString deviceAddress() const { return m_identity.deviceAddress; }
    QString deviceKey() const { return m_identity.deviceKey; }
    int tick() const { return m_tickCount; }
    bool showDevice() const { return !m_identity.deviceAddress.isEmpty() && !m_identity.deviceKey.isEmpty(); }
    bool stuck() const { return m_stuck; }
    bool loading() const { return m_loading; }
    QString pageUrl() const;

    // A label of the device block: the word without any ":" of its own, " : ", the value.
    Q_INVOKABLE static QString deviceLine(const QString &label, const QString &value);

    void setIdentitySource(IdentitySource source);
    // Reads the identity now (the tick does this every 300 ms).
    Q_INVOKABLE void refresh();

    // Runs the load again; nothing while one runs.
    Q_INVOKABLE void retry();
    // A key-down event; Enter and Return retry while the screen is stuck.
    Q_INVOKABLE bool keyPressed(int key);
    // The add form's fields left empty (as on the playlist screen).
    Q_INVOKABLE static QStringList missingFields(bool m3u, const QString &title, const QString &address,
                                                 const QString &username, const QString &password);
    // Sends a filled add form; false (nothing sent) when a needed field is empty. The result
    // arrives as addFinished; a playlist added starts the load again, which goes on to the home
    // screen.
    Q_INVOKABLE bool submitAdd(bool m3u, const QString &title, const QString &address,
                               const QString &username, const QString &password);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void refreshed();
    void ticked();
    void stuckChanged();
    void loadingChanged();
    void addFinished(bool ok);

private:
    void startLoading();
    QCoro::Task<> runLoad(bool identify);
    QCoro::Task<> runAdd(QString name, QString url);
    void setStuck(bool stuck);
    void setLoading(bool loading);
    bool hasPlaylists() const;

    IdentitySource m_source;
    Identity m_identity;
    QTimer m_tick;
    bool m_autoLoad{true};
    bool m_stuck{false};
    bool m_loading{false};
    // An add is on its way; another one is not sent meanwhile.
    bool m_adding{false};
    int m_tickCount{0};
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
