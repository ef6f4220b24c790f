#pragma once

#include "blocs/state_holder.h"
#include "blocs/user/user_state.h"

#include <QCoroTask>
#include <QObject>

class Registry;

// Publishes the expiry date the IPTV server reported at login.
class UserBloc : public QObject, public StateHolder<UserBloc, UserState>
{
    Q_OBJECT
public:
    explicit UserBloc(Registry &registry, QObject *parent = nullptr);

    void updateExpired(const QString &expireAt);

signals:
    void stateChanged(const UserState &state);

private:
    QCoro::Task<> onUserExpiredUpdate(UserExpiredUpdate event);
};
