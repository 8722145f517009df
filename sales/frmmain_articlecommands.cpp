// The article commands of the sales window: the article information on the current line's article or on a typed
// number or barcode, the accessories and spare parts of the current line's article, and the articles of a
// package.
#include "sales/frmmain.h"

#include "core/dm1.h"
#include "core/forms/frmeinstellungen.h"
#include "core/forms/frmlogin.h"
#include "core/kivoarticle.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "sales/frmartinfo.h"
#include "sales/frmvariants.h"
#include "ui/vexacolor.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// The articles of a package; free and text lines have no article and are not added.
const char *const kPackageLinesSql =
    "SELECT ARTIKEL_ID,ARTIKELTYP,KURZTEXT,MENGE,EPREIS FROM ARTIKEL_PAKETE_POS WHERE PAKET_ID=:ID AND ARTIKEL_ID > 0";

} // namespace

void TfrmMain::btnArtInfoClick()
{
    if (!FSettingsForm)
        return;
    TfrmArtInfo *form = ArtInfoForm();
    form->SetPriceLevel(FSettingsForm->Settings().PriceLevel());
    // the price agreed with the receipt's customer; a cash sale has none
    const db::Query &journal = DM.qryJournal;
    const qint32 customer =
        journal.Active() && !journal.IsEmpty() ? qint32(journal.FieldByName(u"ADDR_ID"_s).AsInteger()) : -1;
    form->SetKundenId(customer > 0 ? customer : -1);
    const QString input = edInput->text().trimmed();
    try {
        if (input.isEmpty()) {
            // the current line's article; without lines the window opens empty for a lookup of its own
            form->SetInputText(ItemCount() > 0 ? DM.qryItems.FieldByName(u"ARTNUM"_s).AsString() : QString());
            if (!form->InputText().isEmpty())
                form->GetInfo();
            form->ShowModal();
        } else {
            form->SetInputText(input);
            const int found = form->GetInfo();
            if (found == 1)
                form->ShowModal();
            else
                form->ReportMatches(found);
        }
    } catch (const db::DbError &e) {
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }
    edInput->clear();
    form->SetInputText(QString());
}

void TfrmMain::SpareSuppliesClick(int Tag)
{
    db::Query &items = DM.qryItems;
    if (FIsInvoice || !FArticle || !FSettingsForm || ItemCount() == 0 || (Tag != 1 && Tag != 2))
        return;
    const QString type = Tag == 1 ? u"ZUB"_s : u"ERS"_s;
    try {
        qint32 parent = -1;
        if (!FArticle->IsSpareSuppliesItem(items.FieldByName(u"ARTIKEL_ID"_s).AsInteger(), type, parent))
            return;
        // the line's quantity before the new line moves the cursor
        const double lineQuantity = items.FieldByName(u"MENGE"_s).AsFloat();
        const db::Query &journal = DM.qryJournal;
        const bool customer = journal.FieldByName(u"ADDR_ID"_s).AsInteger() >= 1;
        TfrmSuppliesSpare *form = SuppliesSpareForm();
        form->SetArticleType(type);
        form->SetArticleId(parent);
        form->SetGross(DM.Gross());
        form->SetPriceLevel(customer ? qint32(journal.FieldByName(u"PR_EBENE"_s).AsInteger())
                                     : FSettingsForm->Settings().PriceLevel());
        if (form->ShowModal() != mrOk || form->ArticleId() < 1)
            return;
        AddArticle(form->ArticleId(), nullptr, lineQuantity * form->Quantity());
    } catch (const db::DbError &e) {
        ShowMessage(peError, VexaHtmlEscape(e.message()));
    }
    DM.qryItemsAfterScroll();
}

void TfrmMain::SuchePaket()
{
    if (FIsInvoice || !FSettingsForm)
        return;
    TfrmPaket form(DM, this);
    if (form.ShowModal() != mrOk || form.PaketId() <= 0)
        return;
    // the pending quantity counts for the whole package (adding the first article sets it back to 1)
    const double factor = FQuantity == 0 ? 1.0 : FQuantity;
    QList<std::pair<qint32, double>> articles;
    try {
        const std::unique_ptr<db::Query> q = DM.GetQuery();
        q->SQL().SetText(QString::fromUtf8(kPackageLinesSql));
        q->ParamByName(u"ID"_s).SetAsInteger(form.PaketId());
        q->Open();
        for (q->First(); !q->Eof(); q->Next())
            if (const qint32 article = q->FieldByName(u"ARTIKEL_ID"_s).AsInteger(); article > 0)
                articles.append({article, q->FieldByName(u"MENGE"_s).AsFloat() * factor});
    } catch (const db::DbError &e) {
        ShowMessage(peError, VexaHtmlEscape(e.message()));
        return;
    }
    for (const auto &[article, quantity] : articles)
        AddArticle(article, nullptr, quantity);
}

} // namespace kivo
