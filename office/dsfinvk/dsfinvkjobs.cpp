#include "office/dsfinvk/dsfinvkjobs.h"

#include "office/dsfinvk/kivodsfinvk.h"
#include "platform/db/command.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"

#include <QDir>
#include <QLoggingCategory>

namespace kivo::office::dsfinvk {

Q_LOGGING_CATEGORY(lcDsfinvk, "kivo.office.dsfinvk")

namespace {
const QString kTseRange =
    QStringLiteral("SELECT MIN(TSE_TANR) AS VON, MAX(TSE_TANR) AS BIS, MAX(KASSEN_SERNUM) AS CLIENT_ID FROM TSE_LOG "
                   "WHERE TYP_FLAG='E' AND TSE_TANR>-1 AND KASSEN_SERNUM=:CLIENT_ID");
}

TSERange ReadTSERange(db::Connection &Db, const QString &ClientId, bool ByClosing, int KassenabschlussId,
                      const QDate &Von, const QDate &Bis)
{
    db::Command cmd(&Db);
    if (ByClosing) {
        cmd.lines().SetText(kTseRange + QStringLiteral(" AND Z_NR=:Z_NR"));
        cmd.ParamByName(QStringLiteral("Z_NR")).SetAsInteger(KassenabschlussId);
    } else {
        cmd.lines().SetText(kTseRange + QStringLiteral(" AND DATE(BON_START)>=:VON AND DATE(BON_ENDE)<=:BIS"));
        cmd.ParamByName(QStringLiteral("VON")).SetAsDate(Von);
        cmd.ParamByName(QStringLiteral("BIS")).SetAsDate(Bis);
    }
    cmd.ParamByName(QStringLiteral("CLIENT_ID")).SetAsString(ClientId);
    QSqlQuery q = Db.execute(cmd.build());
    TSERange r;
    if (q.next() && !(q.value(0).isNull() && q.value(1).isNull() && q.value(2).isNull())) {
        r.Found = true;
        r.Von = q.value(0).toLongLong();
        r.Bis = q.value(1).toLongLong();
        r.ClientId = q.value(2).toString();
    }
    return r;
}

bool ForceDirectories(const QString &Folder)
{
    return QDir().mkpath(Folder) && QDir(Folder).exists();
}

QString AfterClosingYearFolder(bool UseTSE, const QString &TSEExportVerzeichnis, const QString &PublicDirectory,
                               const QDateTime &Now)
{
    const QString year = Now.toString(QStringLiteral("yyyy"));
    if (UseTSE)
        return QDir(TSEExportVerzeichnis).filePath(year);
    return QDir(QDir(PublicDirectory).filePath(QStringLiteral("TSEExport"))).filePath(year);
}

QString AfterClosingFolder(const QString &YearFolder, int ZNummer, int Kassennummer, const QDateTime &Now)
{
    return QDir(YearFolder)
        .filePath(QStringLiteral("TSEExport_%1_KASSE_%2_%3")
                      .arg(ZNummer)
                      .arg(Kassennummer)
                      .arg(Now.toString(QStringLiteral("yyyy_MM_dd_hh_mm"))));
}

bool ExportAfterClosing(db::Connection &Db, const AfterClosingSettings &Settings, int AbschlussId, int ZNummer,
                        int Kassennummer, IDSFinVKScreen &Screen, IDSFinVKTse *Tse, QString &ExportDirectory,
                        const QDateTime &Now)
{
    auto cannotCreate = [&Screen](const QString &folder) {
        Screen.Error(QStringLiteral("Verzeichnis:\r\n") + folder + QStringLiteral("\r\nkann nicht erstellt werden!"));
    };
    ExportDirectory =
        AfterClosingYearFolder(Settings.UseTSE, Settings.TSEExportVerzeichnis, Settings.PublicDirectory, Now);
    if (!ForceDirectories(ExportDirectory)) {
        cannotCreate(ExportDirectory);
        return true;
    }
    ExportDirectory = AfterClosingFolder(ExportDirectory, ZNummer, Kassennummer, Now);
    if (!ForceDirectories(ExportDirectory)) {
        cannotCreate(ExportDirectory);
        return true;
    }
    bool waiting = true;
    Screen.ShowWait(QStringLiteral("Einen Moment bitte.\r\nTSEExport wird durchgeführt!"));
    try {
        TKIVODSFINVK exporter(&Db);
        exporter.SetExportPath(ExportDirectory);
        exporter.DoExport(AbschlussId);
    } catch (const EDSFinVK &e) {
        // The closing is written; its export can be repeated from the journal's export dialog.
        qCWarning(lcDsfinvk) << "DSFinV-K export after closing" << AbschlussId << "failed:" << e.message();
        Screen.CloseWait();
        waiting = false;
        Screen.Error(QStringLiteral("Fehler:") + e.message());
    } catch (const db::DbError &e) {
        qCWarning(lcDsfinvk) << "DSFinV-K export after closing" << AbschlussId << "failed:" << e.message();
        Screen.CloseWait();
        waiting = false;
        Screen.Error(QStringLiteral("Fehler:") + e.message());
    }
    if (Settings.UseTSE && Settings.TSEDoExport && Tse) {
        const QString tar = QDir(ExportDirectory)
                                .filePath(QStringLiteral("tse_export_") +
                                          Now.toString(QStringLiteral("yyyy_MM_dd_hh_mm")) + QStringLiteral(".tar"));
        int code = 0;
        QString message;
        if (!Tse->ExportAll(Settings.TSEMount, tar, code, message)) {
            if (waiting)
                Screen.CloseWait();
            waiting = false;
            Screen.Error(QStringLiteral("TSE Fehler (%1) ").arg(code) + message +
                         QStringLiteral("\r\nTSE-Sicherung kann nicht durchgeführt werden!"));
            Screen.SetTSEStatus(QStringLiteral("<FONT color=\"clRed\">Fehler (%1) ").arg(code) + message +
                                QStringLiteral("</FONT>"));
        }
    }
    if (waiting)
        Screen.CloseWait();
    return true;
}

} // namespace kivo::office::dsfinvk
