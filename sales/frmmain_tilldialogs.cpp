// The sales window and its till dialogs: the parked receipts (list, counts in the status bar), the serial-number
// dialogs, the variant chooser, and the instances of the dialogs that live for the whole run.
#include "core/dm1.h"
#include "core/forms/frmlogin.h"
#include "core/kivoclients.h"
#include "fiscal/kivokasse.h"
#include "platform/db/dberror.h"
#include "platform/rtl/format.h"
#include "sales/frmartinfo.h"
#include "sales/frmgeparktebons.h"
#include "sales/frmmain.h"
#include "sales/frmserialnumbers.h"
#include "sales/frmvariants.h"
#include "sales/isalescommands.h"
#include "sales/parkedreceipts.h"
#include "sales/saleslog.h"
#include "ui/vexacolor.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace kivo {

struct TfrmMain::TTillDialogs
{
    std::unique_ptr<TfrmGeparkteBons> Parked;
    std::unique_ptr<TfrmSerialNumbers> Serial;
    std::unique_ptr<TfrmSerialNumbersBack> SerialBack;
    std::unique_ptr<TfrmSuppliesSpare> Supplies;
    std::unique_ptr<TfrmArtInfo> ArtInfo;
};

namespace {
// the receipts of a till number, the logged-in user's and the others', counted in one statement
const char *const kTermIdCountSql =
    "SELECT IFNULL(SUM(MA_ID=:MA_ID),0) AS OWN_COUNT, IFNULL(SUM(MA_ID<>:MA_ID),0) AS OTHERS_COUNT FROM JOURNAL "
    "WHERE QUELLE=13 AND QUELLE_SUB=2 AND TERM_ID=:TERM_ID";
} // namespace

TfrmGeparkteBons *TfrmMain::ParkedReceiptsForm()
{
    if (!FTillDialogs)
        FTillDialogs = std::make_shared<TTillDialogs>();
    if (!FTillDialogs->Parked)
        FTillDialogs->Parked = std::make_unique<TfrmGeparkteBons>(DM, *this, this);
    return FTillDialogs->Parked.get();
}

TfrmSerialNumbers *TfrmMain::SerialNumbersForm()
{
    if (!FTillDialogs)
        FTillDialogs = std::make_shared<TTillDialogs>();
    if (!FTillDialogs->Serial)
        FTillDialogs->Serial = std::make_unique<TfrmSerialNumbers>(DM, this);
    return FTillDialogs->Serial.get();
}

TfrmSerialNumbersBack *TfrmMain::SerialNumbersBackForm()
{
    if (!FTillDialogs)
        FTillDialogs = std::make_shared<TTillDialogs>();
    if (!FTillDialogs->SerialBack)
        FTillDialogs->SerialBack = std::make_unique<TfrmSerialNumbersBack>(DM, this);
    return FTillDialogs->SerialBack.get();
}

TfrmSuppliesSpare *TfrmMain::SuppliesSpareForm()
{
    if (!FTillDialogs)
        FTillDialogs = std::make_shared<TTillDialogs>();
    if (!FTillDialogs->Supplies)
        FTillDialogs->Supplies = std::make_unique<TfrmSuppliesSpare>(DM, this);
    return FTillDialogs->Supplies.get();
}

TfrmArtInfo *TfrmMain::ArtInfoForm()
{
    if (!FTillDialogs)
        FTillDialogs = std::make_shared<TTillDialogs>();
    if (!FTillDialogs->ArtInfo)
        FTillDialogs->ArtInfo = std::make_unique<TfrmArtInfo>(DM, *this, this);
    return FTillDialogs->ArtInfo.get();
}

bool TfrmMain::ShowSerialNumberDialog(bool Return, const TSerialNumberRequest &Request)
{
    TfrmSerialNumbersBase *form = Return ? static_cast<TfrmSerialNumbersBase *>(SerialNumbersBackForm())
                                         : static_cast<TfrmSerialNumbersBase *>(SerialNumbersForm());
    if (!Return)
        SerialNumbersForm()->SetSerialNumberCountReturn(FSerialNumberCountReturn);
    form->lblArticleNumber->setText(Request.ArticleNumber);
    form->lblMatchcode->setText(Request.Matchcode);
    form->SetArticleId(Request.ArticleId);
    form->SetJournalId(Request.JournalId);
    form->SetJournalPosId(Request.JournalPosId);
    form->SetSerialNumberCount(Request.SerialNumberCount);
    return form->ShowModal() == mrOk;
}

qint32 TfrmMain::GetTermIdCount(qint32 ID, bool AllParkedReceipt)
{
    qint32 own = 0, others = 0;
    GetTermIdCounts(ID, own, others);
    return AllParkedReceipt ? others : own;
}

