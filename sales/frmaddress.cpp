// The address book: group tree, list and filter, picking, creating and changing an address, directory buttons.
#include "sales/frmaddress.h"

#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/frmlogin.h"
#include "core/forms/kivogridhelper.h"
#include "core/kivoclients.h"
#include "core/kivocustomers.h"
#include "core/tillsettings.h"
#include "sales/formbounds.h"
#include "sales/frmplz.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexacolor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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
const char *const kGroupsSql = "SELECT REC_ID AS GROUP_ID, NAME AS DESCRIPTION, SQL_TEXT AS SQL_STATEMENT FROM "
                               "ADRESSGRUPPEN ORDER BY REC_ID";
const char *const kGroupSqlSql = "SELECT SQL_TEXT AS SQL_STATEMENT FROM ADRESSGRUPPEN WHERE REC_ID=:ID";
const char *const kDefaultSalutations[] = {"Bürgermeister", "Doktor",  "Familie",  "Firma",
                                           "Frau",          "Herr",    "Pfarrer",  "Professor"};
const char *const kDeliveryLocked = "Dieser Kunde verfügt über eine Liefersperre, Übernehmen nicht möglich!";

struct ColumnDef
{
    const char *field;
    const char *header;
    int width;
};
const ColumnDef kColumns[] = {{"KUN_LIEFSPERRE", "LS", 30},   {"KUNDENGRUPPE", "KG", 40},
                              {"KUNNUM1", "Kundennummer", 100}, {"KUN_NAME", "Kundenname", 220},
                              {"STRASSE_ZUSATZ", "Strasse", 180}, {"KUN_ADRESSE", "Ort", 180},
                              {"KUN_KRDLIMIT", "Kreditlimit", 80}, {"DIVERSES", "Diverses", 120}};

// The line edits of the page "Allgemein": column, label, group.
struct EditDef
{
    const char *field;
    const char *label;
    int group; // 0 Anschrift, 1 Kommunikation, 2 Zuweisungen
};
const EditDef kEdits[] = {
    {"KUNNUM1", "Kundennummer", 0}, {"MATCHCODE", "Suchbegriff", 0}, {"NAME1", "Name 1", 0},
    {"NAME2", "Name 2", 0},         {"NAME3", "Name 3", 0},          {"STRASSE", "Straße", 0},
    {"HAUSNR", "Hausnummer", 0},    {"ADRESSZUSATZ", "Adresszusatz", 0}, {"LAND", "Land", 0},
    {"PLZ", "PLZ", 0},              {"ORT", "Ort", 0},               {"TELE1", "Telefon", 1},
    {"TELE2", "Telefon 2", 1},      {"FAX", "Fax", 1},               {"FUNK", "Mobil", 1},
    {"EMAIL", "E-Mail", 1},         {"INTERNET", "Internet", 1},     {"DIVERSES", "Diverses", 1},
    {"KUN_KRDLIMIT", "Kreditlimit", 2}, {"UST_NUM", "USt-IdNr.", 2},  {"GRABATT", "Rabatt", 2},
};
} // namespace

