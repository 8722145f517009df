// The three entry points of kivofind. Nothing thrown inside the plug-in crosses into the host: each entry point
// catches it, logs it, and a command then answers false with the host's text pointer untouched.
#include "plugin/kivofind.h"

#include "plugin/forms/adrsuchform.h"
#include "plugin/forms/artsuchform.h"
#include "plugin/logic/findlog.h"
#include "plugin/logic/hostinterface.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include <exception>
#include <memory>

#include <unistd.h>

namespace {

using namespace kivo::find;

// The text of the last confirmed search; its characters are what the host's pointer shows.
QString &SearchResult()
{
    static QString text;
    return text;
}

// The application object the plug-in makes when the host has none; deleted when the library is unloaded.
std::unique_ptr<QApplication> &OwnApplication()
{
    static std::unique_ptr<QApplication> app;
    return app;
}

// The process's main thread: on Linux its thread id is the process id.
bool OnMainThread()
{
    return gettid() == getpid();
}

bool EnsureApplication()
{
    QCoreApplication *existing = QCoreApplication::instance();
    if (!existing) {
        // An application made on another thread would tie every later dialog to that thread and end with it
        // being destroyed from the wrong one at exit.
        if (!OnMainThread()) {
            qCWarning(lcFind) << "A search was called outside the host's main thread; it is not shown.";
            return false;
        }
        static int argc = 1;
        static char name[] = "kivofind";
        static char *argv[] = {name, nullptr};
        OwnApplication() = std::make_unique<QApplication>(argc, argv);
        return true;
    }
    if (!qobject_cast<QApplication *>(existing)) {
        qCWarning(lcFind) << "The host runs no widget application; the search dialog cannot be shown.";
        return false;
    }
    if (existing->thread() != QThread::currentThread()) {
        qCWarning(lcFind) << "A search was called outside the host's user-interface thread; it is not shown.";
        return false;
    }
    return true;
}

template <typename Form> bool RunSearch(const char16_t **Text)
{
    if (!EnsureApplication())
        return false;
    // Owned by the host's active window, so that it is centred on it; freed here in every case.
    std::unique_ptr<Form> form = std::make_unique<Form>(QApplication::activeWindow());
    const QPointer<Form> alive(form.get());
    const int result = form->exec();
    if (!alive) {
        // The owner window was closed during the search and took the dialog with it.
        (void)form.release();
        return false;
    }
    if (result != QDialog::Accepted)
        return false;
    SearchResult() = form->ConditionText();
    if (Text)
        *Text = reinterpret_cast<const char16_t *>(SearchResult().utf16());
    return true;
}

void LogFailure(const char *where, const char *what)
{
    qCWarning(lcFind) << where << "failed:" << what;
}

const char16_t kName[] = u"Suche-Plugin";
const char16_t kVendor[] = u"KIVO";
const char16_t kProduct[] = u"KIVO-OFFICE";
const char16_t kMarker[] = u"***";

} // namespace

extern "C" void KivoPluginInfo(TPluginInfo *Info, void *Extra, void *Reserved)
{
    if (!Info)
        return;
    Info->Name = kName;
    Info->Vendor = kVendor;
    Info->Number = 1000;
    Info->Product = kProduct;
    Info->Marker = kMarker;
}

extern "C" void KivoPluginInit(void *Reserved, void *Slot0, void *Slot1, void *Slot2, void *Slot3, void *Slot4,
                               void *Slot5, void *Slot6, void *Slot7, void *Slot8, void *Slot9, void *Slot10,
                               void *Slot11, void *Slot12, void *Slot13, void *Slot14, void *Slot15, void *Slot16,
                               void *Slot17, void *Slot18, void *Slot19)
{
    HostInterface().Slots = {Slot0,  Slot1,  Slot2,  Slot3,  Slot4,  Slot5,  Slot6,  Slot7,  Slot8,  Slot9,
                             Slot10, Slot11, Slot12, Slot13, Slot14, Slot15, Slot16, Slot17, Slot18, Slot19};
}

extern "C" bool KivoPluginExecCmd(int32_t CmdA, int32_t CmdB, void *Reserved, const char16_t **Text)
{
    try {
        if (CmdA == 200 && CmdB == 210)
            return RunSearch<TAdrSuchForm>(Text);
        if (CmdA == 100 && CmdB == 110)
            return RunSearch<TArtSuchForm>(Text);
        return false;
    } catch (const std::exception &e) {
        LogFailure("KivoPluginExecCmd", e.what());
    } catch (...) {
        LogFailure("KivoPluginExecCmd", "unknown exception");
    }
    return false;
}
