// The postcode and town directory: locating, filtering, editing and choosing a row.
#include "sales/frmplz.h"

#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"
#include "core/forms/frmlogin.h"
#include "core/forms/kivogridhelper.h"
#include "core/kivoclients.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexacolor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
const char *const kPlzSql = "SELECT REC_ID, LAND, PLZ, NAME, VORWAHL, BUNDESLAND FROM PLZ";
const char *const kFilterSql = "name LIKE :SEARCH or plz LIKE :SEARCH or vorwahl LIKE :SEARCH";

// The sort fields the directory knows (a header click gives one of its columns).
QString plzSortExpression(const QString &Field)
{
    static const QStringList kColumns = {u"LAND"_s, u"PLZ"_s, u"NAME"_s, u"VORWAHL"_s, u"BUNDESLAND"_s};
    const QString f = Field.trimmed().toUpper();
    return kColumns.contains(f) ? f : u"PLZ"_s;
}
} // namespace

TfrmPlz::TfrmPlz(TDM1 &DataModule, QWidget *Parent) : QDialog(Parent), DM(DataModule)
{
    setWindowTitle(u"Postleitzahlen und Orte"_s);
    qryPlz.SetConnection(&DM.Connection);
    qryPlz.SetUpdatingTable(u"PLZ"_s);
    FGridHelper = std::make_unique<TKIVOGridHelper>(DM, this);
    auto *outer = new QVBoxLayout(this);
    auto *head = new QLabel(u"Postleitzahlen und Orte"_s, this);
    QFont bold = head->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    head->setFont(bold);
    outer->addWidget(head);
    outer->addWidget(new QLabel(u"Postleitzahl oder Ort auswählen"_s, this));
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(u"Filter:"_s, this));
    edFilter = new QLineEdit(this);
    filterRow->addWidget(edFilter, 1);
    outer->addLayout(filterRow);
    grdPlz = new TDBKIVOGrid(this);
    grdPlz->setObjectName(u"grdPlz"_s);
    grdPlz->SetRegistryKey(u"KASSE_PLZ"_s);
    grdPlz->AddColumn(u"LAND"_s, u"Land"_s, 50);
    grdPlz->AddColumn(u"PLZ"_s, u"Plz"_s, 70);
    grdPlz->AddColumn(u"NAME"_s, u"Name"_s, 220);
    grdPlz->AddColumn(u"VORWAHL"_s, u"Vorwahl"_s, 80);
    grdPlz->AddColumn(u"BUNDESLAND"_s, u"Bundesland"_s, 150);
    grdPlz->GridModel()->SetEditable(true);
    grdPlz->SetDataSource(&qryPlz);
    outer->addWidget(grdPlz, 1);
    auto *buttons = new QHBoxLayout;
    btnApply = new QPushButton(u"Übernehmen"_s, this);
    btnNew = new QPushButton(u"Neu erstellen"_s, this);
    btnSave = new QPushButton(u"Speichern"_s, this);
    btnCancel = new QPushButton(u"Abbrechen"_s, this);
    btnClose = new QPushButton(u"Schliessen"_s, this);
    for (QPushButton *b : {btnApply, btnNew, btnSave, btnCancel, btnClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    FTimer = new QTimer(this);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, [this] { Timer(); });
    connect(edFilter, &QLineEdit::textChanged, this, [this] {
        FTimerCount = 30;
        FTimer->start();
    });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnNew, &QPushButton::clicked, this, [this] {
        if (qryPlz.Active())
            qryPlz.Append();
    });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        try {
            if (qryPlz.Active() && qryPlz.State() != db::DataSetState::Browse)
                qryPlz.Post();
        } catch (const db::DbError &e) {
            ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (qryPlz.Active())
            qryPlz.Cancel();
    });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    grdPlz->OnCanSort = [this](int, bool &) {
        FSortField = grdPlz->KIVOFieldName().isEmpty() ? FSortField : grdPlz->KIVOFieldName();
        ApplyFilter();
    };
    qryPlz.OnNewRecord = [this](db::DataSet &d) {
        d.FieldByName(u"LAND"_s).SetAsString(DM.Clients->GetRegValue(u"MAIN"_s, u"LAND"_s, u"DE"_s));
    };
    qryPlz.BeforePost = [](db::DataSet &d) {
        db::Field &land = d.FieldByName(u"LAND"_s);
        land.SetAsString(land.AsString().toUpper());
    };
    resize(640, 480);
}