TfrmAddress::TfrmAddress(TDM1 &DataModule, QWidget *Parent) : QDialog(Parent), DM(DataModule)
{
    setWindowTitle(u"Adressenauswahl"_s);
    qryAddress.SetConnection(&DM.Connection);
    qryAddress.SetUpdatingTable(u"ADRESSEN"_s);
    qryAddress.SetKeyFields(u"REC_ID"_s);
    FGridHelper = std::make_unique<TKIVOGridHelper>(DM, this);

    auto *outer = new QVBoxLayout(this);
    auto *head = new QLabel(u"Adresse auswählen/ändern"_s, this);
    QFont bold = head->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    head->setFont(bold);
    outer->addWidget(head);

    auto *split = new QSplitter(this);
    tvCustomerGroups = new QTreeWidget(split);
    tvCustomerGroups->setHeaderHidden(true);
    PageControl = new QTabWidget(split);
    tsList = new QWidget(PageControl);
    auto *listLayout = new QVBoxLayout(tsList);
    grdAddress = new TDBKIVOGrid(tsList);
    grdAddress->setObjectName(u"grdAddress"_s);
    grdAddress->SetRegistryKey(u"KASSE_ADRESSEN"_s);
    for (const ColumnDef &c : kColumns)
        grdAddress->AddColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.header), c.width);
    grdAddress->SetDataSource(&qryAddress);
    listLayout->addWidget(grdAddress, 1);
    auto *filterRow = new QHBoxLayout;
    cbFilterField = new QComboBox(tsList);
    cbFilterField->addItems(customers::FilterFieldNames());
    edFilter = new QLineEdit(tsList);
    edFilter->setObjectName(u"edFilter"_s);
    btnFilter = new QPushButton(u"Filtern"_s, tsList);
    filterRow->addWidget(cbFilterField);
    filterRow->addWidget(edFilter, 1);
    filterRow->addWidget(btnFilter);
    listLayout->addLayout(filterRow);
    PageControl->addTab(tsList, u"Liste"_s);
    tsGeneral = new QWidget(PageControl);
    BuildGeneralPage();
    PageControl->addTab(tsGeneral, u"Allgemein"_s);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});
    outer->addWidget(split, 1);

    auto *buttons = new QHBoxLayout;
    btnAdd = new QPushButton(u"Übernehmen"_s, this);
    btnNew = new QPushButton(u"Neu erstellen"_s, this);
    btnSave = new QPushButton(u"Speichern"_s, this);
    btnCancel = new QPushButton(u"Abbrechen"_s, this);
    btnClose = new QPushButton(u"Schließen"_s, this);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnNew);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);
    for (QPushButton *b : {btnAdd, btnNew, btnSave, btnCancel, btnClose, btnFilter})
        b->setAutoDefault(false);
    outer->addLayout(buttons);

    FTimer = new QTimer(this);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, [this] { SearchTimer(); });
    connect(edFilter, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!t.isEmpty() && DM.frmSettings && DM.frmSettings->UseSearchTimer()) {
            FSearchTime = 15;
            FTimer->start();
        }
    });
    edFilter->installEventFilter(this);
    connect(btnFilter, &QPushButton::clicked, this, [this] { UpdateQuery(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        try {
            qryAddress.Post();
        } catch (const db::DbError &e) {
            ShowError(VexaHtmlEscape(e.message()));
        }
        if (qryAddress.State() != db::DataSetState::Insert && !CanEditAddresses())
            qryAddress.SetReadOnly(true);
        UpdateButtons();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        qryAddress.Cancel();
        LoadControls();
        UpdateButtons();
    });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnCity, &QPushButton::clicked, this, [this] { GetCity(); });
    connect(btnPlz, &QPushButton::clicked, this, [this] { GetPlz(); });
    grdAddress->OnCanSort = [this](int, bool &) { UpdateQuery(); };
    grdAddress->OnGetCellColor = [this](int, int row, TDBKIVOCellStyle &style) {
        if (grdAddress->Cells(1, row) == u"Y")
            style.FontColor = Qt::red;
    };
    connect(grdAddress, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &) { PageControl->setCurrentWidget(tsGeneral); });

    qryAddress.AfterScroll = [this](db::DataSet &) { LoadControls(); };
    qryAddress.AfterOpen = [this](db::DataSet &) { LoadControls(); };
    qryAddress.AfterCancel = [this](db::DataSet &) { LoadControls(); };
    qryAddress.AfterPost = [this](db::DataSet &) { LoadControls(); };
    qryAddress.BeforeEdit = [this](db::DataSet &) {
        if (DM.Trainingsmodus())
            throw db::Abort{};
    };
    qryAddress.OnNewRecord = [this](db::DataSet &d) {
        d.FieldByName(u"PR_EBENE"_s).SetAsInteger(DM.frmSettings ? DM.frmSettings->PriceLevel() : 1);
        d.FieldByName(u"KUNDENGRUPPE"_s).SetAsInteger(FGroupId);
    };
    qryAddress.BeforePost = [this](db::DataSet &) { qryAddressBeforePost(); };
    resize(1000, 620);
    LoadFormBounds(this, QString::fromLatin1(kFormKey));
}

