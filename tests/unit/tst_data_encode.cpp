/*
 * Checks the scrambler that hides JSON inside Base64 with random filler: where its alphabet comes
 * from and how it is validated, the layout of outgoing requests, random filler text, decoding of
 * replies, and the errors decoding raises. A request carries two marker characters in front, a
 * head length and a filler count, each written as the character at that index in the alphabet. A
 * reply, as replyLayout builds it, carries the same two markers at the end. Decoding returns a
 * JSON value, returns nothing when the head or the tail is empty, or throws ScrambleError.
 */
#include "repositories/data_encode/data_encode_repository.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Marker characters are read as indices into this string: count n is written as alphabet.at(n).
const QString alphabet = QString::fromLatin1(Settings::defaultAlphabet);

// What the service sends: head, filler, rest of the Base64, then the two markers.
QString replyLayout(const QByteArray &payload, int head, int filler, QChar fillerChar = u'Z')
{
    // Example: a 12-character Base64 with head 4 and filler 3 gives 4 Base64 characters, three
    // filler characters, the other 8, then alphabet.at(4) and alphabet.at(3), 17 characters in
    // all.
    const QString base64 = QString::fromLatin1(payload.toBase64());
    return base64.left(head) + QString(filler, fillerChar) + base64.mid(head) + alphabet.at(head) +
           alphabet.at(filler);
}

} // namespace

class DataEncodeTest : public QObject
{
    Q_OBJECT
private slots:
    void alphabetComesFromSettings()
    {
        TestRegistry fixture;
        const QString reversed = [] {
            QString s = alphabet;
            std::reverse(s.begin(), s.end());
            return s;
        }();
        // Reversing keeps the same 62 characters in another order, so the alphabet still passes
        // validation but differs from the default.
        fixture.settings().scramblerAlphabet = reversed;
        QCOMPARE(fixture.get<DataEncodeRepository>().alphabet(), reversed);
    }

