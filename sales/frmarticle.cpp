// The article lookup's list page: trade-group tree, filter, hit limit, search, grid layout and commit.
#include "sales/frmarticle.h"

#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/frmlogin.h"
#include "core/forms/kivogridhelper.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "platform/rtl/floatformat.h"
#include "sales/articleedit.h"
#include "sales/formbounds.h"
#include "sales/frmarticle_edit.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexacolor.h"
#include "ui/vexatag.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
const char *const kFilterItems[] = {"Text",        "Suchbegriff",       "Artikelnummer",
                                    "Barcode/EAN", "Herst.-Artikelnr.", "Lief.-Best.-Nr.",
                                    "Info",        "Lagerort",          "Menge"};

QStringList filterColumns(int Index)
{
    switch (Index) {
    case 0:
        return {u"ARTIKEL.LANGNAME"_s, u"ARTIKEL.KURZNAME"_s, u"ARTIKEL.KAS_NAME"_s};
    case 1:
        return {u"ARTIKEL.MATCHCODE"_s};
    case 2:
        return {u"ARTIKEL.ARTNUM"_s};
    case 3:
        return {u"ARTIKEL.BARCODE"_s, u"ARTIKEL.BARCODE2"_s, u"ARTIKEL.BARCODE3"_s};
    case 4:
        return {u"ARTIKEL.HERST_ARTNUM"_s};
    case 5:
        return {u"AP.BESTNUM"_s};
    case 6:
        return {u"ARTIKEL.INFO"_s};
    case 7:
        return {u"ARTIKEL.LAGERORT"_s};
    default:
        return {};
    }
}

// Grid columns: field, header (empty: the field's display label) and tag (1 hidden until the user shows it,
// 10 the purchase-price column, which only users with the purchase-price right ever see).
struct ColumnDef
{
    const char *field;
    const char *header;
    int tag;
};
const ColumnDef kColumns[] = {
    {"WARENGRUPPE", "WG", 0},
    {"MATCHCODE", "Suchbegriff", 0},
    {"ARTNUM", "Artikel-Nr.", 0},
    {"ERSATZ_ARTNUM", "", 1},
    {"BARCODE", "EAN", 1},
    {"KAS_NAME", "Kassen-Name", 0},
    {"CALC_VK1", "VK-Preis 1N", 0},
    {"CALC_VK1B", "VK-Preis 1B", 0},
    {"CALC_VK2", "VK-Preis 2N", 0},
    {"CALC_VK2B", "VK-Preis 2B", 0},
    {"CALC_VK3", "VK-Preis 3N", 0},
    {"CALC_VK3B", "VK-Preis 3B", 0},
    {"CALC_VK4", "VK-Preis 4N", 0},
    {"CALC_VK4B", "VK-Preis 4B", 0},
    {"VK5", "VK-Preis 5N", 0},
    {"VK5B", "VK-Preis 5B", 0},
    {"CALC_STEUER", "MwSt.", 0},
    {"ARTIKELTYP", "", 0},
    {"MENGE_AKT", "Menge", 0},
    {"MENGE_BESTELLT", "", 0},
    {"PR_EINHEIT", "", 1},
    {"LAENGE", "", 1},
    {"BREITE", "", 1},
    {"HOEHE", "", 1},
    {"GROESSE", "", 1},
    {"DIMENSION", "", 1},
    {"GEWICHT", "", 1},
    {"INVENTUR_WERT", "", 1},
    {"CALC_EK", "EK-Preis", 10},
    {"RABGRP_ID", "", 1},
    {"HERKUNFTSLAND", "", 0},
    {"LAGERORT", "", 0},
    {"ERLOES_KTO", "", 0},
    {"AUFW_KTO", "", 0},
    {"ERSTELLT", "", 1},
    {"ERST_NAME", "", 1},
    {"GEAEND", "", 1},
    {"GEAEND_NAME", "", 1},
};
constexpr int kUserFields = 10; // USERFELD_01 .. USERFELD_10 follow, hidden

QString userField(int i)
{
    return u"USERFELD_%1"_s.arg(i, 2, 10, QChar(u'0'));
}

// The base select: every ARTIKEL column, LN and the ordered quantity; the effective prices and the VAT rate are
// calculated fields of the dataset.
const char *const kBaseSql =
    "SELECT ARTIKEL.*, LEFT(ARTIKEL.LANGNAME,200) AS LN, "
    "(SELECT IFNULL(SUM(B.SUM_MENGE),0) FROM ARTIKEL_BDATEN B WHERE B.ARTIKEL_ID=ARTIKEL.REC_ID AND B.QUELLE=26) "
    "AS MENGE_BESTELLT "
    "FROM ARTIKEL";

