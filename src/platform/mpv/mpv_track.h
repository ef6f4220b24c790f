#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One audio or subtitle track as the engine reports it. The lists always start with the two
// pseudo-tracks "auto" (the engine chooses) and "no" (no track), which carry no language.
struct MpvTrack
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString language MEMBER language)

public:
    QString id;
    QString title;
    QString language;

    static MpvTrack autoTrack() { return {QStringLiteral("auto"), {}, {}}; }
    static MpvTrack noTrack() { return {QStringLiteral("no"), {}, {}}; }
    bool isPseudo() const { return id == QLatin1String("auto") || id == QLatin1String("no"); }

    friend bool operator==(const MpvTrack &, const MpvTrack &) = default;
};

Q_DECLARE_METATYPE(MpvTrack)
