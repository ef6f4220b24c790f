#pragma once

#include <QList>
#include <QSignalSpy>
#include <QStringList>
#include <QVariant>

// The statuses a state holder published, in order, from a spy on its stateChanged signal;
// each without its enum's name ("LOADED" for "ContentProcessStatus.LOADED").
template <typename State> QStringList publishedStatuses(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &arguments : spy) {
        const QString name = toString(arguments.at(0).value<State>().status);
        out << name.mid(name.indexOf(u'.') + 1);
    }
    return out;
}
