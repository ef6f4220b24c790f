/*
 * Checks PlayerRepository's seek, volume and track-chooser controls against a real libmpv player
 * with null video and audio outputs, playing a 70-second generated film. initTestCase builds the
 * film once and skips the whole test when ffmpeg is absent. init gives each test a fresh
 * TestRegistry and MpvPlayer, waits until playback has a duration, then pauses. cleanup destroys
 * the player before the registry and drains the global thread pool. Each test calls a repository
 * method, then polls the player's state until it shows the expected result.
 */
#include "platform/mpv/mpv_player.h"
#include "repositories/player/player_repository.h"
#include "support/media_fixture.h"
#include "support/recording_chooser.h"
#include "support/test_registry.h"

#include <QThreadPool>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

// Positions are in microseconds, so 10 * second is 0:10 and the 200000 tolerance in settlesAt is
// 0.2 s.
constexpr qint64 second = 1000000;

MpvOptions quietOptions()
{
    MpvOptions options;
    options.videoOutput = "null";
    options.audioOutput = "null";
    return options;
}

// Pseudo tracks are labelled by id and real ones by language, which yields the {"auto", "no",
// "eng", "fre"} list compared in the chooser tests.
QStringList labels(const QList<MpvTrack> &tracks)
{
    QStringList out;
    for (const MpvTrack &track : tracks)
        out << (track.isPseudo() ? track.id : track.language);
    return out;
}

} // namespace

// The player controls of PlayerRepository driving real libmpv on a real film.
class PlayerControlsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MediaFixture> m_media;
    QString m_movie;
    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<MpvPlayer> m_player;

    PlayerRepository &repository() { return m_fixture->get<PlayerRepository>(); }

    bool settlesAt(qint64 position)
    {
        // Polls for up to 10 s. For a target of 40 s, any position strictly between 39.8 s and
        // 40.2 s passes.
        return QTest::qWaitFor([&] { return qAbs(m_player->state()->position() - position) < 200000; },
                               10000);
    }

