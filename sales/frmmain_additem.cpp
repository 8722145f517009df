// How input becomes receipt lines: AddItem interprets one input text, AddArticle puts one article onto the open
// receipt (sales lock, age check, variants, VAT check, merging, prices, in-store codes, extended input, the first
// line's TSE start), and the article search is opened for what was not found.
#include "sales/frmmain.h"

#include "core/dm1.h"
#include "core/forms/frmeinstellungen.h"
#include "core/forms/frmlogin.h"
#include "core/kivoarticle.h"
#include "core/kivoclients.h"
#include "core/kivotax.h"
#include "fiscal/kivoean.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/format.h"
#include "sales/frmarticle.h"
#include "sales/saleslog.h"
#include "ui/dialoginputform.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
const QString kNoRights = QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.");
const QString kCustomerNeeded =
    QStringLiteral("Es muss ein Kunde zugewiesen sein!\n\rKundennummerneingabe in der Form von Kxxxx (z.B. K1000)");
const QString kAgeQuestion =
    QStringLiteral("Dieser Artikel unterliegt einer Altersbeschränkung.\r\nMöchten Sie den Vorgang fortsetzen?");

// The article with its trade group, price rows, ordered and reserved quantities and unit.
const char *const kArticleSql =
    "SELECT A.REC_ID, A.EK_PREIS, A.VK1, A.VK2, A.VK3, A.VK4, A.VK5, A.VK1B, A.VK2B, A.VK3B, A.VK4B, A.VK5B, "
    "A.MENGE_AKT, A.RABGRP_ID, A.ALTTEIL_FLAG, A.NO_RABATT_FLAG, A.NO_PROVISION_FLAG, A.NO_BEZEDIT_FLAG, "
    "A.NO_VK_FLAG, A.NO_EK_FLAG, A.SN_FLAG, A.PROVIS_PROZ, A.STEUER_CODE, A.ERLOES_KTO, A.AUFW_KTO, A.FSK18_FLAG, "
    "A.ARTNUM, A.ERSATZ_ARTNUM, A.MATCHCODE, A.WARENGRUPPE, A.BARCODE, A.ARTIKELTYP, A.KAS_NAME, A.PR_EINHEIT, "
    "A.VPE, A.LAENGE, A.BREITE, A.HOEHE, A.GROESSE, A.DIMENSION, A.GEWICHT, A.INFO, A.KURZNAME, A.LANGNAME, "
    "A.FREITEXT, A.MENGE_FLAG, W.NAME AS KATEGORIE_NAME, W.NAME AS WARENGRUPPENNAME, P.PREIS, P.MENGE2, P.MENGE3, "
    "P.MENGE4, "
    "P.MENGE5, P.PREIS2, P.PREIS3, P.PREIS4, P.PREIS5, P.PREIS_TYP, P.ADRESS_ID, P.BESTNUM, "
    "(SELECT IFNULL(SUM(B.SUM_MENGE),0) FROM ARTIKEL_BDATEN B WHERE B.ARTIKEL_ID=A.REC_ID AND B.QUELLE=16) AS "
    "MENGE_BESTELLT, "
    "(SELECT IFNULL(SUM(B.SUM_MENGE),0) FROM ARTIKEL_BDATEN B WHERE B.ARTIKEL_ID=A.REC_ID AND B.QUELLE=13) AS "
    "MENGE_RESERVIERT, "
    "ME.BEZEICHNUNG AS ME_EINHEIT, ME.ME_CODE "
    "FROM ARTIKEL A LEFT JOIN WARENGRUPPEN W ON W.ID=A.WARENGRUPPE "
    "LEFT JOIN ARTIKEL_PREIS P ON P.ARTIKEL_ID=A.REC_ID "
    "LEFT JOIN MENGENEINHEIT ME ON ME.REC_ID=A.ME_ID "
    "WHERE A.REC_ID = :ARTICLE_ID "
    "GROUP BY A.REC_ID, P.PREIS_TYP, P.ADRESS_ID";

// A warning with OK and Cancel: true for OK.
bool askOkCancel(TDM1 &DM, const QString &Text)
{
    return ShowMessageDialog(DM.frmDialog, peWarning, Text, pdOKCancel) == prBtnOk;
}

