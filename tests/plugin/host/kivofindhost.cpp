#include "tests/plugin/host/kivofindhost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <dlfcn.h>

#include <memory>
#include <stdexcept>

namespace kivo::test {

namespace {

TKivoFindHost *g_host = nullptr;

QString FromUtf16(const char16_t *s)
{
    return s ? QString::fromUtf16(s) : QString();
}

const char16_t *Hand(const QString &text)
{
    // The text must stay valid until the plug-in has copied it; it copies at once, before the next callback.
    g_host->FReturned = {text};
    return reinterpret_cast<const char16_t *>(g_host->FReturned.first().utf16());
}

QDialog *OpenSearchDialog()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        auto *d = qobject_cast<QDialog *>(w);
        if (d && d->isVisible() && !qobject_cast<QMessageBox *>(w))
            return d;
    }
    return nullptr;
}

} // namespace

struct HostCallbacks
{
    static const char16_t *ReadSettingString(const char16_t *key, const char16_t *name, const char16_t *def)
    {
        const QString k = TKivoFindHost::MapKey(key, name);
        g_host->Calls << QStringLiteral("1:") + k;
        g_host->ArmTimers();
        return Hand(g_host->SettingStrings.value(k, FromUtf16(def)));
    }
    static bool ReadSettingBool(const char16_t *key, const char16_t *name, bool def)
    {
        const QString k = TKivoFindHost::MapKey(key, name);
        g_host->Calls << QStringLiteral("3:") + k;
        g_host->ArmTimers();
        return g_host->SettingFlags.value(k, def);
    }
    static void WriteUserString(const char16_t *key, const char16_t *name, const char16_t *value)
    {
        const QString k = TKivoFindHost::MapKey(key, name);
        g_host->Calls << QStringLiteral("18:") + k;
        if (g_host->ThrowInWriteUserString)
            throw std::runtime_error("host failure");
        g_host->UserValues.insert(k, FromUtf16(value));
    }
    static const char16_t *ReadUserString(const char16_t *key, const char16_t *name, const char16_t *def)
    {
        const QString k = TKivoFindHost::MapKey(key, name);
        g_host->Calls << QStringLiteral("19:") + k;
        g_host->ArmTimers();
        if (g_host->ThrowInReadUserString)
            throw std::runtime_error("host failure");
        return Hand(g_host->UserValues.value(k, FromUtf16(def)));
    }
};

TKivoFindHost::TKivoFindHost(const QString &libraryPath)
{
    g_host = this;
    FHandle = dlopen(libraryPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        FLoadError = QString::fromLocal8Bit(dlerror());
        return;
    }
    FInfo = reinterpret_cast<TKivoPluginInfo>(dlsym(FHandle, "KivoPluginInfo"));
    FInit = reinterpret_cast<TKivoPluginInit>(dlsym(FHandle, "KivoPluginInit"));
    FExec = reinterpret_cast<TKivoPluginExecCmd>(dlsym(FHandle, "KivoPluginExecCmd"));
    if (!FInfo || !FInit || !FExec) {
        FLoadError = QStringLiteral("missing export");
        Unload();
    }
}

TKivoFindHost::~TKivoFindHost()
{
    Unload();
    if (g_host == this)
        g_host = nullptr;
}

void TKivoFindHost::Unload()
{
    if (FHandle)
        dlclose(FHandle);
    FHandle = nullptr;
    FInfo = nullptr;
    FInit = nullptr;
    FExec = nullptr;
}

QString TKivoFindHost::MapKey(const char16_t *key, const char16_t *name)
{
    return FromUtf16(key) + QLatin1Char('|') + FromUtf16(name);
}

TPluginInfo TKivoFindHost::Info(quint32 *extra)
{
    TPluginInfo info{};
    FInfo(&info, extra, nullptr);
    return info;
}

std::array<void *, 20> TKivoFindHost::CallbackSlots(bool settings) const
{
    std::array<void *, 20> slots{};
    // Slots the plug-in must never call hold addresses that would crash if it did.
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = reinterpret_cast<void *>(uintptr_t(0xDEAD0000u + i));
    slots[KIVO_SLOT_READ_SETTING_STRING] =
        settings ? reinterpret_cast<void *>(&HostCallbacks::ReadSettingString) : nullptr;
    slots[KIVO_SLOT_READ_SETTING_BOOL] = settings ? reinterpret_cast<void *>(&HostCallbacks::ReadSettingBool) : nullptr;
    slots[KIVO_SLOT_WRITE_USER_STRING] = reinterpret_cast<void *>(&HostCallbacks::WriteUserString);
    slots[KIVO_SLOT_READ_USER_STRING] = reinterpret_cast<void *>(&HostCallbacks::ReadUserString);
    return slots;
}