TfrmAddress::~TfrmAddress()
{
    SaveFormBounds(this, QString::fromLatin1(kFormKey));
    if (FInitDone && DM.Clients && DM.Clients->Connection() && DM.Clients->Connection()->Connected()) {
        DM.Clients->setUserValue(u"KASSE"_s, u"ADDRESS_SORTFIELD"_s, FSortField);
        DM.Clients->setUserValue(u"KASSE"_s, u"ADDRESS_SORTDIRECTION"_s, FSortDirection);
        DM.Clients->setUserValue(u"KASSE"_s, u"ADDRESS_FILTERFIELD"_s, qint32(cbFilterField->currentIndex()));
    }
    grdAddress->SetDataSource(nullptr);
}

void TfrmAddress::BuildGeneralPage()
{
    auto *layout = new QHBoxLayout(tsGeneral);
    QFormLayout *forms[3];
    const char *titles[] = {"Anschrift", "Kommunikation", "Zuweisungen"};
    for (int i = 0; i < 3; ++i) {
        auto *box = new QGroupBox(QString::fromUtf8(titles[i]), tsGeneral);
        forms[i] = new QFormLayout(box);
        layout->addWidget(box);
    }
    cbAnrede = new QComboBox(tsGeneral);
    cbAnrede->setEditable(true);
    forms[0]->addRow(u"Anrede"_s, cbAnrede);
    connect(cbAnrede, &QComboBox::currentTextChanged, this,
            [this](const QString &t) { FieldEdited(u"ANREDE"_s, t); });
    for (const EditDef &e : kEdits) {
        auto *edit = new QLineEdit(tsGeneral);
        const QString field = QString::fromLatin1(e.field);
        edit->setObjectName(u"ed"_s + field);
        Edits.insert(field, edit);
        if (field == u"ORT" || field == u"PLZ") {
            auto *row = new QHBoxLayout;
            row->addWidget(edit, 1);
            auto *b = new QPushButton(u"…"_s, tsGeneral);
            b->setAutoDefault(false);
            b->setFixedWidth(28);
            row->addWidget(b);
            (field == u"ORT" ? btnCity : btnPlz) = b;
            forms[e.group]->addRow(QString::fromUtf8(e.label), row);
        } else {
            forms[e.group]->addRow(QString::fromUtf8(e.label), edit);
        }
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &t) { FieldEdited(field, t); });
    }
    cbDeliveryLock = new QCheckBox(u"Liefersperre"_s, tsGeneral);
    forms[1]->addRow(QString(), cbDeliveryLock);
    connect(cbDeliveryLock, &QCheckBox::clicked, this,
            [this](bool on) { FieldEdited(u"KUN_LIEFSPERRE"_s, on ? u"Y"_s : u"N"_s); });
    cbGroup = new QComboBox(tsGeneral);
    forms[2]->insertRow(0, u"Gruppe"_s, cbGroup);
    connect(cbGroup, &QComboBox::activated, this,
            [this](int i) { FieldEdited(u"KUNDENGRUPPE"_s, cbGroup->itemData(i)); });
    cbPriceLevel = new QComboBox(tsGeneral);
    forms[2]->insertRow(1, u"Preisliste"_s, cbPriceLevel);
    connect(cbPriceLevel, &QComboBox::activated, this, [this](int i) { FieldEdited(u"PR_EBENE"_s, i + 1); });
    cbNoTax = new QCheckBox(tsGeneral);
    forms[2]->addRow(u"MwSt-Frei:"_s, cbNoTax);
    connect(cbNoTax, &QCheckBox::clicked, this,
            [this](bool on) { FieldEdited(u"MWST_FREI_FLAG"_s, on ? u"Y"_s : u"N"_s); });
    mmInfo = new QPlainTextEdit(tsGeneral);
    forms[2]->addRow(u"Info"_s, mmInfo);
    connect(mmInfo, &QPlainTextEdit::textChanged, this, [this] {
        if (!FLoading)
            FieldEdited(u"INFO"_s, mmInfo->toPlainText());
    });
}