// The price of a trade-group key: digits with one optional decimal comma and up to three decimals, a leading
// minus. False for any other text; TooManyDecimals for a fourth decimal.
bool parseTradeGroupPrice(const QString &Text, double &Price, bool &TooManyDecimals)
{
    TooManyDecimals = false;
    static const QRegularExpression valid(QStringLiteral("^-?[0-9]*(,[0-9]*)?$"));
    if (Text.isEmpty() || !valid.match(Text).hasMatch())
        return false;
    const bool negative = Text.startsWith(u'-');
    const QString body = negative ? Text.mid(1) : Text;
    const qsizetype comma = body.indexOf(u',');
    const QString whole = comma < 0 ? body : body.left(comma);
    const QString frac = comma < 0 ? QString() : body.mid(comma + 1);
    if (whole.isEmpty() && frac.isEmpty())
        return false;
    if (frac.size() > 3) {
        TooManyDecimals = true;
        return false;
    }
    const qint64 w = whole.isEmpty() ? 0 : whole.toLongLong();
    const qint64 f = frac.isEmpty() ? 0 : QString(frac + QStringLiteral("000")).left(3).toLongLong();
    const double value = double(w) + double(f) / 1000.0;
    Price = negative ? -value : value;
    return true;
}
} // namespace

void TfrmMain::BuildSearchSQL()
{
    const bool both = FSearchField == u"ARTNUMBARCODE";
    if (!FUserFieldSearch) {
        FQuerySearch = both ? u"(ARTNUM=:SEARCH) OR (BARCODE=:SEARCH)"_s : FSearchField + u"=:SEARCH"_s;
        return;
    }
    QString s = both ? u"(ARTNUM=:SEARCH) OR (BARCODE=:SEARCH) "_s : u'(' + FSearchField + u"=:SEARCH) "_s;
    for (int i = 1; i <= 10; ++i)
        s += u"OR (USERFELD_%1=:SEARCH)"_s.arg(i, 2, 10, QChar(u'0')) + (i < 10 ? u" "_s : QString());
    FQuerySearch = s;
}

QString TfrmMain::ArticleSql() const
{
    return QString::fromUtf8(kArticleSql);
}

