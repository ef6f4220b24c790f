#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// Desktop notifications through the freedesktop notification service on the D-Bus session bus,
// when one runs or the bus starts one (and the build has D-Bus): a summary, a body and one action
// button. Without a service nothing is shown and nothing fails.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // `connectionName`: a bus connection made with QDBusConnection::connectToBus; empty for the
    // session bus.
    explicit DesktopNotifier(const QString &connectionName = {}, QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Whether the notification service is on the bus now (one started on demand is not yet).
    bool available() const;
    // Shows a notification whose action (titled `actionText`) comes back as actionInvoked with
    // `tag`; `body` is plain text. The call does not wait for the service.
    void notify(const QString &summary, const QString &body, const QString &actionText, const QString &tag);

signals:
    void actionInvoked(const QString &tag);

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onClosed(uint id, uint reason);

private:
    // The Notify call itself, with the body as the service is to read it.
    void send(const QString &summary, const QString &body, const QString &actionText, const QString &tag);

    QString m_connection;
    bool m_listening{false};
    QHash<uint, QString> m_tags; // notification id → tag
};
