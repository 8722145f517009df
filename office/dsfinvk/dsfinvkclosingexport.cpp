#include "office/dsfinvk/dsfinvkclosingexport.h"

#include "core/ikivomainwindow.h"
#include "core/iwaitwindow.h"
#include "core/tillsettings.h"
#include "office/dsfinvk/dsfinvkjobs.h"
#include "office/dsfinvk/dsfinvktse.h"
#include "platform/db/command.h"
#include "platform/db/dberror.h"

#include <QLoggingCategory>

namespace kivo::office::dsfinvk {

Q_DECLARE_LOGGING_CATEGORY(lcDsfinvk)

namespace {

class DataModuleScreen : public IDSFinVKScreen
{
public:
    explicit DataModuleScreen(TDM1 &dm) : m_dm(dm) {}
    void ShowWait(const QString &Text) override
    {
        if (m_dm.frmWarten)
            m_dm.frmWarten->ShowWait(Text);
    }
    void CloseWait() override
    {
        if (m_dm.frmWarten)
            m_dm.frmWarten->CloseWait();
    }
    void Error(const QString &Text) override
    {
        qCWarning(lcDsfinvk) << Text;
        ShowMessageDialog(m_dm.frmDialog, peError, QString(Text).replace(u"\r\n"_qs, u"\r"_qs).toHtmlEscaped());
    }
    void SetTSEStatus(const QString &Markup) override
    {
        if (m_dm.MainWindow)
            m_dm.MainWindow->TSEStatus(Markup);
    }

private:
    TDM1 &m_dm;
};

} // namespace

bool TDSFinVKClosingExport::ExportAfterClosing(qint32 ClosingId, const TKasseTSE &)
{
    AfterClosingSettings s;
    int till = 0;
    if (TTillSettings *t = FDM.frmSettings) {
        s.UseTSE = t->UseTSE();
        s.TSEDoExport = t->TSEDoExport();
        s.TSEExportVerzeichnis = t->TSEExportVerzeichnis();
        s.TSEMount = t->TSEMount();
        till = t->CashRegisterNumber.toInt();
    }
    if (FDM.Clients)
        s.PublicDirectory = FDM.Clients->Settings.PublicDirectory;
    DataModuleScreen screen(FDM);
    int zNumber = 0;
    try {
        db::Command cmd(&FDM.Connection);
        cmd.lines().SetText(QStringLiteral("SELECT LFD_NUMMER FROM KASSE_ABSCHLUSS WHERE REC_ID=:ID"));
        cmd.ParamByName(QStringLiteral("ID")).SetAsInteger(ClosingId);
        QSqlQuery q = FDM.Connection.execute(cmd.build());
        if (q.next())
            zNumber = q.value(0).toString().trimmed().toInt();
    } catch (const db::DbError &e) {
        screen.Error(QStringLiteral("Fehler:") + e.message());
        return true;
    }
    TDM1DSFinVKTse tse(FDM);
    FDM.SetTSE(nullptr);
    return office::dsfinvk::ExportAfterClosing(FDM.Connection, s, ClosingId, zNumber, till, screen, &tse,
                                               ExportDirectory);
}

} // namespace kivo::office::dsfinvk
