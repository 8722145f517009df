// The sales window's form: its controls, the state the code below it reads and sets, the settings host.
#include "sales/frmmain.h"
#include "sales/frmzahlung.h"

#include "core/dm1.h"
#include "core/forms/frmeinstellungen.h"
#include "core/forms/frmlogin.h"
#include "core/kivoarticle.h"
#include "core/kivoclients.h"
#include "fiscal/kivokasse.h"
#include "platform/db/query.h"
#include "platform/rtl/floatformat.h"
#include "platform/rtl/format.h"
#include "sales/frmarticle.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/vexacolor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kivo {

namespace {
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

struct ControlName
{
    TMainControl control;
    const char *caption;
    bool action; // a menu item, else a button
};

// Captions of the controls the code below the window sets; buttons sit on the options bar, menu items in the
// menu "Bon".
const ControlName kControls[] = {
    {TMainControl::btnDeleteLastItem, "Pos. stornieren", false},
    {TMainControl::btnPay, "Bezahlen", false},
    {TMainControl::miFinishReceipt, "Bon fertigstellen", true},
    {TMainControl::miFinishInvoice, "Rechnung fertigstellen", true},
    {TMainControl::miDeleteLastPosition, "Position stornieren", true},
    {TMainControl::btnBonAbbruch, "Bon abbrechen", false},
    {TMainControl::btnParkReceipt, "Bon parken", false},
    {TMainControl::miParkReceipt, "Bon parken", true},
    {TMainControl::btnSuppliesItem, "Zubehör", false},
    {TMainControl::miSuppliesItem, "Zubehör", true},
    {TMainControl::btnSpareItem, "Ersatzteile", false},
    {TMainControl::miSpareItem, "Ersatzteile", true},
    {TMainControl::btnVariantItem, "Varianten", false},
    {TMainControl::miVariantItem, "Varianten", true},
    {TMainControl::btnAmountPlus, "Menge +", false},
    {TMainControl::btnAmmountMinus, "Menge -", false},
    {TMainControl::btnChangeQuantity, "Menge", false},
    {TMainControl::btnChangeDescription, "Text", false},
    {TMainControl::btnChangePrice, "Preis", false},
    {TMainControl::btnChangeDiscount, "Rabatt", false},
    {TMainControl::miChangeDescription, "Bezeichnung ändern", true},
    {TMainControl::miChangePrice, "Preis ändern", true},
    {TMainControl::miChangeVat, "MwSt. ändern", true},
    {TMainControl::miChangeDiscount, "Rabatt ändern", true},
    {TMainControl::btnCancelReceipt, "Bon stornieren", false},
    {TMainControl::btnCopyReceipt, "Bon kopieren", false},
    {TMainControl::btnJournalPrintPreview, "Vorschau", false},
    {TMainControl::btnPrintJournalReceipt, "Drucken", false},
};

// The pad: caption and Tag.
const std::pair<const char *, int> kPad[] = {{"7", 10}, {"8", 11}, {"9", 12}, {"C", 13}, {"4", 7}, {"5", 8},
                                             {"6", 9},  {"X", 14}, {"1", 4},  {"2", 5},  {"3", 6}, {"-", 16},
                                             {"0", 1},  {"00", 2}, {",", 3},  {"OK", 15}};
} // namespace

TfrmMain::TfrmMain(TDM1 &DataModule, QWidget *Parent) : QMainWindow(Parent), DM(DataModule)
{
    FOwnCommands = std::make_unique<TSalesCommands>(*this);
    FCommands = FOwnCommands.get();
    setWindowTitle(S("KIVO-Kasse Pro"));
    BuildForm();
}

TfrmMain::~TfrmMain()
{
    if (!FDestroyed)
        FormDestroy();
    if (DM.MainWindow == this)
        DM.MainWindow = nullptr;
}