void TfrmMain::GetTermIdCounts(qint32 ID, qint32 &Own, qint32 &Others)
{
    // one query for the run: the header's every post asks for the counts
    if (!FTermIdCountQuery) {
        FTermIdCountQuery = DM.GetQuery();
        FTermIdCountQuery->SQL().SetText(QString::fromLatin1(kTermIdCountSql));
    }
    db::Query *q = FTermIdCountQuery.get();
    q->Close();
    q->ParamByName(u"TERM_ID"_s).SetAsInteger(ID);
    q->ParamByName(u"MA_ID"_s).SetAsInteger(DM.Clients->Settings.ActiveUserId);
    q->Open();
    Own = q->Fields(0).AsInteger();
    Others = q->Fields(1).AsInteger();
    q->Close();
}

// ---- the window's commands ---------------------------------------------------------------------------------------

void TSalesCommands::UpdateParkedReceiptText()
{
    TfrmMain &m = FMain;
    if (!m.DM.Clients || !m.DM.Connection.Connected())
        return;
    qint32 own = 0, others = 0;
    try {
        m.GetTermIdCounts(parked::kParkedTermId, own, others);
    } catch (const db::DbError &e) {
        qCWarning(lcSales) << "the parked receipts could not be counted:" << e.message();
        return;
    }
    const QString text =
        u"<b>"_s + u" "_s + rtl::Format(u"eigene / andere geparkte Bons (%d / %d)"_s, {own, others}) + u"</b>"_s;
    // the panel is converted and set again only for other counts (the header's every post asks for them)
    if (m.FStatus.size() > 3 && (text != m.FParkedCountText || m.FStatus.at(3)->text().isEmpty())) {
        m.FStatus.at(3)->setText(VexaHtmlToQt(text));
        m.FParkedCountText = text;
    }
    if (m.btnParkedReceipt)
        m.btnParkedReceipt->setEnabled((own > 0 || others > 0) && m.CanOpen(10107) && !m.DM.Trainingsmodus());
    if (m.miParkedReceipt)
        m.miParkedReceipt->setEnabled(m.btnParkedReceipt && m.btnParkedReceipt->isEnabled());
}

void TSalesCommands::ShowParkedReceipts()
{
    TfrmMain &m = FMain;
    if (!m.btnParkedReceipt || !m.btnParkedReceipt->isEnabled())
        return;
    if (m.ItemCount() > 0) {
        m.ShowMessage(peInfo, u"Es befinden sich noch Positionen im aktuellen Bon!\r\n\r\nSie können erst auf geparkte "
                              "Bons zugreifen, wenn Sie:\r\n1. den Bon parken oder\r\n2. den Bon fertigstellen "
                              "oder\r\n3. den Bon stornieren."_s);
        return;
    }
    m.SetControlEnabled(TMainControl::btnPay, false);
    TfrmGeparkteBons *form = m.ParkedReceiptsForm();
    form->SetCashRegisterNumber(m.TillNumber());
    form->SetUserId(m.DM.Clients->Settings.ActiveUserId);
    form->SetRecordId(m.DM.qryJournal.Active() && !m.DM.qryJournal.IsEmpty()
                          ? m.DM.qryJournal.FieldByName(u"REC_ID"_s).AsInteger()
                          : -1);
    form->SetShowInside(false);
    if (form->ShowModal() == mrOk) {
        try {
            // the till's receipt is now the taken-over one, or its own with the moved lines
            m.DM.qryJournal.Close();
            m.DM.qryItems.Close();
            m.DM.qryJournal.ParamByName(u"TID"_s).SetAsInteger(m.TillNumber());
            m.DM.qryJournal.Open();
            if (m.FKasse && !m.DM.qryJournal.IsEmpty()) {
                m.FKasse->SetRecordId(m.DM.qryJournal.FieldByName(u"REC_ID"_s).AsInteger());
                m.FKasse->UpdateReceiptPositionNumber();
            }
            if (m.DM.qryItems.Active())
                m.DM.qryItems.Refresh();
            m.DM.qryItemsAfterPost();
            if (form->IsTransferPosition())
                m.SetAddress(m.DM.qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger());
        } catch (const db::DbError &e) {
            m.ShowMessage(peError, VexaHtmlEscape(e.message()));
        }
        m.RefreshSum();
    }
    m.SetControlEnabled(TMainControl::btnPay, true);
    UpdateParkedReceiptText();
}

qint32 TSalesCommands::ShowVariants(qint32 ArticleId, qint32 PriceLevel, bool Gross)
{
    TfrmVariants form(FMain.DM, &FMain);
    form.SetArticleId(ArticleId);
    form.SetPriceLevel(PriceLevel);
    form.SetGross(Gross);
    return form.ShowModal() == mrOk ? form.Result() : -1;
}

} // namespace kivo
