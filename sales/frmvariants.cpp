// The variant, accessory and spare-part, and package choosers.
#include "sales/frmvariants.h"

#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/frmlogin.h"
#include "core/forms/kivogridhelper.h"
#include "core/kivoclients.h"
#include "core/texts/translatetext.h"
#include "platform/db/dberror.h"
#include "sales/dialogrun.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexacolor.h"
#include "ui/vexagroupbox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

const char *const kMasterSql =
    "SELECT A.REC_ID,A.ARTNUM,A.KAS_NAME,A.MATCHCODE,A.MENGE_AKT, %1 AS VK, A.VARTEXT,A.VARNAME,A.NO_VK_FLAG,"
    "A.STEUER_CODE, AP.GUELTIG_BIS, AP.GUELTIG_VON, AP.PREIS, AP.PREIS2, AP.PREIS3, AP.PREIS4, AP.PREIS5 FROM ARTIKEL "
    "A LEFT JOIN ARTIKEL_PREIS AP ON AP.ARTIKEL_ID = A.REC_ID AND AP.PREIS_TYP=6 AND AP.ADRESS_ID=-99 WHERE A.REC_ID= "
    ":ID ORDER BY A.ARTNUM ";
const char *const kVariantsSql =
    "SELECT V.SLAVE_ARTIKEL_ID, V.DIM_A, V.VARTEXT, A.ARTNUM, A.KAS_NAME, A.MATCHCODE, A.MENGE_AKT, %1 AS VK, "
    "A.STEUER_CODE, AP.GUELTIG_BIS, AP.GUELTIG_VON, AP.PREIS, AP.PREIS2, AP.PREIS3, AP.PREIS4, AP.PREIS5 FROM "
    "ARTIKEL_VAR V JOIN ARTIKEL A ON A.REC_ID = V.SLAVE_ARTIKEL_ID LEFT JOIN ARTIKEL_PREIS AP ON AP.ARTIKEL_ID = "
    "A.REC_ID AND AP.PREIS_TYP=6 AND AP.ADRESS_ID=-99 WHERE V.MASTER_ARTIKEL_ID = :ID ORDER BY A.ARTNUM";
const char *const kSupplyMasterSql = "SELECT REC_ID, ARTNUM, MATCHCODE, KAS_NAME, MENGE_AKT, %1 AS VK, %2 AS VKB, "
                                     "NO_VK_FLAG FROM ARTIKEL WHERE REC_ID= :ID";
const char *const kPartsSql =
    "SELECT ARS.*, A.ARTNUM, A.MATCHCODE, A.BARCODE, A.KAS_NAME, A.EK_PREIS, A.MENGE_AKT, %1 AS VK, %2 AS VKB, "
    "sum(AB.SUM_MENGE) as OPEN_REQ, AB1.SUM_MENGE as ORDER_REQ from ARTIKEL_STUECKLIST ARS, ARTIKEL A left join "
    "ARTIKEL_BDATEN AB on AB.ARTIKEL_ID = A.REC_ID and AB.QUELLE in (13, 18, 28) left join ARTIKEL_BDATEN AB1 on "
    "AB1.ARTIKEL_ID = A.REC_ID and AB1.QUELLE = 26 where ARS.REC_ID = :ID and A.REC_ID = ARS.ART_ID and "
    "ARS.ARTIKEL_ART = :ART &BESTAND group by ARS.ART_ID";
const char *const kPaketeSql = "select * from ARTIKEL_PAKETE";
const char *const kPaketLinesSql = "SELECT P.*, A.ARTNUM FROM ARTIKEL_PAKETE_POS P LEFT JOIN ARTIKEL A ON "
                                   "A.REC_ID = P.ARTIKEL_ID WHERE P.PAKET_ID = :REC_ID AND P.ARTIKEL_ID > 0 "
                                   "ORDER BY P.POSITION";

const QString kUserSection = QStringLiteral("KASSE");

QLabel *headLine(const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    QFont bold = l->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    l->setFont(bold);
    return l;
}

