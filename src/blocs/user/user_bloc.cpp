/*
 * Names the user statuses and publishes an expiry update in two steps: first with the old date,
 * then with the new one after a short delay.
 */
#include "blocs/user/user_bloc.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

QString toString(UserProcessStatus status)
{
    switch (status) {
    case UserProcessStatus::INIT:
        return QStringLiteral("UserProcessStatus.INIT");
    case UserProcessStatus::EXPIRE_UPDATE:
        return QStringLiteral("UserProcessStatus.EXPIRE_UPDATE");
    case UserProcessStatus::EXPIRE_UPDATED:
        return QStringLiteral("UserProcessStatus.EXPIRE_UPDATED");
    }
    return {};
}

// The registry is not used; this holder reads no repository.
UserBloc::UserBloc(Registry &, QObject *parent) : QObject(parent) {}

void UserBloc::updateExpired(const QString &expireAt)
{
    onUserExpiredUpdate(UserExpiredUpdate{expireAt});
}

QCoro::Task<> UserBloc::onUserExpiredUpdate(UserExpiredUpdate event)
{
    QPointer<UserBloc> self(this);
    // EXPIRE_UPDATE keeps the previous date, so listeners see the update start before the value
    // moves.
    publish(UserState{UserProcessStatus::EXPIRE_UPDATE, state().expireAt});
    co_await QCoro::sleepFor(50ms);
    // When the holder was destroyed during the 50 ms wait, nothing more is published.
    if (!self)
        co_return;
    publish(UserState{UserProcessStatus::EXPIRE_UPDATED, event.expireAt});
}
