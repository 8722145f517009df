// The article lookup's list page: trade-group tree, filter, hit limit, search and commit.
#include "sales/frmarticle.h"

#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/frmlogin.h"
#include "core/forms/kivogridhelper.h"
#include "core/kivoclients.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"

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
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kivo {

namespace {
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

const char *const kFilterItems[] = {"Text",        "Suchbegriff",       "Artikelnummer",
                                    "Barcode/EAN", "Herst.-Artikelnr.", "Lief.-Best.-Nr.",
                                    "Info",        "Lagerort",          "Menge"};

QStringList filterColumns(int Index)
{
    switch (Index) {
    case 0:
        return {S("ARTIKEL.LANGNAME"), S("ARTIKEL.KURZNAME"), S("ARTIKEL.KAS_NAME")};
    case 1:
        return {S("ARTIKEL.MATCHCODE")};
    case 2:
        return {S("ARTIKEL.ARTNUM")};
    case 3:
        return {S("ARTIKEL.BARCODE"), S("ARTIKEL.BARCODE2"), S("ARTIKEL.BARCODE3")};
    case 4:
        return {S("ARTIKEL.HERST_ARTNUM")};
    case 5:
        return {S("AP.BESTNUM")};
    case 6:
        return {S("ARTIKEL.INFO")};
    case 7:
        return {S("ARTIKEL.LAGERORT")};
    default:
        return {};
    }
}

// Grid columns: field and header (empty: the field's display label); the price columns come right-aligned.
const std::pair<const char *, const char *> kColumns[] = {
    {"WARENGRUPPE", "WG"},
    {"MATCHCODE", "Suchbegriff"},
    {"ARTNUM", "Artikel-Nr."},
    {"ERSATZ_ARTNUM", ""},
    {"BARCODE", "EAN"},
    {"KAS_NAME", "Kassen-Name"},
    {"CALC_VK1", "VK-Preis 1N"},
    {"CALC_VK1B", "VK-Preis 1B"},
    {"CALC_VK2", "VK-Preis 2N"},
    {"CALC_VK2B", "VK-Preis 2B"},
    {"CALC_VK3", "VK-Preis 3N"},
    {"CALC_VK3B", "VK-Preis 3B"},
    {"CALC_VK4", "VK-Preis 4N"},
    {"CALC_VK4B", "VK-Preis 4B"},
    {"VK5", "VK-Preis 5N"},
    {"VK5B", "VK-Preis 5B"},
    {"CALC_STEUER", "MwSt."},
    {"ARTIKELTYP", ""},
    {"MENGE_AKT", "Menge"},
    {"MENGE_BESTELLT", ""},
    {"PR_EINHEIT", ""},
    {"LAENGE", ""},
    {"BREITE", ""},
    {"HOEHE", ""},
    {"GROESSE", ""},
    {"DIMENSION", ""},
    {"GEWICHT", ""},
    {"INVENTUR_WERT", ""},
    {"CALC_EK", "EK-Preis"},
    {"RABGRP_ID", ""},
    {"HERKUNFTSLAND", ""},
    {"LAGERORT", ""},
    {"ERLOES_KTO", ""},
    {"AUFW_KTO", ""},
    {"ERSTELLT", ""},
    {"ERST_NAME", ""},
    {"GEAEND", ""},
    {"GEAEND_NAME", ""},
};

// The base select: every ARTIKEL column, LN, the ordered quantity, and the price columns under the names of the
// grid (net and gross list prices as stored; the purchase price and the VAT code as they are).
const char *const kBaseSql =
    "SELECT ARTIKEL.*, LEFT(ARTIKEL.LANGNAME,200) AS LN, "
    "(SELECT IFNULL(SUM(B.SUM_MENGE),0) FROM ARTIKEL_BDATEN B WHERE B.ARTIKEL_ID=ARTIKEL.REC_ID AND B.QUELLE=26) "
    "AS MENGE_BESTELLT, "
    "ARTIKEL.VK1 AS CALC_VK1, ARTIKEL.VK1B AS CALC_VK1B, ARTIKEL.VK2 AS CALC_VK2, ARTIKEL.VK2B AS CALC_VK2B, "
    "ARTIKEL.VK3 AS CALC_VK3, ARTIKEL.VK3B AS CALC_VK3B, ARTIKEL.VK4 AS CALC_VK4, ARTIKEL.VK4B AS CALC_VK4B, "
    "ARTIKEL.EK_PREIS AS CALC_EK, ARTIKEL.STEUER_CODE AS CALC_STEUER "
    "FROM ARTIKEL";

const qint32 kLimits[] = {10, 50, 100, 200, 500, -1};
const char *const kLimitNames[] = {"10 Treffer",  "50 Treffer",  "100 Treffer",
                                   "200 Treffer", "500 Treffer", "alle Treffer"};
} // namespace

TfrmArticle::TfrmArticle(TDM1 &DataModule, QWidget *Parent) : QDialog(Parent), DM(DataModule)
{
    setWindowTitle(S("Artikelauswahl"));
    qryArticle.SetConnection(&DM.Connection);
    auto *outer = new QVBoxLayout(this);
    auto *bar = new QMenuBar(this);
    QMenu *hits = bar->addMenu(S("Treffer"));
    for (size_t i = 0; i < std::size(kLimits); ++i) {
        QAction *a = hits->addAction(S(kLimitNames[i]));
        a->setCheckable(true);
        const qint32 v = kLimits[i];
        connect(a, &QAction::triggered, this, [this, v] {
            SelectLimit(v);
            DM.Clients->setUserValue(QString(), S("KAS_ARTIKEL_TREFFER"), v);
            SearchArticles();
        });
        HitActions << a;
    }
    outer->setMenuBar(bar);

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(S("Filter:"), this));
    edFilter = new QLineEdit(this);
    edFilter->setObjectName(S("edFilter"));
    filterRow->addWidget(edFilter, 1);
    cbFilterField = new QComboBox(this);
    for (const char *f : kFilterItems)
        cbFilterField->addItem(S(f));
    filterRow->addWidget(cbFilterField);
    auto *btnFilter = new QPushButton(S("Filtern"), this);
    filterRow->addWidget(btnFilter);
    outer->addLayout(filterRow);

    auto *split = new QSplitter(this);
    tvTradeGroups = new QTreeWidget(split);
    tvTradeGroups->setHeaderHidden(true);
    grdArticle = new TDBKIVOGrid(split);
    grdArticle->setObjectName(S("grdArticle"));
    grdArticle->SetRegistryKey(S("KASSE_ARTIKEL"));
    for (const auto &[field, header] : kColumns) {
        const int col = grdArticle->AddColumn(S(field), S(header), 90);
        if (QString::fromLatin1(field).contains(S("VK")) || QString::fromLatin1(field) == u"CALC_EK")
            grdArticle->SetColumnAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int i = 1; i <= 10; ++i)
        grdArticle->AddColumn(S("USERFELD_%1").arg(i, 2, 10, QChar(u'0')));
    grdArticle->SetDataSource(&qryArticle);
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(S("Menge:"), this));
    seQuantity = new QDoubleSpinBox(this);
    seQuantity->setDecimals(3);
    seQuantity->setSingleStep(1);
    seQuantity->setRange(-999999, 999999);
    seQuantity->setValue(1);
    bottom->addWidget(seQuantity);
    bottom->addStretch();
    btnAdd = new QPushButton(S("Übernehmen"), this);
    btnAddClose = new QPushButton(S("Übernehmen + Schließen"), this);
    auto *btnClose = new QPushButton(S("Schließen"), this);
    bottom->addWidget(btnAdd);
    bottom->addWidget(btnAddClose);
    bottom->addWidget(btnClose);
    outer->addLayout(bottom);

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
    resize(1000, 600);
}

