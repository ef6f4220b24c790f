#pragma once

#include <QString>

enum class UserProcessStatus { INIT, EXPIRE_UPDATE, EXPIRE_UPDATED };

QString toString(UserProcessStatus status);

// The expiry of the selected Xtream Codes account: epoch seconds in decimal, or "" for none.
struct UserState
{
    UserProcessStatus status{UserProcessStatus::INIT};
    QString expireAt;

    bool operator==(const UserState &other) const = default;
};

struct UserExpiredUpdate
{
    QString expireAt;
};