void TfrmMain::AddItem(const QString &Input, qint32 TradeGroup, double Quantity)
{
    if (FArticleForm && FArticleForm->isVisible())
        return;
    if (!FSettingsForm)
        return;
    TTillSettings &settings = FSettingsForm->Settings();
    TKIVOClients &clients = *DM.Clients;
    if (settings.UseRKSV() && !settings.SigFail() && settings.CollectRecord() &&
        AskYesNo(u"Es bestehen Buchungen die während des Signaturausfalls erstellt wurden.<br>Sie müssen zuerst "
                 "einen Sammelbeleg erstellen!"_s)) {
        FCommands->MakeCollectReceipt();
        return;
    }
    QString text = Input.trimmed();
    if (!CheckOpeningBalance())
        return;
    if (text.isEmpty()) {
        PlaySound(stFatal);
        return;
    }
    text = text.toUpper();
    try {
        if (text.startsWith(u"KK")) {
            std::unique_ptr<db::Query> q = DM.GetQuery();
            q->SQL().SetText(u"SELECT ID FROM KARTEN WHERE GUID = :GUID AND TYP = 'K' "_s);
            q->ParamByName(u"GUID"_s).SetAsString(text);
            q->Open();
            if (!q->IsEmpty()) {
                FCommands->SetAddress(q->Fields(0).AsInteger());
                PlaySound(stInfo);
            } else {
                PlaySound(stFatal);
            }
            return;
        }
        if (FUseCustomer) {
            if (text.startsWith(u'K')) {
                const qint32 id = FCommands->GetCustomerIdByNumber(text.mid(1));
                if (id < 0)
                    FCommands->SelectCustomer();
                else
                    FCommands->SetAddress(id);
                return;
            }
            if (DM.qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger() <= 0) {
                ShowMessage(peError, kCustomerNeeded);
                return;
            }
        }
        if (TradeGroup < 1) {
            TKIVOEAN ean(clients, text, settings.WeightEAN(), settings.PriceEAN(), settings.UseInhouse5Digits());
            if (settings.UseMagazineScan() && ean.IsMagazine()) {
                const qint32 group = settings.MagazineTradeGroup();
                if (group == -1) {
                    ShowMessage(peError, u"Keine Warengruppe für Zeitschriften-Buchung angegeben."_s);
                    return;
                }
                if (ean.IsAgeRestricted() && !askOkCancel(DM, kAgeQuestion)) {
                    edInput->clear();
                    return;
                }
                AddItem(text, group, FQuantity);
                return;
            }
            if ((settings.UsePriceEAN() && ean.IsPriceEAN()) || (settings.UseWeightEAN() && ean.IsWeightEAN())) {
                if (ean.ArticleNumber() == u"-1") {
                    ShowMessage(peError,
                                u"Die Artikelnummer %1 wurde nicht gefunden !"_s.arg(ean.InputArticleNumber()));
                } else if (ean.ArticleNumber() == u"-2") {
                    ShowMessage(peError,
                                u"Die Artikelnummer %1 wurde mehrfach gefunden !"_s.arg(ean.InputArticleNumber()));
                } else {
                    FPendingInput = text;
                    AddArticle(ean.RecId(), nullptr, 1);
                    FPendingInput.clear();
                }
                return;
            }
            QString code = text;
            if (FExtendedInput > 0) {
                QString rest = text;
                CutToken(rest, u' ', code);
                FPendingInput = text;
            }
            db::Query &q = *FQuery;
            q.Close();
            q.SQL().SetText(u"SELECT REC_ID from ARTIKEL WHERE "_s + FQuerySearch + u" limit 0,2"_s);
            q.ParamByName(u"SEARCH"_s).SetAsString(code);
            q.Open();
            const int rows = q.RecordCount();
            const qint32 id = rows > 0 ? q.Fields(0).AsInteger() : -1;
            q.Close();
            if (rows == 1 && id > 0) {
                AddArticle(id, nullptr, FQuantity);
            } else if (rows >= 2) {
                PlaySound(stFatal);
                SearchItem();
            } else {
                PlaySound(stError);
                if (FShowArticleForm)
                    SearchItem();
            }
            FPendingInput.clear();
            return;
        }
        AppendTradeGroupLine(text, TradeGroup);
    } catch (const db::DbError &e) {
        FPendingInput.clear();
        ShowMessage(peError, e.message());
    }
}

