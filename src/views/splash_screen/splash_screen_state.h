#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The splash screen's state: the device identity it shows and the start of the loading.
// The identity is read again on every tick, since it is set elsewhere without notification.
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

    // A label of the device block: the word without any ":" of its own, " : ", the value.
    Q_INVOKABLE static QString deviceLine(const QString &label, const QString &value);

    void setIdentitySource(IdentitySource source);
    // Reads the identity now (the tick does this every 300 ms).
    Q_INVOKABLE void refresh();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void refreshed();
    void ticked();

private:
    void startLoading();

    IdentitySource m_source;
    Identity m_identity;
    QTimer m_tick;
    bool m_autoLoad{true};
    int m_tickCount{0};
};