const qint32 kLimits[] = {10, 50, 100, 200, 500, -1};
const char *const kLimitNames[] = {"10 Treffer",  "50 Treffer",  "100 Treffer",
                                   "200 Treffer", "500 Treffer", "alle Treffer"};

constexpr int kTagAddClose = 99;

const char *const kNotYet = "Das Bearbeiten von Artikeln ist in dieser Ausgabe der Kasse noch nicht enthalten.";

// The VAT column's header click gives "STEUER" (its name less "CALC_"); the column of ARTIKEL is STEUER_CODE.
QString columnOfExpression(const QString &expression)
{
    return expression == u"STEUER" ? u"STEUER_CODE"_s : expression;
}

// The grid column that shows a stored sort field: the calculated columns stand for the stored prices, the VAT
// rate for the VAT code; VK5 and VK5B are shown as they are.
QString sortColumnField(const QString &sortField)
{
    const QString f = sortField.toUpper();
    if (f == u"STEUER_CODE")
        return u"CALC_STEUER"_s;
    if (f == u"EK_PREIS")
        return u"CALC_EK"_s;
    static const QRegularExpression vk(u"^VK[1-4]B?$"_s);
    if (vk.match(f).hasMatch())
        return u"CALC_"_s + f;
    return f;
}
} // namespace

TfrmArticle::TfrmArticle(TDM1 &DataModule, QWidget *Parent) : QDialog(Parent), DM(DataModule)
{
    setWindowTitle(u"Artikelauswahl"_s);
    qryArticle.SetConnection(&DM.Connection);
    FGridHelper = std::make_unique<TKIVOGridHelper>(DM, this);
    auto *outer = new QVBoxLayout(this);

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(u"Filter:"_s, this));
    edFilter = new QLineEdit(this);
    edFilter->setObjectName(u"edFilter"_s);
    filterRow->addWidget(edFilter, 1);
    cbFilterField = new QComboBox(this);
    for (const char *f : kFilterItems)
        cbFilterField->addItem(QString::fromUtf8(f));
    filterRow->addWidget(cbFilterField);
    auto *btnFilter = new QPushButton(u"Filtern"_s, this);
    btnFilter->setAutoDefault(false);
    filterRow->addWidget(btnFilter);
    outer->addLayout(filterRow);

    Pager = new QTabWidget(this);
    Pager->setObjectName(u"Pager"_s);
    auto *split = new QSplitter(Pager);
    tvTradeGroups = new QTreeWidget(split);
    tvTradeGroups->setHeaderHidden(true);
    grdArticle = new TDBKIVOGrid(split);
    grdArticle->setObjectName(u"grdArticle"_s);
    grdArticle->SetRegistryKey(u"KASSE_ARTIKEL"_s);
    for (const ColumnDef &c : kColumns) {
        const int col = grdArticle->AddColumn(QString::fromUtf8(c.field), QString::fromUtf8(c.header), 90, c.tag);
        const QString field = QString::fromUtf8(c.field);
        if (field.contains(u"VK"_s) || field == u"CALC_EK")
            grdArticle->SetColumnAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int i = 1; i <= kUserFields; ++i)
        grdArticle->AddColumn(userField(i), QString(), 90, 1);
    grdArticle->SetDataSource(&qryArticle);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 780});
    Pager->addTab(split, u"Liste"_s);
    outer->addWidget(Pager, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(u"Menge:"_s, this));
    seQuantity = new QDoubleSpinBox(this);
    seQuantity->setLocale(QLocale(QLocale::German, QLocale::Germany)); // "1,000" is one piece
    seQuantity->setDecimals(3);
    seQuantity->setSingleStep(1);
    seQuantity->setRange(-999999, 999999);
    seQuantity->setValue(1);
    bottom->addWidget(seQuantity);
    bottom->addStretch();
    btnAdd = new QPushButton(u"Übernehmen"_s, this);
    btnAddClose = new QPushButton(u"Übernehmen + Schließen"_s, this);
    auto *btnClose = new QPushButton(u"Schließen"_s, this);
    for (QPushButton *b : {btnAdd, btnAddClose, btnClose})
        b->setAutoDefault(false);
    bottom->addWidget(btnAdd);
    bottom->addWidget(btnAddClose);
    bottom->addWidget(btnClose);
    outer->addLayout(bottom);

    BuildMenus();

    FTimer = new QTimer(this);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, [this] { SearchTimer(); });
    connect(btnFilter, &QPushButton::clicked, this, [this] { SearchArticles(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddItem(false); });
    connect(btnAddClose, &QPushButton::clicked, this, [this] { AddItem(true); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(edFilter, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!t.isEmpty() && DM.frmSettings && DM.frmSettings->UseSearchTimer()) {
            FSearchTime = 15;
            FTimer->start();
        }
    });
    edFilter->installEventFilter(this);
    grdArticle->OnCanSort = [this](int, bool &) { SearchArticles(); };
    grdArticle->OnGetCellColor = [this](int col, int row, TDBKIVOCellStyle &style) {
        if (grdArticle->ColumnFieldName(col) == u"MENGE_AKT" &&
            tools::StrToFloatNoThousands(grdArticle->Cells(col, row)) < 0)
            style.FontColor = Qt::red;
    };
    connect(grdArticle, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
        if (Editing)
            Editing->ShowGeneralPage();
    });
    qryArticle.AfterOpen = [this](db::DataSet &) { ApplyDisplayFormats(); };
    FCalc = std::make_unique<TKIVOArticleEdit>(DM);
    for (int n = 1; n <= 4; ++n) {
        qryArticle.AddCalculatedField(u"CALC_VK%1"_s.arg(n), db::FieldType::Float);
        qryArticle.AddCalculatedField(u"CALC_VK%1B"_s.arg(n), db::FieldType::Float);
    }
    qryArticle.AddCalculatedField(u"CALC_EK"_s, db::FieldType::Float);
    qryArticle.AddCalculatedField(u"CALC_STEUER"_s, db::FieldType::Float);
    qryArticle.OnCalcFields = [this](db::DataSet &ds) { FCalc->CalcFields(ds); };
    FEditor = std::make_unique<TfrmArticleEditor>(*this, DM);
    Editing = FEditor.get();
    resize(1000, 600);
    LoadBounds();
}