void TKivoFindHost::Init(bool settings)
{
    InitSlots(CallbackSlots(settings));
}

void TKivoFindHost::InitSlots(const std::array<void *, 20> &s)
{
    FInit(nullptr, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15],
          s[16], s[17], s[18], s[19]);
}

void TKivoFindHost::ArmTimers()
{
    if (FArmed || !FRun || !QCoreApplication::instance())
        return;
    FArmed = true;
    Run *run = FRun;
    Driver drive = FDrive;
    // Both timers belong to this run and go with it, also when no dialog opened.
    auto *poll = new QTimer(qApp);
    poll->setObjectName(QStringLiteral("kivofindhost-poll"));
    // The driver, once the dialog's modal loop runs.
    QTimer::singleShot(0, poll, [run, drive] {
        QDialog *dialog = OpenSearchDialog();
        run->DialogSeen = dialog != nullptr;
        if (dialog && drive)
            drive(dialog);
    });
    // Message boxes are recorded and confirmed; a dialog left open is cancelled after a while.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [run, ticks] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            run->Messages << box->text();
            box->accept();
            return;
        }
        if (++*ticks > 1500) {
            if (QDialog *d = OpenSearchDialog())
                d->reject();
        }
    });
    poll->start(10);
}

TKivoFindHost::Run TKivoFindHost::Exec(int cmdA, int cmdB, const Driver &drive)
{
    Run run;
    FRun = &run;
    FDrive = drive;
    FArmed = false;
    ArmTimers();
    const char16_t *text = reinterpret_cast<const char16_t *>(uintptr_t(0x1));
    run.Result = FExec(cmdA, cmdB, nullptr, &text);
    run.TextWritten = text != reinterpret_cast<const char16_t *>(uintptr_t(0x1));
    if (run.TextWritten) {
        run.Pointer = text;
        run.Text = FromUtf16(text);
    }
    if (QCoreApplication::instance())
        delete qApp->findChild<QTimer *>(QStringLiteral("kivofindhost-poll"), Qt::FindDirectChildrenOnly);
    FRun = nullptr;
    FDrive = {};
    return run;
}

void TKivoFindHost::Choose(QWidget *dialog, const QString &list, int index)
{
    if (QComboBox *box = Find<QComboBox>(dialog, list))
        box->setCurrentIndex(index);
}

void TKivoFindHost::Type(QWidget *dialog, const QString &edit, const QString &text)
{
    if (QLineEdit *e = Find<QLineEdit>(dialog, edit))
        e->setText(text);
}

void TKivoFindHost::Click(QWidget *dialog, const QString &button)
{
    if (QAbstractButton *b = Find<QAbstractButton>(dialog, button))
        b->click();
}

void TKivoFindHost::SetRow(QWidget *dialog, int row, int field, const QString &from, const QString &to, int type,
                           int op)
{
    const QString n = QString::number(row);
    Choose(dialog, QStringLiteral("JvCB%1").arg(n), field);
    if (type >= 0)
        Choose(dialog, QStringLiteral("JvCB%1Typ").arg(n), type);
    Type(dialog, QStringLiteral("JvCB%1VON").arg(n), from);
    Type(dialog, QStringLiteral("JvCB%1BIS").arg(n), to);
    if (row > 1 && op >= 0)
        Choose(dialog, QStringLiteral("JvCB%1op").arg(n), op);
}

void TKivoFindHost::SetExcludeRow(QWidget *dialog, int row, int field, const QString &from, const QString &to, int type)
{
    const QString n = QString::number(row);
    Choose(dialog, QStringLiteral("JvNoCB%1").arg(n), field);
    if (type >= 0)
        Choose(dialog, QStringLiteral("JvNoCB%1Typ").arg(n), type);
    Type(dialog, QStringLiteral("JvNoCB%1VON").arg(n), from);
    Type(dialog, QStringLiteral("JvNoCB%1BIS").arg(n), to);
}

} // namespace kivo::test