TVEXAGroupBox *groupWith(const QString &Caption, QWidget *Content, QWidget *Parent)
{
    auto *g = new TVEXAGroupBox(Caption, Parent);
    auto *box = new QVBoxLayout(g);
    box->setContentsMargins(4, 4, 4, 4);
    Content->setParent(g);
    box->addWidget(Content);
    return g;
}

void addArticleColumns(TDBKIVOGrid *Grid, const QString &ExtraField, const QString &ExtraHeader)
{
    Grid->AddColumn(u"ARTNUM"_s, u"Artikelnummer"_s, 110);
    Grid->AddColumn(u"MATCHCODE"_s, u"Suchbegriff"_s, 110);
    Grid->AddColumn(u"KAS_NAME"_s, u"Bezeichnung"_s, 200);
    if (!ExtraField.isEmpty())
        Grid->AddColumn(ExtraField, ExtraHeader, 130);
    const int stock = Grid->AddColumn(u"MENGE_AKT"_s, u"Lagermenge"_s, 80);
    Grid->SetColumnAlignment(stock, Qt::AlignRight | Qt::AlignVCenter);
}

// One list of a chooser: its grid, data, group box and caption.
struct TChooserList
{
    TDBKIVOGrid *Grid;
    db::DataSet *Data;
    TVEXAGroupBox **Box;
    QString Caption;
};

// The two lists of a chooser, each with its price column: the main article above, the choice below.
void placeLists(QVBoxLayout *Outer, const QString &PriceField, const TChooserList &Master, const TChooserList &Choice)
{
    QWidget *parent = Outer->parentWidget();
    for (const TChooserList *l : {&Master, &Choice}) {
        const int price = l->Grid->AddColumn(PriceField, u"Preis VK"_s, 90);
        l->Grid->SetColumnAlignment(price, Qt::AlignRight | Qt::AlignVCenter);
        l->Grid->SetDataSource(l->Data);
        *l->Box = groupWith(l->Caption, l->Grid, parent);
    }
    (*Master.Box)->setFixedHeight(110);
    Outer->addWidget(*Master.Box);
    Outer->addWidget(*Choice.Box, 1);
}

void formatMoney(db::DataSet &Data, const char *Field)
{
    if (db::Field *f = Data.FindField(QString::fromLatin1(Field)))
        f->SetDisplayFormat(u",#0.00"_s);
}

} // namespace

QString PriceColumn(qint32 PriceLevel, bool Gross)
{
    const qint32 level = PriceLevel >= 1 && PriceLevel <= 5 ? PriceLevel : 5;
    return u"VK%1"_s.arg(level) + (Gross ? u"B"_s : QString());
}

// ---- TfrmVariants ----------------------------------------------------------------------------------------------