void TfrmArticle::ApplyDisplayFormats()
{
    const TTillSettings *settings = DM.frmSettings;
    if (!settings)
        return;
    QString currency = DM.Clients->Settings.AnchorCurrency;
    currency.remove(u'"');
    const QString suffix = currency.isEmpty() ? QString() : u'"' + currency + u'"';
    auto format = [this](const QString &field, const QString &mask) {
        if (db::Field *f = qryArticle.FindField(field))
            f->SetDisplayFormat(mask);
    };
    for (int level = 1; level <= 5; ++level) {
        const QString n = QString::number(level);
        format(u"VK"_s + n, settings->PriceDisplayFormat() + suffix);
        format(u"VK"_s + n + u'B', settings->PriceDisplayFormat() + suffix);
        if (level <= 4) {
            format(u"CALC_VK"_s + n, settings->PriceDisplayFormat() + suffix);
            format(u"CALC_VK"_s + n + u'B', u",#0.00"_s + suffix);
        }
    }
    format(u"EK_PREIS"_s, settings->CostDisplayFormat() + suffix);
    format(u"CALC_EK"_s, settings->CostDisplayFormat() + suffix);
}

TfrmArticle::~TfrmArticle()
{
    if (FOpen)
        FormClose();
    SaveBounds();
    if (!FIsFirst) {
        // the sort field as it was read; the direction the grid shows now
        DM.Clients->setUserValue(u"KASSE"_s, u"ARTIKEL_SORTFIELD"_s, FSortField);
        DM.Clients->setUserValue(u"KASSE"_s, u"ARTIKEL_SORTDIRECTION"_s,
                                 qint32(grdArticle->KIVOSortDirection().isEmpty() ? 0 : 1));
    }
    grdArticle->SetPopupMenu(nullptr);
    grdArticle->SetDataSource(nullptr);
}