private slots:
    void initTestCase()
    {
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        m_media = std::make_unique<MediaFixture>();
        m_movie = m_media->makeMovie(QStringLiteral("film.mkv"), 70);
        QVERIFY2(!m_movie.isEmpty(), qPrintable(m_media->lastError()));
    }

    void init()
    {
        m_fixture = std::make_unique<TestRegistry>();
        m_player = std::make_unique<MpvPlayer>(quietOptions());
        m_player->open(m_media->url(m_movie));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_player->state()->playing() && m_player->state()->duration() > 0; }, 20000));
        // Paused so that positions stay where the seeks put them.
        m_player->pause();
        // Seeks and volume changes are checked on a paused player, so a drifting position cannot
        // spoil the comparisons.
        QTRY_VERIFY_WITH_TIMEOUT(!m_player->state()->playing(), 5000);
    }

    void cleanup()
    {
        m_player.reset();
        m_fixture.reset();
        // Waits for work queued on the global pool, so none of it outlives this test's player and
        // registry.
        QThreadPool::globalInstance()->waitForDone();
    }

    void seekSteps_data()
    {
        // Both step directions move by 30 s. Forward from 10 s lands on 40 s, and 60 + 30 = 90 s
        // is past the 70 s film, so it clamps. Back from 45 s lands on 15 s, 20 − 30 clamps to 0,
        // and 30 − 30 reaches 0 exactly.
        QTest::addColumn<qint64>("start");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<qint64>("expected"); // -1: the film's duration
        QTest::addRow("forward from 0:10") << 10 * second << true << 40 * second;
        QTest::addRow("forward 10 s before the end clamps to the end") << 60 * second << true << qint64(-1);
        QTest::addRow("back from 0:45") << 45 * second << false << 15 * second;
        QTest::addRow("back from 0:20 clamps to zero") << 20 * second << false << qint64(0);
        QTest::addRow("back from exactly 0:30") << 30 * second << false << qint64(0);
    }

    void seekSteps()
    {
        QFETCH(qint64, start);
        QFETCH(bool, forward);
        QFETCH(qint64, expected);
        m_player->seek(start);
        QVERIFY(settlesAt(start));
        if (forward)
            repository().seekForward(*m_player);
        else
            repository().seekPreview(*m_player);
        if (expected < 0)
            expected = m_player->state()->duration(); // libmpv stops on the last frame
        QVERIFY2(settlesAt(expected), qPrintable(QString::number(m_player->state()->position())));
    }

    void volumeSteps()
    {
        // The player starts at 100 and each repository step is 10. Going down from 195 gives 185,
        // so steps are relative rather than snapped to multiples of 10.
        QCOMPARE(m_player->state()->volume(), 100.0);
        repository().volumUp(*m_player);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state()->volume(), 110.0, 5000);
        repository().volumDown(*m_player);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state()->volume(), 100.0, 5000);
        m_player->setVolume(195);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state()->volume(), 195.0, 5000);
        repository().volumDown(*m_player);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state()->volume(), 185.0, 5000);
    }

    void audioChooserOffersAndPicks()
    {
        // Four tracks means two pseudo entries plus the film's two audio languages. The test waits
        // for them because libmpv reports tracks asynchronously.
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state()->audioTracks().size(), 4, 10000);
        RecordingChooser chooser;
        MpvTrack picked;
        repository().setAutioTrack(chooser, *m_player, [&](const MpvTrack &track) {
            picked = track;
            m_player->setAudioTrack(track);
        });
        QCOMPARE(chooser.requests.size(), 1);
        const TrackChooserRequest request = chooser.requests.first();
        QCOMPARE(request.titleKey, QStringLiteral("audio_track"));
        QCOMPARE(request.titleFallback, QStringLiteral("Audio Track"));
        QCOMPARE(labels(request.tracks), (QStringList{"auto", "no", "eng", "fre"}));
        // Index 2 is "eng" in the label list.
        QCOMPARE(request.selectedIndex, 2); // libmpv chose the first audio track
        QCOMPARE(request.height, 400);
        QCOMPARE(request.width, 400);
        QCOMPARE(request.margins, QMargins(5, 10, 5, 15));

        // Index 3 is "fre". The callback records the track and applies it, and the player's state
        // must then report the same id.
        chooser.confirm(3);
        QCOMPARE(picked.language, QStringLiteral("fre"));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state()->audioTrack().id, picked.id, 5000);
        QVERIFY(m_fixture->shell().toasts.isEmpty());
    }

    void subtitleChooserOffersAndPicks()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state()->subtitleTracks().size(), 4, 10000);
        // Starting from "no" makes the preselected index 1, so the test can tell the chooser
        // reflects the current track.
        m_player->setSubtitleTrackId(QStringLiteral("no"));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state()->subtitleTrack().id, QStringLiteral("no"), 5000);
        RecordingChooser chooser;
        repository().setSubtitle(chooser, *m_player,
                                 [&](const MpvTrack &track) { m_player->setSubtitleTrack(track); });
        QCOMPARE(chooser.requests.size(), 1);
        QCOMPARE(chooser.requests.first().titleKey, QStringLiteral("subtitle"));
        QCOMPARE(chooser.requests.first().selectedIndex, 1);
        chooser.confirm(2);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state()->subtitleTrack().language, QStringLiteral("eng"), 5000);
        // An index outside the offered list chooses nothing.
        chooser.confirm(-1);
        // Gives any wrongly applied choice time to reach the state before the track is compared
        // again.
        QTest::qWait(100);
        QCOMPARE(m_player->state()->subtitleTrack().language, QStringLiteral("eng"));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // libmpv needs the C numeric locale. It is set after QCoreApplication is constructed, since on
    // Unix that constructor applies the environment's locale.
    std::setlocale(LC_NUMERIC, "C");
    PlayerControlsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player_controls.moc"
