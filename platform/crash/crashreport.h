#pragma once
// The crash reporter: fatal signals, std::terminate and exceptions that escape the event loop write a bug report
// ("bugreport.txt") with the time, the program version, the database server version, the message and a
// backtrace. Nothing is sent anywhere. The report holds no secrets: messages come from exceptions of the
// program, whose texts never carry passwords or keys.

#include <QCoreApplication>
#include <QString>
#include <exception>
#include <functional>

class QObject;
class QEvent;

namespace kivo::crash {

// Where reports go; by default "bugreport.txt" in the program's folder below local application data
// ($XDG_DATA_HOME/Kivo-Office, else ~/.local/share/Kivo-Office); empty (no report file) when there is neither.
void setReportPath(const QString &path);
QString reportPath();
// The program version shown in reports (the build's version unless set).
void setProgramVersion(const QString &version);
// The database server's version, set once the tenant connection is open.
void setDatabaseServerVersion(const QString &version);

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT and for std::terminate.
void install();

// The text of a report for a message (with the backtrace of the caller).
QString reportText(const QString &message);
// Appends a report to the report file (mode 0600, a file of this user; a symbolic link in its place is refused);
// false when it cannot be written.
bool writeReport(const QString &message);

// Called after a report was written for an exception that escaped the event loop (the program goes on).
void setReportListener(std::function<void(const QString &path, const QString &message)> listener);
// Writes the report of an exception that reached the event loop and tells the listener.
void reportEscapedException(std::exception_ptr e);
// The text of an exception (std::exception what(), else "unbekannte Ausnahme").
QString exceptionText(std::exception_ptr e);

// An application class whose event dispatch reports escaped exceptions instead of ending the program:
// using App = kivo::crash::Guarded<QApplication>;
template <class Base> class Guarded : public Base
{
public:
    using Base::Base;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return Base::notify(receiver, event);
        } catch (...) {
            reportEscapedException(std::current_exception());
            return false;
        }
    }
};

} // namespace kivo::crash