void TfrmMain::BuildForm()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);
    PageMain = new QTabWidget(central);
    PageMain->setObjectName(S("PageMain"));
    pMain = new QWidget;
    pMain->setObjectName(S("pMain"));
    pJournal = new QWidget;
    pJournal->setObjectName(S("pJournal"));
    PageMain->addTab(pMain, S("Verkauf"));
    PageMain->addTab(pJournal, S("Journal"));
    PageMain->setTabVisible(1, false);
    outer->addWidget(PageMain);

    auto *main = new QVBoxLayout(pMain);
    lblNotice = new QLabel(pMain);
    lblNotice->setObjectName(S("lblNotice"));
    lblNotice->setStyleSheet(S("color: red; font-weight: bold;"));
    lblNotice->hide();
    main->addWidget(lblNotice);
    lblCustomer = new QLabel(S("Barverkauf"), pMain);
    lblCustomer->setObjectName(S("lblCustomer"));
    lblCustomer->setStyleSheet(S("font-weight: bold; padding: 4px; background: #f4f6f8;"));
    main->addWidget(lblCustomer);

    auto *middle = new QHBoxLayout;
    grdItems = new TDBKIVOGrid(pMain);
    grdItems->setObjectName(S("grdItems"));
    grdItems->AddColumn(S("POSITION"), S("Pos"), 40);
    grdItems->AddColumn(S("ARTNUM"), S("Artikel-Nr."), 110);
    grdItems->AddColumn(S("BEZEICHNUNG"), S("Bezeichnung"), 260);
    grdItems->AddColumn(S("MENGE"), S("Menge"), 70);
    grdItems->AddColumn(S("EPREIS"), S("E-Preis"), 80);
    grdItems->AddColumn(S("RABATT"), S("Rabatt"), 60);
    grdItems->AddColumn(S("GPREIS"), S("G-Preis"), 90);
    grdItems->AddColumn(S("MWST"), S("MwSt."), 50);
    grdItems->AddColumn(S("BARCODE"), S("EAN"), 110);
    // columns 10 to 14 exist for the layout and stay hidden
    for (const char *f : {"MATCHCODE", "WARENGRUPPE", "EK_PREIS", "ART_EPREIS", "STEUER_CODE"})
        grdItems->AddColumn(S(f), QString(), 60);
    for (int c : {4, 5, 6, 7})
        grdItems->SetColumnAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    middle->addWidget(grdItems, 1);

    pnlInput = new QWidget(pMain);
    pnlInput->setObjectName(S("pnlInput"));
    auto *pad = new QGridLayout(pnlInput);
    int i = 0;
    for (const auto &[caption, tag] : kPad) {
        auto *b = new QPushButton(S(caption), pnlInput);
        b->setProperty("Tag", tag);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(52);
        connect(b, &QPushButton::clicked, this, [this, tag = tag] { keyClick(tag); });
        pad->addWidget(b, i / 4, i % 4);
        PadButtons << b;
        ++i;
    }
    pnlInput->setFixedWidth(260);
    auto *padColumn = new QVBoxLayout;
    padColumn->addWidget(pnlInput);
    padColumn->addStretch();
    middle->addLayout(padColumn);
    main->addLayout(middle, 1);

    auto *inputRow = new QHBoxLayout;
    inputRow->addWidget(new QLabel(S("Menge:"), pMain));
    edAmount = new QLineEdit(pMain);
    edAmount->setObjectName(S("edAmount"));
    edAmount->setMaximumWidth(90);
    edAmount->setReadOnly(true);
    edAmount->setAlignment(Qt::AlignRight);
    inputRow->addWidget(edAmount);
    inputRow->addWidget(new QLabel(S("Eingabe:"), pMain));
    edInput = new QLineEdit(pMain);
    edInput->setObjectName(S("edInput"));
    QFont big = edInput->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    edInput->setFont(big);
    inputRow->addWidget(edInput, 1);
    lblSum = new QLabel(pMain);
    lblSum->setObjectName(S("lblSum"));
    QFont sumFont = lblSum->font();
    sumFont.setPointSizeF(sumFont.pointSizeF() * 1.8);
    sumFont.setBold(true);
    lblSum->setFont(sumFont);
    lblSum->setMinimumWidth(200);
    lblSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    inputRow->addWidget(lblSum);
    main->addLayout(inputRow);
    edInput->installEventFilter(this);
    edAmount->installEventFilter(this);

    lblInfo = new QLabel(pMain);
    lblInfo->setObjectName(S("lblInfo"));
    main->addWidget(lblInfo);
    lblHash = new QLabel(pMain);
    lblHash->setObjectName(S("lblHash"));
    main->addWidget(lblHash);

    auto *options = new QHBoxLayout;
    QMenu *menu = menuBar()->addMenu(S("Bon"));
    for (const ControlName &c : kControls) {
        if (c.action) {
            QAction *a = menu->addAction(S(c.caption));
            FActions.insert(c.control, a);
        } else {
            auto *b = new QPushButton(S(c.caption), pMain);
            b->setFocusPolicy(Qt::NoFocus);
            FButtons.insert(c.control, b);
            options->addWidget(b);
        }
    }
    for (TMainControl c : {TMainControl::btnCancelReceipt, TMainControl::btnCopyReceipt,
                           TMainControl::btnJournalPrintPreview, TMainControl::btnPrintJournalReceipt})
        FButtons.value(c)->hide(); // journal page buttons
    connect(FButtons.value(TMainControl::btnDeleteLastItem), &QPushButton::clicked, this,
            [this] { btnDeleteLastItemClick(); });
    connect(FButtons.value(TMainControl::btnAmountPlus), &QPushButton::clicked, this, [this] {
        if (QuantityUp())
            edInput->setFocus();
    });
    connect(FButtons.value(TMainControl::btnAmmountMinus), &QPushButton::clicked, this, [this] {
        if (QuantityDown())
            edInput->setFocus();
    });
    BuildPaymentControls(options, menu);
    options->addStretch();
    main->addLayout(options);

    QMenu *search = menuBar()->addMenu(S("Suchen"));
    QAction *miSearch = search->addAction(S("Suchen"));
    connect(miSearch, &QAction::triggered, this, [this] { SearchItem(true); });
    mniSearchUserField = search->addAction(S("Benutzerfelder durchsuchen"));
    mniSearchUserField->setCheckable(true);
    mniSearchUserField->setVisible(false);
    connect(mniSearchUserField, &QAction::toggled, this, [this](bool on) {
        FUserFieldSearch = on;
        BuildSearchSQL();
    });

    for (int p = 0; p < 5; ++p) {
        auto *l = new QLabel(this);
        l->setTextFormat(Qt::RichText);
        statusBar()->addWidget(l, p == 4 ? 1 : 0);
        FStatus << l;
    }
    setCentralWidget(central);
    resize(1024, 700);
    SetQuantity(1.0);
}