bool TfrmMain::AppendTradeGroupLine(const QString &Text, qint32 TradeGroup)
{
    TTillSettings &settings = FSettingsForm->Settings();
    TKIVOClients &clients = *DM.Clients;
    double price = 0;
    bool magazine = false;
    std::unique_ptr<TKIVOEAN> ean;
    if (settings.UseMagazineScan()) {
        ean = std::make_unique<TKIVOEAN>(clients, Text, settings.WeightEAN(), settings.PriceEAN(),
                                         settings.UseInhouse5Digits());
        magazine = ean->IsMagazine();
    }
    if (magazine) {
        price = ean->Price();
    } else {
        bool tooMany = false;
        if (!parseTradeGroupPrice(Text, price, tooMany)) {
            if (tooMany) // a price is never cut: the cashier types it again
                ShowMessage(peError, u"Der Preis %1 hat zu viele Nachkommastellen.\r\nEingabe z.B 10,99"_s.arg(Text));
            return false;
        }
    }
    const qint32 group = magazine ? settings.MagazineTradeGroup() : TradeGroup;
    std::unique_ptr<db::Query> q = DM.GetQuery();
    q->SQL().SetText(u"SELECT * FROM WARENGRUPPEN WHERE ID = :ID"_s);
    q->ParamByName(u"ID"_s).SetAsInteger(group);
    q->Open();
    QString name = u"Warengruppe %1"_s.arg(group);
    qint32 account = -1, vat = 0;
    if (!q->IsEmpty()) {
        name = q->FieldByName(u"NAME"_s).AsString();
        account = q->FieldByName(u"DEF_EKTO"_s).AsInteger();
        vat = q->FieldByName(u"STEUER_CODE"_s).AsInteger();
    }
    if (magazine)
        vat = ean->VatId();
    if (!DM.CheckMwStSatz(vat, false)) {
        ShowMessage(peError, u"Der Mehrwertsteuersatz der Warengruppe entspricht nicht den Vorgaben!\r\nBuchen des "
                             "Artikels nicht möglich"_s);
        SetQuantity(1.0);
        UpdateDisplayItem();
        return false;
    }
    db::Query &items = DM.qryItems;
    auto set = [&](const char *n, const QVariant &v) { items.FieldByName(QString::fromUtf8(n)).SetValue(v); };
    try {
        if (items.Append()) {
            set("ARTIKEL_ID", -99);
            set("ARTIKELTYP", u"F"_s);
            if (magazine) {
                set("ARTNUM", ean->ArticleNumber());
                set("BEZEICHNUNG", settings.MagazineText());
                set("KURZBEZEICHNUNG", settings.MagazineText());
                set("STEUER_CODE", ean->VatId());
                set("BARCODE", Text);
            } else {
                set("ARTNUM", QString());
                set("BARCODE", QString());
                set("BEZEICHNUNG", name);
                set("KURZBEZEICHNUNG", name);
                set("STEUER_CODE", vat);
            }
            set("MATCHCODE", QString());
            set("LAENGE", QString());
            set("GROESSE", QString());
            set("DIMENSION", QString());
            set("GEWICHT", 0.0);
            set("ME_EINHEIT", u"Stück"_s);
            set("ME_CODE", u"H87"_s);
            set("PR_EINHEIT", 1.0);
            if (price < 0) {
                price = -price;
                FQuantity = -1; // a return
            }
            set("MENGE", FQuantity);
            set("EPREIS", price);
            set("RABATT", 0.0);
            set("ALTTEIL_FLAG", u"N"_s);
            set("ALTTEIL_PROZ", 0.1);
            set("ALTTEIL_STCODE", 0);
            set("BEZ_FEST_FLAG", u"N"_s);
            set("GEBUCHT", u"N"_s);
            set("GEGENKTO", account);
            set("WARENGRUPPE", TradeGroup);
            set("VPE", 0.0);
            if (items.Post()) {
                if (ItemCount() == 1)
                    DM.StartTransaction(32, -1);
                PlaySound(stInfo);
            } else {
                items.Cancel();
            }
        }
    } catch (const std::exception &e) {
        items.Cancel();
        const auto *dbe = dynamic_cast<const db::DbError *>(&e);
        ShowMessage(peError, dbe ? dbe->message() : QString::fromLocal8Bit(e.what()));
    }
    SetQuantity(1.0);
    UpdateDisplayItem();
    RefreshSum();
    return true;
}