void TfrmAddress::LoadControls()
{
    FLoading = true;
    const bool row = qryAddress.Active() && (!qryAddress.IsEmpty() || qryAddress.State() == db::DataSetState::Insert);
    auto text = [&](const QString &f) { return row ? qryAddress.FieldByName(f).AsString() : QString(); };
    for (auto it = Edits.cbegin(); it != Edits.cend(); ++it)
        if (it.value()->text() != text(it.key()))
            it.value()->setText(text(it.key()));
    cbAnrede->setCurrentText(text(u"ANREDE"_s));
    cbDeliveryLock->setChecked(text(u"KUN_LIEFSPERRE"_s) == u"Y");
    cbNoTax->setChecked(text(u"MWST_FREI_FLAG"_s) == u"Y");
    cbPriceLevel->setCurrentIndex(row ? qryAddress.FieldByName(u"PR_EBENE"_s).AsInteger() - 1 : -1);
    cbGroup->setCurrentIndex(row ? cbGroup->findData(qryAddress.FieldByName(u"KUNDENGRUPPE"_s).AsInteger()) : -1);
    if (mmInfo->toPlainText() != text(u"INFO"_s))
        mmInfo->setPlainText(text(u"INFO"_s));
    FDeliveryLock = text(u"KUN_LIEFSPERRE"_s) == u"Y";
    FLoading = false;
    UpdateButtons();
}

void TfrmAddress::FieldEdited(const QString &Field, const QVariant &Value)
{
    if (FLoading || !qryAddress.Active())
        return;
    try {
        if (qryAddress.State() == db::DataSetState::Browse) {
            if (qryAddress.IsEmpty() || qryAddress.ReadOnly() || !qryAddress.Edit()) {
                LoadControls(); // editing refused: the controls show the row as it is
                return;
            }
        }
        qryAddress.FieldByName(Field).SetValue(Value);
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
    }
    UpdateButtons();
}

void TfrmAddress::UpdateButtons()
{
    const bool editing = qryAddress.Active() && qryAddress.State() != db::DataSetState::Browse;
    btnSave->setEnabled(editing);
    btnCancel->setEnabled(editing);
}

bool TfrmAddress::CanEditAddresses() const
{
    return DM.Clients->CanEdit(customers::kAddressModule, 0) && !DM.Trainingsmodus();
}

void TfrmAddress::ShowError(const QString &Text)
{
    qCInfo(lcSales).noquote() << "address book:" << Text;
    if (DM.MessageBoxes)
        DM.MessageBoxes->ErrorBox(Text);
    else
        ShowMessageDialog(DM.frmDialog, peError, Text);
}

void TfrmAddress::qryAddressBeforePost()
{
    const QString problem = customers::CheckAddressBeforePost(
        qryAddress, qryAddress.State() == db::DataSetState::Insert, FGroupId, DM.Clients->Settings.ActiveUserName,
        DM.Clients->Settings.AnchorCurrency, QDate::currentDate());
    if (!problem.isEmpty()) {
        ShowError(problem);
        throw db::Abort{};
    }
}

int TfrmAddress::ShowModal()
{
    FCustomerId = -1;
    FormShow();
    return exec();
}

void TfrmAddress::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FormActivate();
}

