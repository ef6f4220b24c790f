#pragma once

#include "repositories/recording/recording_library.h"

#include <QAbstractListModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QmlAppShell;
class Registry;

// The recordings as the screen lists them: one row per finished recording, newest first, with
// the texts the row shows. A new listing is applied row by row: rows that went are removed,
// rows that came are inserted and changed rows are updated, so the view keeps its place.
class RecordingListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The recordings screen owns its list")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        FileNameRole = Qt::UserRole + 1,
        TitleRole,
        ChannelNameRole,
        DateTextRole,
        LengthTextRole,
        SizeTextRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<RecordingEntry> &entries() const { return m_rows; }
    RecordingEntry entryAt(int row) const
    {
        return row >= 0 && row < m_rows.size() ? m_rows.at(row) : RecordingEntry{};
    }
    int rowOf(const QString &fileName) const;
    // Falls back to a reset only when rows that stay changed their order.
    void setEntries(const QList<RecordingEntry> &entries);

    // "mm:ss", "h:mm:ss" from an hour, "—" when unknown.
    static QString lengthText(qint64 lengthMs);
    // "12.3 MB" below a gigabyte, "1.25 GB" from one (decimal units, as file managers show).
    static QString sizeText(qint64 bytes);
    // "yyyy-MM-dd HH:mm", local time.
    static QString dateText(const QDateTime &started);

signals:
    void countChanged();

private:
    QList<RecordingEntry> m_rows;
};

// The recordings screen (route Recordings): the recordings library's files, a focused row moved
// by the arrow, page, Home and End keys; Enter or a click plays the recording in the player
// screen, Delete (or a row's delete button) asks before it deletes, Escape goes back. The list
// follows the library: a recording finished or deleted anywhere shows at once.
class RecordingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecordingListModel *recordings READ recordings CONSTANT)
    Q_PROPERTY(int currentRow READ currentRow WRITE setCurrentRow NOTIFY currentRowChanged)
    // Rows a page key moves; the screen sets it from its list's height.
    Q_PROPERTY(int pageRows READ pageRows WRITE setPageRows NOTIFY pageRowsChanged)
    Q_PROPERTY(QString folder READ folder CONSTANT)

public:
    // Takes the recordings library and the shell from the interface's registry.
    explicit RecordingsScreenState(QObject *parent = nullptr);
    RecordingsScreenState(Registry &registry, QObject *parent = nullptr);

    RecordingListModel *recordings() { return &m_model; }
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);
    int pageRows() const { return m_pageRows; }
    void setPageRows(int rows);
    QString folder() const { return m_library.folder(); }

    // A key-down event; whether it was taken.
    Q_INVOKABLE bool keyPressed(int key);
    // Enter or a click: the recording plays in the player screen.
    Q_INVOKABLE void play(int row);
    // Delete: the question naming the recording; its "Ok" deletes the file.
    Q_INVOKABLE void askDelete(int row);
    Q_INVOKABLE void goBack();
    // Reads the library's folder again (the screen calls it when it comes back in front).
    Q_INVOKABLE void refresh();

    static QString deleteQuestion(const QString &title);

signals:
    void currentRowChanged();
    void pageRowsChanged();

private:
    QString word(const char *key, const char *fallback) const;

    Registry &m_registry;
    RecordingLibrary &m_library;
    QmlAppShell &m_shell;
    RecordingListModel m_model;
    int m_currentRow{-1};
    int m_pageRows{8};
};
