// The sales window's own implementation of the commands of its later parts.
#include "core/dm1.h"
#include "platform/db/query.h"
#include "sales/frmarticle.h"
#include "sales/frmmain.h"
#include "sales/frmtse.h"
#include "sales/isalescommands.h"
#include "sales/saleslog.h"

namespace kivo {

void TSalesCommands::NotInThisBuild(const QString &What)
{
    FMain.ShowMessage(peInfo, What + QStringLiteral(" ist in dieser Ausgabe der Kasse noch nicht enthalten."));
}

void TSalesCommands::SetAddress(qint32 AddressId)
{
    FMain.SetAddress(AddressId);
}

void TSalesCommands::SelectCustomer()
{
    FMain.SelectCustomer();
}

qint32 TSalesCommands::GetCustomerIdByNumber(const QString &Number)
{
    return FMain.GetCustomerIdByNumber(Number);
}

void TSalesCommands::ShowInvoiceInfo(qint32 Quelle)
{
    FMain.ShowInvoiceInfo(Quelle);
}

void TSalesCommands::MakeCollectReceipt()
{
    FMain.MakeCollectReceipt();
}

void TSalesCommands::CheckRKSVRegistration()
{
    FMain.CheckRKSVRegistration();
}

void TSalesCommands::miChangeClientClick()
{
    FMain.miChangeClientClick();
}

void TSalesCommands::ShowTSESetup(bool Erstpruefung)
{
    TTillSettings *settings = FMain.frmSettings();
    if (!settings)
        return;
    TfrmTSE dialog(FMain.DM, *settings, &FMain);
    dialog.SetErstpruefung(Erstpruefung);
    dialog.exec();
}

void TSalesCommands::miRegisterSettingsClick()
{
    FMain.ShowSettingsDialog();
}

void TSalesCommands::ParkReceipt()
{
    FMain.ParkReceipt(nullptr);
}

} // namespace kivo
