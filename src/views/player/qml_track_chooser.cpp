/*
 * Shows a track choice as a shell alert dialog. The dialog gets upper-case labels, the preselected
 * index with its scroll target, and localised OK and Cancel texts. The confirmation callback is
 * wrapped into the dialog's result action.
 */
#include "player/qml_track_chooser.h"

#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/utils/app_shell.h"

void QmlTrackChooser::chooseTrack(const TrackChooserRequest &request,
                                  std::function<void(int index)> confirmed)
{
    // Without a registered shell nothing is shown and the callback is never called.
    if (!m_registry.isRegistered<AppShell>())
        return;
    const UtilRepository &util = m_registry.get<UtilRepository>();
    AlertDialogRequest dialog;
    dialog.contentUrl = QString::fromLatin1(contentUrl);
    dialog.properties = {
        {QStringLiteral("labels"), labels(request.tracks, util)},
        {QStringLiteral("preselectedIndex"), request.selectedIndex},
        {QStringLiteral("scrollTarget"), scrollTarget(request.selectedIndex)},
        {QStringLiteral("okText"), util.getText(QStringLiteral("ok"), QStringLiteral("OK")).toUpper()},
        {QStringLiteral("cancelText"),
         util.getText(QStringLiteral("cancel"), QStringLiteral("Cancel")).toUpper()}};
    dialog.title = util.getText(request.titleKey, request.titleFallback);
    dialog.height = request.height;
    dialog.width = request.width;
    dialog.contentPadding = {request.margins.left(), request.margins.top(), request.margins.right(),
                             request.margins.bottom()};
    // The callback is moved into the lambda and no pointer to this chooser is captured, so the
    // result still works after the chooser is gone.
    dialog.resultAction = [confirmed = std::move(confirmed)](const QVariant &value) {
        // OK with nothing selected closes the dialog and chooses nothing.
        const int index = value.isValid() ? value.toInt() : -1;
        if (index >= 0 && confirmed)
            confirmed(index);
    };
    m_registry.get<AppShell>().showAlertDialog(dialog);
}

QStringList QmlTrackChooser::labels(const QList<MpvTrack> &tracks, const UtilRepository &util)
{
    QStringList out;
    for (const MpvTrack &track : tracks) {
        // The special ids are tested first, so a "no" track reads "OFF" even if it carries a
        // language.
        if (track.id == QLatin1String("no"))
            out << util.getText(QStringLiteral("off"), QStringLiteral("Off")).toUpper();
        else if (track.id == QLatin1String("auto"))
            out << util.getText(QStringLiteral("auto"), QStringLiteral("Auto")).toUpper();
        else if (!track.language.isEmpty())
            out << track.language.toUpper();
        else if (!track.title.isEmpty())
            out << track.title.toUpper();
        else
            out << util.getText(QStringLiteral("track"), QStringLiteral("Track")).toUpper() +
                       QLatin1Char(' ') + track.id;
    }
    return out;
}