TfrmVariants::TfrmVariants(TDM1 &DataModule, QWidget *Parent) : QDialog(Parent), DM(DataModule)
{
    setObjectName(u"frmVariants"_s);
    qryMaster.SetConnection(&DM.Connection);
    qryVariants.SetConnection(&DM.Connection);
    for (db::Query *q : {&qryMaster, &qryVariants}) {
        q->AddCalculatedField(u"VKPREIS"_s, db::FieldType::Float);
        q->OnCalcFields = [this](db::DataSet &d) { CalcPrice(d); };
        q->AfterOpen = [](db::DataSet &d) { formatMoney(d, "VKPREIS"); };
    }
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(headLine(u"Varianten"_s, this));
    grdMaster = new TDBKIVOGrid;
    grdMaster->setObjectName(u"grdMaster"_s);
    addArticleColumns(grdMaster, u"VARNAME"_s, u"Variantenname"_s);
    grdVariants = new TDBKIVOGrid;
    grdVariants->setObjectName(u"grdVariants"_s);
    addArticleColumns(grdVariants, u"VARTEXT"_s, u"Variantentext"_s);
    placeLists(outer, u"VKPREIS"_s, {grdMaster, &qryMaster, &grpMaster, u"Hauptartikel"_s},
               {grdVariants, &qryVariants, &grpVariants, u"Artikelvarianten"_s});
    auto *buttons = new QHBoxLayout;
    btnMaster = new QPushButton(u"Hauptartikel Übernehmen"_s, this);
    btnMaster->setToolTip(u"F11"_s);
    btnVariant = new QPushButton(u"Variante Übernehmen"_s, this);
    btnVariant->setToolTip(u"F12"_s);
    btnClose = new QPushButton(u"Schließen"_s, this);
    buttons->addStretch();
    for (QPushButton *b : {btnMaster, btnVariant, btnClose}) {
        b->setAutoDefault(false);
        b->setMinimumSize(150, 40);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(btnMaster, &QPushButton::clicked, this, [this] { btnMasterClick(); });
    connect(btnVariant, &QPushButton::clicked, this, [this] { btnVariantClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(grdMaster, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) { btnMasterClick(); });
    connect(grdVariants, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) { btnVariantClick(); });
    tools::SetFormCaption(this, TranslateText(u"SELECT_SUPPLIESSPARE"_s, u"Varianten auswählen"_s));
    resize(860, 520);
}

TfrmVariants::~TfrmVariants()
{
    grdMaster->SetDataSource(nullptr);
    grdVariants->SetDataSource(nullptr);
}

void TfrmVariants::CalcPrice(db::DataSet &Data)
{
    const QDate today = QDate::currentDate();
    const db::Field &until = Data.FieldByName(u"GUELTIG_BIS"_s);
    const db::Field &from = Data.FieldByName(u"GUELTIG_VON"_s);
    double price = Data.FieldByName(u"VK"_s).AsFloat();
    if (!until.IsNull() && today <= until.AsDateTime().date() && (from.IsNull() || from.AsDateTime().date() <= today)) {
        static const char *const kLevels[] = {"PREIS", "PREIS2", "PREIS3", "PREIS4"};
        const char *column = FPriceLevel >= 1 && FPriceLevel <= 4 ? kLevels[FPriceLevel - 1] : "PREIS5";
        price = Data.FieldByName(QString::fromLatin1(column)).AsFloat();
        if (FGross) {
            const qint32 code = Data.FieldByName(u"STEUER_CODE"_s).AsInteger();
            const double rate = code >= 0 && code <= 3 ? DM.Clients->Settings.VatTable[size_t(code)] : 0;
            price = price * (100 + rate) / 100;
        }
    }
    Data.FieldByName(u"VKPREIS"_s).SetAsFloat(price);
}

int TfrmVariants::ShowModal()
{
    FormShow();
    const int result = RunModal(*this, OnShown);
    qryMaster.Close();
    qryVariants.Close();
    return result;
}

void TfrmVariants::FormShow()
{
    FResult = -1;
    const QString column = u"A."_s + PriceColumn(FPriceLevel, FGross);
    try {
        qryMaster.Close();
        qryMaster.SQL().SetText(QString::fromLatin1(kMasterSql).arg(column));
        qryMaster.ParamByName(u"ID"_s).SetAsInteger(FArticleId);
        qryMaster.Open();
        qryVariants.Close();
        qryVariants.SQL().SetText(QString::fromLatin1(kVariantsSql).arg(column));
        qryVariants.ParamByName(u"ID"_s).SetAsInteger(FArticleId);
        qryVariants.Open();
    } catch (const db::DbError &e) {
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
    }
    btnMaster->setEnabled(qryMaster.Active() && !qryMaster.IsEmpty() && qryMaster.FieldByName(u"VK"_s).AsFloat() > 0);
    btnVariant->setEnabled(qryVariants.Active() && !qryVariants.IsEmpty());
    grdVariants->setFocus();
}

void TfrmVariants::btnVariantClick()
{
    if (!qryVariants.Active() || qryVariants.IsEmpty())
        return;
    FResult = qryVariants.FieldByName(u"SLAVE_ARTIKEL_ID"_s).AsInteger();
    done(mrOk);
}

void TfrmVariants::btnMasterClick()
{
    if (!btnMaster->isEnabled())
        return; // a master without a selling price of the level is not sold itself
    FResult = qryMaster.FieldByName(u"REC_ID"_s).AsInteger();
    done(mrOk);
}

void TfrmVariants::keyPressEvent(QKeyEvent *Event)
{
    switch (Event->key()) {
    case Qt::Key_F12:
        btnVariantClick();
        return;
    case Qt::Key_F11:
        btnMasterClick();
        return;
    case Qt::Key_Escape:
        done(mrAbort);
        return;
    case Qt::Key_Up:
        if (qryVariants.Active())
            qryVariants.Prior();
        return;
    case Qt::Key_Down:
        if (qryVariants.Active())
            qryVariants.Next();
        return;
    default:
        QDialog::keyPressEvent(Event);
    }
}

// ---- TfrmSuppliesSpare -----------------------------------------------------------------------------------------

TfrmSuppliesSpare::TfrmSuppliesSpare(TDM1 &DataModule, QWidget *Parent) : QDialog(Parent), DM(DataModule)
{
    setObjectName(u"frmSuppliesSpare"_s);
    qryMaster.SetConnection(&DM.Connection);
    qryParts.SetConnection(&DM.Connection);
    for (db::Query *q : {&qryMaster, &qryParts})
        q->AfterOpen = [](db::DataSet &d) {
            formatMoney(d, "VK");
            formatMoney(d, "VKB");
        };
    auto *outer = new QVBoxLayout(this);
    lblHead = headLine(u"Zubehör auswählen"_s, this);
    outer->addWidget(lblHead);
    grdMaster = new TDBKIVOGrid;
    grdMaster->setObjectName(u"grdMaster"_s);
    addArticleColumns(grdMaster, QString(), QString());
    grdParts = new TDBKIVOGrid;
    grdParts->setObjectName(u"grdParts"_s);
    const int quantity = grdParts->AddColumn(u"MENGE"_s, u"Menge"_s, 60);
    grdParts->SetColumnAlignment(quantity, Qt::AlignRight | Qt::AlignVCenter);
    addArticleColumns(grdParts, QString(), QString());
    placeLists(outer, u"VK"_s, {grdMaster, &qryMaster, &grpMaster, u"Hauptartikel"_s},
               {grdParts, &qryParts, &grpParts, u"Zubehörartikel"_s});
    auto *buttons = new QHBoxLayout;
    cbStock = new QCheckBox(u"Nur Zubehör mit Bestand anzeigen"_s, this);
    buttons->addWidget(cbStock);
    buttons->addStretch();
    btnApply = new QPushButton(u"Übernehmen"_s, this);
    btnApply->setToolTip(u"F12"_s);
    btnClose = new QPushButton(u"Abbrechen"_s, this);
    for (QPushButton *b : {btnApply, btnClose}) {
        b->setAutoDefault(false);
        b->setMinimumSize(130, 40);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(cbStock, &QCheckBox::clicked, this, [this] { cbStockClick(); });
    connect(grdParts, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) { btnApplyClick(); });
    resize(860, 520);
}

TfrmSuppliesSpare::~TfrmSuppliesSpare()
{
    grdMaster->SetDataSource(nullptr);
    grdParts->SetDataSource(nullptr);
}

int TfrmSuppliesSpare::ShowModal()
{
    FormShow();
    const int result = RunModal(*this, OnShown);
    FormClose();
    return result;
}

void TfrmSuppliesSpare::OpenParts()
{
    qryParts.Close();
    qryParts.SQL().SetText(QString::fromLatin1(kPartsSql).arg(PriceColumn(FPriceLevel, false).prepend(u"A."_s),
                                                              PriceColumn(FPriceLevel, true).prepend(u"A."_s)));
    qryParts.MacroByName(u"BESTAND"_s).SetValue(cbStock->isChecked() ? u" AND A.MENGE_AKT > 0 "_s : QString());
    qryParts.ParamByName(u"ID"_s).SetAsInteger(FMainArticle);
    qryParts.ParamByName(u"ART"_s).SetAsString(FArticleType);
    qryParts.Open();
}

void TfrmSuppliesSpare::FormShow()
{
    const bool spares = FArticleType == u"ERS";
    FMainArticle = FArticleId;
    cbStock->setChecked(DM.Clients->GetUserValue(kUserSection, u"ZUB_ERS_BESTAND"_s, false));
    const QString head = spares ? TranslateText(u"SELECT_SPARES"_s, u"Ersatzteil auswählen"_s)
                                : TranslateText(u"SELECT_SUPPLIES"_s, u"Zubehör auswählen"_s);
    lblHead->setText(head);
    tools::SetFormCaption(this, head);
    grpParts->SetCaption(spares ? TranslateText(u"SPARES_ARTICLE"_s, u"Ersatzteilartikel"_s)
                                : TranslateText(u"SUPPLIES_ARTICLE"_s, u"Zubehörartikel"_s));
    cbStock->setText(spares ? u"Nur Ersatzteile mit Bestand anzeigen"_s : u"Nur Zubehör mit Bestand anzeigen"_s);
    try {
        qryMaster.Close();
        qryMaster.SQL().SetText(
            QString::fromLatin1(kSupplyMasterSql).arg(PriceColumn(FPriceLevel, false), PriceColumn(FPriceLevel, true)));
        qryMaster.ParamByName(u"ID"_s).SetAsInteger(FMainArticle);
        qryMaster.Open();
        OpenParts();
    } catch (const db::DbError &e) {
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
    }
    FArticleId = -1;
    FQuantity = 1;
    grdParts->setFocus();
}

void TfrmSuppliesSpare::cbStockClick()
{
    try {
        OpenParts();
    } catch (const db::DbError &e) {
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
    }
    FArticleId = -1;
}

void TfrmSuppliesSpare::btnApplyClick()
{
    if (!qryParts.Active() || qryParts.IsEmpty())
        return;
    FArticleId = qryParts.FieldByName(u"ART_ID"_s).AsInteger();
    FQuantity = qryParts.FieldByName(u"MENGE"_s).AsFloat();
    done(mrOk);
}

void TfrmSuppliesSpare::FormClose()
{
    DM.Clients->setUserValue(kUserSection, u"ZUB_ERS_BESTAND"_s, cbStock->isChecked());
    qryMaster.Close();
    qryParts.Close();
}

void TfrmSuppliesSpare::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F12) {
        btnApplyClick();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        done(mrAbort);
        return;
    }
    QDialog::keyPressEvent(Event);
}