void TfrmArticle::BuildMenus()
{
    auto *bar = new QMenuBar(this);
    auto action = [this](QMenu *menu, const char *caption, const QKeySequence &keys, auto handler) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };

    QMenu *file = bar->addMenu(u"Datei"_s);
    actPurchasePrices = action(file, "EK-Preise anzeigen", QKeySequence(Qt::Key_F9),
                               [this] { ShowPurchasePrices(actPurchasePrices->isChecked()); });
    actPurchasePrices->setCheckable(true);
    file->addSeparator();
    actVisibleColumns =
        action(file, "Sichtbare Spalten", QKeySequence(), [this] { FGridHelper->GridDialogLayout(grdArticle); });
    actSaveLayout =
        action(file, "Layout speichern", QKeySequence(), [this] { FGridHelper->GridSaveLayout(grdArticle); });
    file->addSeparator();
    actClose = action(file, "Schließen", QKeySequence(Qt::Key_Escape), [this] { done(mrCancel); });

    QMenu *edit = bar->addMenu(u"Bearbeiten"_s);
    actNew =
        action(edit, "Neu", QKeySequence(Qt::CTRL | Qt::Key_N), [this] { EditCommand(&IArticleEditing::NewArticle); });
    actCopy = action(edit, "Kopieren", QKeySequence(Qt::CTRL | Qt::Key_K),
                     [this] { EditCommand(&IArticleEditing::CopyArticle); });
    actDelete = action(edit, "Löschen", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                       [this] { EditCommand(&IArticleEditing::DeleteArticle); });
    edit->addSeparator();
    actAdd = action(edit, "Übernehmen", QKeySequence(Qt::Key_F12), [this] { AddItem(false); });
    actAddClose =
        action(edit, "Übernehmen + Schließen", QKeySequence(Qt::ALT | Qt::Key_F12), [this] { AddItem(true); });
    SetTag(actAddClose, kTagAddClose);
    edit->addSeparator();
    actRefresh = action(edit, "Aktualisieren", QKeySequence(Qt::Key_F5), [this] { RefreshList(); });

    QMenu *hits = bar->addMenu(u"Treffer"_s);
    for (size_t i = 0; i < std::size(kLimits); ++i) {
        QAction *a = hits->addAction(QString::fromUtf8(kLimitNames[i]));
        a->setCheckable(true);
        const qint32 v = kLimits[i];
        connect(a, &QAction::triggered, this, [this, v] {
            SelectLimit(v);
            DM.Clients->setUserValue(QString(), u"KAS_ARTIKEL_TREFFER"_s, v);
            SearchArticles();
        });
        HitActions << a;
    }
    layout()->setMenuBar(bar);
}

TfrmMain *TfrmArticle::SalesWindow() const
{
    return qobject_cast<TfrmMain *>(parentWidget());
}

void TfrmArticle::LoadBounds()
{
    LoadFormBounds(this, QString::fromUtf8(kFormKey));
}

void TfrmArticle::SaveBounds()
{
    SaveFormBounds(this, QString::fromUtf8(kFormKey));
}

void TfrmArticle::SetQuantity(double Value)
{
    seQuantity->setValue(Value);
}

void TfrmArticle::SelectLimit(qint32 Value)
{
    for (size_t i = 0; i < std::size(kLimits); ++i)
        HitActions.at(int(i))->setChecked(kLimits[i] == Value);
    FLimit = (Value < 10 && Value != -1) ? 10 : Value;
}

void TfrmArticle::ShowError(const QString &Text)
{
    if (!DM.frmDialog)
        qCWarning(lcSales).noquote() << Text;
    ShowMessageDialog(DM.frmDialog, peError, Text);
}

void TfrmArticle::EditCommand(void (IArticleEditing::*Command)())
{
    if (Editing) {
        (Editing->*Command)();
        return;
    }
    ShowMessageDialog(DM.frmDialog, peInfo, QString::fromUtf8(kNotYet));
}

void TfrmArticle::INIT(TInitStage Stage)
{
    TKIVOClients &clients = *DM.Clients;
    if (Stage == isFirst) {
        tools::SetFormCaption(this, u"Artikelauswahl"_s);
        // the grid's own look; the layout helper below adds the program's
        grdArticle->SetBands(true);
        grdArticle->SetBandColors(Qt::white, ToQColor(16119285));
        grdArticle->SetFixedRowHeight(20);
        grdArticle->SetKIVOMinRowHeight(20);
        grdArticle->SetRowSizing(true);
        grdArticle->SetColSizing(true);
        grdArticle->SetHighlightColor(Qt::red);
        FCloseAfterInsert = clients.GetRegValue(u"MAIN\\ARTIKEL"_s, u"EIN_ARTIKEL"_s, false);
        BuildTree();
        int field = clients.GetUserValue(u"KASSE"_s, u"ARTIKEL_FILTERFIELD"_s, qint32(2));
        if (field < 0 || field > 8)
            field = 2;
        cbFilterField->setCurrentIndex(field);
        SelectLimit(clients.GetUserValue(QString(), u"KAS_ARTIKEL_TREFFER"_s, qint32(50)));
        // sort: the stored field, marked on the column that shows it; the grid keeps what a click on that column
        // gives, so that a second click turns the order round
        FSortField = clients.GetUserValue(u"KASSE"_s, u"ARTIKEL_SORTFIELD"_s, u"ARTNUM"_s);
        FSortDirection = clients.GetUserValue(u"KASSE"_s, u"ARTIKEL_SORTDIRECTION"_s, qint32(0));
        const QString mapped = sortColumnField(FSortField);
        const int col = grdArticle->ColumnByFieldName(mapped);
        grdArticle->SetKIVOSortDirection(FSortDirection ? u" DESC"_s : QString());
        grdArticle->SetSortColumn(col, FSortDirection != 0);
        grdArticle->SetKIVOFieldName(col > 0 ? mapped : QString());
        grdArticle->SetKIVOSortField(col > 0 ? KIVOSortExpression(mapped) : FSortField);
        // the program's look, sorting, rights on the purchase-price column, the popup menu; the columns tagged 1
        // start hidden; then the user's own layout
        if (!grdArticle->KIVOColumnStates().isEmpty()) {
            // again after a change of tenant: from the grid's defaults, not from the last user's layout
            grdArticle->ResetColumnOrder();
            grdArticle->StringToColumnStates(grdArticle->KIVOColumnStates());
        }
        FGridHelper->Init(grdArticle, {cSortieren});
        grdArticle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        grdArticle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        FGridHelper->GridLoadLayout(grdArticle);
        FIsFirst = false;
    }
    ApplyRights();
    grdArticle->SetSearchFooterVisible(false);
    if (Editing)
        Editing->Init(Stage == isFirst);
}

