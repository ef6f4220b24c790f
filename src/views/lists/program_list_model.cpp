/*
 * Holds its own copy of a guide's programmes and shows either all of them or one day's plus the
 * one on air, through IndexedListModel's rows. The clock is a replaceable function, so isOnAir,
 * the day filter and the onAir role all read the same notion of now. A new programme list or a new
 * day is a full reset; refreshOnAir only re-signals the onAir role.
 */
#include "lists/program_list_model.h"

#include "repositories/util/util_repository.h"

#include <QDateTime>

ProgramListModel::ProgramListModel(QObject *parent)
    : IndexedListModel(parent), m_now([] { return QDateTime::currentSecsSinceEpoch(); })
{}

void ProgramListModel::setPrograms(const ProgramList &programs)
{
    m_programs = programs;
    rebuild();
}

void ProgramListModel::setDay(const QString &day)
{
    // The same day again causes neither a reset nor a dayChanged signal.
    if (day == m_day)
        return;
    m_day = day;
    rebuild();
    emit dayChanged();
}

bool ProgramListModel::isOnAir(const ProgramModel &program) const
{
    const qint64 now = m_now();
    // Timestamps are read as integers, an unreadable one as 0. Example: start 100 and stop 200 are
    // on air for now = 100 through 199, but not at 200.
    return program.startTimestamp.toLongLong() <= now && now < program.stopTimestamp.toLongLong();
}

QString ProgramListModel::dayOf(const ProgramModel &program)
{
    return QDateTime::fromSecsSinceEpoch(program.startTimestamp.toLongLong())
        .toString(QStringLiteral("yyyy-MM-dd"));
}

void ProgramListModel::selectRows(std::vector<int> &rows) const
{
    for (int position = 0; position < m_programs.size(); ++position) {
        const ProgramModel &program = m_programs.at(position);
        // An empty day shows every programme; the on-air programme passes whatever its start date,
        // so one that began before midnight still shows on the new day.
        if (m_day.isEmpty() || dayOf(program) == m_day || isOnAir(program))
            rows.push_back(position);
    }
}

ProgramModel ProgramListModel::programAt(int row) const
{
    const int position = sourcePosition(row);
    // A row outside the shown rows gives a default-constructed programme.
    return position >= 0 ? m_programs.at(position) : ProgramModel{};
}

QVariant ProgramListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ProgramModel &program = m_programs.at(sourcePosition(index.row()));
    switch (role) {
    case IdRole:
        return program.id;
    case Qt::DisplayRole:
    case TitleRole:
        // The title is shown decoded when it is Base64 and as delivered otherwise.
        return UtilRepository::tryDecodeBase64(program.title).value_or(program.title);
    case StartRole:
        return program.startTimestamp.toLongLong();
    case StopRole:
        return program.stopTimestamp.toLongLong();
    case ArchiveRole:
        return program.hasArchive;
    case OnAirRole:
        return isOnAir(program);
    default:
        return {};
    }
}

QHash<int, QByteArray> ProgramListModel::roleNames() const
{
    return {{IdRole, "programId"}, {TitleRole, "title"},        {StartRole, "start"},
            {StopRole, "stop"},    {ArchiveRole, "hasArchive"}, {OnAirRole, "onAir"}};
}
