// The document payment dialog: kinds, list, number field, finding and sorting.
#include "sales/frmvorgangszahlung.h"

#include "core/dm1.h"
#include "core/forms/frmlogin.h"
#include "core/kivoclients.h"
#include "core/kivodocuments.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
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
struct Kind
{
    const char *head;
    const char *text;
};
const Kind kKinds[] = {
    {"Rechnung bezahlen", "Belegnummer der Rechnung eingeben und übernehmen"},
    {"Gutschrift auszahlen", "Belegnummer der Gutschrift eingeben und übernehmen"},
    {"EK-Rechnung bezahlen", "Belegnummer der EK-Rechnung eingeben und übernehmen"},
};
} // namespace

TfrmVorgangszahlung::TfrmVorgangszahlung(TDM1 &DataModule, QWidget *Parent) : QDialog(Parent), DM(DataModule)
{
    setWindowTitle(u"Vorgang bezahlen"_s);
    qryJournal.SetConnection(&DM.Connection);
    auto *outer = new QVBoxLayout(this);
    lblHead = new QLabel(u"Rechnung bezahlen"_s, this);
    QFont bold = lblHead->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    lblHead->setFont(bold);
    outer->addWidget(lblHead);
    lblHeadText = new QLabel(QString::fromUtf8(kKinds[0].text), this);
    outer->addWidget(lblHeadText);
    auto *kinds = new QHBoxLayout;
    btnInvoice = new QPushButton(u"RE"_s, this);
    btnDiscount = new QPushButton(u"GS"_s, this);
    btnDiscount->setToolTip(u"Gutschrift auswählen"_s);
    btnPurchase = new QPushButton(u"EK"_s, this);
    btnPurchase->setToolTip(u"EK-Rechnung auswählen"_s);
    int tag = 1;
    for (QPushButton *b : {btnInvoice, btnDiscount, btnPurchase}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        kinds->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, tag] { FilterClick(tag); });
        ++tag;
    }
    kinds->addStretch();
    outer->addLayout(kinds);
    gridJournal = new TDBKIVOGrid(this);
    gridJournal->setObjectName(u"gridJournal"_s);
    gridJournal->setToolTip(u"Rechnung auswählen"_s);
    gridJournal->AddColumn(u"RDATUM"_s, u"Datum"_s, 130);
    gridJournal->AddColumn(u"VRENUM"_s, u"Beleg-Nr."_s, 90);
    gridJournal->AddColumn(u"VKTYP"_s, u"Typ"_s, 90);
    gridJournal->AddColumn(u"KUN_NAME"_s, u"Name"_s, 180);
    gridJournal->AddColumn(u"KUN_ADRESSE"_s, u"Adresse"_s, 170);
    gridJournal->AddColumn(u"NSUMME"_s, u"Netto"_s, 80);
    gridJournal->AddColumn(u"MSUMME"_s, u"MwSt"_s, 70);
    gridJournal->AddColumn(u"BSUMME"_s, u"Brutto"_s, 80);
    for (int c : {6, 7, 8})
        gridJournal->SetColumnAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    gridJournal->SetDataSource(&qryJournal);
    outer->addWidget(gridJournal, 1);
    auto *bottom = new QHBoxLayout;
    const char *nav[] = {"|<", "<", ">", ">|"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(nav[i]), this);
        b->setAutoDefault(false);
        b->setFixedWidth(36);
        bottom->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (!qryJournal.Active())
                return;
            if (i == 0)
                qryJournal.First();
            else if (i == 1)
                qryJournal.Prior();
            else if (i == 2)
                qryJournal.Next();
            else
                qryJournal.Last();
        });
    }
    bottom->addSpacing(20);
    bottom->addWidget(new QLabel(u"Belegnummer"_s, this));
    edDocumentNumber = new QLineEdit(this);
    edDocumentNumber->setObjectName(u"edDocumentNumber"_s);
    bottom->addWidget(edDocumentNumber, 1);
    btnApply = new QPushButton(u"Übernehmen"_s, this);
    btnApply->setEnabled(false);
    btnAbort = new QPushButton(u"Abbrechen"_s, this);
    for (QPushButton *b : {btnApply, btnAbort}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);
    connect(edDocumentNumber, &QLineEdit::textChanged, this,
            [this](const QString &t) { btnApply->setEnabled(!t.isEmpty()); });
    edDocumentNumber->installEventFilter(this);
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(gridJournal, &QAbstractItemView::clicked, this, [this](const QModelIndex &) { RowChanged(); });
    qryJournal.AfterScroll = [this](db::DataSet &) { RowChanged(); };
    gridJournal->OnCanSort = [this](int, bool &) { SortList(); };
    qryJournal.AfterOpen = [this](db::DataSet &d) {
        for (const char *n : {"NSUMME", "MSUMME", "BSUMME"})
            if (db::Field *field = d.FindField(QString::fromLatin1(n)))
                field->SetDisplayFormat(u"0.00"_s);
        RowChanged();
    };
    resize(900, 520);
}

