#pragma once
// TKivoFindHost: a back-office host of our own for kivofind. It loads the built library with dlopen, hands it
// callbacks backed by maps (host settings, flags and per-user values), runs commands and drives the modal dialog
// from a timer inside the dialog's own loop. Message boxes the dialog opens are recorded and confirmed.
//
// One host at a time: the C callbacks reach the host through a process-wide pointer.
#include "plugin/kivofind.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class QComboBox;
class QDialog;
class QLineEdit;

namespace kivo::test {

class TKivoFindHost
{
public:
    explicit TKivoFindHost(const QString &libraryPath);
    ~TKivoFindHost();
    TKivoFindHost(const TKivoFindHost &) = delete;
    TKivoFindHost &operator=(const TKivoFindHost &) = delete;

    bool Loaded() const { return FHandle != nullptr; }
    QString LoadError() const { return FLoadError; }
    void Unload();

    // Extra receives the record of three 32-bit values the host passes beside the info.
    TPluginInfo Info(quint32 *extra = nullptr);
    // Hands over the four callbacks the plug-in uses (the other slots are given marker values that must never be
    // called); with settings false, slots 1 and 3 stay zero.
    void Init(bool settings = true);
    void InitSlots(const std::array<void *, 20> &slots);
    std::array<void *, 20> CallbackSlots(bool settings = true) const;

    struct Run
    {
        bool Result = false;
        bool TextWritten = false; // the plug-in wrote the caller's variable
        QString Text;             // what the pointer showed right after the call
        const char16_t *Pointer = nullptr;
        QStringList Messages; // texts of the message boxes shown meanwhile
        bool DialogSeen = false;
    };
    using Driver = std::function<void(QDialog *)>;
    // Runs a command; the driver gets the dialog once its modal loop runs and must close it. A dialog still open
    // after the watchdog's time is cancelled (and the run says so through the dialog's result).
    Run Exec(int cmdA, int cmdB, const Driver &drive = {});

    // Host data backed by maps; keys are "KEY|NAME".
    QMap<QString, QString> SettingStrings;
    QMap<QString, bool> SettingFlags;
    QMap<QString, QString> UserValues;
    QStringList Calls;                   // every callback call: "slot:KEY|NAME"
    bool ThrowInReadUserString = false;  // a faulty host: slot 19 throws
    bool ThrowInWriteUserString = false; // a faulty host: slot 18 throws

    static QString MapKey(const char16_t *key, const char16_t *name);

    // Finding and driving the dialog's controls by object name.
    template <typename T> static T *Find(QWidget *dialog, const QString &name);
    static void Choose(QWidget *dialog, const QString &list, int index);
    static void Type(QWidget *dialog, const QString &edit, const QString &text);
    static void Click(QWidget *dialog, const QString &button);
    // Sets include row n (1..10) or exclude row n (1..5): field index, type index (-1 keeps the first),
    // from, to and, for include rows 2..10, the operator index.
    static void SetRow(QWidget *dialog, int row, int field, const QString &from, const QString &to = QString(),
                       int type = -1, int op = -1);
    static void SetExcludeRow(QWidget *dialog, int row, int field, const QString &from, const QString &to = QString(),
                              int type = -1);

    // The pointers handed out for host texts; kept until the next callback.
    QStringList FReturned;

private:
    void ArmTimers();

    void *FHandle = nullptr;
    QString FLoadError;
    TKivoPluginInfo FInfo = nullptr;
    TKivoPluginInit FInit = nullptr;
    TKivoPluginExecCmd FExec = nullptr;
    Driver FDrive;
    Run *FRun = nullptr;
    bool FArmed = false;

    friend struct HostCallbacks;
};

template <typename T> T *TKivoFindHost::Find(QWidget *dialog, const QString &name)
{
    return dialog ? dialog->findChild<T *>(name) : nullptr;
}

} // namespace kivo::test
