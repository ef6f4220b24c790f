/*
 * Mirrors the recordings library in a list model and drives the recordings screen from it. The
 * screen state connects to the library's changed signal, and each refresh hands the library's
 * listing to RecordingListModel::setEntries, which removes, inserts or updates rows one at a time
 * and resets only when kept rows were reordered. After each refresh the focused row follows its
 * recording by file name, or is clamped into range. Keys move the focused row or call play,
 * askDelete or goBack; the delete dialog's callback captures only the library, the shell and
 * copied texts.
 */
#include "recordings/recordings_screen_state.h"

#include "app/app_context.h"
#include "app/qml_app_shell.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QSet>

#include <algorithm>

int RecordingListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no children, so only the root reports the row count.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordingListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects out-of-range rows and child indexes before m_rows.at is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RecordingEntry &entry = m_rows.at(index.row());
    switch (role) {
    case FileNameRole:
        return entry.fileName;
    // Views that ask for the plain display text get the title as well.
    case Qt::DisplayRole:
    case TitleRole:
        return entry.title;
    case ChannelNameRole:
        return entry.channelName;
    case DateTextRole:
        return dateText(entry.started);
    case LengthTextRole:
        return lengthText(entry.lengthMs);
    case SizeTextRole:
        return sizeText(entry.bytes);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordingListModel::roleNames() const
{
    return {{FileNameRole, "fileName"}, {TitleRole, "title"},           {ChannelNameRole, "channelName"},
            {DateTextRole, "dateText"}, {LengthTextRole, "lengthText"}, {SizeTextRole, "sizeText"}};
}

// Linear scan that returns the first match; refresh uses -1 to learn that the focused recording is
// gone.
int RecordingListModel::rowOf(const QString &fileName) const
{
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row).fileName == fileName)
            return row;
    return -1;
}

void RecordingListModel::setEntries(const QList<RecordingEntry> &entries)
{
    // Kept so that countChanged fires only when the final size differs from the size at the start.
    const int countBefore = int(m_rows.size());
    QSet<QString> names;
    for (const RecordingEntry &entry : entries)
        names.insert(entry.fileName);
    // Walks from the end so that removing a row never shifts the rows still to be checked.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (names.contains(m_rows.at(row).fileName))
            continue;
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }

    // The rows that stay must come in the same order for the rest to be inserted around them.
    QSet<QString> kept;
    for (const RecordingEntry &entry : std::as_const(m_rows))
        kept.insert(entry.fileName);
    QStringList keptInNewOrder;
    for (const RecordingEntry &entry : entries)
        if (kept.contains(entry.fileName))
            keptInNewOrder.append(entry.fileName);
    // Example: rows [a, c] and new entries [c, b, a] give keptInNewOrder [c, a], which differs
    // from [a, c], so the model is reset.
    bool sameOrder = keptInNewOrder.size() == m_rows.size();
    for (int i = 0; sameOrder && i < m_rows.size(); ++i)
        sameOrder = m_rows.at(i).fileName == keptInNewOrder.at(i);
    if (!sameOrder) {
        beginResetModel();
        m_rows = entries;
        endResetModel();
    } else {
        // The kept rows are already in the new order, so each position either matches the row
        // there or takes an insert. Example: rows [a, c] and entries [a, b, c]: a matches at 0, b
        // is inserted at 1, and c then matches at 2.
        for (int row = 0; row < entries.size(); ++row) {
            const RecordingEntry &entry = entries.at(row);
            if (row < m_rows.size() && m_rows.at(row).fileName == entry.fileName) {
                // A row whose file name matched signals dataChanged only when some field differs.
                if (!(m_rows.at(row) == entry)) {
                    m_rows[row] = entry;
                    emit dataChanged(index(row), index(row));
                }
                continue;
            }
            beginInsertRows({}, row, row);
            m_rows.insert(row, entry);
            endInsertRows();
        }
    }
    if (m_rows.size() != countBefore)
        emit countChanged();
}

QString RecordingListModel::lengthText(qint64 lengthMs)
{
    // A negative length means the length is unknown.
    if (lengthMs < 0)
        return QStringLiteral("\u2014");
    const qint64 seconds = lengthMs / 1000;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // Example: 125000 ms is 125 s, which gives "02:05"; 3725000 ms is 3725 s, which gives
    // "1:02:05".
    if (seconds < 3600)
        return two(seconds / 60) + QLatin1Char(':') + two(seconds % 60);
    return QString::number(seconds / 3600) + QLatin1Char(':') + two((seconds % 3600) / 60) +
           QLatin1Char(':') + two(seconds % 60);
}

