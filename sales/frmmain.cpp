// The sales window's form: its controls, the state the code below it reads and sets, the settings host.
#include "sales/frmmain.h"
#include "sales/frmzahlung.h"

#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/frmeinstellungen.h"
#include "output/forms/frmprint.h"
#include "core/forms/frmlogin.h"
#include "core/forms/kivogridhelper.h"
#include "core/ikivorksv.h"
#include "core/kivoarticle.h"
#include "core/kivoclients.h"
#include "fiscal/kivokasse.h"
#include "fiscal/pcsc/pcsc.h"
#include "platform/db/query.h"
#include "platform/rtl/floatformat.h"
#include "platform/rtl/format.h"
#include "sales/frmaddress.h"
#include "sales/frmarticle.h"
#include "sales/frmvorgangszahlung.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/vexacolor.h"
#include "ui/vexagroupbox.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
// Ties one control of the window to its caption and to its kind. BuildForm walks the table once
// and files a menu item in FActions and a button in FButtons under the same key. The accessors
// further down look there, and a control found in neither map is simply passed over by the
// setters.
struct ControlName
{
    TMainControl control;
    // UTF-8 text, read with QString::fromUtf8; a Latin-1 conversion would garble captions such as
    // "Zubehör".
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
    {TMainControl::btnArtInfo, "Artikelinfo", false},
    {TMainControl::miArtInfo, "Artikelinfo", true},
    {TMainControl::btnPaket, "Pakete", false},
    {TMainControl::Paketsuchen1, "Paket suchen", true},
};

// The pad: caption and Tag.
const std::pair<const char *, int> kPad[] = {{"7", 10}, {"8", 11}, {"9", 12}, {"C", 13}, {"4", 7}, {"5", 8},
                                             {"6", 9},  {"X", 14}, {"1", 4},  {"2", 5},  {"3", 6}, {"-", 16},
                                             {"0", 1},  {"00", 2}, {",", 3},  {"OK", 15}};
} // namespace

// Builds the whole form at once, but neither FormShow nor FormActivate runs here: they wait for
// the first show event. FCommands is a plain pointer to the object FOwnCommands owns. The click
// handlers read it when they run, not when they are connected, so whatever it points to must live
// as long as the window can be clicked.
TfrmMain::TfrmMain(TDM1 &DataModule, QWidget *Parent) : QMainWindow(Parent), DM(DataModule)
{
    FOwnCommands = std::make_unique<TSalesCommands>(*this);
    FCommands = FOwnCommands.get();
    MakeRKSV = [this](qint32 Till) { return MakeTillRKSV(Till); };
    setWindowTitle(u"KIVO-Kasse Pro"_s);
    BuildForm();
    NameShortCutTargets();
}

// FormDestroy runs here only if FDestroyed is still unset, so an earlier clean-up is not repeated.
// DM outlives this window as a reference, so its pointer is cleared, but only while it still
// points here: another window that has registered itself in the meantime stays registered.
TfrmMain::~TfrmMain()
{
    if (!FDestroyed)
        FormDestroy();
    if (DM.MainWindow == this)
        DM.MainWindow = nullptr;
}