void TfrmMain::AddArticle(qint32 ArticleId, QObject *Sender, double Quantity)
{
    CheckOpeningBalance();
    if (Sender && Sender->property("imageIndex").toInt() == 100) {
        const QString input = edInput->text();
        if (input.trimmed().isEmpty()) {
            ShowMessage(peError, u"Es ist kein gültiger Preis angegeben.\r\nEingabe z.B 10,99"_s);
        } else {
            AddItem(input, Sender->property("Tag").toInt(), Quantity);
            edInput->clear();
            SetQuantity(1.0);
        }
        return;
    }
    if (FFromArticleForm || !FSettingsForm)
        return;
    FFromArticleForm = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{FFromArticleForm};

    TTillSettings &settings = FSettingsForm->Settings();
    TKIVOClients &clients = *DM.Clients;
    const QString input = FPendingInput.isEmpty() ? edInput->text().trimmed().toUpper() : FPendingInput;
    TKIVOEAN ean(clients, input, settings.WeightEAN(), settings.PriceEAN(), settings.UseInhouse5Digits());
    const bool isWeight = settings.UseWeightEAN() && ean.IsWeightEAN();
    const bool isPrice = settings.UsePriceEAN() && ean.IsPriceEAN();
    if (isWeight || isPrice)
        edInput->clear();
    const bool weightBlocksMerge =
        isWeight && (!settings.Controls.cbSumDuplicate || !settings.Controls.cbWeightSumDuplicate);

    try {
        // what the pricing object reads for this article is read once in this scan
        TKIVOArticleReadScope once(*FArticle);
        // The till level's price for one piece opens the article query (the pricing object runs the article
        // statement of this window); it is the variant check's price and the line's ART_EPREIS at once.
        FArticle->Query().Close();
        FArticle->SetSQL(ArticleSql());
        FArticle->SetArticleId(ArticleId);
        FUnitPrice = 0;
        const bool priced = FArticle->GetPrice(-1, settings.PriceLevel(), DM.Gross(), 1, FUnitPrice);
        FUnitActionPrice = FArticle->ActionPrice();
        db::Query &art = FArticle->Query(); // open now: the price read it
        // the VAT check of the article, on its STEUER_CODE just read
        if (!DM.CheckMwStSatzOfArticle(!art.IsEmpty(),
                                       art.IsEmpty() ? 0 : art.FieldByName(u"STEUER_CODE"_s).AsInteger())) {
            ShowMessage(peError, u"Der Mehrwertsteuersatz des Artikels entspricht nicht den Vorgaben!\r\nBuchen des "
                                 "Artikels nicht möglich"_s);
            return;
        }
        if (art.IsEmpty())
            return;
        db::Query &j = DM.qryJournal;
        const qint32 customer = j.FieldByName(u"ADDR_ID"_s).AsInteger();

        if (art.FieldByName(u"FSK18_FLAG"_s).AsString() == u"Y" && !FAgeRestriction && FQuantity > 0) {
            if (!AskYesNo(kAgeQuestion, peWarning)) {
                PlaySound(stFatal);
                return;
            }
            FAgeRestriction = true;
        }
        // the price row of the customer (type 3), else the first one
        art.First();
        if (!art.Locate(u"REC_ID;PREIS_TYP;ADRESS_ID"_s, {ArticleId, 3, customer}))
            art.First();

        if (art.FieldByName(u"NO_VK_FLAG"_s).AsString() == u"Y") {
            if (FVariantItem && FArticle->IsVariantMasterArticle(ArticleId)) {
                const qint32 v = ChooseVariant(ArticleId);
                if (v > 0) {
                    FFromArticleForm = false;
                    AddArticle(v, nullptr, Quantity);
                    return;
                }
            }
            PlaySound(stFatal);
            ShowMessage(peError,
                        u"Dieser Artikel hat eine Verkaufssperre\r\nund kann deshalb nicht verwendet werden !"_s);
            return;
        }
        if ((!priced || FUnitPrice <= 0) && FArticle->IsVariantMasterArticle(ArticleId)) {
            const qint32 v = ChooseVariant(ArticleId);
            if (v > 0) {
                FFromArticleForm = false;
                AddArticle(v, nullptr, Quantity);
                return;
            }
            QApplication::beep();
            ShowMessage(peError,
                        u"Der Variantenartikel hat keinen Preis\r\nund kann deshalb nicht verwendet werden !"_s);
            return;
        }

        // merging into the line of the same article
        if (settings.Controls.cbSumDuplicate && !weightBlocksMerge && !isPrice && !FArticle->ReadAmount()) {
            std::unique_ptr<db::Query> m = DM.GetQuery();
            QString sql = u"SELECT REC_ID, SN_FLAG, ARTIKELTYP FROM JOURNALPOS WHERE JOURNAL_ID=:JID AND "
                          "ARTIKEL_ID=:AID AND TOP_POS_ID=-1"_s;
            if (settings.Controls.cbOnlyNormalArticle)
                sql += u" AND ARTIKELTYP IN ('N','S','P')"_s;
            m->SQL().SetText(sql);
            m->ParamByName(u"JID"_s).SetAsInteger(DM.JournalID());
            m->ParamByName(u"AID"_s).SetAsInteger(ArticleId);
            m->Open();
            if (m->RecordCount() == 1 && m->FieldByName(u"SN_FLAG"_s).AsString() == u"N") {
                db::Query &items = DM.qryItems;
                const qint32 current = items.IsEmpty() ? -1 : items.FieldByName(u"REC_ID"_s).AsInteger();
                const qint32 line = m->FieldByName(u"REC_ID"_s).AsInteger();
                const bool partList = m->FieldByName(u"ARTIKELTYP"_s).AsString() == u"S";
                if (items.Locate(u"REC_ID"_s, line)) {
                    if (MergeIntoLine(line, partList, ArticleId, isWeight ? ean.Weight() : Quantity)) {
                        // the cursor goes back to the line that was current before
                        if (current > 0)
                            items.Locate(u"REC_ID"_s, current);
                        SetQuantity(1.0);
                        PlaySound(stInfo);
                        UpdateDisplayItem();
                        RefreshSum();
                    }
                    return;
                }
            }
        }
        AddArticleLine(ArticleId, Quantity, input, &ean, isWeight, isPrice);
    } catch (const db::DbError &e) {
        ShowMessage(peError, e.message());
    }
}