void TfrmArticle::ApplyRights()
{
    TKIVOClients &clients = *DM.Clients;
    const bool training = DM.Trainingsmodus();
    const bool canInsert = clients.CanInsert(kArticleModule, 0) && !training;
    actNew->setVisible(canInsert);
    actNew->setEnabled(canInsert);
    actCopy->setEnabled(canInsert);
    actDelete->setVisible(clients.CanDelete(kArticleModule, 0) && !training);
    qryArticle.SetReadOnly(training || !clients.CanEdit(kArticleModule, 0));
    const bool purchasePrices = clients.CanEKView(kArticleModule, 0);
    actPurchasePrices->setEnabled(purchasePrices && !training);
    if (!purchasePrices) {
        grdArticle->HideColumn(grdArticle->ColumnByFieldName(u"CALC_EK"_s));
        actPurchasePrices->setChecked(false);
    }
    if (PriceLevel < 0)
        PriceLevel = 5;
}

void TfrmArticle::ShowPurchasePrices(bool On)
{
    const bool allowed = DM.Clients->CanEKView(kArticleModule, 0);
    const bool shown = allowed && On;
    const int col = grdArticle->ColumnByFieldName(u"CALC_EK"_s);
    if (shown)
        grdArticle->UnHideColumn(col);
    else
        grdArticle->HideColumn(col);
    actPurchasePrices->setChecked(shown);
    if (Editing)
        Editing->PurchasePricesShown(shown);
    if (allowed)
        if (TfrmMain *main = SalesWindow())
            main->SetLastF9(On);
}

void TfrmArticle::BuildTree()
{
    TKIVOClients &clients = *DM.Clients;
    const bool withNumber = clients.GetRegValue(u"MAIN\\ARTIKEL"_s, u"WGR_MIT_NR"_s, false);
    const bool byName = clients.GetRegValue(u"MAIN\\ARTIKEL"_s, u"WGR_SORT"_s, qint32(0)) == 1;
    struct TTradeGroup
    {
        qint32 ID;
        QString Name;
        qint32 TOP_ID;
        int FC_ID;
    };
    QList<TTradeGroup> groups;
    std::unique_ptr<db::Query> q = DM.GetQuery();
    q->SQL().SetText(byName ? u"SELECT ID, NAME, TOP_ID FROM WARENGRUPPEN ORDER BY TOP_ID, NAME"_s
                            : u"SELECT ID, NAME, TOP_ID FROM WARENGRUPPEN ORDER BY TOP_ID, ID"_s);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        const qint32 id = q->FieldByName(u"ID"_s).AsInteger();
        QString name = q->FieldByName(u"NAME"_s).AsString();
        if (withNumber)
            name = rtl::FormatFloat(u"000"_s, id) + u" - "_s + name;
        groups.append({id, name, q->FieldByName(u"TOP_ID"_s).AsInteger(), -1});
    }
    tvTradeGroups->setUpdatesEnabled(false);
    tvTradeGroups->clear();
    auto *root = new QTreeWidgetItem(tvTradeGroups, {u"alle Warengruppen"_s});
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    root->setData(0, Qt::UserRole, -1);
    tvTradeGroups->setCurrentItem(root);
    for (TTradeGroup &g : groups)
        for (int j = 0; j < groups.size(); ++j)
            if (groups.at(j).TOP_ID > 0 && groups.at(j).TOP_ID == g.ID) {
                g.FC_ID = j;
                break;
            }
    // consecutive runs of siblings below each parent, depth first
    std::function<void(QTreeWidgetItem *, qint32, int, int)> walk = [&](QTreeWidgetItem *parent, qint32 parentId,
                                                                        int start, int depth) {
        if (depth > 64)
            return; // a cycle of TOP_IDs ends here
        for (int i = start; i < groups.size() && groups.at(i).TOP_ID == parentId; ++i) {
            auto *node = new QTreeWidgetItem(parent, {groups.at(i).Name});
            node->setData(0, Qt::UserRole, groups.at(i).ID);
            if (groups.at(i).FC_ID > 0)
                walk(node, groups.at(i).ID, groups.at(i).FC_ID, depth + 1);
        }
    };
    int first = 0;
    while (first < groups.size() && groups.at(first).TOP_ID != -1)
        ++first; // the rows are ordered by TOP_ID: the top groups form one run, after any below -1
    walk(root, -1, first, 0);
    tvTradeGroups->setCurrentItem(root);
    tvTradeGroups->collapseAll();
    root->setExpanded(true);
    tvTradeGroups->setUpdatesEnabled(true);
}