// The order of the steps matters. The pages come first because the receipt lines are parented into
// one of them. The command buttons are then gathered in a temporary layout, sorted into the two
// FOptionItems lists, and laid out in the grids only at the end, when the late additions from the
// other builders are in the lists too.
void TfrmMain::BuildForm()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);
    // Creates PageMain and pnlGeneralPositions, which the code below uses as parent and layout
    // target; moved further down, both would still be unset there.
    BuildPages(central);

    // the receipt lines with the customer box above them: moved into the positions panel of the active page
    pnlGeneral = new QWidget(pnlGeneralPositions);
    pnlGeneral->setObjectName(u"pnlGeneral"_s);
    auto *general = new QVBoxLayout(pnlGeneral);
    general->setContentsMargins(0, 0, 0, 0);
    pnlGeneralPositions->layout()->addWidget(pnlGeneral);
    lblNotice = new QLabel(pnlGeneral);
    lblNotice->setObjectName(u"lblNotice"_s);
    lblNotice->setStyleSheet(u"color: red; font-weight: bold;"_s);
    lblNotice->hide();
    general->addWidget(lblNotice);
    grpCustomer = new TVEXAGroupBox(u"Kunde"_s, pnlGeneral);
    grpCustomer->setObjectName(u"grpCustomer"_s);
    grpCustomer->SetExpandedBox(true);
    grpCustomer->SetExpandOnHeaderClick(true);
    auto *customer = new QGridLayout(grpCustomer);
    lblCustomer = new QLabel(u"Barverkauf"_s, grpCustomer);
    lblCustomer->setObjectName(u"lblCustomer"_s);
    lblCustomer->setStyleSheet(u"font-weight: bold; padding: 4px;"_s);
    customer->addWidget(lblCustomer, 0, 0, 1, 2);
    lblProject = new QLabel(u"Projekt:"_s, grpCustomer);
    lblProject->setObjectName(u"lblProject"_s);
    edProject = new QLineEdit(grpCustomer);
    edProject->setObjectName(u"edProject"_s);
    edProject->setReadOnly(true);
    edProject->setFocusPolicy(Qt::NoFocus);
    customer->addWidget(lblProject, 1, 0);
    customer->addWidget(edProject, 1, 1);
    customer->setColumnStretch(1, 1);
    // Hidden along with the field beside it. RefreshSum tests the field's hidden flag and fills in
    // the project text only once the field has been shown.
    lblProject->hide();
    edProject->hide();
    general->addWidget(grpCustomer);

    grpPositions = new TVEXAGroupBox(u"Positionen"_s, pnlGeneral);
    grpPositions->setObjectName(u"grpPositions"_s);
    auto *positionsBox = new QVBoxLayout(grpPositions);
    lblPositionCustomer = new QLabel(grpPositions);
    lblPositionCustomer->setObjectName(u"lblPositionCustomer"_s);
    lblPositionCustomer->setStyleSheet(u"font-weight: bold; padding: 2px;"_s);
    lblPositionCustomer->hide(); // only while the customer box is folded
    positionsBox->addWidget(lblPositionCustomer);
    grdItems = new TDBKIVOGrid(grpPositions);
    grdItems->setObjectName(u"grdItems"_s);
    grdItems->AddColumn(u"POSITION"_s, u"Pos"_s, 40);
    grdItems->AddColumn(u"ARTNUM"_s, u"Artikel-Nr."_s, 110);
    grdItems->AddColumn(u"BEZEICHNUNG"_s, u"Bezeichnung"_s, 260);
    grdItems->AddColumn(u"MENGE"_s, u"Menge"_s, 70);
    grdItems->AddColumn(u"EPREIS"_s, u"E-Preis"_s, 80);
    grdItems->AddColumn(u"RABATT"_s, u"Rabatt"_s, 60);
    grdItems->AddColumn(u"GPREIS"_s, u"G-Preis"_s, 90);
    grdItems->AddColumn(u"MWST"_s, u"MwSt."_s, 50);
    grdItems->AddColumn(u"BARCODE"_s, u"EAN"_s, 110);
    // columns 10 to 14 exist for the layout and stay hidden
    for (const char *f : {"MATCHCODE", "WARENGRUPPE", "EK_PREIS", "ART_EPREIS", "STEUER_CODE"})
        grdItems->AddColumn(QString::fromUtf8(f), QString(), 60);
    for (int c : {4, 5, 6, 7})
        grdItems->SetColumnAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    positionsBox->addWidget(grdItems, 1);
    general->addWidget(grpPositions, 1);

    // pages on the left, the numeric pad on the right
    auto *middle = new QHBoxLayout;
    middle->addWidget(PageMain, 1);
    pnlInput = new QWidget(central);
    pnlInput->setObjectName(u"pnlInput"_s);
    auto *pad = new QGridLayout(pnlInput);
    int i = 0;
    // The order of kPad is the order on screen, four to a row, while the tag tells keyClick what
    // was pressed. The "4" is entry 4, so it lands in row 1, column 0, and sends tag 7. Moving an
    // entry changes the button's place but not its meaning.
    for (const auto &[caption, tag] : kPad) {
        auto *b = new QPushButton(QString::fromUtf8(caption), pnlInput);
        b->setProperty("Tag", tag);
        // A click leaves the keyboard focus in edInput. If the pad took it, each press would send
        // edInput a FocusOut and thereby start edInputExit. The command buttons are set up the
        // same way.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(52);
        // The tag is copied into the handler by an init-capture, so each button keeps its own
        // number after the loop has moved on.
        connect(b, &QPushButton::clicked, this, [this, tag = tag] { keyClick(tag); });
        pad->addWidget(b, i / 4, i % 4);
        PadButtons << b;
        ++i;
    }
    pnlInput->setFixedWidth(260);
    auto *padColumn = new QVBoxLayout;
    padColumn->addSpacing(28);
    padColumn->addWidget(pnlInput);
    padColumn->addStretch();
    middle->addLayout(padColumn);
    outer->addLayout(middle, 1);

    auto *inputRow = new QHBoxLayout;
    inputRow->addWidget(new QLabel(u"Menge:"_s, central));
    edAmount = new QLineEdit(central);
    edAmount->setObjectName(u"edAmount"_s);
    edAmount->setMaximumWidth(90);
    edAmount->setReadOnly(true);
    edAmount->setAlignment(Qt::AlignRight);
    inputRow->addWidget(edAmount);
    inputRow->addWidget(new QLabel(u"Eingabe:"_s, central));
    edInput = new QLineEdit(central);
    edInput->setObjectName(u"edInput"_s);
    QFont big = edInput->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    edInput->setFont(big);
    inputRow->addWidget(edInput, 1);
    lblSum = new QLabel(central);
    lblSum->setObjectName(u"lblSum"_s);
    QFont sumFont = lblSum->font();
    sumFont.setPointSizeF(sumFont.pointSizeF() * 1.8);
    sumFont.setBold(true);
    lblSum->setFont(sumFont);
    lblSum->setMinimumWidth(200);
    lblSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSum->setAutoFillBackground(true);
    inputRow->addWidget(lblSum);
    outer->addLayout(inputRow);
    // Key presses for both fields pass through eventFilter before the line edits see them. That is
    // also how typing reaches the code while edAmount has the focus, although that field is
    // read-only.
    edInput->installEventFilter(this);
    edAmount->installEventFilter(this);

    lblInfo = new QLabel(central);
    lblInfo->setObjectName(u"lblInfo"_s);
    outer->addWidget(lblInfo);
    lblInvoiceText = new QLabel(central);
    lblInvoiceText->setObjectName(u"lblInvoiceText"_s);
    QFont invoiceFont = lblInvoiceText->font();
    invoiceFont.setBold(true);
    lblInvoiceText->setFont(invoiceFont);
    lblInvoiceText->setStyleSheet(u"color: red"_s);
    lblInvoiceText->hide();
    outer->addWidget(lblInvoiceText);
    lblHash = new QLabel(central);
    lblHash->setObjectName(u"lblHash"_s);
    lblHash->hide(); // the receipt hash of the journal row, shown in a debug build
    outer->addWidget(lblHash);

    // the option buttons on two pages, in rows of eight inside the folding options box; the buttons beside the
    // pages switch between them
    grpOptions = new TVEXAGroupBox(u"Optionen"_s, central);
    grpOptions->setObjectName(u"grpOptions"_s);
    grpOptions->SetExpandedBox(true);
    grpOptions->SetExpandOnHeaderClick(true);
    auto *optionsBox = new QHBoxLayout(grpOptions);
    optionsBox->setContentsMargins(4, 2, 4, 4);
    OptionPager = new QStackedWidget(grpOptions);
    OptionPager->setObjectName(u"OptionPager"_s);
    // The pairs carry the addresses of the members, so the assignment through the pointer sets
    // pOption1 and pOption2 themselves. Each page gets its grid here, still empty;
    // ArrangeOptionPages later casts the page's layout back to QGridLayout and relies on finding
    // this one.
    for (auto [page, name] : {std::pair{&pOption1, "pOption1"}, std::pair{&pOption2, "pOption2"}}) {
        *page = new QWidget(OptionPager);
        (*page)->setObjectName(QString::fromUtf8(name));
        auto *grid = new QGridLayout(*page);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(3);
        OptionPager->addWidget(*page);
    }
    optionsBox->addWidget(OptionPager, 1);
    auto *levels = new QVBoxLayout;
    levels->setSpacing(3);
    for (auto [button, name, caption] : {std::tuple{&btnOpt1Panel, "btnOpt1Panel", "Ebene 1"},
                                         std::tuple{&btnOpt2Panel, "btnOpt2Panel", "Ebene 2"}}) {
        *button = new QPushButton(QString::fromUtf8(caption), grpOptions);
        (*button)->setObjectName(QString::fromUtf8(name));
        (*button)->setFocusPolicy(Qt::NoFocus);
        (*button)->setCheckable(true);
        (*button)->setFixedWidth(90);
        (*button)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        levels->addWidget(*button);
    }
    levels->addStretch();
    optionsBox->addLayout(levels);
    btnOpt1Panel->setChecked(true);
    connect(btnOpt1Panel, &QPushButton::clicked, this, [this] { btnOpt1PanelClick(); });
    connect(btnOpt2Panel, &QPushButton::clicked, this, [this] { btnOpt2PanelClick(); });
    auto *options = new QHBoxLayout; // collects the buttons in their order
    QMenu *file = menuBar()->addMenu(u"Datei"_s);
    QMenu *menu = menuBar()->addMenu(u"Bon"_s);
    btnSearchItem = new QPushButton(u"Suchen"_s, grpOptions);
    btnSearchItem->setObjectName(u"btnSearchItem"_s);
    btnSearchItem->setFocusPolicy(Qt::NoFocus);
    options->addWidget(btnSearchItem);
    connect(btnSearchItem, &QPushButton::clicked, this, [this] { SearchItem(false); });
    // Buttons go into the temporary row and into FButtons, menu items straight into the menu "Bon"
    // and into FActions. A button added to the table needs no entry in the page lists below: what
    // they do not name ends up at the end of page 1.
    for (const ControlName &c : kControls) {
        if (c.action) {
            QAction *a = menu->addAction(QString::fromUtf8(c.caption));
            FActions.insert(c.control, a);
        } else {
            auto *b = new QPushButton(QString::fromUtf8(c.caption), grpOptions);
            b->setFocusPolicy(Qt::NoFocus);
            FButtons.insert(c.control, b);
            options->addWidget(b);
        }
    }
    // These connections need the buttons the loop has just made. FButtons.value gives a null
    // pointer for a key that is not in the map, and connect would then only log a warning and
    // leave the command without effect.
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
    btnParkedReceipt = new QPushButton(u"Geparkte Bons"_s, grpOptions);
    btnParkedReceipt->setObjectName(u"btnParkedReceipt"_s);
    btnParkedReceipt->setFocusPolicy(Qt::NoFocus);
    btnParkedReceipt->setEnabled(false);
    options->addWidget(btnParkedReceipt);
    miParkedReceipt = menu->addAction(u"Geparkte Bons"_s);
    miParkedReceipt->setEnabled(false);
    miPayDeliveryNote = menu->addAction(u"Lieferschein bezahlen"_s);
    miPayDeliveryNote->setVisible(false);
    connect(miPayDeliveryNote, &QAction::triggered, this, [this] { miPayDeliveryNoteClick(miPayDeliveryNote); });
    btnChangeCustomer = new QPushButton(u"Kunde zuordnen"_s, grpOptions);
    btnChangeCustomer->setObjectName(u"btnChangeCustomer"_s);
    btnChangeCustomer->setFocusPolicy(Qt::NoFocus);
    options->addWidget(btnChangeCustomer);
    miSelectCustomer = menu->addAction(u"Auswahl Kunde"_s);
    // The button does more than the menu item: after the choice it empties the input and puts the
    // focus back there, provided the field is enabled and on screen. The menu item only runs the
    // command and leaves typed text alone.
    connect(btnChangeCustomer, &QPushButton::clicked, this, [this] {
        FCommands->SelectCustomer();
        edInput->clear();
        if (edInput->isEnabled() && edInput->isVisible())
            edInput->setFocus();
    });
    connect(miSelectCustomer, &QAction::triggered, this, [this] { FCommands->SelectCustomer(); });
    btnPayInvoice = new QPushButton(u"Vorgang zahlen"_s, grpOptions);
    btnPayInvoice->setObjectName(u"btnPayInvoice"_s);
    btnPayInvoice->setFocusPolicy(Qt::NoFocus);
    options->addWidget(btnPayInvoice);
    miPayInvoice = menu->addAction(u"Vorgang bezahlen"_s);
    connect(btnPayInvoice, &QPushButton::clicked, this, [this] { miPayInvoiceClick(btnPayInvoice); });
    connect(miPayInvoice, &QAction::triggered, this, [this] { miPayInvoiceClick(miPayInvoice); });
    connect(btnParkedReceipt, &QPushButton::clicked, this, [this] { FCommands->ShowParkedReceipts(); });
    // The button's enabled state decides for the menu item as well. Whoever enables the action
    // alone therefore opens nothing until btnParkedReceipt is enabled too.
    connect(miParkedReceipt, &QAction::triggered, this, [this] {
        if (btnParkedReceipt->isEnabled())
            FCommands->ShowParkedReceipts();
    });
    BuildCommandControls(options, file, menu);
    // These four come out of the same table as the other buttons but act on the journal, so they
    // are kept out of the list that fills the option pages.
    const QList<QWidget *> journalButtons{
        FButtons.value(TMainControl::btnCancelReceipt), FButtons.value(TMainControl::btnCopyReceipt),
        FButtons.value(TMainControl::btnJournalPrintPreview), FButtons.value(TMainControl::btnPrintJournalReceipt)};
    std::vector<QWidget *> collected;
    // Taking an item hands over the layout item, not the widget. Deleting it leaves the button
    // alive under its parent grpOptions. The layout was never set on a widget and so has to be
    // deleted by hand afterwards.
    while (QLayoutItem *item = options->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !journalButtons.contains(w))
            collected.push_back(w);
        delete item;
    }
    delete options;
    // Moves the given buttons into a widget of their own, so that the set takes part in the page
    // as one entry and can be shown or hidden as one. ArrangeOptionPages gives such a group as
    // many cells as it has shown buttons. The members must be in FButtons, since the pointers are
    // used without a test.
    const auto group = [this](const char *name, QWidget *page, std::initializer_list<TMainControl> members) {
        auto *g = new QWidget(page);
        g->setObjectName(QString::fromUtf8(name));
        auto *row = new QHBoxLayout(g);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(3);
        for (TMainControl m : members) {
            QPushButton *b = FButtons.value(m);
            b->setParent(g);
            row->addWidget(b);
        }
        return g;
    };
    gbChangeItems = group("gbChangeItems", pOption1,
                          {TMainControl::btnChangeQuantity, TMainControl::btnChangeDescription,
                           TMainControl::btnChangePrice, TMainControl::btnChangeDiscount});
    gbVariant = group("gbVariant", pOption2,
                      {TMainControl::btnVariantItem, TMainControl::btnSuppliesItem, TMainControl::btnSpareItem});
    // page 1: the everyday commands in this order, then any other command button; page 2: what only some tills
    // use (the print preview and the RKSV receipts join it once they are made)
    const std::vector<QWidget *> first{FButtons.value(TMainControl::btnPay),
                                       FButtons.value(TMainControl::btnParkReceipt),
                                       btnParkedReceipt,
                                       FButtons.value(TMainControl::btnBonAbbruch),
                                       FButtons.value(TMainControl::btnDeleteLastItem),
                                       btnSearchItem,
                                       FButtons.value(TMainControl::btnArtInfo),
                                       FButtons.value(TMainControl::btnPaket),
                                       FButtons.value(TMainControl::btnAmountPlus),
                                       FButtons.value(TMainControl::btnAmmountMinus),
                                       gbChangeItems,
                                       btnPosUp,
                                       btnPosDown,
                                       btnChangeCustomer,
                                       btnChangeCashCustomer,
                                       btnCustomerInvoice,
                                       btnPrintLastReceipt,
                                       btnOpenDrawer};
    const std::vector<QWidget *> second{btnEditProject, gbVariant, btnPayInvoice};
    // A button inside one of the two groups is not named in the page lists itself, so it is
    // recognised by its parent. Without that test it would be appended to page 1 and pulled out of
    // its group by the setParent below.
    const auto listed = [&](QWidget *w) {
        return std::find(first.begin(), first.end(), w) != first.end() ||
               std::find(second.begin(), second.end(), w) != second.end() || w->parentWidget() == gbChangeItems ||
               w->parentWidget() == gbVariant;
    };
    // The widgets in both lists are used below without a null test, so the builder that makes a
    // widget must have run before it is listed here. That is why the widgets made later are added
    // to FOptionItems separately.
    FOptionItems[0] = first;
    for (QWidget *w : collected)
        if (!listed(w))
            FOptionItems[0].push_back(w);
    FOptionItems[1] = second;
    // Only the parent and the size policy are set here; the place in the grid follows in
    // ArrangeOptionPages. The lists, not the grids, hold the order of the buttons, and the grids
    // can be emptied and filled again from them.
    for (int p = 0; p < 2; ++p)
        for (QWidget *w : FOptionItems[p]) {
            w->setParent(p == 0 ? pOption1 : pOption2);
            w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        }
    // The search is recursive and so reaches the buttons inside the two groups, which the loop
    // above does not touch. The two page switches are left out because they keep their fixed width
    // beside the pages.
    for (QPushButton *b : grpOptions->findChildren<QPushButton *>())
        if (b != btnOpt1Panel && b != btnOpt2Panel) {
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            b->setMinimumHeight(36);
            b->setMaximumHeight(56);
        }
    outer->addWidget(grpOptions);
    // Keeps box and menu check together whichever of them was used. A toggle of the action expands
    // or folds the box, which reports back here; the blocker stops setChecked from sending toggled
    // again. The handler uses miShowOptions, which is created further down, so the box must not
    // change its state before the view menu exists.
    connect(grpOptions, &TVEXAGroupBox::OnExpand, this, [this] {
        if (grpOptions->Expanded())
            grpOptions->setFixedHeight(grpOptions->ExpandedHeight());
        const QSignalBlocker block(miShowOptions);
        miShowOptions->setChecked(grpOptions->Expanded());
    });
    // Works like the handler of the options box, with the same need for its menu item to exist,
    // and in addition keeps the customer readable: the name is copied on each change of state, and
    // SetCustomerText writes both labels in between.
    connect(grpCustomer, &TVEXAGroupBox::OnExpand, this, [this] {
        if (grpCustomer->Expanded())
            grpCustomer->setFixedHeight(grpCustomer->ExpandedHeight());
        const QSignalBlocker block(miShowCustomer);
        miShowCustomer->setChecked(grpCustomer->Expanded());
        // folded, the customer's name moves into the header of the receipt lines
        grpPositions->SetHeaderGradient(false);
        lblPositionCustomer->setText(lblCustomer->text());
        lblPositionCustomer->setVisible(!grpCustomer->Expanded());
    });

    miRegisterSettings = file->addAction(u"Kasseneinstellungen"_s);
    connect(miRegisterSettings, &QAction::triggered, this, [this] { FCommands->miRegisterSettingsClick(); });
    miSettingsTSE = file->addAction(u"Einstellungen TSE (DE)"_s);
    miSettingsTSE->setVisible(false);
    connect(miSettingsTSE, &QAction::triggered, this, [this] { miSettingsTSEClick(); });
    BuildRKSVControls(file, pOption2);
    // grpReceiptNull is used from here on, so BuildRKSVControls must have run before. Its size is
    // set only near the end of BuildForm, because the loop over the option buttons has already
    // passed.
    FOptionItems[1].push_back(grpReceiptNull);
    miChangeClient = file->addAction(u"Mandant / Benutzer wechseln"_s);
    connect(miChangeClient, &QAction::triggered, this, [this] { FCommands->miChangeClientClick(); });

    QMenu *view = menuBar()->addMenu(u"Ansicht"_s);
    miShowCustomer = view->addAction(u"Kundenpanel anzeigen"_s);
    miShowCustomer->setCheckable(true);
    miShowCustomer->setChecked(true);
    // Connected to toggled, which also fires when code changes the check. ToggleCustomerPanel
    // depends on this: it only toggles the action, and this handler moves the box.
    connect(miShowCustomer, &QAction::toggled, this, [this](bool on) { grpCustomer->SetExpanded(on); });
    miShowOptions = view->addAction(u"Optionen anzeigen"_s);
    miShowOptions->setCheckable(true);
    miShowOptions->setChecked(true);
    connect(miShowOptions, &QAction::toggled, this, [this](bool on) { grpOptions->SetExpanded(on); });
    view->addSeparator();
    miToggleFullscreen = view->addAction(u"Vollbild"_s);
    miToggleFullscreen->setCheckable(true);
    // Connected to triggered, unlike the two panel items above. SetFullScreen sets the check
    // itself, and setChecked does not send triggered, so the call does not come back here and
    // switch the mode again.
    connect(miToggleFullscreen, &QAction::triggered, this, [this] { miToggleFullscreenClick(); });

    QMenu *search = menuBar()->addMenu(u"Suchen"_s);
    miSearch = search->addAction(u"Suchen"_s);
    connect(miSearch, &QAction::triggered, this, [this] { SearchItem(true); });
    search->addSeparator();
    // A QActionGroup is exclusive by default, so choosing one search mode clears the check of the
    // others.
    auto *modes = new QActionGroup(search);
    for (auto [action, caption, field] :
         {std::tuple{&miBarcode, "Barcode", "BARCODE"}, std::tuple{&miMatchcode, "Suchbegriff", "MATCHCODE"},
          std::tuple{&miPartnumber, "Artikelnummer", "ARTNUM"},
          std::tuple{&mniSearchArtBar, "Artikelnummer und Barcode", "ARTNUMBARCODE"}}) {
        *action = search->addAction(QString::fromUtf8(caption));
        (*action)->setCheckable(true);
        modes->addAction(*action);
        // The handler carries the field name belonging to its menu item: choosing "Artikelnummer"
        // calls ChangeSearchMode with ARTNUM. Setting a check from code does not send triggered,
        // so the default set below neither rebuilds the search nor writes a setting.
        connect(*action, &QAction::triggered, this, [this, f = QString::fromUtf8(field)] { ChangeSearchMode(f); });
    }
    miBarcode->setChecked(true);
    search->addSeparator();
    mniSearchUserField = search->addAction(u"Benutzerfelder durchsuchen"_s);
    mniSearchUserField->setCheckable(true);
    mniSearchUserField->setVisible(false);
    connect(mniSearchUserField, &QAction::triggered, this, [this] { mniSearchUserFieldClick(); });

    QMenu *debug = menuBar()->addMenu(u"Debug"_s);
    // The action that stands for the whole menu in the menu bar; hiding it takes the menu with its
    // entries out of the bar.
    miDebug = debug->menuAction();
    QAction *redraw = debug->addAction(u"Schnellzugriff neu zeichnen"_s);
    connect(redraw, &QAction::triggered, this, [this] { Schnellzugriffneuzeichnen1Click(); });
    miDebug->setVisible(false);
    connect(debug->addAction(u"Kasse entfernen / schließen"_s), &QAction::triggered, this, [this] { miResetClick(); });

    BuildJournalPage();
    // Connected only now that the pages are in place. A QTabWidget already reports a current page
    // when its first tab is added, and PageMainChanged would otherwise run in the middle of
    // building the form.
    connect(PageMain, &QTabWidget::currentChanged, this, [this](int index) { PageMainChanged(index); });

    // Five status panels, the last one taking the spare width. Panel 4 belongs to TSEStatus, which
    // checks that it exists before writing. The labels are fixed to rich text, so what is put
    // there is read as markup and not shown literally.
    for (int p = 0; p < 5; ++p) {
        auto *l = new QLabel(this);
        l->setTextFormat(Qt::RichText);
        statusBar()->addWidget(l, p == 4 ? 1 : 0);
        FStatus << l;
    }
    BuildManagerPage(central);
    // the print preview of the sales page sits on the second option page, after the project button
    btnPrintPreview->setParent(pOption2);
    // Insertion at index 1 needs the project button to be in the list already. Page 2 then reads
    // btnEditProject, btnPrintPreview, gbVariant, btnPayInvoice, grpReceiptNull.
    FOptionItems[1].insert(FOptionItems[1].begin() + 1, btnPrintPreview);
    // Both joined page 2 after the loop that gives the option buttons their height limits, so they
    // get the same 36 to 56 pixels here.
    for (QWidget *w : {static_cast<QWidget *>(btnPrintPreview), grpReceiptNull}) {
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        w->setMinimumHeight(36);
        w->setMaximumHeight(56);
    }
    // Comes after the last change to FOptionItems and after the first round of hiding, because
    // both the order and the hidden flags decide the cells.
    ArrangeOptionPages();
    ShowOptionPage(0);
    resize(1024, 700);
    // Also fills edAmount, which would otherwise stay empty until the first change of quantity.
    SetQuantity(1.0);
}