TfrmArticle::~TfrmArticle()
{
    if (!FIsFirst) {
        DM.Clients->setUserValue(S("KASSE"), S("ARTIKEL_SORTFIELD"), FSortField);
        DM.Clients->setUserValue(S("KASSE"), S("ARTIKEL_SORTDIRECTION"),
                                 qint32(grdArticle->KIVOSortDirection().isEmpty() ? 0 : 1));
    }
    grdArticle->SetDataSource(nullptr);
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

void TfrmArticle::INIT(TInitStage Stage)
{
    TKIVOClients &clients = *DM.Clients;
    if (Stage == isFirst) {
        setWindowTitle(S("Artikelauswahl"));
        FCloseAfterInsert = clients.GetRegValue(S("MAIN\\ARTIKEL"), S("EIN_ARTIKEL"), false);
        BuildTree();
        int field = clients.GetUserValue(S("KASSE"), S("ARTIKEL_FILTERFIELD"), qint32(2));
        if (field < 0 || field > 8)
            field = 2;
        cbFilterField->setCurrentIndex(field);
        SelectLimit(clients.GetUserValue(QString(), S("KAS_ARTIKEL_TREFFER"), qint32(50)));
        FSortField = clients.GetUserValue(S("KASSE"), S("ARTIKEL_SORTFIELD"), S("ARTNUM"));
        FSortDirection = clients.GetUserValue(S("KASSE"), S("ARTIKEL_SORTDIRECTION"), qint32(0));
        QString mapped = FSortField.toUpper();
        if (mapped == u"STEUER_CODE")
            mapped = S("CALC_STEUER");
        else if (mapped == u"EK_PREIS")
            mapped = S("CALC_EK");
        else if (QRegularExpression(S("^VK[1-4]B?$")).match(mapped).hasMatch())
            mapped = S("CALC_") + mapped;
        grdArticle->SetKIVOSortField(mapped);
        grdArticle->SetKIVOSortDirection(FSortDirection ? S(" DESC") : QString());
        for (const char *h :
             {"ERSATZ_ARTNUM", "BARCODE", "PR_EINHEIT", "LAENGE", "GROESSE", "BREITE", "HOEHE", "DIMENSION", "GEWICHT",
              "INVENTUR_WERT", "RABGRP_ID", "ERSTELLT", "ERST_NAME", "GEAEND", "GEAEND_NAME"})
            grdArticle->HideColumn(grdArticle->ColumnByFieldName(S(h)));
        for (int i = 1; i <= 10; ++i)
            grdArticle->HideColumn(grdArticle->ColumnByFieldName(S("USERFELD_%1").arg(i, 2, 10, QChar(u'0'))));
        try {
            TKIVOGridHelper helper(DM);
            helper.GridLoadLayout(grdArticle);
        } catch (const std::exception &e) {
            qCWarning(lcSales) << "article grid layout:" << e.what();
        }
        FIsFirst = false;
    }
    grdArticle->SetSearchFooterVisible(false);
}

void TfrmArticle::BuildTree()
{
    TKIVOClients &clients = *DM.Clients;
    const bool withNumber = clients.GetRegValue(S("MAIN\\ARTIKEL"), S("WGR_MIT_NR"), false);
    const bool byName = clients.GetRegValue(S("MAIN\\ARTIKEL"), S("WGR_SORT"), qint32(0)) == 1;
    struct TTradeGroup
    {
        qint32 ID;
        QString Name;
        qint32 TOP_ID;
        int FC_ID;
    };
    QList<TTradeGroup> groups;
    std::unique_ptr<db::Query> q = DM.GetQuery();
    q->SQL().SetText(byName ? S("SELECT ID, NAME, TOP_ID FROM WARENGRUPPEN ORDER BY TOP_ID, NAME")
                            : S("SELECT ID, NAME, TOP_ID FROM WARENGRUPPEN ORDER BY TOP_ID, ID"));
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        const qint32 id = q->FieldByName(S("ID")).AsInteger();
        QString name = q->FieldByName(S("NAME")).AsString();
        if (withNumber)
            name = QString::number(id).rightJustified(3, u'0') + S(" - ") + name;
        groups.append({id, name, q->FieldByName(S("TOP_ID")).AsInteger(), -1});
    }
    tvTradeGroups->setUpdatesEnabled(false);
    tvTradeGroups->clear();
    auto *root = new QTreeWidgetItem(tvTradeGroups, {S("alle Warengruppen")});
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    root->setData(0, Qt::UserRole, -1);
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
        ++first; // the rows are ordered by TOP_ID: the top groups form one run
    walk(root, -1, first, 0);
    tvTradeGroups->collapseAll();
    root->setExpanded(true);
    tvTradeGroups->setCurrentItem(root);
    tvTradeGroups->setUpdatesEnabled(true);
}

