// The article information: lookup, prices, customer price and the purchase price on F9.
#include "sales/frmartinfo.h"

#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/frmlogin.h"
#include "core/forms/kivogridhelper.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "platform/db/dberror.h"
#include "platform/rtl/floatformat.h"
#include "sales/dialogrun.h"
#include "sales/frmmain.h"
#include "sales/frmvariants.h"
#include "sales/saleslog.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexacolor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// Exact number or barcode, never a pattern. NETTO and BRUTTO name the price columns of the level.
const char *const kInfoSql =
    "SELECT A.REC_ID, A.ARTNUM, A.MATCHCODE, A.LAGERORT, A.EK_PREIS, A.BARCODE, A.ARTIKELTYP, A.STEUER_CODE, "
    "A.KAS_NAME, A.LANGNAME, A.INFO, A.LAENGE, A.BREITE, A.HOEHE, A.GEWICHT, A.PR_EINHEIT, W.NAME as "
    "WARENGRUPPEN_NAME, M.BEZEICHNUNG as MENGENEINHEIT_NAME, A.&NETTO as NETTOPREIS, A.&BRUTTO as BRUTTOPREIS, "
    "CASE A.ARTIKELTYP WHEN 'N' THEN 'normaler Artikel' WHEN 'S' THEN 'Stückliste' WHEN 'L' THEN 'Lohn' WHEN 'K' "
    "THEN 'Transportkosten' WHEN 'T' THEN 'Text' WHEN 'P' THEN 'Produktionsartikel' ELSE '' END as ARTIKELTYPEN "
    "FROM ARTIKEL A LEFT JOIN WARENGRUPPEN W ON W.ID = A.WARENGRUPPE LEFT JOIN MENGENEINHEIT M ON M.REC_ID = "
    "A.ME_ID WHERE A.ARTNUM = :INPUT OR A.BARCODE = :INPUT";
// Keyed by article, customer and price type together. GetCustomerPrice takes a price only when
// exactly one row comes back.
const char *const kCustomerPriceSql = "SELECT PREIS FROM ARTIKEL_PREIS WHERE ARTIKEL_ID = :ID AND ADRESS_ID = :AID "
                                      "AND PREIS_TYP = :PTYP";
// Bound to PTYP, so rows of the same article and customer with another PREIS_TYP are left out.
constexpr qint32 kCustomerPriceType = 3;

} // namespace