// The main pager: sales, quick access, trade groups and the journal. The quick-access and trade-group pages
// hold their pad above a positions panel that takes the receipt lines while the page is shown.
void TfrmMain::BuildPages(QWidget *Central)
{
    PageMain = new QTabWidget(Central);
    PageMain->setObjectName(u"PageMain"_s);
    // The page is made without a parent; addTab takes it over into the pager.
    const auto page = [this](const char *name, const char *caption) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromUtf8(name));
        PageMain->addTab(w, QString::fromUtf8(caption));
        return w;
    };
    // The panel gets its layout at once. PlaceGeneralPanel adds the receipt lines to that layout
    // without a test, so a positions panel without one could not take them.
    const auto positions = [](QWidget *parent, const char *name) {
        auto *w = new QWidget(parent);
        w->setObjectName(QString::fromUtf8(name));
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        return w;
    };
    pMain = page("pMain", "Verkauf");
    auto *mainLayout = new QVBoxLayout(pMain);
    mainLayout->setContentsMargins(2, 2, 2, 2);
    pnlGeneralPositions = positions(pMain, "pnlGeneralPositions");
    mainLayout->addWidget(pnlGeneralPositions);

    pArticle = page("pArticle", "Schnellzugriff");
    auto *articleLayout = new QVBoxLayout(pArticle);
    articleLayout->setContentsMargins(2, 2, 2, 2);
    ZugriffSplitter = new QSplitter(Qt::Vertical, pArticle);
    ZugriffSplitter->setObjectName(u"ZugriffSplitter"_s);
    articlePager = new QWidget(ZugriffSplitter);
    articlePager->setObjectName(u"articlePager"_s);
    pnlQuickAccessPositions = positions(ZugriffSplitter, "pnlQuickAccessPositions");
    // The order of these two calls fixes the indexes: 0 is the pad, 1 the positions panel. The
    // saved height is read from index 1, and ApplySplitHeights and CheckSplitterHeights pass their
    // pairs in the same order. The trade-group splitter below follows the same rule.
    ZugriffSplitter->addWidget(articlePager);
    ZugriffSplitter->addWidget(pnlQuickAccessPositions);
    ZugriffSplitter->setStretchFactor(0, 1); // the positions panel keeps its height when the window grows
    ZugriffSplitter->setStretchFactor(1, 0);
    articleLayout->addWidget(ZugriffSplitter);

    pProductsGroup = page("pProductsGroup", "Warengruppen");
    auto *groupLayout = new QVBoxLayout(pProductsGroup);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    WarengruppenSplitter = new QSplitter(Qt::Vertical, pProductsGroup);
    WarengruppenSplitter->setObjectName(u"WarengruppenSplitter"_s);
    pnlGroup = new QWidget(WarengruppenSplitter);
    pnlGroup->setObjectName(u"pnlGroup"_s);
    pnlProductGroupPositions = positions(WarengruppenSplitter, "pnlProductGroupPositions");
    WarengruppenSplitter->addWidget(pnlGroup);
    WarengruppenSplitter->addWidget(pnlProductGroupPositions);
    WarengruppenSplitter->setStretchFactor(0, 1);
    WarengruppenSplitter->setStretchFactor(1, 0);
    groupLayout->addWidget(WarengruppenSplitter);

    pJournal = page("pJournal", "Journal");
    // The tabs are hidden, not removed, so the pages keep their index and can be shown later by
    // setTabVisible alone. Only the sales page is visible at first.
    for (QWidget *w : {pArticle, pProductsGroup, pJournal})
        PageMain->setTabVisible(PageMain->indexOf(w), false);

    // the splitters keep the height of the positions panel below them per till
    connect(ZugriffSplitter, &QSplitter::splitterMoved, this, [this] {
        FArticleSplit = ZugriffSplitter->sizes().value(1, FArticleSplit);
        if (FSettingsForm)
            DM.Clients->setRegValue(TillKey(), u"ARTIKELZUGRIFF_SPLIT"_s, FArticleSplit, false);
    });
    connect(WarengruppenSplitter, &QSplitter::splitterMoved, this, [this] {
        FGroupSplit = WarengruppenSplitter->sizes().value(1, FGroupSplit);
        if (FSettingsForm)
            DM.Clients->setRegValue(TillKey(), u"WARENGRUPPE_SPLIT"_s, FGroupSplit, false);
    });
}