QString RecordingListModel::sizeText(qint64 bytes)
{
    // Example: 12345678 bytes gives "12.3 MB", and 1250000000 gives "1.25 GB". Negative sizes show
    // as "0.0 MB".
    if (bytes < 1000 * 1000 * 1000)
        return QString::number(double(std::max<qint64>(bytes, 0)) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
}

QString RecordingListModel::dateText(const QDateTime &started)
{
    // A recording without a valid start time shows an empty date.
    return started.isValid() ? started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

RecordingsScreenState::RecordingsScreenState(QObject *parent)
    : RecordingsScreenState(AppContext::registry(), parent)
{}

RecordingsScreenState::RecordingsScreenState(Registry &registry, QObject *parent)
    : QObject(parent), m_registry(registry), m_library(registry.get<RecordingLibrary>()),
      m_shell(registry.get<QmlAppShell>()), m_model(this)
{
    // Any change the library reports re-lists the model through refresh.
    connect(&m_library, &RecordingLibrary::changed, this, &RecordingsScreenState::refresh);
    refresh();
}

void RecordingsScreenState::refresh()
{
    // With no focused row, entryAt returns an empty entry, so focused is empty and no match is
    // looked for.
    const QString focused = m_model.entryAt(m_currentRow).fileName;
    m_model.setEntries(m_library.list());
    const int count = m_model.rowCount();
    // The focused recording keeps the focus where it moved; when it went, the row that took its
    // place has it.
    const int moved = focused.isEmpty() ? -1 : m_model.rowOf(focused);
    // Example: the focused "x" sits at row 2 and a new recording arrives at the top, so focus
    // moves to row 3. If "x" was deleted and 2 rows remain, the clamp gives row 1.
    if (moved >= 0)
        setCurrentRow(moved);
    else
        setCurrentRow(count == 0 ? -1 : std::clamp(m_currentRow, 0, count - 1));
}

void RecordingsScreenState::setCurrentRow(int row)
{
    const int count = m_model.rowCount();
    // Example: with 5 rows, 7 becomes 4 and -3 becomes 0. An empty list always gives -1, and an
    // unchanged row emits nothing.
    row = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged();
}

void RecordingsScreenState::setPageRows(int rows)
{
    // Kept at 1 or more so that the page keys always move.
    rows = std::max(1, rows);
    if (rows == m_pageRows)
        return;
    m_pageRows = rows;
    emit pageRowsChanged();
}

bool RecordingsScreenState::keyPressed(int key)
{
    // On an empty list this is -1, which setCurrentRow keeps as -1.
    const int last = m_model.rowCount() - 1;
    switch (key) {
    case Qt::Key_Up:
        setCurrentRow(m_currentRow - 1);
        return true;
    case Qt::Key_Down:
        setCurrentRow(m_currentRow + 1);
        return true;
    case Qt::Key_PageUp:
        setCurrentRow(m_currentRow - m_pageRows);
        return true;
    case Qt::Key_PageDown:
        setCurrentRow(m_currentRow + m_pageRows);
        return true;
    case Qt::Key_Home:
        setCurrentRow(0);
        return true;
    case Qt::Key_End:
        setCurrentRow(last);
        return true;
    // The mapped keys are always taken; play and askDelete do nothing when no row is focused.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        play(m_currentRow);
        return true;
    case Qt::Key_Delete:
        askDelete(m_currentRow);
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        goBack();
        return true;
    default:
        return false;
    }
}

void RecordingsScreenState::play(int row)
{
    // An out-of-range row yields an empty entry, and an empty file name means there is nothing to
    // play.
    const RecordingEntry entry = m_model.entryAt(row);
    if (entry.fileName.isEmpty())
        return;
    // A click also moves the focus to the row that is played.
    setCurrentRow(row);
    m_shell.open(QmlAppShell::Player, {{QStringLiteral("kind"), QStringLiteral("movie")},
                                       {QStringLiteral("recording"), entry.fileName}});
}

QString RecordingsScreenState::deleteQuestion(const QString &title)
{
    return QStringLiteral("Click Ok to delete the recording \"%1\" from the disk. Click Cancel to keep it.")
        .arg(title);
}

void RecordingsScreenState::askDelete(int row)
{
    const RecordingEntry entry = m_model.entryAt(row);
    if (entry.fileName.isEmpty())
        return;
    setCurrentRow(row);
    // The recording named in the question is the one deleted, whatever the focus does meanwhile;
    // the library outlives the screen, so an answer after the screen has gone still counts.
    RecordingLibrary *library = &m_library;
    QmlAppShell *shell = &m_shell;
    const QString fileName = entry.fileName;
    // The failure text is resolved when the question is asked, not when it is answered.
    const QString failed = word("recording_not_deleted", "The recording could not be deleted");
    m_shell.showYesNoAlertDialog(
        [library, shell, fileName, failed] {
            if (!library->remove(fileName))
                shell->showToast(failed);
        },
        deleteQuestion(entry.title), word("delete_recording", "Delete Recording"), 250, 520);
}

void RecordingsScreenState::goBack()
{
    m_shell.pop();
}

QString RecordingsScreenState::word(const char *key, const char *fallback) const
{
    // When no UtilRepository is registered, the built-in fallback text is used.
    if (!m_registry.isRegistered<UtilRepository>())
        return QString::fromUtf8(fallback);
    return m_registry.get<UtilRepository>().getText(QString::fromLatin1(key), QString::fromUtf8(fallback));
}
