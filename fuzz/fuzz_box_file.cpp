// The box file reader on arbitrary files. Whatever the bytes, opening must succeed (cutting a
// damaged end), the recovered box must reopen with the same keys and no further repair, and
// writes appended after the repair must be read back.
#include "fuzz_check.h"

#include "repositories/storage/box_file.h"
#include "repositories/storage/box_frame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString boxName = QStringLiteral("fuzz");

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

BoxIoThread &io()
{
    static BoxIoThread thread;
    return thread;
}

QString path(const char *suffix)
{
    return QDir(folder().path()).filePath(boxName + QString::fromLatin1(suffix));
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    FUZZ_REQUIRE(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the temporary file opens");
    FUZZ_REQUIRE(file.write(bytes) == bytes.size(), "the temporary file is written");
}

// Most random bytes fail the first checksum. Half the inputs are cut into pieces that each
// become the body of a frame with a correct length and checksum, so that the frame decoding
// past the checksum is reached too.
QByteArray framed(FuzzInput &input)
{
    QByteArray out;
    const char *rest = input.rest();
    size_t left = input.restSize();
    while (left > 0) {
        const size_t take = std::min<size_t>(left, 1 + static_cast<unsigned char>(rest[0]) % 48);
        const qsizetype start = out.size();
        out.append(4, '\0');
        out.append(rest + 1, qsizetype(take - 1));
        const auto length = quint32(out.size() - start + 4);
        for (int i = 0; i < 4; ++i)
            out[start + i] = char(length >> (8 * i));
        const quint32 sum = boxframe::crc(QByteArrayView(out).sliced(start));
        for (int i = 0; i < 4; ++i)
            out.append(char(sum >> (8 * i)));
        rest += take;
        left -= take;
    }
    return out;
}

OpenedBoxFile open()
{
    OpenedBoxFile opened = openBoxFile(folder().path(), boxName);
    FUZZ_REQUIRE(opened.error.isEmpty(), "a box in a private folder opens whatever its bytes");
    FUZZ_REQUIRE(opened.file && opened.file->isOpen(), "an opened box holds its file");
    FUZZ_REQUIRE(opened.file->size == QFileInfo(path(".hive")).size(), "the file ends after its last frame");
    return opened;
}

void closeBox(const std::shared_ptr<BoxFile> &file)
{
    io().close(file).waitForFinished();
}

// Large values are compared by what reads back from their files.
QHash<QString, QByteArray> largeValues(const OpenedBoxFile &opened)
{
    QHash<QString, QByteArray> values;
    for (auto it = opened.largeValues.cbegin(); it != opened.largeValues.cend(); ++it) {
        QString error;
        const std::optional<QByteArray> value =
            opened.file->reader->read(**it, boxframe::rawTextKey(it.key().toUtf8()), &error);
        FUZZ_REQUIRE(value.has_value(), "a large value of a recovered box reads back");
        values.insert(it.key(), *value);
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FUZZ_REQUIRE(folder().isValid(), "a temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray bytes = mode & 1 ? framed(input) : QByteArray(input.rest(), qsizetype(input.restSize()));
    QFile::remove(path(".hive"));
    QFile::remove(path(".hivec"));
    // Bits 1 and 2: the bytes as the log, as an unfinished compacted copy beside it, or as a
    // compacted copy whose rename was cut short.
    switch ((mode >> 1) & 3) {
    case 1:
        writeFile(path(".hive"), bytes);
        writeFile(path(".hivec"), bytes.left(bytes.size() / 2));
        break;
    case 2:
        writeFile(path(".hivec"), bytes);
        break;
    default:
        writeFile(path(".hive"), bytes);
        break;
    }

    OpenedBoxFile first = open();
    FUZZ_REQUIRE(!QFileInfo::exists(path(".hivec")), "no compacted copy is left behind");
    const QHash<QByteArray, BoxFile::FrameRef> index = first.file->index;
    const QHash<QString, QByteArray> firstLarge = largeValues(first);
    closeBox(first.file);

    OpenedBoxFile again = open();
    FUZZ_REQUIRE(again.notes.isEmpty(), "a recovered box needs no second repair");
    const QHash<QString, QByteArray> large = largeValues(again);
    FUZZ_REQUIRE(again.values == first.values && large == firstLarge,
                 "a recovered box reopens with the same text keys");
    FUZZ_REQUIRE(again.integerValues == first.integerValues,
                 "a recovered box reopens with the same integer keys");
    FUZZ_REQUIRE(again.file->index.size() == index.size(), "a recovered box reopens with the same frames");

    // Every text key rewritten and one added, many times over when the input asks, so that
    // compaction runs on recovered files as well: the added key's frames of 4 KiB, put and
    // deleted in turn, make it due from some thirty rounds on.
    QHash<QString, QString> expected = again.values;
    QList<BoxIoThread::Write> writes;
    const QString added = QStringLiteral("v") + QString(4096, QLatin1Char('a'));
    const int rounds = 1 + ((mode >> 3) & 7) * 12;
    for (int round = 0; round < rounds; ++round) {
        for (auto it = again.values.cbegin(); it != again.values.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            if (key.size() > boxframe::maxTextKeyBytes)
                continue;
            const QString value = QString::number(round) + it.value().left(8);
            writes.append({boxframe::rawTextKey(key), value, false});
            expected.insert(it.key(), value);
        }
        const bool removed = round % 2 == 1;
        writes.append({boxframe::rawTextKey("added"), added, removed});
        if (removed)
            expected.remove(QStringLiteral("added"));
        else
            expected.insert(QStringLiteral("added"), added);
    }
    io().append(again.file, writes);
    closeBox(again.file);

    OpenedBoxFile written = open();
    FUZZ_REQUIRE(written.notes.isEmpty(), "appended frames need no repair");
    FUZZ_REQUIRE(written.values == expected, "appended values are read back");
    FUZZ_REQUIRE(largeValues(written) == large, "large values survive appends and compaction");
    FUZZ_REQUIRE(written.integerValues == first.integerValues, "integer keys survive appends");
    closeBox(written.file);
    return 0;
}