// The height is remembered in any state but applied only to an open box. Given 120 while the box
// is folded, the box keeps its folded size, and the OnExpand handler sets the 120 pixels when it
// opens.
void TfrmMain::SetGroupHeight(TVEXAGroupBox *Box, int Height)
{
    Box->SetExpandedHeight(Height);
    if (Box->Expanded())
        Box->setFixedHeight(Height);
}

void TfrmMain::ApplySplitHeights()
{
    // The positions panel gets the stored height and the pad the rest: 600 pixels with a split of
    // 257 become 343 and 257. A splitter that is too low, for instance before its first layout, is
    // counted as one pixel more than the split, giving 1 and 257. The pad's share so stays above
    // zero, which QSplitter would take as collapsed; it then scales the pair to the real height.
    const auto apply = [](QSplitter *splitter, int height) {
        const int total = std::max(splitter->height(), height + 1);
        splitter->setSizes({total - height, height});
    };
    apply(ZugriffSplitter, FArticleSplit);
    apply(WarengruppenSplitter, FGroupSplit);
}

// True for the three pages that carry the receipt lines. The journal and other pages of the pager
// answer false.
bool TfrmMain::IsInputPage() const
{
    QWidget *page = PageMain->currentWidget();
    return page == pMain || page == pArticle || page == pProductsGroup;
}

