#pragma once

#include "repositories/player/track_chooser.h"

#include <QStringList>

class Registry;
class UtilRepository;

// The track chooser of the interface: a titled dialog of the shell holding SetSubtitleWidget
// with the offered tracks. Confirming hands the selected index on; the dialog may outlive this
// object.
class QmlTrackChooser : public TrackChooser
{
public:
    static constexpr auto contentUrl = "qrc:/qt/qml/QevPlayer/player/SetSubtitleWidget.qml";

    explicit QmlTrackChooser(Registry &registry) : m_registry(registry) {}

    void chooseTrack(const TrackChooserRequest &request, std::function<void(int index)> confirmed) override;

    // The entries' labels in upper case: "OFF" for "no", "AUTO" for "auto", else the language,
    // else the track's title, else "Track" and the track's number.
    static QStringList labels(const QList<MpvTrack> &tracks, const UtilRepository &util);
    // The entry the list scrolls to the top after the first frame, or -1 for no scroll.
    static int scrollTarget(int preselected) { return preselected > 7 ? preselected - 3 : -1; }

private:
    Registry &m_registry;
};