TfrmVorgangszahlung::~TfrmVorgangszahlung()
{
    gridJournal->SetDataSource(nullptr);
}

void TfrmVorgangszahlung::SetPayType(TPayType Value)
{
    FPayType = Value;
    const QString text = Value == ptInvoice ? u"Vorgang bezahlen"_s : u"Lieferschein bezahlen"_s;
    setWindowTitle(text);
    lblHead->setText(Value == ptInvoice ? u"Rechnung bezahlen"_s : text);
}

int TfrmVorgangszahlung::ShowModal()
{
    FormShow();
    if (OnShown)
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                OnShown(*this);
        });
    const int result = exec();
    qryJournal.Close();
    return result;
}

void TfrmVorgangszahlung::OpenList()
{
    qryJournal.Close();
    qryJournal.SQL().SetText(documents::DocumentListSql(FLastFilterButton, FSortField, FSortDescending));
    const TVATTable &vat = DM.Clients->Settings.VatTable;
    for (int i = 1; i <= 3; ++i)
        qryJournal.ParamByName(u"MWST_%1"_s.arg(i)).SetAsFloat(vat[size_t(i)]);
    qryJournal.Open();
}

void TfrmVorgangszahlung::FormShow()
{
    FLastFilterButton = 1;
    lblHead->setText(QString::fromUtf8(kKinds[0].head));
    lblHeadText->setText(QString::fromUtf8(kKinds[0].text));
    btnInvoice->setChecked(true);
    btnDiscount->setChecked(false);
    btnPurchase->setChecked(false);
    FSortField = u"RDATUM"_s;
    FSortDescending = true;
    try {
        OpenList();
    } catch (const db::DbError &e) {
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
    }
    const int col = gridJournal->ColumnByFieldName(u"RDATUM"_s);
    gridJournal->SetSortColumn(col, true);
    gridJournal->SetKIVOFieldName(u"RDATUM"_s);
    gridJournal->SetKIVOSortField(u"RDATUM"_s);
    gridJournal->SetKIVOSortDirection(u" DESC"_s);
    edDocumentNumber->setFocus();
}

void TfrmVorgangszahlung::FilterClick(int Tag)
{
    btnInvoice->setChecked(Tag == 1);
    btnDiscount->setChecked(Tag == 2);
    btnPurchase->setChecked(Tag == 3);
    if (Tag == FLastFilterButton || Tag < 1 || Tag > 3)
        return;
    FLastFilterButton = Tag;
    lblHead->setText(QString::fromUtf8(kKinds[Tag - 1].head));
    lblHeadText->setText(QString::fromUtf8(kKinds[Tag - 1].text));
    try {
        OpenList();
    } catch (const db::DbError &e) {
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
    }
    edDocumentNumber->setFocus();
}

void TfrmVorgangszahlung::RowChanged()
{
    if (qryJournal.Active() && !qryJournal.IsEmpty())
        edDocumentNumber->setText(qryJournal.FieldByName(u"VRENUM"_s).AsString());
}

bool TfrmVorgangszahlung::FindDocument()
{
    FDocumentNumber.clear();
    FRecId = -1;
    const QString text = edDocumentNumber->text();
    if (text.isEmpty())
        return false;
    bool found = false;
    if (qryJournal.Active() && !qryJournal.IsEmpty()) {
        // the row the cashier selected, when its number is the one typed (numbers need not be unique)
        found = qryJournal.FieldByName(u"VRENUM"_s).AsString() == text;
        if (!found) {
            const QString keep = text;
            found = qryJournal.Locate(u"VRENUM"_s, keep);
            edDocumentNumber->setText(keep);
        }
    }
    if (!found) {
        ShowMessageDialog(DM.frmDialog, peError,
                          u"Rechnung / Gutschrift mit Belegnummer "_s + VexaHtmlEscape(text) + u" nicht vorhanden!"_s);
        btnApply->setEnabled(false);
        return false;
    }
    FDocumentNumber = text;
    FRecId = qryJournal.FieldByName(u"REC_ID"_s).AsInteger();
    FSource = qryJournal.FieldByName(u"QUELLE"_s).AsInteger();
    return true;
}

void TfrmVorgangszahlung::btnApplyClick()
{
    if (FindDocument())
        done(mrOk);
}

void TfrmVorgangszahlung::SortList()
{
    const QString field = documents::DocumentListSortExpression(gridJournal->KIVOFieldName());
    if (!field.isEmpty()) {
        FSortField = field;
        FSortDescending = !gridJournal->KIVOSortDirection().isEmpty();
    }
    try {
        OpenList();
    } catch (const db::DbError &e) {
        ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
    }
}

void TfrmVorgangszahlung::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F12) {
        btnApplyClick();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TfrmVorgangszahlung::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edDocumentNumber && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            FindDocument(); // the search only: the found row becomes current
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

} // namespace kivo
