#pragma once

#include "lists/indexed_list_model.h"
#include "models/channel_model.h"

#include <QtQml/qqmlregistration.h>

#include <functional>

// Programmes of a guide in the order delivered, optionally one local day's ("yyyy-MM-dd")
// together with the programme on air, which belongs to every day. On air: start <= now < stop.
class ProgramListModel : public IndexedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen state owns its lists")
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY dayChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole, // decoded from Base64; the delivered text when it is not Base64
        StartRole, // seconds since 1970-01-01
        StopRole,
        ArchiveRole,
        OnAirRole,
    };
    Q_ENUM(Role)

    explicit ProgramListModel(QObject *parent = nullptr);

    void setPrograms(const ProgramList &programs);
    const ProgramList &programs() const { return m_programs; }
    QString day() const { return m_day; }
    void setDay(const QString &day);
    // Seconds since 1970-01-01 now; tests set their own clock.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }
    // The on-air mark may have moved (called by the screen's clock).
    Q_INVOKABLE void refreshOnAir() { allSourceChanged({OnAirRole}); }

    ProgramModel programAt(int row) const;
    bool isOnAir(const ProgramModel &program) const;
    // The local date of a programme's start, "yyyy-MM-dd".
    static QString dayOf(const ProgramModel &program);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void dayChanged();

protected:
    int sourceSize() const override { return int(m_programs.size()); }
    void selectRows(std::vector<int> &rows) const override;

private:
    ProgramList m_programs;
    QString m_day;
    std::function<qint64()> m_now;
};