// ---- TfrmPaket -------------------------------------------------------------------------------------------------

TfrmPaket::TfrmPaket(TDM1 &DataModule, QWidget *Parent) : QDialog(Parent), DM(DataModule)
{
    setObjectName(u"frmPaket"_s);
    setWindowTitle(u"Pakete"_s);
    qryPakete.SetConnection(&DM.Connection);
    qryPositions.SetConnection(&DM.Connection);
    qryPakete.SQL().SetText(QString::fromLatin1(kPaketeSql));
    qryPositions.SQL().SetText(QString::fromLatin1(kPaketLinesSql));
    qryPositions.SetMasterSource(&qryPakete, u"REC_ID"_s, u"REC_ID"_s);
    qryPakete.AfterOpen = [](db::DataSet &d) {
        if (db::Field *f = d.FindField(u"ERSTELLT"_s))
            f->SetDisplayFormat(u"dd.mm.yyyy"_s);
    };
    qryPositions.AfterOpen = [this](db::DataSet &d) {
        if (db::Field *f = d.FindField(u"POSITION"_s))
            f->SetDisplayFormat(u"000"_s);
        if (db::Field *f = d.FindField(u"MENGE"_s))
            f->SetDisplayFormat(u",#0.0##;-,#0.0##; "_s);
        if (db::Field *f = d.FindField(u"EPREIS"_s))
            f->SetDisplayFormat(u"0.00;-;-"_s);
        UpdateApply();
    };
    qryPakete.AfterScroll = [this](db::DataSet &) { UpdateApply(); };

    auto *outer = new QVBoxLayout(this);
    lblHead = headLine(u"Artikelpakete"_s, this);
    outer->addWidget(lblHead);
    outer->addWidget(new QLabel(u"Pakete übernehmen (Es werden keine freien- oder Textartikel übernommen)"_s, this));
    Splitter = new QSplitter(Qt::Vertical, this);
    grdPakete = new TDBKIVOGrid(Splitter);
    grdPakete->setObjectName(u"grdPakete"_s);
    grdPakete->AddColumn(u"NUMMER"_s, u"Nummer"_s, 90);
    grdPakete->AddColumn(u"BEZEICHNUNG"_s, u"Bezeichnung"_s, 300);
    grdPakete->AddColumn(u"ERSTELLT"_s, u"erstellt"_s, 90);
    grdPakete->AddColumn(u"ERST_NAME"_s, u"erstellt von"_s, 120);
    grdPakete->SetDataSource(&qryPakete);
    pnlPositions = new QWidget(Splitter);
    auto *positions = new QVBoxLayout(pnlPositions);
    positions->setContentsMargins(0, 0, 0, 0);
    grdPositions = new TDBKIVOGrid(pnlPositions);
    grdPositions->setObjectName(u"grdPositions"_s);
    grdPositions->AddColumn(u"POSITION"_s, u"Pos."_s, 45);
    grdPositions->AddColumn(u"ARTIKELTYP"_s, u"T"_s, 25);
    grdPositions->AddColumn(u"ARTNUM"_s, u"Artikelnummer"_s, 110);
    grdPositions->AddColumn(u"KURZTEXT"_s, u"Artikelbezeichnung"_s, 250);
    const int quantity = grdPositions->AddColumn(u"MENGE"_s, u"Menge"_s, 70);
    const int price = grdPositions->AddColumn(u"EPREIS"_s, u"Preis Netto"_s, 90);
    grdPositions->AddColumn(u"LANGNAME"_s, u"Langtext"_s, 200);
    for (int c : {quantity, price})
        grdPositions->SetColumnAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    grdPositions->SetDataSource(&qryPositions);
    positions->addWidget(grdPositions);
    outer->addWidget(Splitter, 1);
    auto *buttons = new QHBoxLayout;
    btnDetails = new QPushButton(u"Details"_s, this);
    btnDetails->setCheckable(true);
    buttons->addWidget(btnDetails);
    buttons->addStretch();
    btnApply = new QPushButton(u"Übernehmen"_s, this);
    btnClose = new QPushButton(u"Schließen"_s, this);
    for (QPushButton *b : {btnDetails, btnApply, btnClose}) {
        b->setAutoDefault(false);
        b->setMinimumSize(120, 40);
    }
    buttons->addWidget(btnApply);
    buttons->addWidget(btnClose);
    outer->addLayout(buttons);
    connect(btnDetails, &QPushButton::clicked, this, [this] { btnDetailsClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrClose); });
    resize(860, 560);
}