// Builds the whole window in code and fills FValues on the way. Each field name registered there
// must be a column or alias of kInfoSql, because FillFields asks the open query for every one of
// them.
TfrmArtInfo::TfrmArtInfo(TDM1 &DataModule, TfrmMain &Main, QWidget *Parent)
    : QDialog(Parent), DM(DataModule), FMain(Main)
{
    setObjectName(u"frmArtInfo"_s);
    qryInfo.SetConnection(&DM.Connection);
    // The text holds an umlaut (Stückliste), so it has to be read as UTF-8; the customer price SQL
    // is plain ASCII and gets by with Latin-1.
    qryInfo.SQL().SetText(QString::fromUtf8(kInfoSql));
    auto *outer = new QVBoxLayout(this);
    auto *head = new QLabel(u"Artikel-Informationen"_s, this);
    QFont bold = head->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    head->setFont(bold);
    outer->addWidget(head);

    // Adds one row of caption and value label. A named field goes into FValues and is then kept up
    // by FillFields; an empty name leaves the label to the caller.
    const auto value = [this](QGridLayout *grid, int row, const QString &caption, const QString &field) {
        auto *l = new QLabel(caption, this);
        auto *v = new QLabel(this);
        v->setObjectName(u"db"_s + field);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setMinimumWidth(160);
        grid->addWidget(l, row, 0);
        grid->addWidget(v, row, 1);
        if (!field.isEmpty())
            FValues << qMakePair(field, v);
        return std::make_pair(l, v);
    };
    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    auto *search = new QGroupBox(u"Suchbegriffe"_s, this);
    auto *searchGrid = new QGridLayout(search);
    value(searchGrid, 0, u"Artikel-Nr.:"_s, u"ARTNUM"_s);
    value(searchGrid, 1, u"Suchbegriff:"_s, u"MATCHCODE"_s);
    value(searchGrid, 2, u"Barcode/EAN:"_s, u"BARCODE"_s);
    value(searchGrid, 3, u"Artikeltyp:"_s, u"ARTIKELTYPEN"_s);
    value(searchGrid, 4, u"Lagerort:"_s, u"LAGERORT"_s);
    left->addWidget(search);
    auto *prices = new QGroupBox(u"Preisinfo"_s, this);
    auto *priceGrid = new QGridLayout(prices);
    value(priceGrid, 0, u"VK Netto:"_s, u"NETTOPREIS"_s);
    value(priceGrid, 1, u"VK Brutto:"_s, u"BRUTTOPREIS"_s);
    value(priceGrid, 2, u"M Einheit:"_s, u"MENGENEINHEIT_NAME"_s);
    value(priceGrid, 3, u"PR Einheit:"_s, u"PR_EINHEIT"_s);
    // Both labels are kept, since caption and value have to be hidden and shown together.
    std::tie(lblEKPreis, dbEKPreis) = value(priceGrid, 4, u"EK-Preis:"_s, u"EK_PREIS"_s);
    // The customer prices are no columns of qryInfo. With no field name they stay out of FValues,
    // and GetInfo writes their text.
    lblKdNetto = value(priceGrid, 5, u"Kd Netto:"_s, QString()).second;
    lblKdNetto->setObjectName(u"lblKdNetto"_s);
    lblKdBrutto = value(priceGrid, 6, u"Kd Brutto:"_s, QString()).second;
    lblKdBrutto->setObjectName(u"lblKdBrutto"_s);
    left->addWidget(prices);
    auto *sizes = new QGroupBox(u"Maße/Gewicht"_s, this);
    auto *sizeGrid = new QGridLayout(sizes);
    value(sizeGrid, 0, u"Breite:"_s, u"BREITE"_s);
    value(sizeGrid, 1, u"Länge:"_s, u"LAENGE"_s);
    value(sizeGrid, 2, u"Höhe:"_s, u"HOEHE"_s);
    value(sizeGrid, 3, u"Gewicht:"_s, u"GEWICHT"_s);
    right->addWidget(sizes);
    auto *texts = new QGroupBox(u"Beschreibung / Info"_s, this);
    auto *textGrid = new QGridLayout(texts);
    value(textGrid, 0, u"Kurzname:"_s, u"KAS_NAME"_s);
    value(textGrid, 1, u"Warengruppe:"_s, u"WARENGRUPPEN_NAME"_s);
    textGrid->addWidget(new QLabel(u"Bezeichnung:"_s, this), 2, 0, Qt::AlignTop);
    mmoLangname = new QPlainTextEdit(this);
    mmoLangname->setObjectName(u"mmoLangname"_s);
    mmoLangname->setReadOnly(true);
    textGrid->addWidget(mmoLangname, 2, 1);
    right->addWidget(texts, 1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    outer->addLayout(columns, 1);

    auto *tools = new QHBoxLayout;
    tools->addWidget(new QLabel(u"Artikelnummer / Barcode:"_s, this));
    edInput = new QLineEdit(this);
    edInput->setObjectName(u"edInput"_s);
    tools->addWidget(edInput, 1);
    btnClose = new QPushButton(u"Schließen"_s, this);
    btnClose->setToolTip(u"Schließen (Esc)"_s);
    // QDialog makes its push buttons auto-default, so Enter could otherwise press this button and
    // close the window; here Enter belongs to the lookup.
    btnClose->setAutoDefault(false);
    btnClose->setMinimumSize(120, 36);
    tools->addWidget(btnClose);
    outer->addLayout(tools);
    lblEKPreis->setVisible(false);
    dbEKPreis->setVisible(false);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    edInput->installEventFilter(this);
    INIT();
    setMinimumWidth(844);
    setFixedSize(844, 520);
}

void TfrmArtInfo::INIT()
{
    tools::SetFormCaption(this, u"Artikel-Informationen"_s);
}

// Only puts the text into the input; the lookup itself runs through edInputEnter or GetInfo.
void TfrmArtInfo::SetInputText(const QString &Value)
{
    FInputText = Value;
    edInput->setText(Value);
}

// Uses the price format of the till settings, or two decimals with thousands separators when there
// are no settings, and appends the client's currency.
QString TfrmArtInfo::Money(double Value) const
{
    const TTillSettings *settings = FMain.frmSettings();
    const QString format = settings ? settings->PriceDisplayFormat() : u",#0.00"_s;
    return rtl::FormatFloat(format, Value) + u' ' + DM.Clients->Settings.AnchorCurrency;
}

// Tax codes 1 to 3 pick their own entry of the VAT table, any other code falls back to entry 0.
// Entries are percentages: a price of 10 at 19 gives 10 * 119 / 100 = 11.90. Nothing is rounded
// here.
double TfrmArtInfo::GrossOf(qint32 TaxCode, double Price) const
{
    const size_t code = TaxCode >= 1 && TaxCode <= 3 ? size_t(TaxCode) : 0;
    return Price * (DM.Clients->Settings.VatTable[code] + 100) / 100;
}

// The net price agreed with the current customer. 0 stands for no customer set, no row found and
// more than one row alike.
double TfrmArtInfo::GetCustomerPrice(qint32 ArticleId)
{
    if (FKundenId <= 0)
        return 0;
    const std::unique_ptr<db::Query> q = DM.GetQuery();
    q->SQL().SetText(QString::fromLatin1(kCustomerPriceSql));
    q->ParamByName(u"ID"_s).SetAsInteger(ArticleId);
    q->ParamByName(u"AID"_s).SetAsInteger(FKundenId);
    q->ParamByName(u"PTYP"_s).SetAsInteger(kCustomerPriceType);
    q->Open();
    return q->RecordCount() == 1 ? q->FieldByName(u"PREIS"_s).AsFloat() : 0;
}

// Looks up the typed text and returns the number of matches. Only a single match fills the labels;
// otherwise they are blanked and the customer prices set to 0, and the caller deals with the
// count.
int TfrmArtInfo::GetInfo()
{
    qryInfo.Close();
    // One value serves both ARTNUM and BARCODE. An article matching on both counts once, but a
    // text that is one article's number and another's barcode gives 2 and so no display.
    qryInfo.ParamByName(u"INPUT"_s).SetAsString(edInput->text());
    // Column names cannot be bound as parameters, so the net and gross columns of the price level
    // are put in as macros.
    qryInfo.MacroByName(u"NETTO"_s).SetValue(PriceColumn(FPriceLevel, false));
    qryInfo.MacroByName(u"BRUTTO"_s).SetValue(PriceColumn(FPriceLevel, true));
    qryInfo.Open();
    const int n = qryInfo.RecordCount();
    if (n == 1) {
        const double price = GetCustomerPrice(qryInfo.FieldByName(u"REC_ID"_s).AsInteger());
        lblKdNetto->setText(Money(price));
        // The customer's gross is worked out from the article's tax code, while the gross of the
        // price level is read from its own column.
        lblKdBrutto->setText(Money(GrossOf(qryInfo.FieldByName(u"STEUER_CODE"_s).AsInteger(), price)));
    } else {
        lblKdNetto->setText(Money(0));
        lblKdBrutto->setText(Money(0));
    }
    FillFields();
    return n;
}

// Shows the row only when the query is open with exactly one; in every other state it blanks the
// labels, so it also serves to clear the window.
void TfrmArtInfo::FillFields()
{
    const bool one = qryInfo.Active() && qryInfo.RecordCount() == 1;
    for (const auto &[field, label] : FValues) {
        if (!one) {
            label->clear();
            continue;
        }
        const db::Field &f = qryInfo.FieldByName(field);
        // These are the aliases from kInfoSql, so the test holds for whichever price level was put
        // in.
        if (field == u"NETTOPREIS" || field == u"BRUTTOPREIS")
            label->setText(Money(f.AsFloat()));
        else if (field == u"EK_PREIS")
            label->setText(rtl::FormatFloat(u",#0.00"_s, f.AsFloat()) + u" €"_s);
        else
            label->setText(f.AsString());
    }
    mmoLangname->setPlainText(one ? qryInfo.FieldByName(u"LANGNAME"_s).AsString() : QString());
}

// KD_NETTO and KD_BRUTTO are names of this method only, not query fields. An unknown name gives an
// empty string. EK_PREIS is returned even while its label is hidden, so ask PurchasePriceShown as
// well.
QString TfrmArtInfo::ShownValue(const QString &Field) const
{
    if (Field == u"KD_NETTO")
        return lblKdNetto->text();
    if (Field == u"KD_BRUTTO")
        return lblKdBrutto->text();
    for (const auto &[field, label] : FValues)
        if (field == Field)
            return label->text();
    return QString();
}

bool TfrmArtInfo::PurchasePriceShown() const
{
    // isVisible would be false as long as the window itself is not shown; isHidden tells only
    // whether the label was switched off.
    return !dbEKPreis->isHidden();
}

// Without the right to see purchase prices nothing changes, neither the labels nor the remembered
// F9 state, and that holds for hiding too.
void TfrmArtInfo::ShowPurchasePrice(bool Show)
{
    if (!DM.Clients || !DM.Clients->CanEKView(TKIVOGridHelper::kPurchasePriceModule, 0))
        return;
    // Kept in the main window, so the next opening starts with the same choice.
    FMain.SetLastF9(Show);
    lblEKPreis->setVisible(Show);
    dbEKPreis->setVisible(Show);
}

int TfrmArtInfo::ShowModal()
{
    FormActivate();
    const int result = RunModal(*this, OnShown);
    FormClose();
    return result;
}

void TfrmArtInfo::FormActivate()
{
    // Hidden first because ShowPurchasePrice returns without touching the labels when the right is
    // missing; they would otherwise keep their state from an earlier opening.
    lblEKPreis->setVisible(false);
    dbEKPreis->setVisible(false);
    ShowPurchasePrice(FMain.LastF9());
    FillFields();
    edInput->setFocus();
}

// Leaves input and query empty for the next ShowModal, where FillFields then finds the query
// closed and blanks the labels.
void TfrmArtInfo::FormClose()
{
    edInput->clear();
    qryInfo.Close();
}

// An empty input is ignored and leaves the article on display. A single match keeps the input; any
// other count is reported and the input cleared for the next try.
void TfrmArtInfo::edInputEnter()
{
    if (edInput->text().isEmpty())
        return;
    int n = 0;
    try {
        n = GetInfo();
    } catch (const db::DbError &e) {
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
        // Leaving here keeps the typed text, and n, still 0, is not reported as an article that
        // was not found.
        return;
    }
    if (n == 1)
        return;
    ReportMatches(n);
    edInput->clear();
    qryInfo.Close();
    FillFields();
}

// Expects a count other than 1: 0 means not found, anything else is reported as several matches.
void TfrmArtInfo::ReportMatches(int Found)
{
    const QString text = Found == 0 ? u"Der Artikel wurde nicht gefunden !"_s
                                    : u"Es wurden mehrere Artikel gefunden.\r\nDer Info Dialog kann derzeit nur "
                                      "exakte Treffer verarbeiten!"_s;
    // With no dialog service set, the message goes to the sales log instead.
    if (DM.Dialog)
        DM.Dialog->Error(text);
    else
        qCWarning(lcSales) << text;
}

bool TfrmArtInfo::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edInput && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            edInputEnter();
            // The key is used up here, so neither the line edit nor the dialog handles Enter as
            // well.
            return true;
        }
    }
    // Selecting the old text lets the next number typed replace it. The event still goes on, so
    // the line edit takes the focus as usual.
    if (Watched == edInput && Event->type() == QEvent::FocusIn)
        edInput->selectAll();
    return QDialog::eventFilter(Watched, Event);
}

void TfrmArtInfo::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F9) {
        // Toggles from the remembered state, not from the label.
        ShowPurchasePrice(!FMain.LastF9());
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace kivo