void TfrmArticle::tvTradeGroupsChange(QTreeWidgetItem *Item)
{
    FGroupIds = S("-1");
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
        FGroupIds = QString::number(FWGR) + (ids.isEmpty() ? QString() : S(", ") + ids.join(S(", ")));
    }
    if (PriceLevel < 0)
        PriceLevel = 5;
    SearchArticles();
}

void TfrmArticle::FormActivate()
{
    if (FTreeConnected)
        disconnect(tvTradeGroups, &QTreeWidget::currentItemChanged, this, nullptr);
    FTreeConnected = false;
    {
        const QSignalBlocker block(edFilter);
        edFilter->setText(SearchString);
    }
    edFilter->end(false);
    if (!DM.InClose() && DM.Connection.Connected())
        INIT(FIsFirst ? isFirst : isRefresh);
    edFilter->setFocus();
    for (db::Query *q :
         {&DM.qryTradeGroups, &DM.qryCountry, &DM.qryManufacturer, &DM.qryQuantityUnit, &DM.qryDiscountGroup})
        try {
            if (!q->Active())
                q->Open();
        } catch (const db::DbError &e) {
            qCWarning(lcSales).noquote() << "lookup:" << e.message();
        }
    connect(tvTradeGroups, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { tvTradeGroupsChange(current); });
    FTreeConnected = true;
    QTreeWidgetItem *root = tvTradeGroups->topLevelItem(0);
    if (!root)
        return;
    if (tvTradeGroups->currentItem() == root)
        tvTradeGroupsChange(root);
    else
        tvTradeGroups->setCurrentItem(root);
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
            Message = S("Die Suche nach Lagermenge erfordert einen besonderen Filtertext:\r\n\r\n < oder > oder = "
                        "Menge\r\n\r\nz.B > 10 für Lagermenge größer 10");
            return false;
        }
        bool ok = false;
        const qint64 n = filter.mid(1).trimmed().toLongLong(&ok);
        if (!ok || filter.mid(1).trimmed() != filter.mid(1).trimmed().remove(u' '))
            return false;
        // rebuilt from the operator and the parsed number: nothing else of the text reaches the statement
        where << u'(' + S(" MENGE_AKT ") + op + u' ' + QString::number(n) + u')';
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
            where << S("ARTIKEL.WARENGRUPPE IN (") + ids.join(S(", ")) + u')';
    }
    if (!filter.isEmpty() && Request.FilterField >= 0 && Request.FilterField <= 7) {
        const QString cond = DM.GetSearchSQL(filterColumns(Request.FilterField), filter, S("%"), S("%"));
        if (!cond.isEmpty()) {
            if (Request.FilterField == 5) // each article once, however many supplier rows match
                where << S("(EXISTS (SELECT 1 FROM ARTIKEL_PREIS AP WHERE AP.ARTIKEL_ID=ARTIKEL.REC_ID AND (") + cond +
                             S(")))");
            else
                where << u'(' + cond + u')';
        }
    }
    where << S("ARTIKEL.NO_VK_FLAG = 'N'");
    QString sql = S(kBaseSql) + S(" WHERE ") + where.join(S(" AND "));
    static const QRegularExpression column(S("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString sort = Request.SortField.trimmed();
    if (column.match(sort).hasMatch())
        sql += S(" ORDER BY ") + sort + (Request.SortDirection.trimmed().toUpper() == u"DESC" ? S(" DESC") : QString());
    if (Request.Limit > 0)
        sql += S(" LIMIT 0,") + QString::number(Request.Limit);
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
        if (!message.isEmpty() && DM.frmDialog) {
            DM.frmDialog->SetErrorTyp(peError);
            DM.frmDialog->SetDialogTyp(pdOK);
            DM.frmDialog->Show(message);
        }
        const QSignalBlocker block(edFilter);
        edFilter->clear();
        return;
    }
    try {
        qryArticle.Close();
        qryArticle.SQL().SetText(sql);
        qryArticle.Open();
    } catch (const db::DbError &e) {
        if (DM.frmDialog) {
            DM.frmDialog->SetErrorTyp(peError);
            DM.frmDialog->SetDialogTyp(pdOK);
            DM.frmDialog->Show(e.message());
        }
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
}

void TfrmArticle::AddItem(bool Close)
{
    if (qryArticle.State() == db::DataSetState::Edit || qryArticle.State() == db::DataSetState::Insert) {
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
        OnAddItem(qryArticle.FieldByName(S("REC_ID")).AsInteger(), seQuantity->value(), nullptr);
    if (FCloseAfterInsert || Close)
        done(mrOk);
}

void TfrmArticle::CloseWindow()
{
    setResult(mrCancel);
    hide();
    QMetaObject::invokeMethod(this, &QDialog::close, Qt::QueuedConnection);
    QCoreApplication::processEvents();
}

void TfrmArticle::FormClose()
{
    DM.Clients->setUserValue(S("KASSE"), S("ARTIKEL_FILTERFIELD"), qint32(cbFilterField->currentIndex()));
    for (db::Query *q :
         {&DM.qryTradeGroups, &DM.qryCountry, &DM.qryManufacturer, &DM.qryQuantityUnit, &DM.qryDiscountGroup})
        q->Close();
    if (FTreeConnected)
        disconnect(tvTradeGroups, &QTreeWidget::currentItemChanged, this, nullptr);
    FTreeConnected = false;
    FTimer->stop();
}

void TfrmArticle::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FormActivate();
}

void TfrmArticle::closeEvent(QCloseEvent *Event)
{
    FormClose();
    QDialog::closeEvent(Event);
}

void TfrmArticle::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F12) {
        AddItem(Event->modifiers().testFlag(Qt::AltModifier));
        return;
    }
    if (Event->key() == Qt::Key_F5) {
        try {
            qryArticle.Refresh();
        } catch (const db::DbError &) {
        }
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        FormClose();
        done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TfrmArticle::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edFilter && Event->type() == QEvent::KeyPress && qryArticle.Active()) {
        auto *k = static_cast<QKeyEvent *>(Event);
        db::Query &q = qryArticle;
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
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SearchArticles();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

} // namespace kivo