// There is one pnlGeneral for the whole window, and it moves to the page being shown, so its
// widgets exist once and keep their state. On a page without a positions panel of its own it goes
// back to the sales page. Nothing happens if it is already in place.
void TfrmMain::PlaceGeneralPanel()
{
    QWidget *page = PageMain->currentWidget();
    QWidget *target = page == pArticle         ? pnlQuickAccessPositions
                      : page == pProductsGroup ? pnlProductGroupPositions
                                               : pnlGeneralPositions;
    if (pnlGeneral->parentWidget() != target) {
        target->layout()->addWidget(pnlGeneral);
        // Qt hides a widget when its parent changes, so without this call the receipt lines could
        // stay invisible on the new page.
        pnlGeneral->show();
    }
}

// A call with the mode already set does nothing, which protects the remembered state: entering
// twice would otherwise store the full-screen bounds as the normal ones. Entering saves state and
// bounds and drops the frame; leaving puts them back, with the flag, the state and the geometry
// each set explicitly.
void TfrmMain::SetFullScreen(bool On)
{
    if (On == FFullScreen)
        return;
    // Read before the frame flag is touched, because setWindowFlag hides a visible window. A
    // window not shown before the change stays unshown after it.
    const bool shown = isVisible();
    if (On) {
        FNormalState = windowState();
        // For a maximised window geometry() would give the maximised rectangle, so the size it had
        // before is taken from normalGeometry().
        FNormalBounds = FNormalState.testFlag(Qt::WindowMaximized) ? normalGeometry() : geometry();
        // The screen under the middle of the window, so that a second monitor is filled if the
        // window is mostly there. screenAt gives null when that point lies on no screen, and the
        // window's own screen is used then.
        QScreen *target = QGuiApplication::screenAt(frameGeometry().center());
        if (!target)
            target = screen();
        setWindowFlag(Qt::FramelessWindowHint, true);
        setWindowState(Qt::WindowNoState);
        setGeometry(target->geometry());
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        if (FNormalState.testFlag(Qt::WindowMaximized)) {
            setGeometry(FNormalBounds); // the bounds it is restored to later
            setWindowState(Qt::WindowMaximized);
        } else {
            setWindowState(Qt::WindowNoState);
            setGeometry(FNormalBounds);
        }
    }
    FFullScreen = On;
    if (miToggleFullscreen)
        miToggleFullscreen->setChecked(On);
    if (shown)
        show(); // a new frame hides the window
}