    void refusesAnInvalidAlphabet_data()
    {
        QTest::addColumn<QString>("bad");
        // Each row breaks one rule: 61 characters, 62 with the first character repeated, or 62
        // ending in '+'.
        QTest::addRow("short") << alphabet.left(61);
        QTest::addRow("repeated") << alphabet.left(61) + alphabet.at(0);
        QTest::addRow("symbol") << alphabet.left(61) + "+";
    }
    void refusesAnInvalidAlphabet()
    {
        QFETCH(QString, bad);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, DataEncodeRepository{bad});
    }

    void requestLayout_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addRow("pin report")
            << R"({"mac_address":"0a:1b:2c:3d:4e:5f","app_type":"windows","pin_code":"1234"})";
        QTest::addRow("non-ascii") << QStringLiteral(
            "{\"name\":\"Grüße aus Köln – 日本語のテキスト、もう少し長く\"}");
        QTest::addRow("short") << "{}";
        QTest::addRow("empty") << "";
    }
    void requestLayout()
    {
        QFETCH(QString, payload);
        DataEncodeRepository scrambler(alphabet);
        const QString base64 = QString::fromLatin1(payload.toUtf8().toBase64());
        // These start outside the valid ranges, so the final comparisons pass only if some draw
        // actually reached each bound.
        int lowestHead = 99, highestHead = -1, lowestFiller = 99, highestFiller = -1;
        for (int round = 0; round < 3000; ++round) {
            const QString scrambled = scrambler.customEncode(payload);
            QVERIFY(scrambled.size() >= 2);
            const int head = int(alphabet.indexOf(scrambled.at(0)));
            const int filler = int(alphabet.indexOf(scrambled.at(1)));
            QVERIFY(head >= 2 && head <= 43);
            QVERIFY(filler >= 0 && filler <= 61);
            // The size is the Base64 plus the two markers plus the filler; the head only says
            // where the filler goes, so it adds nothing.
            QCOMPARE(scrambled.size(), base64.size() + 2 + filler);
            lowestHead = qMin(lowestHead, head);
            highestHead = qMax(highestHead, head);
            lowestFiller = qMin(lowestFiller, filler);
            highestFiller = qMax(highestFiller, filler);

            const QString body = scrambled.mid(2);
            // The head can be longer than a short payload: "{}" gives 4 Base64 characters, so a
            // head of 10 keeps all 4 and the filler follows them; for the empty payload kept is 0.
            const qsizetype kept = qMin<qsizetype>(head, base64.size());
            QCOMPARE(body.left(kept), base64.left(kept));
            QCOMPARE(body.mid(kept + filler), base64.mid(kept));
            for (QChar c : body.mid(kept, filler))
                QVERIFY(alphabet.contains(c));
        }
        // Over 3000 draws every position turns up (missing one has odds below 1e-20).
        QCOMPARE(lowestHead, 2);
        QCOMPARE(highestHead, 43);
        QCOMPARE(lowestFiller, 0);
        QCOMPARE(highestFiller, 61);
    }

    void randomString()
    {
        DataEncodeRepository scrambler(alphabet);
        // A length of zero yields an empty string, not an error.
        QCOMPARE(scrambler.randomString(0), QString());
        const QString text = scrambler.randomString(5000);
        QCOMPARE(text.size(), 5000);
        QSet<QChar> seen;
        for (QChar c : text) {
            QVERIFY(alphabet.contains(c));
            seen.insert(c);
        }
        // All 62 characters must appear, so a generator that only draws from part of the alphabet
        // fails here.
        QCOMPARE(seen.size(), 62);
    }

    void decodesReplies_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("head");
        QTest::addColumn<int>("filler");
        QTest::addRow("object") << QByteArray(R"({"status":"success","pin":"1234"})") << 10 << 7;
        // Heads of 1 here and 50 below still decode, so replies are not held to the 2 to 43 range
        // that requests use.
        QTest::addRow("array") << QByteArray(R"([1,2,{"a":null}])") << 3 << 0;
        QTest::addRow("text") << QByteArray(R"("changed")") << 2 << 61;
        QTest::addRow("number") << QByteArray("42") << 1 << 5;
        QTest::addRow("utf-8") << QStringLiteral("{\"msg\":\"Grüße 日本\"}").toUtf8() << 11 << 30;
        QTest::addRow("head longer than 43")
            << QByteArray(R"({"long":"abcdefghijklmnopqrstuvwxyz0123456789"})") << 50 << 4;
    }
    void decodesReplies()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, head);
        QFETCH(int, filler);
        DataEncodeRepository scrambler(alphabet);
        const auto decoded = scrambler.customDecode(replyLayout(json, head, filler));
        QVERIFY(decoded.has_value());
        // Wrapping the JSON in brackets lets bare values such as a string or 42 be parsed, because
        // QJsonDocument parses only an object or array at top level; the expected value is the
        // array's first element.
        const QJsonValue expected = QJsonDocument::fromJson("[" + json + "]").array().first();
        QCOMPARE(*decoded, expected);
    }

    void emptyHeadOrTailGivesNothing()
    {
        DataEncodeRepository scrambler(alphabet);
        const QByteArray json = R"({"a":1})";
        const int length = int(json.toBase64().size());
        // A head of 0 leaves nothing before the filler, and a head equal to the whole Base64
        // length leaves nothing after it; both cases, and the empty payload, return no value
        // rather than throwing.
        QVERIFY(!scrambler.customDecode(replyLayout(json, 0, 5)).has_value());
        QVERIFY(!scrambler.customDecode(replyLayout(json, length, 3)).has_value());
        QVERIFY(!scrambler.customDecode(replyLayout("", 0, 0)).has_value());
    }

    void malformedRepliesThrow_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addRow("empty") << "";
        QTest::addRow("one character") << "Q";
        QTest::addRow("marker outside alphabet") << QString::fromLatin1(QByteArray("{}").toBase64()) + "+Q";
        // The body has 4 characters, so a head of 40, or a head of 2 followed by 9 filler
        // characters, reaches past its end.
        QTest::addRow("head past the end") << "YWJj" + QString(alphabet.at(40)) + alphabet.at(0);
        QTest::addRow("filler past the end") << "YWJj" + QString(alphabet.at(2)) + alphabet.at(9);
        QTest::addRow("not base64") << replyLayout(R"({"a":1})", 4, 2, u'Z').replace(0, 1, "*");
        // The body is 7 characters; removing 2 filler characters after a head of 2 leaves 5, which
        // is not a multiple of four.
        QTest::addRow("bad base64 length")
            << QStringLiteral("YWJjZ") + "ZZ" + alphabet.at(2) + alphabet.at(2);
        QTest::addRow("not json") << replyLayout("not json", 4, 3);
        // The text is a valid payload for Base64 but holds two JSON values, not one document.
        QTest::addRow("two json values") << replyLayout("1,2", 2, 1);
        QTest::addRow("not utf-8") << replyLayout("\"\xff\xfe\"", 2, 1);
    }
    void malformedRepliesThrow()
    {
        QFETCH(QString, reply);
        DataEncodeRepository scrambler(alphabet);
        QVERIFY_THROWS_EXCEPTION(ScrambleError, scrambler.customDecode(reply));
    }
};

QTEST_GUILESS_MAIN(DataEncodeTest)
#include "tst_data_encode.moc"
