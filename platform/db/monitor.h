#pragma once
// The SQL monitor: when switched on, every statement that runs through a connection is written to a trace
// file that only its user may read (mode 0600). Passwords never reach it: parameters marked secret (and those
// whose names say they hold one) are written as ***, and password clauses of the statement text are masked.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kivo::db {

class SqlMonitor
{
public:
    SqlMonitor() = default;
    ~SqlMonitor();
    SqlMonitor(const SqlMonitor &) = delete;
    SqlMonitor &operator=(const SqlMonitor &) = delete;

    // The trace file (appended to). Changing it closes the open one.
    void setFileName(const QString &path);
    const QString &fileName() const { return m_path; }

    // Switching on opens (or creates) the file with mode 0600; a file that others could read is made private
    // first. Throws DbError when the file cannot be opened privately.
    void setActive(bool on);
    bool active() const { return m_active; }

    // Writes one statement with its parameter values (secret ones masked).
    void traceStatement(const QString &connection, const QString &text, const QStringList &names,
                        const QVariantList &values, const QList<bool> &secret);
    // Writes a free line (connect, reconnect, transaction, error); the text must hold no secret.
    void traceEvent(const QString &connection, const QString &event);

private:
    void write(const QString &line);

    QString m_path;
    QFile m_file;
    bool m_active = false;
};

} // namespace kivo::db