// Goes by FFullScreen and not by the menu check, which a click has already flipped. The order
// counts: new bounds first, then the splitters, and the pads last, because they are filled into
// the space the splitters leave.
void TfrmMain::miToggleFullscreenClick()
{
    SetFullScreen(!FFullScreen);
    // the new bounds laid out before the splitters are measured
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    CheckSplitterHeights();
    RefreshArticlePads();
    RefreshGroupPads();
}

// Brings the positions panel back when the handle has ended up too near the bottom edge or below
// it, as after a change to a lower window. With a window height of 700 the limit is 640. A handle
// at 660 resets the split to 257, and a splitter 500 high is then divided into 243 and 257. The
// new value goes into the member through the reference; no setting is written here.
void TfrmMain::CheckSplitterHeights()
{
    const int limit = height() - 60;
    const auto check = [this, limit](QSplitter *splitter, qint32 &split) {
        // the handle between the pad and the positions panel, in the window's coordinates
        const int handle = splitter->mapTo(this, QPoint(0, splitter->sizes().value(0))).y();
        if (handle > limit) {
            split = 257;
            const int total = std::max(splitter->height(), split + 1);
            splitter->setSizes({total - split, split});
        }
    };
    check(ZugriffSplitter, FArticleSplit);
    check(WarengruppenSplitter, FGroupSplit);
}

void TfrmMain::Schnellzugriffneuzeichnen1Click()
{
    RefreshArticlePads();
    RefreshGroupPads();
}

void TfrmMain::ToggleCustomerPanel()
{
    miShowCustomer->toggle(); // the box follows the check
}

void TfrmMain::miShowOptionsClick()
{
    miShowOptions->toggle();
}

// Both buttons are checkable and flip their own check when clicked. Setting both explicitly keeps
// the button of the shown page pressed even when it is clicked a second time, and releases the
// other one.
void TfrmMain::ShowOptionPage(int Page)
{
    OptionPager->setCurrentIndex(Page);
    btnOpt1Panel->setChecked(Page == 0);
    btnOpt2Panel->setChecked(Page == 1);
}

// The caption changes only on a click. BuildForm calls ShowOptionPage directly, so the box is
// headed plain "Optionen" until one of the two buttons is used.
void TfrmMain::btnOpt1PanelClick()
{
    ShowOptionPage(0);
    grpOptions->SetCaption(u"Optionen (Ebene 1)"_s);
}

void TfrmMain::btnOpt2PanelClick()
{
    ShowOptionPage(1);
    grpOptions->SetCaption(u"Optionen (Ebene 2)"_s);
}

