// The closing page on the manager page (X report and Z closing): its panel is the page itself, "Beenden" returns
// to the start page and a finished closing prints through the window's print entry point.
#include "office/managerpages.h"

#include "office/frmkassenabschluss.h"
#include "office/frmmanagerkassenbuch.h"
#include "office/frmmanagerkassenjournal.h"
#include "office/frmmanagerkassensturz.h"
#include "office/frmmanagermain.h"
#include "office/frmmanagerprotokoll.h"

namespace kivo {

namespace {

class TClosingPage : public IKIVOManagerModule, public IClosingPrint
{
public:
    TClosingPage(TDM1 &DataModule, IKIVOManagerHost &Host) : FHost(Host), FForm(DataModule)
    {
        FForm.setObjectName(QStringLiteral("pnlMain"));
        FForm.Printer = this;
        FForm.ManagerHost = &Host;
    }
    QWidget *Form() override { return &FForm; }
    QWidget *MainPanel() override { return &FForm; }
    void FormActivate(QObject *Sender) override { FForm.FormActivate(Sender); }
    void FormDeactivate(QObject *Sender) override { FForm.FormDeactivate(Sender); }
    bool CancelReport() const override { return FForm.CancelReport(); }
    void SetCallAsXProtocol(bool Value) override { FForm.SetCallAsXProtocol(Value); }
    void PrintClosing(qint32 ClosingId) override { FHost.PrintProtocol(ClosingId); }

private:
    IKIVOManagerHost &FHost;
    TfrmKassenabschluss FForm;
};

// A page whose form has the usual pnlMain, FormActivate and FormDeactivate; the window shows the main panel and
// gives it back to the form.
template <class TForm>
class TFormPage : public IKIVOManagerModule
{
public:
    template <class... Args>
    explicit TFormPage(Args &&...args) : FForm(std::forward<Args>(args)...)
    {
    }
    QWidget *Form() override { return &FForm; }
    QWidget *MainPanel() override { return FForm.pnlMain; }
    void FormActivate(QObject *Sender) override { FForm.FormActivate(Sender); }
    void FormDeactivate(QObject *Sender) override { FForm.FormDeactivate(Sender); }

private:
    TForm FForm;
};

// The receipt journal: the page calls its own print entry points through the host.
class TJournalPage : public IKIVOManagerModule
{
public:
    TJournalPage(TDM1 &DataModule, IKIVOManagerHost &Host) : FForm(DataModule, Host) {}
    QWidget *Form() override { return &FForm; }
    QWidget *MainPanel() override { return FForm.pnlMain; }
    void FormActivate(QObject *) override { FForm.FormActivate(); }
    void FormDeactivate(QObject *) override { FForm.FormDeactivate(); }

private:
    TfrmManagerKassenjournal FForm;
};

} // namespace

std::unique_ptr<IKIVOManagerModule> MakeManagerPage(TDM1 &DataModule, IKIVOManagerHost &Host, TManagerModul Kind)
{
    if (Kind == mmXBon || Kind == mmZBon)
        return std::make_unique<TClosingPage>(DataModule, Host);
    if (Kind == mmKassenbuch)
        return std::make_unique<TFormPage<TfrmManagerKassenbuch>>(DataModule, &Host);
    if (Kind == mmKassenjournal)
        return std::make_unique<TJournalPage>(DataModule, Host);
    if (Kind == mmKassensturz)
        return std::make_unique<TFormPage<TfrmManagerKassensturz>>(DataModule, &Host);
    if (Kind == mmProtokoll)
        return std::make_unique<TFormPage<TfrmManagerProtokoll>>(DataModule);
    if (Kind == mmStartseite)
        return std::make_unique<TFormPage<TfrmManagerMain>>(DataModule);
    return nullptr;
}

} // namespace kivo