void TfrmAddress::FormShow()
{
    TKIVOClients &clients = *DM.Clients;
    cbAnrede->clear();
    QStringList salutations =
        clients.GetRegValue(u"MAIN\\ADRESSEN"_s, u"ANREDE"_s, QString()).split(QRegularExpression(u"[\\r\\n;,]+"_s),
                                                                             Qt::SkipEmptyParts);
    if (salutations.isEmpty())
        for (const char *s : kDefaultSalutations)
            salutations << QString::fromUtf8(s);
    cbAnrede->addItems(salutations);
    cbPriceLevel->clear();
    const qint32 levels = clients.GetRegValue(u"MAIN\\ARTIKEL"_s, u"ANZPREIS"_s, qint32(5));
    for (int i = 1; i <= levels; ++i)
        cbPriceLevel->addItem(u"VK"_s + QString::number(i));
    FGroupId = 0;
    cbGroup->clear();
    try {
        if (!DM.qryCustomerGroups.Active())
            DM.qryCustomerGroups.Open();
        for (DM.qryCustomerGroups.First(); !DM.qryCustomerGroups.Eof(); DM.qryCustomerGroups.Next())
            cbGroup->addItem(DM.qryCustomerGroups.FieldByName(u"LANGBEZ"_s).AsString(),
                             DM.qryCustomerGroups.FieldByName(u"GR"_s).AsInteger());
    } catch (const db::DbError &e) {
        qCWarning(lcSales).noquote() << "customer groups:" << e.message();
    }
    const bool training = DM.Trainingsmodus();
    btnNew->setEnabled(clients.CanInsert(customers::kAddressModule, 0) && !training);
    qryAddress.SetReadOnly(!CanEditAddresses());
    PageControl->setCurrentWidget(tsList);
}

void TfrmAddress::FormActivate()
{
    if (DM.InClose() || !DM.Connection.Connected())
        return;
    if (FTreeConnected) {
        disconnect(tvCustomerGroups, &QTreeWidget::currentItemChanged, this, nullptr);
        FTreeConnected = false;
    }
    INIT();
    connect(tvCustomerGroups, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { tvCustomerGroupsChange(item); });
    FTreeConnected = true;
    QTreeWidgetItem *root = tvCustomerGroups->topLevelItem(0);
    if (root) {
        tvCustomerGroups->setCurrentItem(root);
        tvCustomerGroupsChange(root);
    }
    edFilter->setFocus();
}

void TfrmAddress::INIT()
{
    TKIVOClients &clients = *DM.Clients;
    tools::SetFormCaption(this, u"Adressenauswahl"_s);
    edFilter->setText(FSearchString);
    edFilter->setCursorPosition(int(FSearchString.size()));
    FTimer->stop();
    BuildTree();
    FSortField = clients.GetUserValue(u"KASSE"_s, u"ADDRESS_SORTFIELD"_s, u"KUNNUM1"_s);
    if (FSortField.compare(u"NAME"_s, Qt::CaseInsensitive) == 0)
        FSortField = u"NAME1"_s;
    if (customers::AddressSortExpression(FSortField).isEmpty())
        FSortField = u"KUNNUM1"_s; // a stored field that is no column of the list
    FSortDirection = clients.GetUserValue(u"KASSE"_s, u"ADDRESS_SORTDIRECTION"_s, qint32(0));
    qint32 filter = clients.GetUserValue(u"KASSE"_s, u"ADDRESS_FILTERFIELD"_s, qint32(0));
    if (filter < 0 || filter >= cbFilterField->count())
        filter = 0;
    cbFilterField->setCurrentIndex(filter);
    const QString column = customers::AddressSortColumn(FSortField);
    const int col = grdAddress->ColumnByFieldName(column);
    grdAddress->SetKIVOSortDirection(FSortDirection ? u" DESC"_s : QString());
    grdAddress->SetSortColumn(col, FSortDirection != 0);
    grdAddress->SetKIVOFieldName(col > 0 ? column : QString());
    grdAddress->SetKIVOSortField(FSortField);
    grdAddress->SetKIVOSort(QString());
    if (!FInitDone) {
        grdAddress->SetBands(true);
        grdAddress->SetBandColors(Qt::white, ToQColor(16119285));
        grdAddress->SetFixedRowHeight(20);
        grdAddress->SetHighlightColor(Qt::red);
        FGridHelper->Init(grdAddress);
        FGridHelper->GridLoadLayout(grdAddress);
    }
    FInitDone = true;
}