// ---- small helpers ----------------------------------------------------------------------------------------------

void TfrmMain::ShowMessage(TKIVOPosDialogErrorTyp Typ, const QString &Text)
{
    qCInfo(lcSales).noquote() << Text;
    if (DM.frmDialog) {
        DM.frmDialog->SetErrorTyp(Typ);
        DM.frmDialog->SetDialogTyp(pdOK);
        DM.frmDialog->Show(Text);
    }
}

bool TfrmMain::AskYesNo(const QString &Text, TKIVOPosDialogErrorTyp Typ)
{
    if (!DM.frmDialog)
        return false;
    DM.frmDialog->SetErrorTyp(Typ);
    DM.frmDialog->SetDialogTyp(pdYesNo);
    DM.frmDialog->Show(Text);
    return DM.frmDialog->BtnResult() == prBtnOk;
}

bool TfrmMain::CanOpen(qint32 Modul) const
{
    return DM.Clients->CanOpenModul(Modul, 0);
}

QDate TfrmMain::CurrentDate() const
{
    return Today ? Today() : QDate::currentDate();
}

QString TfrmMain::TillKey() const
{
    return FSettingsForm ? FSettingsForm->Settings().CashRegisterMainKey : QString();
}

qint32 TfrmMain::TillNumber() const
{
    return FSettingsForm ? FSettingsForm->Settings().CashRegisterNumber.toInt() : 0;
}