// Adds Amount to the current line (the line of the same article). A part-list line and the quantities of its
// components change in one unit of work. False (the line unchanged) when the post was refused or failed.
bool TfrmMain::MergeIntoLine(qint32 Line, bool PartList, qint32 ArticleId, double Amount)
{
    db::Query &items = DM.qryItems;
    std::unique_ptr<db::Transaction> tx;
    if (PartList)
        tx = std::make_unique<db::Transaction>(DM.Connection);
    FFromBtn = true;
    try {
        const double menge = items.FieldByName(u"MENGE"_s).AsFloat() + Amount;
        if (!items.Edit())
            return false;
        items.FieldByName(u"MENGE"_s).SetAsFloat(menge);
        if (!items.Post()) {
            items.Cancel();
            FFromBtn = false;
            return false;
        }
        if (PartList) {
            // the quantity the line took (the post may have brought it to its packing unit)
            FArticle->UpdatePartListArticle(DM.JournalID(), Line, ArticleId, items.FieldByName(u"MENGE"_s).AsFloat());
            tx->Commit();
        }
        return true;
    } catch (const db::DbError &e) {
        items.Cancel();
        FFromBtn = false;
        ShowMessage(peError, u"E:(DM1.qryItems):"_s + e.message());
        if (tx && tx->Active()) {
            tx->Rollback();
            items.Refresh(); // the changed quantity went with the rollback
            items.Locate(u"REC_ID"_s, Line);
            DM.qryItemsAfterPost();
        }
        return false;
    }
}