void TfrmArticle::tvTradeGroupsChange(QTreeWidgetItem *Item)
{
    FGroupIds = u"-1"_s;
    if (Item && Item->data(0, Qt::UserRole).toInt() != -1) {
        QStringList ids;
        std::function<void(QTreeWidgetItem *)> below = [&](QTreeWidgetItem *n) {
            for (int i = 0; i < n->childCount(); ++i) {
                below(n->child(i));
                ids << QString::number(n->child(i)->data(0, Qt::UserRole).toInt());
            }
        };
        below(Item);
        FWGR = Item->data(0, Qt::UserRole).toInt();
        FGroupIds = QString::number(FWGR) + (ids.isEmpty() ? QString() : u", "_s + ids.join(u", "_s));
    }
    if (PriceLevel < 0)
        PriceLevel = 5;
    SearchArticles();
}

void TfrmArticle::FormActivate()
{
    FOpen = true;
    if (FTreeConnected)
        disconnect(tvTradeGroups, &QTreeWidget::currentItemChanged, this, nullptr);
    FTreeConnected = false;
    grdArticle->SearchFooter()->edSearch->clear();
    {
        const QSignalBlocker block(edFilter);
        edFilter->setText(SearchString);
    }
    edFilter->end(false);
    if (!DM.InClose() && DM.Connection.Connected()) {
        // the editor's lookups are filled from these by the set-up
        for (db::Query *q :
             {&DM.qryTradeGroups, &DM.qryCountry, &DM.qryManufacturer, &DM.qryQuantityUnit, &DM.qryDiscountGroup})
            try {
                if (!q->Active())
                    q->Open();
            } catch (const db::DbError &e) {
                qCWarning(lcSales).noquote() << "lookup:" << e.message();
            }
        try {
            INIT(FIsFirst ? isFirst : isRefresh);
        } catch (const db::DbError &e) {
            ShowError(e.message());
        }
    }
    edFilter->setFocus();
    // a dialog coming up hands its focus widget a focus-in that selects the whole text: the caret goes back to
    // the end once that has happened
    QMetaObject::invokeMethod(
        edFilter,
        [e = edFilter] {
            e->deselect();
            e->end(false);
        },
        Qt::QueuedConnection);
    const TfrmMain *main = SalesWindow();
    ShowPurchasePrices(main && main->LastF9());
    connect(tvTradeGroups, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { tvTradeGroupsChange(current); });
    FTreeConnected = true;
    QTreeWidgetItem *root = tvTradeGroups->topLevelItem(0);
    if (!root) {
        UpdateButtons();
        return;
    }
    if (tvTradeGroups->currentItem() == root)
        tvTradeGroupsChange(root);
    else
        tvTradeGroups->setCurrentItem(root);
}

QString TfrmArticle::SqlSortField(const QString &SortField)
{
    const QString expression = columnOfExpression(KIVOSortExpression(SortField.trimmed()));
    if (expression.isEmpty())
        return {};
    for (const ColumnDef &c : kColumns)
        if (columnOfExpression(KIVOSortExpression(QString::fromUtf8(c.field))) == expression)
            return expression;
    for (int i = 1; i <= kUserFields; ++i)
        if (userField(i) == expression)
            return expression;
    return {};
}

