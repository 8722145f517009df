// The closing page on the manager page: its panel is the page itself, and a finished closing prints through the
// window's print entry point.
#include "office/managerpages.h"

#include "office/frmkassenabschluss.h"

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

} // namespace

std::unique_ptr<IKIVOManagerModule> MakeManagerPage(TDM1 &DataModule, IKIVOManagerHost &Host, TManagerModul Kind)
{
    if (Kind == mmXBon)
        return std::make_unique<TClosingPage>(DataModule, Host);
    return nullptr;
}

} // namespace kivo