void TfrmAddress::BuildTree()
{
    tvCustomerGroups->clear();
    auto *root = new QTreeWidgetItem(tvCustomerGroups, {u"alle Kundengruppen"_s});
    QFont f = root->font(0);
    f.setBold(true);
    root->setFont(0, f);
    root->setData(0, Qt::UserRole, -1);
    try {
        db::Query q(&DM.Connection);
        q.SQL().SetText(QString::fromLatin1(kGroupsSql));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            const qint32 id = q.FieldByName(u"GROUP_ID"_s).AsInteger();
            if (id <= 0)
                continue;
            auto *item = new QTreeWidgetItem(root, {q.FieldByName(u"DESCRIPTION"_s).AsString()});
            item->setData(0, Qt::UserRole, id);
        }
    } catch (const db::DbError &e) {
        qCWarning(lcSales).noquote() << "customer group tree:" << e.message();
    }
    root->setExpanded(true);
}

void TfrmAddress::tvCustomerGroupsChange(QTreeWidgetItem *Item)
{
    if (!Item)
        return;
    FGroupId = Item->data(0, Qt::UserRole).toInt();
    FCustomerSQL.clear();
    if (FGroupId > 0) {
        try {
            db::Query q(&DM.Connection);
            q.SQL().SetText(QString::fromLatin1(kGroupSqlSql));
            q.ParamByName(u"ID"_s).SetAsInteger(FGroupId);
            q.Open();
            if (!q.IsEmpty())
                FCustomerSQL = q.FieldByName(u"SQL_STATEMENT"_s).AsString();
        } catch (const db::DbError &e) {
            qCWarning(lcSales).noquote() << "customer group:" << e.message();
        }
    }
    UpdateQuery();
}

void TfrmAddress::UpdateQuery()
{
    FTimer->stop();
    // a header click leaves the grid's new sort (field of the clicked column, direction)
    if (!grdAddress->KIVOSort().isEmpty() && !grdAddress->KIVOFieldName().isEmpty()) {
        FSortField = grdAddress->KIVOFieldName();
        FSortDirection = grdAddress->KIVOSortDirection().isEmpty() ? 0 : 1;
    }
    customers::TAddressListRequest request;
    request.GroupId = FGroupId;
    request.GroupSql = FCustomerSQL;
    request.FilterField = cbFilterField->currentIndex();
    request.FilterText = edFilter->text();
    request.SortField = FSortField;
    request.Descending = FSortDirection != 0;
    QString sql, message;
    if (!customers::BuildAddressListSql(DM, request, sql, message)) {
        qryAddress.Close();
        ShowError(message);
        return;
    }
    try {
        const bool readOnly = qryAddress.ReadOnly();
        qryAddress.Close();
        qryAddress.SQL().SetText(sql);
        qryAddress.Open();
        qryAddress.SetReadOnly(readOnly);
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
    }
}

void TfrmAddress::SearchTimer()
{
    if (edFilter->text() == u"%")
        return;
    if (FSearchTime <= 0) {
        FTimer->stop();
        UpdateQuery();
    } else {
        --FSearchTime;
    }
}