// A new line: its fields, quantity, price, extended input, post, the TSE start, the part-list components.
void TfrmMain::AddArticleLine(qint32 ArticleId, double Quantity, const QString &Input, TKIVOEAN *Ean, bool IsWeight,
                              bool IsPrice)
{
    TTillSettings &settings = FSettingsForm->Settings();
    TKIVOClients &clients = *DM.Clients;
    db::Query &art = FArticle->Query();
    db::Query &j = DM.qryJournal;
    db::Query &items = DM.qryItems;
    auto a = [&](const char *n) -> db::Field & { return art.FieldByName(QString::fromUtf8(n)); };
    auto set = [&](const char *n, const QVariant &v) { items.FieldByName(QString::fromUtf8(n)).SetValue(v); };
    const qint32 customer = j.FieldByName(u"ADDR_ID"_s).AsInteger();
    const qint32 level = settings.PriceLevel();

    // the part-list line and its components are one unit of work
    std::unique_ptr<db::Transaction> tx;
    const bool partList = a("ARTIKELTYP").AsString() == u"S";
    if (partList)
        tx = std::make_unique<db::Transaction>(DM.Connection);
    bool appended = false;
    try {
        if (!items.Append())
            return;
        appended = true;
        set("GEBUCHT", u"N"_s);
        set("BRUTTO_FLAG", DM.GrossEnum());
        set("ARTIKEL_ID", ArticleId);
        for (const char *n : {"ARTIKELTYP", "ARTNUM", "MATCHCODE", "BARCODE", "FREITEXT", "LAENGE", "BREITE", "HOEHE",
                              "GROESSE", "DIMENSION", "GEWICHT", "ME_EINHEIT", "ME_CODE", "PR_EINHEIT", "VPE",
                              "WARENGRUPPE", "WARENGRUPPENNAME", "SN_FLAG", "NO_RABATT_FLAG"})
            set(n, a(n).Value());
        set("BEZEICHNUNG", a("KAS_NAME").Value());
        set("KURZBEZEICHNUNG", a("KURZNAME").Value());
        set("BEZ_FEST_FLAG", a("NO_BEZEDIT_FLAG").Value());
        set("RABATT", a("NO_RABATT_FLAG").AsString() != u"N" ? 0.0 : j.FieldByName(u"GLOBRABATT"_s).AsFloat());

        bool quantitySet = true;
        if (IsWeight) {
            set("MENGE", Ean->Weight());
        } else if (FArticle->ReadAmount()) {
            QString typed;
            const QString suffix = u" "_s + a("ME_EINHEIT").AsString();
            bool ok = false;
            if (AskQuantity) {
                ok = AskQuantity(suffix, typed);
            } else {
                TfrmInputDialog dialog(this);
                dialog.SetDialogTyp(piReadAmount);
                dialog.SetEditText(QString());
                dialog.SetLabelText(suffix);
                dialog.SetHeadText(QString());
                ok = dialog.exec() == mrOk;
                typed = dialog.EditText();
            }
            double v = 0;
            if (ok && rtl::TryStrToFloat(typed.trimmed(), v))
                set("MENGE", v);
            else
                quantitySet = false;
        } else {
            set("MENGE", Quantity);
        }
        SetQuantity(1.0);
        if (!quantitySet) {
            // a cancelled quantity prompt adds no line
            items.Cancel();
            return;
        }
        const double menge = items.FieldByName(u"MENGE"_s).AsFloat();

        if (!a("BESTNUM").AsString().isEmpty() && a("ADRESS_ID").AsInteger() == customer && customer > 0)
            set("ARTNUM", a("BESTNUM").Value());

        const qint32 prEbene = j.FieldByName(u"PR_EBENE"_s).AsInteger();
        double price = 0;
        bool actionPrice = false;
        if (customer >= 1 && prEbene >= 1 && FCustomerDiscount < 1) {
            if (!FArticle->GetPrice(customer, prEbene, DM.Gross(), menge, price))
                FArticle->GetPrice(-1, level, DM.Gross(), menge, price);
            set("EPREIS", price);
            actionPrice = FArticle->ActionPrice();
        } else if (customer >= 1 && prEbene >= 1) {
            double c = 0, l = 0;
            if (FArticle->GetPrice(customer, prEbene, DM.Gross(), menge, c)) {
                FArticle->GetPrice(-1, level, DM.Gross(), menge, l);
                if (c > l) {
                    if (AskYesNo(rtl::Format(u"Der Kundenpreis %.2f ist höher als der Verkaufspreis %.2f !\r\nSoll der "
                                             "Kundenpreis übernommen werden?"_s,
                                             {c, l}),
                                 peWarning))
                        l = c;
                    else
                        c = l;
                }
                // a list price of 0 gives no discount instead of an undefined one
                set("RABATT", l == 0 ? 0.0 : 100 - 100 / l * c);
                set("EPREIS", l);
                actionPrice = FArticle->ActionPrice();
            }
        } else if (menge == 1) {
            // the price of one piece was read with the article
            set("EPREIS", FUnitPrice);
            actionPrice = FUnitActionPrice;
        } else {
            FArticle->GetPrice(-1, level, DM.Gross(), menge, price);
            set("EPREIS", price);
            actionPrice = FArticle->ActionPrice();
        }
        if (actionPrice)
            set("RABATT", 0.0);
        set("ART_EPREIS", FUnitPrice);
        double ek = 0;
        FArticle->GetPrice(-1, 0, false, menge, ek);
        set("EK_PREIS", ek);

        if (FExtendedInput > 0 && !Input.isEmpty()) {
            QString rest = Input, token;
            CutToken(rest, u' ', token); // the code
            if (FExtendedInput == 1) {
                CutToken(rest, u' ', token);
                if (!token.isEmpty()) {
                    double p = 0;
                    if (!CanOpen(10103))
                        ShowMessage(peError, kNoRights);
                    else if (rtl::TryStrToFloat(token, p))
                        set("EPREIS", p);
                }
            }
            CutToken(rest, u' ', token);
            if (!token.isEmpty()) {
                double d = 0;
                if (!CanOpen(10104))
                    ShowMessage(peError, kNoRights);
                else if (a("NO_RABATT_FLAG").AsString() == u"Y")
                    ShowMessage(peError,
                                u"Dieser Artikel hat eine Rabattsperre.\r\nEine Rabattvergabe ist nicht möglich !"_s);
                else if (!rtl::TryStrToFloat(token, d) || d < 0 || d > 100)
                    ShowMessage(peWarning,
                                u"Bitte gültigen Rabattprozentsatz eingeben (0..100)\r\nz.B. 1,5 (entspricht "
                                "1,5%)"_s);
                else if (d > clients.Settings.UserMaxDiscount)
                    DM.ShowDiscountWarning(); // the user's limit holds: the old discount stays
                else
                    set("RABATT", d);
            }
        }

        set("STEUER_CODE", a("STEUER_CODE").Value());
        set("ALTTEIL_FLAG", a("ALTTEIL_FLAG").Value());
        if (a("ALTTEIL_FLAG").AsString() == u"Y" && DM.KIVOTax) {
            set("ALTTEIL_PROZ", DM.KIVOTax->ExchangeTax());
            set("ALTTEIL_STCODE", DM.KIVOTax->ExchangeTaxCode());
        }
        set("GEGENKTO", a("ERLOES_KTO").Value());
        set("GEBUCHT", u"N"_s);
        if (IsPrice)
            set("EPREIS", Ean->Price());

        if (!items.Post()) {
            items.Cancel();
            return;
        }
        appended = false;
        if (partList) {
            const qint32 line = items.FieldByName(u"REC_ID"_s).AsInteger();
            if (!FArticle->InsertPartListArticle(DM.JournalID(), line, ArticleId, customer,
                                                 j.FieldByName(u"QUELLE"_s).AsInteger(), menge,
                                                 j.FieldByName(u"VRENUM"_s).AsString()))
                throw db::DbError(u"Die Stücklistenpositionen konnten nicht angelegt werden."_s);
            tx->Commit();
            tx.reset();
        }
        if (ItemCount() == 1)
            DM.StartTransaction(32, -1);
        PlaySound(stInfo);
        UpdateDisplayItem();
        RefreshSum();
    } catch (const db::DbError &e) {
        if (appended)
            items.Cancel();
        ShowMessage(peError, u"E:(DM1.qryItems):"_s + e.message());
        if (tx) {
            tx->Rollback();
            tx.reset();
            items.Refresh(); // the line went with the rollback
            DM.qryItemsAfterPost();
        }
    }
}

