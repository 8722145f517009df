// The closing page on the manager page: its panel is the page itself, and a finished closing prints through the
// window's print entry point.
#include "office/managerpages.h"

#include "office/frmkassenabschluss.h"
#include "office/frmmanagerkassenbuch.h"

namespace kivo {

namespace {

class TClosingPage : public IKIVOManagerModule, public IClosingPrint
{
public:
    TClosingPage(TDM1 &DataModule, IKIVOManagerHost &Host) : FHost(Host), FForm(DataModule)
    {
        FForm.setObjectName(QStringLiteral("pnlMain"));
        FForm.Printer = this;
    }
    QWidget *Form() override { return &FForm; }
    QWidget *MainPanel() override { return &FForm; }
    void FormActivate(QObject *) override {}
    void FormDeactivate(QObject *) override {}
    void PrintClosing(qint32 ClosingId) override { FHost.PrintProtocol(ClosingId); }

private:
    IKIVOManagerHost &FHost;
    TfrmKassenabschluss FForm;
};

// The cash book: the window shows its main panel and gives it back to the form.
class TCashBookPage : public IKIVOManagerModule
{
public:
    TCashBookPage(TDM1 &DataModule, IKIVOManagerHost &Host) : FForm(DataModule, &Host) {}
    QWidget *Form() override { return &FForm; }
    QWidget *MainPanel() override { return FForm.pnlMain; }
    void FormActivate(QObject *Sender) override { FForm.FormActivate(Sender); }
    void FormDeactivate(QObject *Sender) override { FForm.FormDeactivate(Sender); }

private:
    TfrmManagerKassenbuch FForm;
};

} // namespace

std::unique_ptr<IKIVOManagerModule> MakeManagerPage(TDM1 &DataModule, IKIVOManagerHost &Host, TManagerModul Kind)
{
    if (Kind == mmXBon)
        return std::make_unique<TClosingPage>(DataModule, Host);
    if (Kind == mmKassenbuch)
        return std::make_unique<TCashBookPage>(DataModule, Host);
    return nullptr;
}

} // namespace kivo