TfrmPlz::~TfrmPlz()
{
    grdPlz->SetDataSource(nullptr);
}

void TfrmPlz::OpenList(const QString &SortField, bool Descending)
{
    const QString text = edFilter->text().trimmed();
    qryPlz.Close();
    qryPlz.SQL().SetText(QString::fromLatin1(kPlzSql) +
                         (text.isEmpty() ? QString() : u" WHERE "_s + QString::fromLatin1(kFilterSql)) +
                         u" ORDER BY "_s + plzSortExpression(SortField) + (Descending ? u" DESC"_s : QString()));
    if (!text.isEmpty())
        qryPlz.ParamByName(u"SEARCH"_s).SetAsString(u'%' + text + u'%');
    qryPlz.Open();
}

bool TfrmPlz::LocateRow(db::DataSet &List, const QString &Plz, const QString &Ort, const QString &Vorwahl)
{
    const struct
    {
        const QString &value;
        const char *field;
    } keys[] = {{Plz, "PLZ"}, {Ort, "NAME"}, {Vorwahl, "VORWAHL"}};
    for (const auto &k : keys) {
        if (k.value.isEmpty())
            continue;
        for (bool prefix : {false, true}) {
            db::LocateOptions options;
            options.caseInsensitive = true;
            options.partialKey = prefix;
            if (List.Locate(QString::fromLatin1(k.field), k.value, options))
                return true;
        }
    }
    return false;
}

int TfrmPlz::LocateData(const QString &Plz, const QString &Ort, const QString &Vorwahl)
{
    if (!Plz.isEmpty())
        FSortField = u"plz"_s;
    if (!Ort.isEmpty())
        FSortField = u"NAME"_s;
    if (!Vorwahl.isEmpty())
        FSortField = u"vorwahl"_s;
    if (!FGridReady) {
        FGridHelper->Init(grdPlz);
        FGridReady = true;
    }
    try {
        OpenList(FSortField);
        grdPlz->SetSortColumn(grdPlz->ColumnByFieldName(plzSortExpression(FSortField)), false);
        LocateRow(qryPlz, Plz, Ort, Vorwahl);
    } catch (const db::DbError &e) {
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
    }
    if (OnShown)
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                OnShown(*this);
        });
    return exec();
}

void TfrmPlz::ApplyFilter()
{
    FTimer->stop();
    try {
        OpenList(FSortField, !grdPlz->KIVOSortDirection().isEmpty());
    } catch (const db::DbError &e) {
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
    }
}

void TfrmPlz::Timer()
{
    if (FTimerCount <= 0) {
        FTimer->stop();
        ApplyFilter();
    } else {
        --FTimerCount;
    }
}

void TfrmPlz::btnApplyClick()
{
    if (!qryPlz.Active() || qryPlz.IsEmpty())
        return;
    FPlz = qryPlz.FieldByName(u"PLZ"_s).AsString();
    FOrt = qryPlz.FieldByName(u"NAME"_s).AsString();
    FLand = qryPlz.FieldByName(u"LAND"_s).AsString();
    FVorw = qryPlz.FieldByName(u"VORWAHL"_s).AsString();
    done(mrOk);
}

void TfrmPlz::FormClose()
{
    FTimer->stop();
    edFilter->blockSignals(true);
    edFilter->clear();
    edFilter->blockSignals(false);
}

void TfrmPlz::done(int Result)
{
    if (qryPlz.Active() && qryPlz.State() != db::DataSetState::Browse)
        qryPlz.Cancel();
    FormClose();
    QDialog::done(Result);
}

void TfrmPlz::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F12) {
        btnApplyClick();
        return;
    }
    if (Event->key() == Qt::Key_N && (Event->modifiers() & Qt::ControlModifier)) {
        if (qryPlz.Active())
            qryPlz.Append();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace kivo