void TfrmAddress::btnAddClick()
{
    if (!qryAddress.Active())
        return;
    try {
        const db::DataSetState state = qryAddress.State();
        if (state == db::DataSetState::Edit || state == db::DataSetState::Insert) {
            if (!qryAddress.Post())
                return; // the checks refused the row and said why
            FCustomerId = state == db::DataSetState::Insert ? qint32(qryAddress.LastInsertId())
                                                            : qryAddress.FieldByName(u"REC_ID"_s).AsInteger();
        } else {
            if (qryAddress.IsEmpty())
                return;
            FCustomerId = qryAddress.FieldByName(u"REC_ID"_s).AsInteger();
        }
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
        return;
    }
    done(mrOk);
}

void TfrmAddress::btnNewClick()
{
    if (!btnNew->isEnabled() || DM.Trainingsmodus() || !qryAddress.Active())
        return;
    qryAddress.SetReadOnly(false);
    qryAddress.Append();
    PageControl->setCurrentWidget(tsGeneral);
    LoadControls();
}

TfrmPlz *TfrmAddress::PlzForm()
{
    if (!FPlzForm)
        FPlzForm = std::make_unique<TfrmPlz>(DM, this);
    return FPlzForm.get();
}

void TfrmAddress::GetCity()
{
    TakePostcode(QString(), Edits.value(u"ORT"_s)->text());
}

void TfrmAddress::GetPlz()
{
    TakePostcode(Edits.value(u"PLZ"_s)->text(), QString());
}

// The postcode directory opened on a postcode or a city; what the user takes there goes into the address.
void TfrmAddress::TakePostcode(const QString &Plz, const QString &Ort)
{
    TfrmPlz *plz = PlzForm();
    if (plz->LocateData(Plz, Ort, QString()) != mrOk)
        return;
    if (!qryAddress.Active() || (qryAddress.IsEmpty() && qryAddress.State() != db::DataSetState::Insert))
        return;
    try {
        if (qryAddress.State() == db::DataSetState::Browse && !qryAddress.Edit())
            return;
        qryAddress.FieldByName(u"PLZ"_s).SetAsString(plz->plz());
        qryAddress.FieldByName(u"ORT"_s).SetAsString(plz->Ort());
        qryAddress.FieldByName(u"LAND"_s).SetAsString(plz->Land());
        for (const QString &f : {u"TELE1"_s, u"TELE2"_s, u"FAX"_s})
            if (qryAddress.FieldByName(f).AsString().isEmpty())
                qryAddress.FieldByName(f).SetAsString(plz->Vorw());
        qryAddress.Post();
    } catch (const db::DbError &e) {
        ShowError(VexaHtmlEscape(e.message()));
    }
    LoadControls();
}

void TfrmAddress::done(int Result)
{
    if (Result != mrCancel && Result != QDialog::Rejected && FDeliveryLock) {
        if (DM.Dialog)
            DM.Dialog->Error(QString::fromUtf8(kDeliveryLocked));
        else
            ShowError(QString::fromUtf8(kDeliveryLocked));
        return;
    }
    FTimer->stop();
    if (qryAddress.Active() && qryAddress.State() != db::DataSetState::Browse)
        qryAddress.Cancel();
    DM.qryCustomerGroups.Close();
    if (FTreeConnected) {
        disconnect(tvCustomerGroups, &QTreeWidget::currentItemChanged, this, nullptr);
        FTreeConnected = false;
    }
    QDialog::done(Result);
}

void TfrmAddress::reject()
{
    done(mrCancel);
}

void TfrmAddress::CloseWindow()
{
    if (!isVisible())
        return;
    done(mrCancel);
    hide();
    QCoreApplication::processEvents();
}

void TfrmAddress::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F12) {
        btnAddClick();
        return;
    }
    if (Event->key() == Qt::Key_N && (Event->modifiers() & Qt::ControlModifier) && !DM.Trainingsmodus()) {
        btnNewClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TfrmAddress::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edFilter && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            UpdateQuery();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

} // namespace kivo