QString TfrmArticle::BaseSql()
{
    return QString::fromUtf8(kBaseSql);
}

bool TfrmArticle::BuildSearchSql(TDM1 &DM, const TSearchRequest &Request, QString &Sql, QString &Message)
{
    Sql.clear();
    Message.clear();
    QStringList where;
    const QString filter = Request.FilterText;
    if (Request.FilterField == 8 && !filter.isEmpty()) {
        const QChar op = filter.at(0);
        if (op != u'<' && op != u'=' && op != u'>') {
            Message = u"Die Suche nach Lagermenge erfordert einen besonderen Filtertext:\r\n\r\n < oder > oder = "
                      "Menge\r\n\r\nz.B > 10 für Lagermenge größer 10"_s;
            return false;
        }
        // a whole number, blanks allowed only before it
        static const QRegularExpression number(u"^ *[+-]?[0-9]+$"_s);
        const QString rest = filter.mid(1);
        bool ok = number.match(rest).hasMatch();
        const qint32 n = ok ? rest.trimmed().toInt(&ok) : 0;
        if (!ok)
            return false;
        // rebuilt from the operator and the parsed number: nothing else of the text reaches the statement
        where << u'(' + u" MENGE_AKT "_s + op + u' ' + QString::number(n) + u')';
    }
    if (!Request.GroupIds.isEmpty() && Request.GroupIds != u"-1") {
        QStringList ids;
        for (const QString &p : Request.GroupIds.split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = p.trimmed().toInt(&ok);
            if (ok)
                ids << QString::number(id);
        }
        if (!ids.isEmpty())
            where << u"ARTIKEL.WARENGRUPPE IN ("_s + ids.join(u", "_s) + u')';
    }
    if (!filter.isEmpty() && Request.FilterField >= 0 && Request.FilterField <= 7) {
        const QString cond = DM.GetSearchSQL(filterColumns(Request.FilterField), filter, u"%"_s, u"%"_s);
        if (!cond.isEmpty()) {
            if (Request.FilterField == 5) // each article once, however many supplier rows match
                where << u"(EXISTS (SELECT 1 FROM ARTIKEL_PREIS AP WHERE AP.ARTIKEL_ID=ARTIKEL.REC_ID AND ("_s + cond +
                             u")))"_s;
            else
                where << u'(' + cond + u')';
        }
    }
    where << u"ARTIKEL.NO_VK_FLAG = 'N'"_s;
    QString sql = QString::fromUtf8(kBaseSql) + u" WHERE "_s + where.join(u" AND "_s);
    static const QRegularExpression column(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    const QString sort = SqlSortField(Request.SortField);
    if (column.match(sort).hasMatch())
        sql += u" ORDER BY "_s +
               KIVOSortText(sort, Request.SortDirection.trimmed().toUpper() == u"DESC" ? u" DESC"_s : QString());
    if (Request.Limit > 0)
        sql += u" LIMIT 0,"_s + QString::number(Request.Limit);
    Sql = sql;
    return true;
}

void TfrmArticle::SearchArticles()
{
    TSearchRequest r;
    r.GroupIds = FGroupIds;
    r.FilterField = cbFilterField->currentIndex();
    r.FilterText = edFilter->text();
    r.Limit = FLimit;
    r.SortField = grdArticle->KIVOSortField().isEmpty() ? FSortField : grdArticle->KIVOSortField();
    r.SortDirection = grdArticle->KIVOSortDirection();
    QString sql, message;
    if (!BuildSearchSql(DM, r, sql, message)) {
        FTimer->stop();
        if (!message.isEmpty())
            ShowError(message);
        const QSignalBlocker block(edFilter);
        edFilter->clear();
        return;
    }
    // an unsaved edit is saved before the list is read anew; one that cannot be saved stays
    if (FEditor && !FEditor->Save())
        return;
    try {
        qryArticle.Close();
        qryArticle.SQL().SetText(sql);
        qryArticle.Open();
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    UpdateButtons();
}

void TfrmArticle::RefreshList()
{
    if (FEditor && !FEditor->Save())
        return;
    try {
        if (qryArticle.Active())
            qryArticle.Refresh();
    } catch (const db::DbError &e) {
        qCInfo(lcSales).noquote() << "article list not refreshed:" << e.message();
    }
    UpdateButtons();
}

void TfrmArticle::SearchTimer()
{
    const QString t = edFilter->text();
    if (t.isEmpty() || t == u"%")
        return;
    if (FSearchTime < 1) {
        FTimer->stop();
        SearchArticles();
    } else {
        --FSearchTime;
    }
}

void TfrmArticle::UpdateButtons()
{
    const bool rows = qryArticle.Active() && !qryArticle.IsEmpty();
    btnAdd->setEnabled(rows);
    btnAddClose->setEnabled(rows);
    actAdd->setEnabled(rows);
    actAddClose->setEnabled(rows);
}

void TfrmArticle::AddItem(bool Close)
{
    if (FEditor) {
        if (!FEditor->Save())
            return;
    } else if (qryArticle.State() == db::DataSetState::Edit || qryArticle.State() == db::DataSetState::Insert) {
        try {
            if (!qryArticle.Post())
                return;
        } catch (const db::DbError &) {
            qryArticle.Cancel();
            return;
        }
    }
    if (!qryArticle.Active() || qryArticle.IsEmpty())
        return;
    if (OnAddItem)
        OnAddItem(qryArticle.FieldByName(u"REC_ID"_s).AsInteger(), seQuantity->value(), nullptr);
    if (FCloseAfterInsert || Close)
        done(mrOk);
}

void TfrmArticle::CloseWindow()
{
    // the idle lock closes the window: an unsaved edit is settled first, and one whose save failed keeps the
    // window open with it (the lock tries again at its next tick)
    if (FOpen && Editing && !Editing->CloseQuery())
        return;
    setResult(mrCancel);
    hide();
    QMetaObject::invokeMethod(this, &QDialog::close, Qt::QueuedConnection);
    QCoreApplication::processEvents();
}

void TfrmArticle::FormClose()
{
    FOpen = false;
    if (Editing)
        Editing->SettleEdit();
    if (!FIsFirst) // never the control's default over the user's choice
        DM.Clients->setUserValue(u"KASSE"_s, u"ARTIKEL_FILTERFIELD"_s, qint32(cbFilterField->currentIndex()));
    for (db::Query *q :
         {&DM.qryTradeGroups, &DM.qryCountry, &DM.qryManufacturer, &DM.qryQuantityUnit, &DM.qryDiscountGroup})
        q->Close();
    if (FTreeConnected)
        disconnect(tvTradeGroups, &QTreeWidget::currentItemChanged, this, nullptr);
    FTreeConnected = false;
    FTimer->stop();
}

void TfrmArticle::reject()
{
    done(mrCancel);
}

void TfrmArticle::done(int Result)
{
    if (FOpen && Editing && !Editing->CloseQuery())
        return;
    QDialog::done(Result);
}

void TfrmArticle::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormActivate();
}

void TfrmArticle::hideEvent(QHideEvent *Event)
{
    // every way out (a commit that closes, "Schließen", Escape, the lock) hides the window
    if (!Event->spontaneous() && FOpen)
        FormClose();
    QDialog::hideEvent(Event);
}

void TfrmArticle::keyPressEvent(QKeyEvent *Event)
{
    // the window's keys when its menu's shortcuts did not take them
    const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
    switch (Event->key()) {
    case Qt::Key_F12:
        AddItem(mods.testFlag(Qt::AltModifier));
        return;
    case Qt::Key_F5:
        RefreshList();
        return;
    case Qt::Key_F9:
        if (actPurchasePrices->isEnabled())
            actPurchasePrices->trigger();
        return;
    case Qt::Key_Escape:
        done(mrCancel);
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(Event);
}

bool TfrmArticle::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edFilter && Event->type() == QEvent::ShortcutOverride) {
        // the menu's Ctrl+K and Ctrl+Del come before the edit's own meaning of these keys
        auto *k = static_cast<QKeyEvent *>(Event);
        if ((k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
            (k->key() == Qt::Key_K || k->key() == Qt::Key_Delete)) {
            Event->ignore();
            return true;
        }
    }
    if (Watched == edFilter && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            SearchArticles();
            return true;
        }
        db::Query &q = qryArticle;
        if (!q.Active() || q.IsEmpty())
            return QDialog::eventFilter(Watched, Event);
        switch (k->key()) {
        case Qt::Key_PageUp:
            for (int i = 0; i < 10 && q.RecNo() > 1; ++i)
                q.Prior();
            return true;
        case Qt::Key_PageDown:
            for (int i = 0; i < 10 && q.RecNo() < q.RecordCount(); ++i)
                q.Next();
            return true;
        case Qt::Key_Home:
            q.First();
            return true;
        case Qt::Key_End:
            q.Last();
            return true;
        case Qt::Key_Up:
            q.Prior();
            return true;
        case Qt::Key_Down:
            q.Next();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

} // namespace kivo