TfrmPaket::~TfrmPaket()
{
    grdPakete->SetDataSource(nullptr);
    grdPositions->SetDataSource(nullptr);
}

int TfrmPaket::ShowModal()
{
    FormActivate();
    const int result = RunModal(*this, OnShown);
    qryPositions.Close();
    qryPakete.Close();
    return result;
}

void TfrmPaket::ShowDetails(bool On)
{
    btnDetails->setChecked(On);
    pnlPositions->setVisible(On);
    if (On)
        Splitter->setSizes({Splitter->height() / 2, Splitter->height() / 2});
}

void TfrmPaket::FormActivate()
{
    FPaketId = -1;
    ShowDetails(DM.Clients->GetUserValue(kUserSection, u"PAKET_DETAILS"_s, false));
    TKIVOGridHelper helper(DM);
    helper.Init(grdPakete);
    helper.Init(grdPositions);
    try {
        qryPositions.Close();
        qryPakete.Close();
        qryPakete.Open();
        qryPositions.Open();
    } catch (const db::DbError &e) {
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
    }
    UpdateApply();
}

void TfrmPaket::UpdateApply()
{
    btnApply->setEnabled(qryPositions.Active() && !qryPositions.IsEmpty());
}

void TfrmPaket::btnDetailsClick()
{
    const bool on = !pnlPositions->isVisible();
    ShowDetails(on);
    DM.Clients->setUserValue(kUserSection, u"PAKET_DETAILS"_s, on);
}

void TfrmPaket::btnApplyClick()
{
    if (!qryPositions.Active() || qryPositions.IsEmpty())
        return; // a package of free or text articles only has nothing to take
    FPaketId = qryPakete.FieldByName(u"REC_ID"_s).AsInteger();
    done(mrOk);
}

} // namespace kivo