qint32 TfrmMain::ItemCount() const
{
    return DM.qryItems.Active() ? DM.qryItems.RecordCount() : 0;
}

void TfrmMain::SetQuantity(double Value)
{
    FQuantity = Value;
    if (edAmount)
        edAmount->setText(rtl::FormatFloat(S(",#0.0###"), Value));
}

void TfrmMain::RefreshSum()
{
    if (!lblSum)
        return;
    double sum = 0;
    if (DM.qryJournal.Active() && !DM.qryJournal.IsEmpty())
        if (const db::Field *f = DM.qryJournal.FindField(S("BSUMME")))
            sum = f->AsFloat();
    const QString text = rtl::FormatFloat(S(",#0.00"), sum) + u' ' + FCurrency;
    if (lblSum->text() == text)
        return;
    lblSum->setText(text);
    // The label keeps a fixed size fitted to its text (at least 200 pixels wide): a new sum that fits repaints
    // the label alone, where a label of free size would lay out and repaint the whole sales page at every line.
    const QSize hint = lblSum->sizeHint();
    const QSize size(std::max(200, hint.width()), hint.height());
    if (lblSum->minimumSize() != size || lblSum->maximumSize() != size)
        lblSum->setFixedSize(size);
}

QString TfrmMain::StatusText(int Panel) const
{
    if (Panel == 4)
        return FTSEStatusText;
    return Panel >= 0 && Panel < FStatus.size() ? FStatus.at(Panel)->text() : QString();
}

TfrmArticle *TfrmMain::ArticleForm()
{
    if (!FArticleForm) {
        FArticleForm = std::make_unique<TfrmArticle>(DM, this);
        FArticleForm->OnAddItem = [this](qint32 Id, double Quantity, QObject *Sender) {
            AddArticle(Id, Sender, Quantity);
        };
    }
    return FArticleForm.get();
}

// ---- events -----------------------------------------------------------------------------------------------------

bool TfrmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edInput || Watched == edAmount) {
        if (Event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(Event);
            if (edInputKeyDown(k->key(), k->modifiers()))
                return true;
            const QString text = k->text();
            if (text.size() == 1 && edInputKeyPress(text.at(0)))
                return true;
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                return edInputKeyPress(QChar(13));
            if (k->key() == Qt::Key_Escape)
                return edInputKeyPress(QChar(27));
        } else if (Event->type() == QEvent::FocusOut && Watched == edInput) {
            QTimer::singleShot(0, this, [this] { edInputExit(); });
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TfrmMain::closeEvent(QCloseEvent *Event)
{
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
}

void TfrmMain::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
        FormActivate();
    }
}

// ---- IKIVOMainWindow --------------------------------------------------------------------------------------------

QWidget *TfrmMain::ControlWidget(TMainControl Control) const
{
    if (Control == TMainControl::edInput)
        return edInput;
    if (Control == TMainControl::lblHash)
        return lblHash;
    return FButtons.value(Control);
}

QAction *TfrmMain::ControlAction(TMainControl Control) const
{
    return FActions.value(Control);
}

void TfrmMain::SetControlEnabled(TMainControl Control, bool Enabled)
{
    if (QWidget *w = ControlWidget(Control))
        w->setEnabled(Enabled);
    else if (QAction *a = ControlAction(Control))
        a->setEnabled(Enabled);
}

bool TfrmMain::ControlVisible(TMainControl Control) const
{
    if (QWidget *w = ControlWidget(Control))
        return !w->isHidden();
    if (QAction *a = ControlAction(Control))
        return a->isVisible();
    return false;
}

void TfrmMain::SetControlVisible(TMainControl Control, bool Visible)
{
    if (QWidget *w = ControlWidget(Control))
        w->setVisible(Visible);
    else if (QAction *a = ControlAction(Control))
        a->setVisible(Visible);
}