// Empties both grids and fills them again from FOptionItems, so it can be called again whenever
// buttons were shown or hidden. With the whole first list shown, page 1 starts with eight single
// buttons in row 0. Row 1 takes the two quantity buttons, the change group over four cells and the
// two position buttons, and btnChangeCustomer opens row 2.
void TfrmMain::ArrangeOptionPages()
{
    constexpr int kColumns = 8;
    // The width of an entry in cells: 1 for a plain button, for a group the number of its direct
    // buttons that are not hidden. A group with none left still counts as 1, because a grid entry
    // must span at least one column.
    const auto span = [this](QWidget *w) {
        if (w != gbChangeItems && w != gbVariant)
            return 1;
        int shown = 0;
        for (QPushButton *b : w->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
            shown += b->isHidden() ? 0 : 1;
        // isHidden looks at the widget's own flag. isVisible would also be false while the page or
        // the window is not on screen, and the arrangement is made before the first show.
        return std::max(shown, 1);
    };
    for (int p = 0; p < 2; ++p) {
        auto *grid = static_cast<QGridLayout *>((p == 0 ? pOption1 : pOption2)->layout());
        while (QLayoutItem *item = grid->takeAt(0))
            delete item; // the widget stays on its page
        int row = 0, col = 0;
        const auto place = [&](QWidget *w, int cells) {
            // An entry is not split between rows: four cells at column 6 would end at 10, so the
            // group starts at column 0 of the next row and the cells left over stay empty. The row
            // changes only when the next entry needs it, so a full row ends with col at 8.
            if (col + cells > kColumns) {
                ++row;
                col = 0;
            }
            grid->addWidget(w, row, col, 1, cells);
            col += cells;
        };
        // the shown buttons in their order; the hidden ones after them, so that one shown later finds a free
        // place and a hidden row takes no room
        for (QWidget *w : FOptionItems[p])
            if (!w->isHidden())
                place(w, span(w));
        // The rows in use by shown buttons, taken before the hidden ones are placed. Eight single
        // buttons leave row 0 and col 8, which is one row; a page without shown buttons leaves col
        // 0 and counts as none.
        const int shownRows = row + (col > 0 ? 1 : 0);
        for (QWidget *w : FOptionItems[p])
            if (w->isHidden())
                place(w, 1);
        for (int c = 0; c < kColumns; ++c)
            grid->setColumnStretch(c, 1);
        for (int r = 0; r < std::max(grid->rowCount(), row + 2); ++r) // also rows an earlier arrangement used
            grid->setRowStretch(r, 0);
        // below a page of fewer than three rows the rest of the box stays empty
        grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), row + 1, 0);
        grid->setRowStretch(row + 1, shownRows < 3 ? 1 : 0);
    }
}

// Does nothing until the pad has been made, or once the program is closing. The page index is read
// before Clear and set again after Fill, so the cashier stays on the same page of the pad across a
// redraw.
void TfrmMain::RefreshArticlePads()
{
    if (!FTouchArticle || DM.InClose())
        return;
    const int page = FTouchArticle->PageIndex();
    FTouchArticle->Clear();
    FTouchArticle->Fill();
    FTouchArticle->SetPageIndex(page);
}

// The same guards as for the article pad, but no page is read or restored here.
void TfrmMain::RefreshGroupPads()
{
    if (!FTouchGroup || DM.InClose())
        return;
    FTouchGroup->Clear();
    FTouchGroup->Fill();
}

// BuildSearchSQL gets no argument, so the field is stored first. The choice applies at once; it is
// saved for the till only when FSettingsForm exists and TillKey can name that till.
void TfrmMain::ChangeSearchMode(const QString &Field)
{
    FSearchField = Field;
    BuildSearchSQL();
    if (FSettingsForm)
        DM.Clients->setRegValue(TillKey(), u"SUCHFELD"_s, Field, false);
}

// ---- small helpers ----------------------------------------------------------------------------------------------

void TfrmMain::ShowMessage(TKIVOPosDialogErrorTyp Typ, const QString &Text)
{
    qCInfo(lcSales).noquote() << Text;
    ShowMessageDialog(DM.frmDialog, Typ, Text);
}

// Only prBtnOk counts as yes; a dialog that ends with another result is taken as no.
bool TfrmMain::AskYesNo(const QString &Text, TKIVOPosDialogErrorTyp Typ)
{
    return ShowMessageDialog(DM.frmDialog, Typ, Text, pdYesNo) == prBtnOk;
}

bool TfrmMain::CanOpen(qint32 Modul) const
{
    return DM.Clients->CanOpenModul(Modul, 0);
}

// Today, when set, replaces the system clock's date for callers of this method; left empty, the
// system date applies.
QDate TfrmMain::CurrentDate() const
{
    return Today ? Today() : QDate::currentDate();
}

// Empty until FSettingsForm exists. The places above that store settings therefore test the form
// first, as they would otherwise write under an empty key.
QString TfrmMain::TillKey() const
{
    return FSettingsForm ? FSettingsForm->Settings().CashRegisterMainKey : QString();
}

// The number is kept as text, and toInt gives 0 for text that is no number. A result of 0 so means
// either no settings form or no usable number.
qint32 TfrmMain::TillNumber() const
{
    return FSettingsForm ? FSettingsForm->Settings().CashRegisterNumber.toInt() : 0;
}

// A closed dataset counts as no lines, so callers need not test Active themselves.
qint32 TfrmMain::ItemCount() const
{
    return DM.qryItems.Active() ? DM.qryItems.RecordCount() : 0;
}

void TfrmMain::SetQuantity(double Value)
{
    FQuantity = Value;
    if (edAmount)
        edAmount->setText(rtl::FormatFloat(u",#0.0###"_s, Value));
}

// Takes the total and the project from the current journal row. A closed or empty journal gives a
// sum of 0 and an empty project, so nothing of the previous receipt stays on screen.
// UpdatePosButton calls this at its end.
void TfrmMain::RefreshSum()
{
    if (!lblSum)
        return;
    double sum = 0;
    if (DM.qryJournal.Active() && !DM.qryJournal.IsEmpty())
        if (const db::Field *f = DM.qryJournal.FindField(u"BSUMME"_s))
            sum = f->AsFloat();
    // Comes before the early return for an unchanged sum, because the project can change while the
    // sum does not. The test uses isHidden so that the text is also kept current while another
    // page covers the field.
    if (edProject && !edProject->isHidden()) {
        const db::Field *project =
            DM.qryJournal.Active() && !DM.qryJournal.IsEmpty() ? DM.qryJournal.FindField(u"PROJEKT"_s) : nullptr;
        const QString text = project ? project->AsString() : QString();
        if (edProject->text() != text)
            edProject->setText(text);
    }
    const QString text = rtl::FormatFloat(u",#0.00"_s, sum) + u' ' + FCurrency;
    if (lblSum->text() == text)
        return;
    lblSum->setText(text);
    // The label keeps a fixed size fitted to its text (at least 200 pixels wide): a new sum that fits repaints
    // the label alone, where a label of free size would lay out and repaint the whole sales page at every line.
    const QSize hint = lblSum->sizeHint();
    // A hint 150 pixels wide gives 200, one of 260 gives 260. Both bounds are compared first,
    // because setting the size again is what makes the surrounding layout work.
    const QSize size(std::max(200, hint.width()), hint.height());
    if (lblSum->minimumSize() != size || lblSum->maximumSize() != size)
        lblSum->setFixedSize(size);
}