void TfrmMain::SearchItem(bool FromMenu)
{
    if (FUseCustomer && DM.qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger() <= 0) {
        ShowMessage(peError, kCustomerNeeded);
        return;
    }
    if (!CanOpen(10200)) {
        if (FromMenu)
            ShowMessage(peError, kNoRights);
        return;
    }
    TfrmArticle *form = ArticleForm();
    form->PriceLevel = FSettingsForm->Settings().Controls.cboPriceLevel.ItemIndex + 1;
    form->SearchString = edInput->text();
    form->SetQuantity(FQuantity);
    form->SearchMode = FSearchField == u"MATCHCODE"       ? TfrmArticle::smMatchcode
                       : FSearchField == u"ARTNUM"        ? TfrmArticle::smArticle
                       : FSearchField == u"ARTNUMBARCODE" ? TfrmArticle::smArticleBarcode
                                                          : TfrmArticle::smBarcode;
    form->SearchUserFields = FUserFieldSearch;
    form->CallerForm = this;
    form->exec();
    edInput->clear();
}

qint32 TfrmMain::ChooseVariant(qint32 ArticleId)
{
    const qint32 customer = DM.qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger();
    const qint32 level =
        customer <= 0 ? FSettingsForm->Settings().PriceLevel() : DM.qryJournal.FieldByName(u"PR_EBENE"_s).AsInteger();
    return FCommands->ShowVariants(ArticleId, level, true);
}

} // namespace kivo