void TfrmMain::SetControlText(TMainControl Control, const QString &Text)
{
    if (Control == TMainControl::lblHash)
        lblHash->setText(Text);
    else if (auto *b = FButtons.value(Control))
        b->setText(Text);
    else if (QAction *a = ControlAction(Control))
        a->setText(Text);
    else if (Control == TMainControl::edInput)
        edInput->setText(Text);
}

QString TfrmMain::InputText() const
{
    return edInput->text();
}

void TfrmMain::ClearInput()
{
    edInput->clear();
}

void TfrmMain::SetCustomerText(const QString &Text)
{
    lblCustomer->setText(Text);
}

void TfrmMain::ShowInfo(const QString &Text)
{
    lblInfo->setText(Text);
    QTimer::singleShot(5000, lblInfo, [l = QPointer<QLabel>(lblInfo), Text] {
        if (l && l->text() == Text)
            l->clear();
    });
}

TTillSettings *TfrmMain::frmSettings()
{
    return FSettingsForm ? &FSettingsForm->Settings() : nullptr;
}

void TfrmMain::LockUnlock(bool IsInvoice)
{
    FIsInvoice = IsInvoice;
    for (TMainControl c :
         {TMainControl::btnChangeDiscount, TMainControl::btnChangePrice, TMainControl::btnChangeDescription,
          TMainControl::btnChangeQuantity, TMainControl::btnDeleteLastItem, TMainControl::btnVariantItem,
          TMainControl::btnSpareItem, TMainControl::btnSuppliesItem, TMainControl::btnBonAbbruch})
        SetControlEnabled(c, !IsInvoice);
    const bool park = !IsInvoice && CanOpen(10106) && !DM.Trainingsmodus();
    SetControlEnabled(TMainControl::btnParkReceipt, park);
    SetControlEnabled(TMainControl::miParkReceipt, park);
}

void TfrmMain::UpdatePosButton()
{
    RefreshSum();
}

void TfrmMain::btnDeleteLastItemClick()
{
    if (!edInput->text().isEmpty() || !DM.qryItems.Active() || DM.qryItems.IsEmpty())
        return;
    if (!CanOpen(10110)) {
        ShowMessage(peError, S("Für diese Funktion fehlen Ihnen die Rechte."));
        return;
    }
    if (DM.qryItems.FieldByName(S("STATUS_FLAG")).AsInteger() >= 125 || !FKasse)
        return;
    try {
        FKasse->CancelPosition(DM.qryItems.FieldByName(S("REC_ID")).AsInteger(), ItemCount() + 1);
        DM.qryItems.Refresh();
        DM.qryItems.Last();
        UpdateDisplayCancel();
    } catch (const db::DbError &e) {
        ShowMessage(peError, e.message());
    }
}

void TfrmMain::TSEStatus(const QString &Value)
{
    FTSEStatusText = Value;
    if (FStatus.size() > 4)
        FStatus.at(4)->setText(VexaHtmlToQt(Value));
}

bool TfrmMain::ShowSerialNumberDialog(bool, const TSerialNumberRequest &)
{
    ShowMessage(peWarning, S("Die Seriennummernerfassung ist in dieser Ausgabe der Kasse noch nicht enthalten."));
    return false;
}

// ---- ITillSettingsHost ------------------------------------------------------------------------------------------

QString TfrmMain::FiscalCountry() const
{
    return DM.FiscalCountry();
}

bool TfrmMain::CheckCollectRecord()
{
    return DM.CheckCollectRecord();
}

qint32 TfrmMain::LieferartId() const
{
    return DM.LieferartId();
}

void TfrmMain::SetLieferartId(qint32 Value)
{
    DM.SetLieferartId(Value);
}

QList<TKIVOComboItem> TfrmMain::DeliveryMethods()
{
    return {};
}

void TfrmMain::SetPaymentCaptions(bool) {}

void TfrmMain::Terminate()
{
    DM.SetInClose(true);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

QStringList TfrmMain::PrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}

} // namespace kivo
