#pragma once

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/user/user_bloc.h"
#include "repositories/util/util_repository.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The five state holders are shared with QML as the registry's instances; QML only reads them.
struct LocalizationBlocForeign
{
    Q_GADGET
    QML_FOREIGN(LocalizationBloc)
    QML_ANONYMOUS
};
struct PlayListBlocForeign
{
    Q_GADGET
    QML_FOREIGN(PlayListBloc)
    QML_ANONYMOUS
};
struct EpisodsBlocForeign
{
    Q_GADGET
    QML_FOREIGN(EpisodsBloc)
    QML_ANONYMOUS
};
struct UserBlocForeign
{
    Q_GADGET
    QML_FOREIGN(UserBloc)
    QML_ANONYMOUS
};
struct ContentBlocForeign
{
    Q_GADGET
    QML_FOREIGN(ContentBloc)
    QML_ANONYMOUS
};

// The root of the interface as seen from every screen: the five state holders, the text
// lookup of the current language and the large-window test.
class MyApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(LocalizationBloc *localizationBloc READ localizationBloc CONSTANT)
    Q_PROPERTY(PlayListBloc *playListBloc READ playListBloc CONSTANT)
    Q_PROPERTY(EpisodsBloc *episodsBloc READ episodsBloc CONSTANT)
    Q_PROPERTY(UserBloc *userBloc READ userBloc CONSTANT)
    Q_PROPERTY(ContentBloc *contentBloc READ contentBloc CONSTANT)
    // Bumped when the word table changes, so that bindings using text() re-evaluate.
    Q_PROPERTY(int textRevision READ textRevision NOTIFY textRevisionChanged)

public:
    explicit MyApp(QObject *parent = nullptr);
    static MyApp *create(QQmlEngine *, QJSEngine *);

    QString title() const { return QStringLiteral("QEV Player"); }
    QString version() const;
    LocalizationBloc *localizationBloc() const;
    PlayListBloc *playListBloc() const;
    EpisodsBloc *episodsBloc() const;
    UserBloc *userBloc() const;
    ContentBloc *contentBloc() const;
    int textRevision() const { return m_textRevision; }

    // The word of `key` in the current language, else `fallback`. The third argument only
    // makes a binding depend on textRevision.
    Q_INVOKABLE QString text(const QString &key, const QString &fallback, int revision = 0) const;
    // Large-window test: window height above 720.
    Q_INVOKABLE static bool isFullScreen(qreal windowHeight)
    {
        return UtilRepository::isFullScreen(windowHeight);
    }

    // A time of day in the chosen pattern ("hh:mm AP", or "HH:mm AP" with "time-format" "24-hour").
    Q_INVOKABLE QString formatTime(double epochSeconds) const;
    // Text whose UTF-8 bytes the Base64 text encodes (programme guide titles).
    Q_INVOKABLE static QString decodeBase64(const QString &base64);
    // Text made safe to place inside styled text: markup in it shows as written.
    Q_INVOKABLE static QString escaped(const QString &text) { return text.toHtmlEscaped(); }
    // The keys that open the one search from a screen: "/" or Ctrl+F.
    Q_INVOKABLE static bool opensSearch(int key, int modifiers)
    {
        return (key == Qt::Key_Slash && !(modifiers & Qt::ControlModifier)) ||
               (key == Qt::Key_F && (modifiers & Qt::ControlModifier));
    }

    void notifyTextsChanged();

signals:
    void textRevisionChanged();

private:
    int m_textRevision{0};
};
