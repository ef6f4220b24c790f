#pragma once

#include <QCoroTask>
#include <QString>

// Runs the Windows "getmac" program (no arguments, no shell) without blocking the event loop and
// returns the first hardware address it prints, "-" written as ":". Empty when the program
// cannot start, exits with a non-zero code or prints no address.
QCoro::Task<QString> runGetmac(QString program = QStringLiteral("getmac"));