// Panel 4 returns the text as handed to TSEStatus, not the converted markup its label holds. A
// panel number outside the list gives an empty string instead of an index failure.
QString TfrmMain::StatusText(int Panel) const
{
    if (Panel == 4)
        return FTSEStatusText;
    return Panel >= 0 && Panel < FStatus.size() ? FStatus.at(Panel)->text() : QString();
}

TfrmArticle *TfrmMain::ArticleForm()
{
    // Made on first use and then kept, so later calls get the same form with the state it had. The
    // owner is FArticleForm; the caller gets a plain pointer and must not delete it.
    if (!FArticleForm) {
        FArticleForm = std::make_unique<TfrmArticle>(DM, this);
        // The form reports id, quantity, sender, while AddArticle takes the sender before the
        // quantity.
        FArticleForm->OnAddItem = [this](qint32 Id, double Quantity, QObject *Sender) {
            AddArticle(Id, Sender, Quantity);
        };
    }
    return FArticleForm.get();
}

// ---- events -----------------------------------------------------------------------------------------------------

bool TfrmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    // JournalKey sees only keys pressed without Shift, Ctrl or Alt, so combinations go on to the
    // grid. A true result ends the event here, and the grid does not act on the key as well.
    if (Watched == gridJournal && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (!(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && JournalKey(k->key()))
            return true;
    }
    if (Watched == edInput || Watched == edAmount) {
        if (Event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(Event);
            // The key code is offered first, then the typed character; the first handler to return
            // true swallows the key, and the line edit never sees it. Swapping the two would let
            // character handling run on keys that edInputKeyDown means to take.
            if (edInputKeyDown(k->key(), k->modifiers()))
                return true;
            const QString text = k->text();
            if (text.size() == 1 && edInputKeyPress(text.at(0)))
                return true;
            // Return, Enter and Escape are passed on by key code as characters 13 and 27, so they
            // also arrive from an event that carries no text.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                return edInputKeyPress(QChar(13));
            if (k->key() == Qt::Key_Escape)
                return edInputKeyPress(QChar(27));
        } else if (Event->type() == QEvent::FocusOut && Watched == edInput) {
            // Put off until control is back in the event loop, when the focus change is complete
            // and the new focus widget can be asked for. With this window as context the call is
            // dropped if the window is destroyed first. edAmount losing the focus does not start
            // it.
            QTimer::singleShot(0, this, [this] { edInputExit(); });
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// FormCloseQuery can refuse. The event is then ignored, the window stays open, and FormClose has
// not run; the closing work must therefore not be done inside the query.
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
    // A window gets a show event each time it is shown again, and switching full screen does just
    // that, but FormShow and FormActivate belong to the first one only. The flag is set before
    // they are called, so a further show event raised from within them does not start them again.
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
        FormActivate();
    }
}

// ---- IKIVOMainWindow --------------------------------------------------------------------------------------------

QWidget *TfrmMain::ControlWidget(TMainControl Control) const
{
    // The input field and the hash label are not in FButtons and are answered by name. For a menu
    // item the lookup ends in a null pointer, which tells the callers below to try ControlAction.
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

// Tries the widget first and the menu item second; a control known to neither is ignored without a
// message. A button and its menu twin, such as btnParkReceipt and miParkReceipt, are separate
// controls and have to be set separately.
void TfrmMain::SetControlEnabled(TMainControl Control, bool Enabled)
{
    if (QWidget *w = ControlWidget(Control))
        w->setEnabled(Enabled);
    else if (QAction *a = ControlAction(Control))
        a->setEnabled(Enabled);
}

// For a widget this is its own flag, not whether it can be seen right now: a button on the option
// page that is not in front still counts as visible. isVisible would give false there. An unknown
// control gives false.
bool TfrmMain::ControlVisible(TMainControl Control) const
{
    if (QWidget *w = ControlWidget(Control))
        return !w->isHidden();
    if (QAction *a = ControlAction(Control))
        return a->isVisible();
    return false;
}

// Sets the flag without arranging the option pages again. A button that was hidden at the last
// arrangement has a cell behind the shown ones and appears there; the gap left by a button hidden
// now closes only when ArrangeOptionPages runs.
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

// Both labels are written although only one is in use at a time, so the name is right whichever
// way the customer box is folded.
void TfrmMain::SetCustomerText(const QString &Text)
{
    lblCustomer->setText(Text);
    lblPositionCustomer->setText(Text);
}

// The message goes after five seconds, but only if it is still the one on screen. With A shown at
// 0 s and B at 3 s, the timer of A finds B at 5 s and leaves it; B goes at 8 s. The label is the
// timer's context, so nothing runs once it is destroyed.
void TfrmMain::ShowInfo(const QString &Text)
{
    lblInfo->setText(Text);
    QTimer::singleShot(5000, lblInfo, [l = QPointer<QLabel>(lblInfo), Text] {
        if (l && l->text() == Text)
            l->clear();
    });
}

// Null until FSettingsForm exists, so the caller has to test it. The pointer leads into the form's
// own settings and not to a copy: changes made through it take effect there.
TTillSettings *TfrmMain::frmSettings()
{
    return FSettingsForm ? &FSettingsForm->Settings() : nullptr;
}

// For a widget, Qt also counts disabled parents, so a button in a disabled box reports false even
// if it was enabled itself. An unknown control gives false.
bool TfrmMain::ControlEnabled(TMainControl Control) const
{
    if (QWidget *w = ControlWidget(Control))
        return w->isEnabled();
    if (QAction *a = ControlAction(Control))
        return a->isEnabled();
    return false;
}

// Rows count from 1, and 0 stands for no current line. With three lines, row 1 allows only down,
// row 2 both, row 3 only up; with one line or none both are off. On an invoice they stay off at
// any row. The sum is refreshed even if the two buttons do not exist yet.
void TfrmMain::UpdatePosButton()
{
    if (btnPosUp && btnPosDown) {
        const int row = DM.qryItems.Active() && !DM.qryItems.IsEmpty() ? DM.qryItems.RecNo() : 0;
        btnPosUp->setEnabled(!FIsInvoice && row > 1);
        btnPosDown->setEnabled(!FIsInvoice && row > 0 && row < ItemCount());
    }
    RefreshSum();
}

// The text is kept as received for StatusText and converted only for the label. A status that
// arrives before the status bar has its five panels is stored but not displayed.
void TfrmMain::TSEStatus(const QString &Value)
{
    FTSEStatusText = Value;
    if (FStatus.size() > 4)
        FStatus.at(4)->setText(VexaHtmlToQt(Value));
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

// The closing flag is set first, so the pads are no longer rebuilt from here on. The quit itself
// waits for the event loop, which lets the handler that called this return before the loop ends.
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
