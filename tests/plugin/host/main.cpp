// kivofind_host: runs one command of the plug-in in a process without an application object of its own, as a
// host that is no Qt program would. Prints what happened, one "name=value" line each:
//   kivofind_host <library> <CmdA> <CmdB> ok|cancel [thread]
// With "thread" the host makes the same call from a second thread first (the "thread-" lines), then from its
// main thread.
#include "tests/plugin/host/kivofindhost.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>

#include <cstdio>
#include <cstdlib>
#include <thread>

using kivo::test::TKivoFindHost;

int main(int argc, char **argv)
{
    if (argc != 5 && !(argc == 6 && QByteArray(argv[5]) == "thread")) {
        std::fprintf(stderr, "usage: kivofind_host <library> <CmdA> <CmdB> ok|cancel [thread]\n");
        return 2;
    }
    const bool ok = QByteArray(argv[4]) == "ok";
    std::printf("app-before=%d\n", QCoreApplication::instance() ? 1 : 0);
    TKivoFindHost host(QString::fromLocal8Bit(argv[1]));
    if (!host.Loaded()) {
        std::fprintf(stderr, "%s\n", qPrintable(host.LoadError()));
        return 2;
    }
    host.Init();
    if (argc == 6) {
        TKivoFindHost::Run fromThread;
        std::thread worker([&] { fromThread = host.Exec(std::atoi(argv[2]), std::atoi(argv[3])); });
        worker.join();
        std::printf("thread-result=%d\n", fromThread.Result ? 1 : 0);
        std::printf("thread-text-written=%d\n", fromThread.TextWritten ? 1 : 0);
        std::printf("thread-app=%d\n", QCoreApplication::instance() ? 1 : 0);
    }
    const TKivoFindHost::Run run = host.Exec(std::atoi(argv[2]), std::atoi(argv[3]), [ok](QDialog *dialog) {
        const QString name = dialog->findChild<QAbstractButton *>(QStringLiteral("BitBtn1"))
                                 ? QStringLiteral("BitBtn1")
                                 : QStringLiteral("KIVOToolbutton1");
        TKivoFindHost::SetRow(dialog, 1, 1, QStringLiteral("A*"));
        TKivoFindHost::Click(dialog, ok ? name : QStringLiteral("KIVOToolbutton2"));
    });
    std::printf("dialog=%d\n", run.DialogSeen ? 1 : 0);
    std::printf("result=%d\n", run.Result ? 1 : 0);
    std::printf("text=%s\n", run.Text.toUtf8().constData());
    std::printf("app-during=%d\n", QCoreApplication::instance() ? 1 : 0);
    host.Unload();
    std::printf("app-after=%d\n", QCoreApplication::instance() ? 1 : 0);
    return 0;
}
