// The article window's editor pages: general data, prices, serial numbers; new, copy, delete and save.
#include "sales/frmarticle_edit.h"

#include "core/dm1.h"
#include "core/kivoarticle.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "platform/db/connection.h"
#include "platform/rtl/floatformat.h"
#include "sales/articleprices.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexacolor.h"
#include "ui/vexadatalink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
// Caption and stored ARTIKELTYP code of each article type. The combo box keeps the code as item
// data, and RefreshControls falls back to the first entry when the stored code is not in this
// table, so the order matters. The codes T, L and S are also tested by name in
// qryArticleAfterScroll, which enables pages and flags by them.
const char *const kTypes[][2] = {{"normaler Artikel", "N"},
                                 {"Set-Artikel", "S"},
                                 {"Lohn-Artikel", "L"},
                                 {"Transportkosten", "K"},
                                 {"Text / Kommentar", "T"}};

// Decides how WriteControl treats typed text: for these field types it is parsed as a number and
// an empty edit becomes null. Any other field type takes the text as it was typed.
bool isNumeric(const db::Field &f)
{
    return f.DataType() == db::FieldType::Float || f.DataType() == db::FieldType::Integer ||
           f.DataType() == db::FieldType::LargeInt;
}

// A page that scrolls rather than makes the window larger than its list needs.
QWidget *pageOf(QWidget *pager, QWidget *content)
{
    auto *scroll = new QScrollArea(pager);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without this the content would keep its own size inside the scroll area instead of growing
    // with the page. setWidget then makes the scroll area the owner of the content.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

void setRed(QLineEdit *e, bool red)
{
    // Normal colour is taken from the application palette, not from the widget, whose own palette
    // may still hold the red of the previous row.
    QPalette p = e->palette();
    p.setColor(QPalette::Text, red ? Qt::red : QApplication::palette().color(QPalette::Text));
    e->setPalette(p);
}

// A memo's text as the back office stores it (CR LF between lines) and as the memo shows it.
QString storedText(const QString &shown)
{
    QString t = shown;
    // The memo hands over bare LF only, so no CR is doubled here: "a", LF, "b" is stored as "a",
    // CR, LF, "b".
    return t.replace(u'\n', u"\r\n"_s);
}

QString shownText(const QString &stored)
{
    QString t = stored;
    // The pairs must go first. If single CRs were replaced before them, each stored CR LF would
    // turn into two line breaks in the memo.
    return t.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
}

// Stored keys compared as the lookup tables and ARTIKEL hold them (numbers and texts alike).
bool sameKey(const QVariant &a, const QVariant &b)
{
    // A number and a text with the same digits match, so 3 equals "3 ", while "03" and 3 differ. A
    // null value becomes an empty text and therefore equals a blank one.
    return a.toString().trimmed() == b.toString().trimmed();
}
} // namespace

// Builds the three pages first and then hooks the form's article query, its grid and its pager.
// From then on the dataset's events drive the editor: editing, posting, cancelling or scrolling
// the row ends up in the handlers set here, whoever caused it.
TfrmArticleEditor::TfrmArticleEditor(TfrmArticle &ArticleForm, TDM1 &DataModule)
    : QObject(&ArticleForm), Form(ArticleForm), DM(DataModule), FEdit(DataModule)
{
    qrySerial.SetConnection(&DM.Connection);
    BuildGeneralPage();
    BuildExtendedPage();
    BuildSerialPage();
    // Made after the pages, because RefreshControls walks the bindings and uses the type and VAT
    // boxes, which the Build methods create.
    FLink = std::make_unique<TVEXADataLink>([this] { RefreshControls(); });
    FLink->SetDataSet(&Form.qryArticle);
    db::Query &q = Form.qryArticle;
    q.BeforePost = [this](db::DataSet &) { qryArticleBeforePost(); };
    q.OnNewRecord = [this](db::DataSet &ds) {
        FIsNewRecord = true;
        FEdit.InitNewArticle(ds, Form.WGR());
    };
    // Training mode is refused at the dataset itself, which also catches a caller that starts an
    // edit without going through StartEdit and its own test.
    q.BeforeEdit = [this](db::DataSet &) {
        if (DM.Trainingsmodus())
            throw db::Abort();
    };
    q.BeforeCancel = [this](db::DataSet &ds) {
        if (ds.State() == db::DataSetState::Insert) // a new row that goes unsaved is never logged
            FIsNewRecord = false;
    };
    // whoever posts the row (the save button, a row change in the list, a refresh, the closing question): the log
    // rows of the save and the row itself are one unit of work. An error, the COMMIT's too, rolls them back; the
    // dataset then puts the edit back with the values typed, and a new article stays new until a save commits.
    q.PostFrame = [this](db::DataSet &ds, const std::function<bool()> &post) {
        // Remembered before the post because qryArticleAfterScroll clears FIsNewRecord once it has
        // logged the new article. If the COMMIT then fails, the flag must be put back or the next
        // save would not be logged as a new article.
        const bool wasNew = FIsNewRecord;
        const bool inserting = ds.State() == db::DataSetState::Insert;
        // The change stamp the row had before this save. StoredAfterLoss needs it to tell this
        // save's stamp from an earlier one; an inserted row has none.
        const QDateTime before = inserting ? QDateTime() : ds.FieldByName(u"GEAEND"_s).OldValue().toDateTime();
        qint32 id = -1;
        QDateTime stamp;
        // While this is set, qryArticleAfterScroll passes a failed log row on as an exception
        // instead of showing it, so that the whole save fails. The guard resets it on every way
        // out of the lambda.
        const QScopedValueRollback<bool> posting(FPosting, true);
        try {
            db::Transaction tx(DM.Connection);
            if (!post())
                return false;
            // Read before the COMMIT, since the catch block needs both values when the answer to
            // the COMMIT is lost. If the post itself fails, id is still -1 and the lookup after a
            // lost connection is skipped.
            id = ds.FieldByName(u"REC_ID"_s).AsInteger();
            stamp = ds.FieldByName(u"GEAEND"_s).AsDateTime();
            tx.Commit();
        } catch (const db::DbError &e) {
            // the connection lost at the COMMIT: when the row is stored as this save left it, the COMMIT went
            // through and only its answer was lost (saving again would store a new article twice)
            if (id > 0 && e.connectionLost() && StoredAfterLoss(id, inserting, before, stamp))
                return true;
            FIsNewRecord = wasNew;
            // The statement and the error code travel on with the new text, so a handler further
            // up still has them beside the message for the user.
            throw db::DbError(u"Der Artikel konnte nicht gespeichert werden:\r\n"_s + e.message(), e.statement(),
                              e.errorCode());
        }
        return true;
    };
    Form.grdArticle->OnEditError = [this](const QString &Text) { ShowError(Text); };
    // Posting, cancelling and moving to another row share one handler: it logs a new article, puts
    // the focus back and sets which pages are enabled.
    for (auto *e : {&q.AfterScroll, &q.AfterPost, &q.AfterCancel})
        *e = [this](db::DataSet &) { qryArticleAfterScroll(); };
    // The form may have its own handler for opening the query. It is kept and runs first, and the
    // editor's part follows once it is done.
    const auto previousOpen = q.AfterOpen;
    q.AfterOpen = [this, previousOpen](db::DataSet &ds) {
        if (previousOpen)
            previousOpen(ds);
        qryArticleAfterScroll();
    };
    connect(Form.Pager, &QTabWidget::currentChanged, this, [this](int i) { PageChanged(i); });
    // the tool buttons of the dataset
    auto *tools = new QWidget(&Form);
    auto *row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    btnNew = new QPushButton(u"Neu"_s, tools);
    btnSave = new QPushButton(u"Speichern"_s, tools);
    btnCancel = new QPushButton(u"Abbrechen"_s, tools);
    for (QPushButton *b : {btnNew, btnSave, btnCancel}) {
        // In a dialog, Enter in an edit would otherwise press one of these buttons, while here it
        // should just finish the field.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    row->addStretch();
    if (auto *outer = qobject_cast<QVBoxLayout *>(Form.layout()))
        outer->insertWidget(0, tools);
    connect(btnNew, &QPushButton::clicked, this, [this] { NewArticle(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

// The handlers cleared here hold this editor's address, so a later post, cancel or scroll of the
// form's query would call into a destroyed object. The link and the serial number grid let go of
// their datasets for the same reason.
TfrmArticleEditor::~TfrmArticleEditor()
{
    db::Query &q = Form.qryArticle;
    q.BeforePost = nullptr;
    q.OnNewRecord = nullptr;
    q.BeforeEdit = nullptr;
    q.BeforeCancel = nullptr;
    q.PostFrame = nullptr;
    Form.grdArticle->OnEditError = nullptr;
    q.AfterScroll = q.AfterPost = q.AfterCancel = nullptr;
    FLink->SetDataSet(nullptr);
    grdSerial->SetDataSource(nullptr);
}

// Creates an edit bound to a field of the article row. RefreshControls fills it through FBindings,
// and WriteControl stores it when editing is finished. Qt runs slots in the order they were
// connected, so handlers the pages add to editingFinished later, such as vkChange or
// UpdateGainFactor, already find the typed value in the field.
QLineEdit *TfrmArticleEditor::AddEdit(QWidget *Parent, const QString &Field, bool Upper)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(Field);
    e->installEventFilter(this);
    FBindings.append({e, Field});
    const TBinding b = FBindings.last();
    connect(e, &QLineEdit::editingFinished, this, [this, b] { WriteControl(b); });
    if (Upper)
        connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            if (t != t.toUpper()) {
                const int pos = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(pos);
            }
        });
    return e;
}

QCheckBox *TfrmArticleEditor::AddFlag(QWidget *Parent, const QString &Caption, const QString &Field)
{
    auto *c = new QCheckBox(Caption, Parent);
    c->setObjectName(Field);
    FBindings.append({c, Field});
    const TBinding b = FBindings.last();
    // clicked comes from the user's action and not from setChecked, so showing another row does
    // not write the flag back.
    connect(c, &QCheckBox::clicked, this, [this, b] { WriteControl(b); });
    return c;
}

// A plain text edit has no editingFinished signal. The event filter installed here notices the
// focus leaving and calls MemoLeft, which looks the binding up and writes the text.
QPlainTextEdit *TfrmArticleEditor::AddMemo(QWidget *Parent, const QString &Field)
{
    auto *m = new QPlainTextEdit(Parent);
    m->setObjectName(Field);
    // Tab moves on to the next field instead of putting a tab character into the stored text.
    m->setTabChangesFocus(true);
    m->setFixedHeight(m->fontMetrics().lineSpacing() * 3 + 12);
    m->installEventFilter(this);
    FBindings.append({m, Field});
    return m;
}

// Creates a combo box that shows the rows of a lookup table and stores the key of the chosen one.
// Source must outlive the box's entry in FLookups, which keeps a pointer to it. None is the value
// stored for the empty first row and differs by field: -1 for the unit, "-" for the discount
// group, null for the country.
QComboBox *TfrmArticleEditor::AddLookup(QWidget *Parent, const QString &Field, db::Query &Source,
                                        const QString &KeyField, const QStringList &Columns, const QVariant &None)
{
    auto *box = new QComboBox(Parent);
    // The prefix keeps the object name apart from that of the key edit, which bears the bare field
    // name, as with WARENGRUPPE and HERKUNFTSLAND.
    box->setObjectName(u"lookup_"_s + Field);
    box->setModel(new QStandardItemModel(box));
    if (Columns.size() > 1) {
        // the discount groups show their rates beside the name
        auto *view = new QTreeView(box);
        view->setRootIsDecorated(false);
        view->setHeaderHidden(true);
        view->setAllColumnsShowFocus(true);
        box->setView(view);
    }
    box->installEventFilter(this);
    FLookups.append({box, Field, &Source, KeyField, Columns, None});
    // The slot holds the position and not a reference: appending further lookups can move the
    // list's elements in memory.
    const int index = int(FLookups.size()) - 1;
    connect(box, &QComboBox::activated, this, [this, index](int i) { LookupChosen(FLookups.at(index), i); });
    return box;
}

// Rebuilds each box from its table: row 0 is the empty choice, then one row per record. Clearing
// the models loses the current choices, so RefreshControls runs at the end and selects them again
// from the article row.
void TfrmArticleEditor::FillLookups()
{
    for (const TLookup &l : std::as_const(FLookups)) {
        auto *model = static_cast<QStandardItemModel *>(l.Box->model());
        const QSignalBlocker block(l.Box);
        model->clear();
        model->setColumnCount(int(l.Columns.size()));
        auto *none = new QStandardItem;
        none->setData(l.None, Qt::UserRole);
        model->appendRow(none);
        const db::Query &q = *l.Source;
        const db::Field *key = q.Active() ? q.FindField(l.KeyField) : nullptr;
        // A table that is not open leaves its box with the empty row alone, and the remaining
        // lookups are still filled.
        if (!key) {
            qCWarning(lcSales).noquote() << "lookup of" << l.Field << "not open";
            continue;
        }
        for (int r = 0; r < q.RecordCount(); ++r) {
            QList<QStandardItem *> row;
            for (const QString &c : l.Columns) {
                const db::Field *f = q.FindField(c);
                // Records are read by row number, so the loop does not have to move the table's
                // cursor.
                const QVariant &v = f ? q.valueRef(r, f->Index()) : QVariant();
                auto *item = new QStandardItem(f && f->DataType() == db::FieldType::Float
                                                   ? rtl::FormatFloat(u"0.00"_s, v.toDouble())
                                                   : v.toString());
                row << item;
            }
            // The key sits on the first column's item, where itemData of the combo box looks for
            // it, both in ShowLookup and in LookupChosen.
            row.first()->setData(q.valueRef(r, key->Index()), Qt::UserRole);
            model->appendRow(row);
        }
        // Only a box with several columns has a tree view. Its popup is made wide enough for the
        // columns, since it would otherwise follow the width of the closed box and cut them off.
        if (auto *view = qobject_cast<QTreeView *>(l.Box->view())) {
            view->header()->resizeSections(QHeaderView::ResizeToContents);
            view->setMinimumWidth(view->header()->length() + 24);
        }
    }
    RefreshControls();
}

// Selects the row that belongs to the stored key. Null, blank and the None value give row 0; a key
// found in the table gives its row; with no article or an unknown key the index stays -1 and the
// box is blank. A unit stored as -1 therefore shows the empty row, not a blank box.
void TfrmArticleEditor::ShowLookup(const TLookup &Lookup)
{
    const db::Query &q = Form.qryArticle;
    const bool rows = q.Active() && (!q.IsEmpty() || q.State() == db::DataSetState::Insert);
    const db::Field *f = rows ? q.FindField(Lookup.Field) : nullptr;
    int index = -1;
    if (f && (f->IsNull() || f->AsString().trimmed().isEmpty() || sameKey(f->Value(), Lookup.None)))
        index = 0;
    else if (f)
        for (int i = 1; i < Lookup.Box->count() && index < 0; ++i)
            if (sameKey(Lookup.Box->itemData(i), f->Value()))
                index = i;
    // a key no row of the table has shows nothing and stays as it is stored
    const QSignalBlocker block(Lookup.Box);
    Lookup.Box->setCurrentIndex(index);
    Lookup.Box->setEnabled(f && !f->ReadOnly() && Editable());
}

void TfrmArticleEditor::LookupChosen(const TLookup &Lookup, int Index)
{
    // The box has already changed its display when this runs. If the row cannot be edited, the
    // refresh puts the stored choice back.
    if (Index < 0 || !StartEdit())
        return RefreshControls();
    Form.qryArticle.FieldByName(Lookup.Field)
        .SetValue(Index == 0 ? Lookup.None : Lookup.Box->itemData(Index, Qt::UserRole));
}

// The currency sign with a leading blank, stripped of the quotes the setting may contain. It is
// empty when no currency is set, and callers that cut the suffix off test for that first, because
// endsWith is true for an empty text.
QString TfrmArticleEditor::CurrencySuffix() const
{
    QString currency = DM.Clients->Settings.AnchorCurrency;
    currency.remove(u'"');
    return currency.isEmpty() ? QString() : u' ' + currency;
}

// Colours the background of the focused control and gives it back its normal one afterwards. A
// taken article number stays red with or without focus, which is why ArtikelnrChange calls this
// again after its check.
void TfrmArticleEditor::FocusColour(QWidget *Widget, bool Focused)
{
    if (!DM.frmSettings)
        return;
    QColor colour = Focused ? ToQColor(DM.frmSettings->EditColor()) : QApplication::palette().color(QPalette::Base);
    if (Widget == edArtnum && FArtnumTaken)
        colour = Qt::red;
    QPalette p = Widget->palette();
    p.setColor(QPalette::Base, colour);
    // A combo box may be drawn with the button colour instead of the base colour, so both are set.
    if (qobject_cast<QComboBox *>(Widget))
        p.setColor(QPalette::Button, Focused ? colour : QApplication::palette().color(QPalette::Button));
    Widget->setPalette(p);
}

// Watches the controls for focus changes and the long text for Enter. Focus events are passed on,
// so the widget still handles them itself; only Enter in the long text is swallowed.
bool TfrmArticleEditor::eventFilter(QObject *Watched, QEvent *Event)
{
    auto *w = qobject_cast<QWidget *>(Watched);
    if (!w)
        return false;
    if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut) {
        const bool in = Event->type() == QEvent::FocusIn;
        FocusColour(w, in);
        // the VAT and margin amounts carry the currency, but not while they are typed in
        auto *e = qobject_cast<QLineEdit *>(w);
        const QString suffix = CurrencySuffix();
        // With a suffix of " €" a margin shown as "12.50 €" turns into "12.50" when it is entered
        // and gets the suffix back when it is left. An empty edit stays empty, and a suffix
        // already there is not added twice.
        if (e && !suffix.isEmpty() && (std::ranges::count(vk_rgw, e) || std::ranges::count(vk_mwst, e))) {
            const QSignalBlocker block(e);
            if (in && e->text().endsWith(suffix))
                e->setText(e->text().chopped(suffix.size()));
            else if (!in && !e->text().isEmpty() && !e->text().endsWith(suffix))
                e->setText(e->text() + suffix);
        }
        if (!in)
            if (auto *m = qobject_cast<QPlainTextEdit *>(w))
                MemoLeft(m);
    } else if (Event->type() == QEvent::KeyPress && w == mmLongText) {
        // a line break with Ctrl+Enter; Enter alone goes on to the next field
        const auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (k->modifiers() & Qt::ControlModifier) {
                // insertPlainText changes even a read-only memo, so the test has to be made here.
                if (!mmLongText->isReadOnly())
                    mmLongText->insertPlainText(u"\n"_s);
            } else {
                // Follows the focus chain past hidden, disabled and non-Tab widgets. The walk ends
                // when it comes back to the memo, so it stops even if no other widget can take the
                // focus.
                for (QWidget *next = mmLongText->nextInFocusChain(); next && next != mmLongText;
                     next = next->nextInFocusChain())
                    if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
                        next->setFocus(Qt::TabFocusReason);
                        break;
                    }
            }
            // Both kinds of Enter are used up here; passed on, the memo would add a line break of
            // its own.
            return true;
        }
    }
    return false;
}

// Lays out the general page in groups and binds its controls to the article's fields. The extra
// slots on the price edits must be connected after AddEdit has made them, as they calculate from
// the field and not from the text in the edit.
void TfrmArticleEditor::BuildGeneralPage()
{
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    auto group = [&](const QString &title, int row, int col, int rowSpan = 1) {
        auto *g = new QGroupBox(title, content);
        auto *f = new QFormLayout(g);
        f->setContentsMargins(6, 4, 6, 4);
        grid->addWidget(g, row, col, rowSpan, 1);
        return std::pair{g, f};
    };
    auto [gPrice, fPrice] = group(u"Menge / Preis"_s, 0, 0);
    fPrice->addRow(u"Mind.-Bestand:"_s, AddEdit(gPrice, u"MENGE_MIN"_s));
    edStock = AddEdit(gPrice, u"MENGE_AKT"_s);
    fPrice->addRow(u"Bestand:"_s, edStock);
    // the ordered quantity is the sum of the open orders: shown, never typed
    edOrdered = AddEdit(gPrice, u"MENGE_BESTELLT"_s);
    edOrdered->setReadOnly(true);
    fPrice->addRow(u"Bestellt:"_s, edOrdered);
    fPrice->addRow(u"Bestellvorschl.:"_s, AddEdit(gPrice, u"MENGE_BVOR"_s));
    EK_Preis = AddEdit(gPrice, u"EK_PREIS"_s);
    lblEkPreis = new QLabel(u"Einkaufspreis:"_s, gPrice);
    fPrice->addRow(lblEkPreis, EK_Preis);
    connect(EK_Preis, &QLineEdit::editingFinished, this, [this] { UpdateGainFactor(); });
    ListPreis = AddEdit(gPrice, u"VK5"_s);
    BruttoPreis = AddEdit(gPrice, u"VK5B"_s);
    auto *pricePair = new QHBoxLayout;
    pricePair->addWidget(ListPreis);
    pricePair->addWidget(BruttoPreis);
    lblListPreis = new QLabel(u"Kas.-Preis (5):"_s, gPrice);
    fPrice->addRow(lblListPreis, pricePair);
    connect(ListPreis, &QLineEdit::editingFinished, this, [this] { vkChange(Form.PriceLevel); });
    connect(BruttoPreis, &QLineEdit::editingFinished, this, [this] { vkBruttoChange(Form.PriceLevel); });
    // Made without AddEdit because the factor has no field of its own: UpdateGainFactor works it
    // out from the purchase and the sales price, and GewinnfaktorChange turns a typed one back
    // into a price.
    Gewinnfaktor = new QLineEdit(gPrice);
    Gewinnfaktor->setObjectName(u"Gewinnfaktor"_s);
    Gewinnfaktor->installEventFilter(this);
    lblFaktor = new QLabel(u"Faktor:"_s, gPrice);
    fPrice->addRow(lblFaktor, Gewinnfaktor);
    connect(Gewinnfaktor, &QLineEdit::editingFinished, this, [this] { GewinnfaktorChange(); });

    auto [gUnits, fUnits] = group(u"Einheiten / Konten"_s, 0, 1, 2);
    cbUnit = AddLookup(gUnits, u"ME_ID"_s, DM.qryQuantityUnit, u"REC_ID"_s, {u"BEZEICHNUNG"_s}, qint32(-1));
    fUnits->addRow(u"Mengeneinh.:"_s, cbUnit);
    fUnits->addRow(u"Aufw.-Kto:"_s, AddEdit(gUnits, u"AUFW_KTO"_s));
    fUnits->addRow(u"Erlös-Kto:"_s, AddEdit(gUnits, u"ERLOES_KTO"_s));
    fUnits->addRow(u"Inv.-Wert:"_s, AddEdit(gUnits, u"INVENTUR_WERT"_s));
    fUnits->addRow(u"Länge:"_s, AddEdit(gUnits, u"LAENGE"_s));
    fUnits->addRow(u"Höhe:"_s, AddEdit(gUnits, u"HOEHE"_s));
    fUnits->addRow(u"Größe:"_s, AddEdit(gUnits, u"GROESSE"_s));
    fUnits->addRow(u"VPE:"_s, AddEdit(gUnits, u"VPE"_s));
    fUnits->addRow(u"Vertr.-Prov.:"_s, AddEdit(gUnits, u"PROVIS_PROZ"_s));
    fUnits->addRow(u"Dimension:"_s, AddEdit(gUnits, u"DIMENSION"_s));
    fUnits->addRow(u"Gewicht Kg:"_s, AddEdit(gUnits, u"GEWICHT"_s));
    cbDiscountGroup = AddLookup(gUnits, u"RABGRP_ID"_s, DM.qryDiscountGroup, u"RABGRP_ID"_s,
                                {u"RABGRP_ID"_s, u"BESCHREIBUNG"_s, u"RABATT1"_s, u"RABATT2"_s, u"RABATT3"_s}, u"-"_s);
    fUnits->addRow(u"Rabattgruppe:"_s, cbDiscountGroup);
    MwstCB = new QComboBox(gUnits);
    MwstCB->setObjectName(u"MwstCB"_s);
    MwstCB->installEventFilter(this);
    fUnits->addRow(u"Mwst-Code:"_s, MwstCB);
    connect(MwstCB, &QComboBox::activated, this, [this](int) { MwstCBChange(); });

    auto [gAssign, fAssign] = group(u"Zuweisungen"_s, 1, 0);
    // trade group and country: the stored key typed or its name chosen
    auto keyAndName = [&](const QString &caption, const QString &field, QComboBox *box) {
        QLineEdit *key = AddEdit(gAssign, field, true);
        key->setMaximumWidth(60);
        auto *pair = new QHBoxLayout;
        pair->addWidget(key);
        pair->addWidget(box, 1);
        fAssign->addRow(caption, pair);
    };
    cbTradeGroup = AddLookup(gAssign, u"WARENGRUPPE"_s, DM.qryTradeGroups, u"ID"_s, {u"NAME"_s}, qint32(-1));
    keyAndName(u"Warengruppe:"_s, u"WARENGRUPPE"_s, cbTradeGroup);
    // A null None value: choosing the empty row clears the country, where the trade group above
    // stores -1.
    cbCountry = AddLookup(gAssign, u"HERKUNFTSLAND"_s, DM.qryCountry, u"ID"_s, {u"NAME"_s}, QVariant());
    keyAndName(u"Herkunftsland:"_s, u"HERKUNFTSLAND"_s, cbCountry);
    fAssign->addRow(u"Lager-Ort:"_s, AddEdit(gAssign, u"LAGERORT"_s));
    cbManufacturer = AddLookup(gAssign, u"HERSTELLER_ID"_s, DM.qryManufacturer, u"HERSTELLER_ID"_s,
                               {u"HERSTELLER_NAME"_s}, qint32(-1));
    fAssign->addRow(u"Hersteller:"_s, cbManufacturer);
    fAssign->addRow(u"Herst.Artnum.:"_s, AddEdit(gAssign, u"HERST_ARTNUM"_s, true));

    auto [gSearch, fSearch] = group(u"Suchbegriffe"_s, 0, 2);
    edMatchcode = AddEdit(gSearch, u"MATCHCODE"_s, true);
    fSearch->addRow(u"Suchbegriff:"_s, edMatchcode);
    edArtnum = AddEdit(gSearch, u"ARTNUM"_s, true);
    fSearch->addRow(u"Artikel-Nr.:"_s, edArtnum);
    connect(edArtnum, &QLineEdit::textChanged, this, [this](const QString &t) { ArtikelnrChange(t); });
    fSearch->addRow(u"Ersatz-Nr.:"_s, AddEdit(gSearch, u"ERSATZ_ARTNUM"_s, true));
    fSearch->addRow(u"Barcode/EAN:"_s, AddEdit(gSearch, u"BARCODE"_s));
    cbType = new QComboBox(gSearch);
    cbType->setObjectName(u"ARTIKELTYP"_s);
    cbType->installEventFilter(this);
    for (const auto &t : kTypes)
        cbType->addItem(QString::fromUtf8(t[0]), QString::fromLatin1(t[1]));
    fSearch->addRow(u"Artikel-Typ:"_s, cbType);
    connect(cbType, &QComboBox::activated, this, [this](int i) {
        if (StartEdit()) {
            Form.qryArticle.FieldByName(u"ARTIKELTYP"_s).SetAsString(cbType->itemData(i).toString());
            // The type decides which pages and flags can be used, so their state is worked out
            // again at once.
            qryArticleAfterScroll();
        }
    });

    auto [gText, fText] = group(u"Kurztext / Kasse"_s, 1, 2);
    auto *shortName = AddEdit(gText, u"KURZNAME"_s);
    fText->addRow(u"Kurztext:"_s, shortName);
    auto *tillName = AddEdit(gText, u"KAS_NAME"_s);
    fText->addRow(u"Kasse:"_s, tillName);
    mmLongText = AddMemo(gText, u"LANGNAME"_s);
    mmLongText->setToolTip(u"Zeilenumbruch mit Strg+Enter"_s);
    fText->addRow(u"Langtext:"_s, mmLongText);
    mmInfo = AddMemo(gText, u"INFO"_s);
    fText->addRow(u"Info:"_s, mmInfo);
    // the names derived from one another on leaving the fields
    auto shortLeft = [this] {
        // Runs after WriteControl, so the fields hold what was just typed. Names already there are
        // kept: with the short text "Hammer" and an empty till name, the till name becomes
        // "Hammer", and the long text does too if it is empty and the setting asks for it.
        db::Query &q = Form.qryArticle;
        if (!q.Active() || (q.IsEmpty() && q.State() != db::DataSetState::Insert))
            return;
        const QString shortText = q.FieldByName(u"KURZNAME"_s).AsString();
        // Nothing is derived when the short text is empty or the till name already equals it, and
        // the row is then not put into edit either.
        if (shortText.isEmpty() || shortText == q.FieldByName(u"KAS_NAME"_s).AsString() || !StartEdit())
            return;
        if (q.FieldByName(u"KAS_NAME"_s).AsString().isEmpty())
            q.FieldByName(u"KAS_NAME"_s).SetAsString(shortText);
        if (FEdit.ShortTextToLongText() && q.FieldByName(u"LANGNAME"_s).AsString().isEmpty())
            q.FieldByName(u"LANGNAME"_s).SetAsString(shortText);
    };
    connect(shortName, &QLineEdit::editingFinished, this, shortLeft);
    connect(tillName, &QLineEdit::editingFinished, this, shortLeft);

    auto *gSpecial = new QGroupBox(u"Spezial"_s, content);
    auto *fSpecial = new QGridLayout(gSpecial);
    const std::pair<const char *, const char *> flags[] = {
        {"Ohne  Rabatt:", "NO_RABATT_FLAG"}, {"Ohne  Provision", "NO_PROVISION_FLAG"}, {"EK-Sperre", "NO_EK_FLAG"},
        {"VK-Sperre", "NO_VK_FLAG"},         {"Bez. fest", "NO_BEZEDIT_FLAG"},         {"SN-Pflicht", "SN_FLAG"},
        {"Altersbeschränkung", "FSK18_FLAG"}};
    int i = 0;
    for (const auto &[caption, field] : flags) {
        QCheckBox *c = AddFlag(gSpecial, QString::fromUtf8(caption), QString::fromLatin1(field));
        // Remembered because qryArticleAfterScroll disables this flag for set articles.
        if (qstrcmp(field, "NO_EK_FLAG") == 0)
            cbNoEk = c;
        // Four flags to a row: the sixth, with i = 5, lands in row 1, column 1.
        fSpecial->addWidget(c, i / 4, i % 4);
        ++i;
    }
    grid->addWidget(gSpecial, 2, 0, 1, 3);
    grid->setRowStretch(3, 1);
    pgGeneral = pageOf(Form.Pager, content);
    Form.Pager->addTab(pgGeneral, u"Allgemein"_s);
}

// Leaving the long text: its first line names an article that has no short or till name yet.
void TfrmArticleEditor::LongTextLeft()
{
    db::Query &q = Form.qryArticle;
    if (!q.Active() || (q.IsEmpty() && q.State() != db::DataSetState::Insert))
        return;
    // The field holds CR LF, so cutting at LF leaves a CR at the end of the first line; trimmed
    // removes it. "Hammer", CR, LF, "500 g" gives "Hammer".
    const QString first = q.FieldByName(u"LANGNAME"_s).AsString().section(u'\n', 0, 0).trimmed();
    if (first.isEmpty())
        return;
    const bool missing =
        q.FieldByName(u"KAS_NAME"_s).AsString().isEmpty() || q.FieldByName(u"KURZNAME"_s).AsString().isEmpty();
    // StartEdit comes last in the test, so leaving the memo of an article that has both names does
    // not open an edit.
    if (!missing || !StartEdit())
        return;
    for (const QString &f : {u"KAS_NAME"_s, u"KURZNAME"_s})
        if (q.FieldByName(f).AsString().isEmpty())
            q.FieldByName(f).SetAsString(first);
}

void TfrmArticleEditor::BuildExtendedPage()
{
    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    gbPurchase = new QGroupBox(u"EK-Preise"_s, content);
    auto *fPurchase = new QFormLayout(gbPurchase);
    edEkExtended = AddEdit(gbPurchase, u"EK_PREIS"_s);
    // The general page already has an edit named EK_PREIS. The binding was made with the field's
    // name before this, so the new object name does not affect where the price is stored.
    edEkExtended->setObjectName(u"EK_PREIS_2"_s);
    fPurchase->addRow(u"&EK-Preis :"_s, edEkExtended);
    connect(edEkExtended, &QLineEdit::editingFinished, this, [this] { RefreshPriceRows(); });
    outer->addWidget(gbPurchase);
    auto *gSales = new QGroupBox(u"VK-Preise"_s, content);
    auto *g = new QGridLayout(gSales);
    g->addWidget(new QLabel(u"Netto"_s, gSales), 0, 1);
    lblVat = new QLabel(u"MwSt (19.0%)"_s, gSales);
    g->addWidget(lblVat, 0, 2);
    g->addWidget(new QLabel(u"Brutto"_s, gSales), 0, 3);
    lblGain = new QLabel(u"Netto-Gewinn"_s, gSales);
    g->addWidget(lblGain, 0, 4);
    // n is the price level from 1 to 5 as in the field names VK1 to VK5 and VK1B to VK5B; i is the
    // same level as an index from 0 into the arrays.
    for (int n = 1; n <= 5; ++n) {
        const size_t i = size_t(n - 1);
        vk_label[i] = new QLabel(u"VK %1:"_s.arg(n), gSales);
        vk[i] = AddEdit(gSales, u"VK%1"_s.arg(n));
        vk[i]->setObjectName(u"vk%1"_s.arg(n));
        // The VAT amount has no binding, as it is calculated by ShowPriceRow and cannot be typed.
        // It still gets the event filter for its focus colour and currency.
        vk_mwst[i] = new QLineEdit(gSales);
        vk_mwst[i]->setReadOnly(true);
        vk_mwst[i]->installEventFilter(this);
        vk_brutto[i] = AddEdit(gSales, u"VK%1B"_s.arg(n));
        vk_brutto[i]->setObjectName(u"vk%1_brutto"_s.arg(n));
        vk_rgw[i] = new QLineEdit(gSales);
        vk_rgw[i]->setObjectName(u"vk%1_rgw"_s.arg(n));
        vk_rgw[i]->installEventFilter(this);
        g->addWidget(vk_label[i], n, 0);
        g->addWidget(vk[i], n, 1);
        g->addWidget(vk_mwst[i], n, 2);
        g->addWidget(vk_brutto[i], n, 3);
        g->addWidget(vk_rgw[i], n, 4);
        connect(vk[i], &QLineEdit::editingFinished, this, [this, n] { vkChange(n); });
        connect(vk_brutto[i], &QLineEdit::editingFinished, this, [this, n] { vkBruttoChange(n); });
        // textEdited fires for each key the user presses but not for setText. ShowPriceRow can
        // therefore write a new margin without starting RgwChange again.
        connect(vk_rgw[i], &QLineEdit::textEdited, this, [this, n](const QString &) { RgwChange(n); });
    }
    outer->addWidget(gSales);
    outer->addStretch();
    pgExtended = pageOf(Form.Pager, content);
    Form.Pager->addTab(pgExtended, u"Erweitert"_s);
}

// Builds the list of serial numbers in stock and the edit that adds one. The grid is tied to
// qrySerial, which stays closed until OpenSerials runs for the current article.
void TfrmArticleEditor::BuildSerialPage()
{
    pgSerial = new QWidget(Form.Pager);
    auto *outer = new QVBoxLayout(pgSerial);
    grdSerial = new TDBKIVOGrid(pgSerial);
    grdSerial->setObjectName(u"grdSerial"_s);
    grdSerial->SetRegistryKey(u"ARTIKEL_SERNO"_s);
    grdSerial->AddColumn(u"SERNUMMER"_s, u"Seriennummer"_s, 250, 0);
    grdSerial->AddColumn(u"STATUS"_s, u"Status"_s, 100, 0);
    grdSerial->AddColumn(u"DATUM"_s, u"Datum"_s, 140, 0);
    grdSerial->SetDataSource(&qrySerial);
    outer->addWidget(grdSerial, 1);
    auto *row = new QHBoxLayout;
    edSerial = new QLineEdit(pgSerial);
    edSerial->setObjectName(u"edSerial"_s);
    btnSerialAdd = new QPushButton(u"Hinzufügen"_s, pgSerial);
    btnSerialAdd->setAutoDefault(false);
    btnSerialAdd->setEnabled(false);
    row->addWidget(edSerial, 1);
    row->addWidget(btnSerialAdd);
    outer->addLayout(row);
    connect(edSerial, &QLineEdit::textChanged, this,
            [this](const QString &t) { btnSerialAdd->setEnabled(!t.isEmpty()); });
    connect(edSerial, &QLineEdit::returnPressed, this, [this] { AddSerialNumber(); });
    connect(btnSerialAdd, &QPushButton::clicked, this, [this] { AddSerialNumber(); });
    Form.Pager->addTab(pgSerial, u"Seriennummern"_s);
}

// Applies settings and user rights to the pages. The VAT codes and the number of price rows are
// set up once, on the first call with First set; rights, the price level and the lookups are
// applied on each call. FFirst also keeps RgwChange from reacting until that first setup is done.
void TfrmArticleEditor::Init(bool First)
{
    TKIVOClients &clients = *DM.Clients;
    const TTillSettings &settings = *DM.frmSettings;
    if (First && FFirst) {
        FEdit.ReadSettings();
        MwstCB->clear();
        // The item data is the VAT code from 0 to 3, which RefreshControls searches for and
        // MwstCBChange stores.
        MwstCB->addItem(u"keine"_s, 0);
        for (int code = 1; code <= 3; ++code)
            MwstCB->addItem(u"%1=%2%"_s.arg(code).arg(rtl::FormatFloat(u"0.0"_s, FEdit.Rate(code))), code);
        for (int n = 3; n <= 5; ++n) {
            // Levels 1 and 2 are not touched. With a price count of 4, rows 3 and 4 are shown and
            // row 5 is hidden.
            const bool on = settings.CountPrice() > n - 1;
            const size_t i = size_t(n - 1);
            for (QWidget *w : std::initializer_list<QWidget *>{vk[i], vk_mwst[i], vk_brutto[i], vk_rgw[i], vk_label[i]})
                w->setVisible(on);
        }
        FFirst = false;
    }
    const bool training = DM.Trainingsmodus();
    const bool canInsert = clients.CanInsert(TfrmArticle::kArticleModule, 0) && !training;
    btnNew->setVisible(canInsert);
    btnNew->setEnabled(canInsert);
    const bool canEdit = clients.CanEdit(TfrmArticle::kArticleModule, 0) && !training;
    btnSave->setVisible(canEdit || canInsert);
    btnCancel->setVisible(canEdit || canInsert);
    const bool ekEdit = clients.CanEKEdit(TfrmArticle::kArticleModule, 0) && !training;
    for (QLineEdit *e : {EK_Preis, edEkExtended})
        e->setReadOnly(!ekEdit);
    // The field is locked as well as the two edits, because RefreshControls sets their read-only
    // state again from the field.
    if (db::Field *f = Form.qryArticle.FindField(u"EK_PREIS"_s))
        f->SetReadOnly(!ekEdit);
    // the till's price level on the general page
    const int level = Form.PriceLevel < 1 || Form.PriceLevel > 5 ? 5 : Form.PriceLevel;
    for (TBinding &b : FBindings) {
        if (b.Widget == ListPreis)
            b.Field = u"VK%1"_s.arg(level);
        else if (b.Widget == BruttoPreis)
            b.Field = u"VK%1B"_s.arg(level);
    }
    lblListPreis->setText(u"Kas.-Preis (%1):"_s.arg(level));
    edStock->setReadOnly(!FEdit.StockEditable());
    // Comes after the setup of the price rows, since it decides again which margin fields are
    // visible.
    PurchasePricesShown(Form.actPurchasePrices->isChecked());
    // Last on purpose: it ends in RefreshControls, which then shows the article with the bindings
    // and rights set above.
    FillLookups();
}

void TfrmArticleEditor::PurchasePricesShown(bool On)
{
    // never for a user without the right, whatever was remembered
    const bool shown = On && DM.Clients->CanEKView(TfrmArticle::kArticleModule, 0);
    FPurchaseShown = shown;
    for (QWidget *w :
         std::initializer_list<QWidget *>{EK_Preis, lblEkPreis, lblFaktor, Gewinnfaktor, gbPurchase, lblGain})
        w->setVisible(shown);
    const int count = DM.frmSettings ? DM.frmSettings->CountPrice() : 5;
    for (int n = 1; n <= 5; ++n)
        vk_rgw[size_t(n - 1)]->setVisible(shown && (n <= 2 || count >= n));
}

bool TfrmArticleEditor::Editable() const
{
    const db::Query &q = Form.qryArticle;
    return q.Active() && !q.ReadOnly() && !DM.Trainingsmodus();
}

// Brings the row into edit state before a field is written and tells whether that worked. Callers
// must not set a value after false; most of them refresh the controls instead so the typed value
// disappears.
bool TfrmArticleEditor::StartEdit()
{
    db::Query &q = Form.qryArticle;
    // Tested before IsEmpty, because a new row in an otherwise empty list must still accept
    // values.
    if (q.State() == db::DataSetState::Edit || q.State() == db::DataSetState::Insert)
        return true;
    if (!Editable() || q.IsEmpty())
        return false;
    return q.Edit();
}

// Shows the current row in the bound controls and sets what can be typed into. FRefreshing keeps
// the call from nesting and makes WriteControl ignore changes caused by the refresh itself.
void TfrmArticleEditor::RefreshControls()
{
    if (FRefreshing)
        return;
    FRefreshing = true;
    const db::Query &q = Form.qryArticle;
    // A new row that is not stored yet counts as a row, although the dataset may still be empty.
    const bool rows = q.Active() && (!q.IsEmpty() || q.State() == db::DataSetState::Insert);
    for (const TBinding &b : FBindings) {
        const db::Field *f = rows ? q.FindField(b.Field) : nullptr;
        if (auto *e = qobject_cast<QLineEdit *>(b.Widget)) {
            QString t;
            // Floats appear with up to four decimals and no trailing zeros: 12.5 stays "12.5" and
            // 1.23456 is shown as "1.2346". Null is shown as an empty edit, not as 0.
            if (f && !f->IsNull())
                t = isNumeric(*f) && f->DataType() == db::FieldType::Float ? rtl::FormatFloat(u"0.####"_s, f->AsFloat())
                                                                           : f->AsString();
            // Text being typed is left alone, since a refresh can come from another field's change
            // while the user is still in this one.
            if (!e->hasFocus() || !e->isModified()) {
                // Without the blocker, filling the article number would run the duplicate check of
                // ArtikelnrChange for each row shown.
                const QSignalBlocker block(e);
                e->setText(t);
                e->setModified(false);
            }
            e->setReadOnly(!f || f->ReadOnly() || !Editable() || (e == edStock && !FEdit.StockEditable()) ||
                           e == edOrdered);
        } else if (auto *m = qobject_cast<QPlainTextEdit *>(b.Widget)) {
            if (!m->hasFocus() || !m->document()->isModified()) {
                const QSignalBlocker block(m);
                const QString t = f ? shownText(f->AsString()) : QString();
                // The same text is not set again, because setPlainText moves the cursor to the
                // start and empties the undo history.
                if (m->toPlainText() != t)
                    m->setPlainText(t);
                m->document()->setModified(false);
            }
            m->setReadOnly(!f || f->ReadOnly() || !Editable());
        } else if (auto *c = qobject_cast<QCheckBox *>(b.Widget)) {
            const QSignalBlocker block(c);
            // Anything other than "Y" counts as off, null included.
            c->setChecked(f && f->AsString() == u"Y");
        }
    }
    if (rows) {
        const QSignalBlocker b1(cbType), b2(MwstCB);
        // findData gives -1 for an unknown code; max turns that into the first entry, so the box
        // is not left blank.
        cbType->setCurrentIndex(std::max(0, cbType->findData(q.FieldByName(u"ARTIKELTYP"_s).AsString())));
        MwstCB->setCurrentIndex(std::max(0, MwstCB->findData(q.FieldByName(u"STEUER_CODE"_s).AsInteger())));
        setRed(edStock, q.FieldByName(u"MENGE_AKT"_s).AsFloat() < 0);
    }
    for (const TLookup &l : std::as_const(FLookups))
        ShowLookup(l);
    FRefreshing = false;
}

// Takes what the user entered in a control over into the article's field, putting the row into
// edit first. Calculated and read-only fields are left out, and so are edits and memos the user
// did not change.
void TfrmArticleEditor::WriteControl(const TBinding &Binding)
{
    if (FRefreshing)
        return;
    db::Query &q = Form.qryArticle;
    if (!q.Active())
        return;
    db::Field *f = q.FindField(Binding.Field);
    if (!f || f->Calculated() || f->ReadOnly())
        return;
    QVariant value;
    if (auto *e = qobject_cast<QLineEdit *>(Binding.Widget)) {
        // Keeps a rounded display from overwriting the exact value: a stored 1.23456 shown as
        // "1.2346" stays as it is when the user merely passes through the field.
        if (!e->isModified())
            return;
        // Cleared before the field is set, since RefreshControls does not touch a focused edit
        // that still counts as modified. That also lets it put the stored value back when
        // StartEdit refuses.
        e->setModified(false);
        const QString t = e->text().trimmed();
        if (isNumeric(*f))
            value = t.isEmpty() ? QVariant() : QVariant(tools::StrToFloatNoThousands(t));
        else
            value = e->text();
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(Binding.Widget)) {
        if (!m->document()->isModified())
            return;
        m->document()->setModified(false);
        value = storedText(m->toPlainText());
    } else if (auto *c = qobject_cast<QCheckBox *>(Binding.Widget)) {
        value = c->isChecked() ? u"Y"_s : u"N"_s;
    }
    if (!StartEdit())
        return RefreshControls();
    // Whole-number fields drop the decimals without rounding: 7.9 is stored as 7.
    if (isNumeric(*f) && value.isValid() && f->DataType() != db::FieldType::Float)
        value = qint64(value.toDouble());
    f->SetValue(value);
    // The flag decides whether the serial number page can be opened, so the pages are set again
    // right away.
    if (Binding.Field == u"SN_FLAG")
        qryArticleAfterScroll();
}

int TfrmArticleEditor::RateCode() const
{
    return Form.qryArticle.FieldByName(u"STEUER_CODE"_s).AsInteger();
}

double TfrmArticleEditor::Price(int Level) const
{
    return Form.qryArticle.FieldByName(u"VK%1"_s.arg(Level)).AsFloat();
}

// Two decimals with a thousands separator and the currency. Such a text is for display; typed
// amounts have the suffix cut off before they are parsed.
QString TfrmArticleEditor::Money(double Value) const
{
    return rtl::FormatFloat(u",#0.00"_s, Value) + CurrencySuffix();
}

// Finds out after a lost connection whether the COMMIT went through. True makes PostFrame treat
// the save as done, so any doubt must give false: the row is missing, the stamp does not match, or
// the lookup fails as well.
bool TfrmArticleEditor::StoredAfterLoss(qint32 Id, bool New, const QDateTime &Before, const QDateTime &Saved)
{
    // a new article's row is there; an edited one carries this save's change stamp (one the row had before
    // tells nothing)
    const auto seconds = [](const QDateTime &t) { return t.isValid() ? t.toSecsSinceEpoch() : -1; };
    try {
        QDateTime stored;
        if (!FEdit.ArticleStored(Id, stored))
            return false;
        if (!New && (seconds(Saved) < 0 || seconds(Saved) == seconds(Before) || seconds(stored) != seconds(Saved)))
            return false;
        qCWarning(lcSales) << "the answer to the COMMIT of article" << Id << "was lost; the save is stored";
        return true;
    } catch (const db::DbError &e) {
        qCInfo(lcSales).noquote() << "article not looked up after a lost connection:" << e.message();
        return false;
    }
}

void TfrmArticleEditor::ShowError(const QString &Text)
{
    // With no dialog form the text also goes to the log, so it can still be found.
    if (!DM.frmDialog)
        qCWarning(lcSales).noquote() << Text;
    ShowMessageDialog(DM.frmDialog, peError, Text);
}

void TfrmArticleEditor::NewArticle()
{
    if (!Editable() || !DM.Clients->CanInsert(TfrmArticle::kArticleModule, 0))
        return;
    // The current article is saved first; if that fails, its edit stays open and no new row is
    // begun.
    if (!Save())
        return;
    Form.Pager->setCurrentWidget(pgGeneral);
    // Append runs the OnNewRecord handler, which sets FIsNewRecord and the defaults of the new
    // article.
    Form.qryArticle.Append();
    edMatchcode->setFocus();
}

// Saves pending changes, copies the stored article and then opens the list on the copy alone. The
// save comes first because the copy is made from the article's REC_ID and not from the values in
// the window.
void TfrmArticleEditor::CopyArticle()
{
    db::Query &q = Form.qryArticle;
    if (!Editable() || q.IsEmpty() || !Save())
        return;
    qint32 id = -1;
    try {
        TKIVOArticle article(*DM.Clients, q.FieldByName(u"REC_ID"_s).AsInteger());
        id = article.Copy();
    } catch (const db::DbError &e) {
        ShowError(e.message());
        return;
    }
    if (id <= 0)
        return;
    try {
        q.Close();
        q.SQL().SetText(TfrmArticle::BaseSql() + u" WHERE ARTIKEL.REC_ID="_s + QString::number(id));
        q.Open();
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    Form.Pager->setCurrentWidget(pgGeneral);
    edArtnum->setFocus();
    // The filter no longer describes the list, which now holds just the copy. Its signals are
    // blocked so that clearing it does not set off whatever listens to it.
    const QSignalBlocker block(Form.edFilter);
    Form.edFilter->clear();
}

void TfrmArticleEditor::DeleteArticle()
{
    db::Query &q = Form.qryArticle;
    if (!q.Active() || q.IsEmpty() || DM.Trainingsmodus() || !DM.Clients->CanDelete(TfrmArticle::kArticleModule, 0))
        return;
    // A new row was never stored, so dropping it is enough and no question is asked.
    if (q.State() == db::DataSetState::Insert) {
        q.Cancel();
        return;
    }
    if (ShowMessageDialog(DM.frmDialog, peInfo, u"Möchten Sie diesen Artikel wirklich löschen?"_s, pdYesNo) != prBtnOk)
        return;
    // Pending changes are dropped before the deletion, since the refresh below would otherwise try
    // to post them for an article that is gone.
    if (q.State() == db::DataSetState::Edit)
        q.Cancel();
    const qint32 id = q.FieldByName(u"REC_ID"_s).AsInteger();
    try {
        // False means the article is used on documents and was kept; the message then points to
        // the sales lock instead. A database error comes as an exception and is reported
        // separately.
        if (!FEdit.DeleteArticle(id, !FIsNewRecord)) {
            ShowMessageDialog(DM.frmDialog, peInfo,
                              u"Der Artikel steht auf Belegen und kann nicht gelöscht werden.\r\n"
                              "Sperren Sie ihn für den Verkauf (\"VK-Sperre\"), um ihn nicht mehr anzubieten."_s);
            return;
        }
    } catch (const db::DbError &e) { // nothing of it was kept: the list shows the article still
        ShowError(u"Der Artikel konnte nicht gelöscht werden:\r\n"_s + e.message());
        return;
    }
    // Must be cleared before the refresh. Otherwise qryArticleAfterScroll would log the article
    // the list moves to as a new one.
    FIsNewRecord = false;
    try {
        q.Refresh();
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    // If the deleted article was the last one in the list, the filter is emptied and the search is
    // run again. The blocker keeps the clearing itself from being reported, so the search is
    // started here by hand.
    if (!q.Active() || q.IsEmpty()) {
        const QSignalBlocker block(Form.edFilter);
        Form.edFilter->clear();
        Form.SearchArticles();
    }
}

void TfrmArticleEditor::ShowGeneralPage()
{
    if (Form.qryArticle.Active() && !Form.qryArticle.IsEmpty())
        Form.Pager->setCurrentWidget(pgGeneral);
}

// Asks whether a pending edit should be saved and returns true when the window may close. Yes
// gives the result of the save, so a failed save keeps the window open; any other answer drops the
// edit and lets it close, even if the cancel reports an error.
bool TfrmArticleEditor::CloseQuery()
{
    db::Query &q = Form.qryArticle;
    if (q.State() != db::DataSetState::Edit && q.State() != db::DataSetState::Insert)
        return true;
    if (FClosing) // asked already (the lock's next tick while the question is open): that answer settles it
        return false;
    const QScopedValueRollback<bool> closing(FClosing, true);
    if (ShowMessageDialog(DM.frmDialog, peInfo,
                          u"Der aktuelle Artikel wurde verändert.\r\nWollen Sie die Änderung speichern?"_s,
                          pdYesNo) == prBtnOk)
        return Save();
    try {
        q.Cancel();
    } catch (const db::DbError &e) {
        qCInfo(lcSales).noquote() << "article edit not cancelled:" << e.message();
    }
    return true;
}

void TfrmArticleEditor::SettleEdit()
{
    // the window is going (hidden without asking first, as when the program closes): a save that failed is
    // dropped here
    if (CloseQuery())
        return;
    // Also reached when the question is still open in an outer call, where CloseQuery returns
    // false at once.
    try {
        Form.qryArticle.Cancel();
    } catch (const db::DbError &e) {
        qCInfo(lcSales).noquote() << "article edit not cancelled:" << e.message();
    }
}

void TfrmArticleEditor::MemoLeft(QPlainTextEdit *Memo)
{
    // The memo is written first, because LongTextLeft reads the first line from the field and not
    // from the widget.
    for (const TBinding &b : std::as_const(FBindings))
        if (b.Widget == Memo)
            WriteControl(b);
    if (Memo == mmLongText)
        LongTextLeft();
}

// Posts the pending edit and returns true when nothing is left unsaved, which includes having had
// nothing to save. NewArticle, CopyArticle and CloseQuery go on only after true.
bool TfrmArticleEditor::Save()
{
    db::Query &q = Form.qryArticle;
    if (q.State() != db::DataSetState::Edit && q.State() != db::DataSetState::Insert)
        return true;
    // the focused edit writes its value (and its price pair) first
    if (QWidget *w = QApplication::focusWidget()) {
        if (auto *e = qobject_cast<QLineEdit *>(w); e && e->isModified()) {
            // Moving the focus away makes the edit emit editingFinished, which stores its value
            // and recalculates the matching price. qryArticleAfterScroll gives the focus back
            // after the post.
            LastFocus = w;
            Form.edFilter->setFocus();
            QCoreApplication::processEvents();
        } else if (auto *m = qobject_cast<QPlainTextEdit *>(w); m && m->document()->isModified()) {
            // A memo needs no change of focus: its text is written directly, along with the names
            // derived from it.
            MemoLeft(m);
        }
    }
    try {
        return q.Post(); // in the unit of work of PostFrame
    } catch (const db::DbError &e) {
        ShowError(e.message());
        return false;
    }
}

void TfrmArticleEditor::Cancel()
{
    try {
        Form.qryArticle.Cancel();
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
}

void TfrmArticleEditor::qryArticleBeforePost()
{
    db::Query &q = Form.qryArticle;
    const qint32 id = q.FieldByName(u"REC_ID"_s).AsInteger();
    // what the edit changed, before the defaults of the save add to it
    const bool log =
        q.State() == db::DataSetState::Edit && !FIsNewRecord && id > 0 && TKIVOArticleEdit::LoggedFieldsChanged(q);
    QString message;
    if (!FEdit.ApplySaveDefaults(q, Form.WGR(), message)) {
        ShowMessageDialog(DM.frmDialog, peError, message);
        // The exception stops the post after the message, so the row stays in edit with the user's
        // values.
        throw db::Abort();
    }
    // At this point the table still holds the old values, so the log gets the state before the
    // change. It is written within the save's transaction and disappears with it if the post
    // fails.
    if (log) // the article as stored before this save
        DM.WriteArticleLog(id, ltEdit);
}

// Runs after the query is opened and after each scroll, post and cancel. It logs a freshly stored
// article, returns the focus, enables the pages that suit the article type and, on a change of
// article, reloads the prices or serial numbers shown.
void TfrmArticleEditor::qryArticleAfterScroll()
{
    db::Query &q = Form.qryArticle;
    if (!q.Active())
        return;
    const bool rows = !q.IsEmpty() || q.State() == db::DataSetState::Insert;
    const qint32 id = rows ? q.FieldByName(u"REC_ID"_s).AsInteger() : -1;
    // Browse state together with a valid REC_ID means the new row has been posted. The entry
    // cannot be written earlier, as it needs that id.
    if (FIsNewRecord && q.State() == db::DataSetState::Browse && id > 0) {
        try {
            DM.WriteArticleLog(id, ltNew);
        } catch (const db::DbError &e) {
            if (FPosting) // the log row belongs to the save's unit of work: the save fails with it
                throw;
            ShowError(e.message());
        }
        FIsNewRecord = false;
    }
    if (LastFocus) {
        LastFocus->setFocus();
        LastFocus = nullptr;
    }
    const QString type = rows ? q.FieldByName(u"ARTIKELTYP"_s).AsString() : QString();
    QTabWidget *pager = Form.Pager;
    pager->setTabEnabled(pager->indexOf(pgGeneral), rows);
    pager->setTabEnabled(pager->indexOf(pgExtended), rows && type != u"T");
    // Serial numbers need the flag SN_FLAG and a type that can have them: comments (T) and labour
    // articles (L) never open this page.
    pager->setTabEnabled(pager->indexOf(pgSerial),
                         rows && type != u"T" && type != u"L" && q.FieldByName(u"SN_FLAG"_s).AsString() == u"Y");
    if (cbNoEk)
        cbNoEk->setEnabled(type != u"S");
    if (!rows)
        return;
    // After a post, a cancel or a change of type on the same article, the work below is skipped;
    // it is meant for a change of article.
    if (id == LastID)
        return;
    if (pager->currentWidget() == pgExtended) {
        // The page just disabled for a comment must not stay in front, so the general page takes
        // its place.
        if (type == u"T") {
            pager->setCurrentWidget(pgGeneral);
            return;
        }
        RefreshPriceRows();
    } else if (pager->currentWidget() == pgSerial) {
        if (type == u"T") {
            pager->setCurrentWidget(pgGeneral);
            qrySerial.Close();
            return;
        }
        OpenSerials();
    }
    LastID = id;
    UpdateGainFactor();
    lblVat->setText(u"MwSt ("_s + rtl::FormatFloat(u"0.0"_s, FEdit.Rate(RateCode())) + u"%)"_s);
}

// Loads the page being opened. The serial numbers are queried only while their page is in front;
// changing to any other page closes the query.
void TfrmArticleEditor::PageChanged(int Index)
{
    QWidget *page = Form.Pager->widget(Index);
    if (page != pgSerial)
        qrySerial.Close();
    if (page == pgExtended)
        RefreshPriceRows();
    else if (page == pgSerial)
        OpenSerials();
}

void TfrmArticleEditor::OpenSerials()
{
    db::Query &q = Form.qryArticle;
    try {
        qrySerial.Close();
        qrySerial.SQL().SetText(u"SELECT ARTIKEL_ID, SERNUMMER, SNUM_ID, AT_SNUM_ID, STATUS, MANUELL, DATUM "
                                "FROM ARTIKEL_SERNUM WHERE ARTIKEL_ID=:ID AND STATUS='LAGER' ORDER BY SERNUMMER"_s);
        // With no article in the list the id is -1, the value used in this class for no article,
        // so the grid opens empty instead of showing the previous article's numbers.
        qrySerial.ParamByName(u"ID"_s).SetAsInteger(q.IsEmpty() ? -1 : q.FieldByName(u"REC_ID"_s).AsInteger());
        qrySerial.Open();
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
}

void TfrmArticleEditor::AddSerialNumber()
{
    const QString text = edSerial->text();
    if (text.isEmpty() || !qrySerial.Active() || Form.qryArticle.IsEmpty())
        return;
    // False means the number exists already and is reported. After a successful insert the query
    // is opened again, because the grid shows only what was read at its last opening.
    if (!FEdit.AddSerialNumber(Form.qryArticle.FieldByName(u"REC_ID"_s).AsInteger(), text))
        ShowError(u"Seriennummern "_s + text + u" existiert bereits!"_s);
    else
        OpenSerials();
    edSerial->clear();
    btnSerialAdd->setEnabled(false);
}

// Shows the VAT amount and the margin for one price level, both calculated from the net price.
// With a net price of 8 and a purchase price of 10 the margin is -2 and appears in red.
void TfrmArticleEditor::ShowPriceRow(int Level)
{
    db::Query &q = Form.qryArticle;
    if (!q.Active() || (q.IsEmpty() && q.State() != db::DataSetState::Insert) || Level < 1 || Level > 5)
        return;
    const size_t i = size_t(Level - 1);
    // Levels 1 to 4 use the calculated price of the stored article. Level 5 and a new row use the
    // VK field itself; the purchase price below is chosen in the same way for a new row.
    const double net = Level <= 4 && q.State() != db::DataSetState::Insert
                           ? q.FieldByName(u"CALC_VK%1"_s.arg(Level)).AsFloat()
                           : Price(Level);
    const double vat = TKIVOArticlePrices::VatAmount(net, FEdit.Rate(RateCode()));
    vk_mwst[i]->setText(vk_mwst[i]->hasFocus() ? rtl::FormatFloat(u",#0.00"_s, vat) : Money(vat));
    const double ek = q.State() == db::DataSetState::Insert ? q.FieldByName(u"EK_PREIS"_s).AsFloat()
                                                            : q.FieldByName(u"CALC_EK"_s).AsFloat();
    const double gain = net - ek;
    // While the user types a margin, RgwChange leads back here on each key; replacing the text
    // then would disturb the typing. The colour is still updated.
    if (!vk_rgw[i]->hasFocus()) {
        const QSignalBlocker block(vk_rgw[i]);
        const int decimals = DM.frmSettings->PriceDeciPoint();
        // The pattern follows the set number of decimals: 2 gives "0.00" and 0 gives "0".
        vk_rgw[i]->setText(rtl::FormatFloat(decimals > 0 ? u"0."_s + QString(decimals, u'0') : u"0"_s, gain) +
                           CurrencySuffix());
    }
    setRed(vk_rgw[i], gain < 0);
}

void TfrmArticleEditor::RefreshPriceRows()
{
    for (int n = 1; n <= 5; ++n)
        ShowPriceRow(n);
    UpdateGainFactor();
}

// Recalculates the gross price of a level after its net price changed, then updates the row and
// the factor. FUpdate is set meanwhile, so vkBruttoChange and RgwChange do not answer by changing
// the net price in turn.
void TfrmArticleEditor::vkChange(int Level)
{
    if (Level < 1 || Level > 5)
        Level = 5;
    db::Query &q = Form.qryArticle;
    if (!q.Active())
        return;
    FUpdate = true;
    const TTillSettings &s = *DM.frmSettings;
    const TKIVOArticlePrices prices(s.PriceDeciPoint(), s.RoundingValue());
    const double rate = FEdit.Rate(RateCode());
    // Writes only to a row that is already being edited, so passing through a net price without a
    // change does not start an edit.
    if (q.State() == db::DataSetState::Edit || q.State() == db::DataSetState::Insert) {
        const double net = Price(Level);
        db::Field &gross = q.FieldByName(u"VK%1B"_s.arg(Level));
        // Compares with the unrounded gross, so a rounded price usually counts as different and is
        // worked out again: 8.40 at 19 percent gives 9.996, not 10.00.
        if (net * (1 + rate / 100) != gross.AsFloat())
            gross.SetAsFloat(prices.GrossFromNet(net, rate));
    }
    ShowPriceRow(Level);
    UpdateGainFactor();
    FUpdate = false;
}

// The way back from gross to net. The gross price is first brought to the rounding of the
// settings, and the net price is derived from that result, so that the two fields fit each other.
void TfrmArticleEditor::vkBruttoChange(int Level)
{
    if (FUpdate)
        return;
    if (Level < 1 || Level > 5)
        Level = 5;
    db::Query &q = Form.qryArticle;
    if (!q.Active() || !StartEdit())
        return;
    const TTillSettings &s = *DM.frmSettings;
    const TKIVOArticlePrices prices(s.PriceDeciPoint(), s.RoundingValue());
    db::Field &gross = q.FieldByName(u"VK%1B"_s.arg(Level));
    const double snapped = prices.SnapGross(gross.AsFloat());
    if (snapped != gross.AsFloat())
        gross.SetAsFloat(snapped);
    const double net = prices.NetFromGross(snapped, FEdit.Rate(RateCode()));
    db::Field &netField = q.FieldByName(u"VK%1"_s.arg(Level));
    if (net != netField.AsFloat())
        netField.SetAsFloat(net);
    ShowPriceRow(Level);
    UpdateGainFactor();
}

// Turns a margin typed for a level into its net price: with a purchase price of 10 and a margin of
// 2.50, the net price becomes 12.50. vkChange then adds the gross price, while the margin field
// keeps what was typed because it has the focus.
void TfrmArticleEditor::RgwChange(int Level)
{
    db::Query &q = Form.qryArticle;
    if (FUpdate || FFirst || !Editable() || !StartEdit())
        return;
    const size_t i = size_t(Level - 1);
    QString typed = vk_rgw[i]->text();
    if (const QString suffix = CurrencySuffix(); !suffix.isEmpty() && typed.endsWith(suffix))
        typed.chop(suffix.size());
    const double gain = tools::StrToFloatNoThousands(typed.trimmed());
    const double ek = q.State() == db::DataSetState::Insert ? q.FieldByName(u"EK_PREIS"_s).AsFloat()
                                                            : q.FieldByName(u"CALC_EK"_s).AsFloat();
    q.FieldByName(u"VK%1"_s.arg(Level)).SetAsFloat(ek + gain);
    setRed(vk_rgw[i], gain < 0);
    vkChange(Level);
}

// Turns a typed factor into the net price of the till's price level. An unchanged factor is
// ignored, so that its display, rounded to two decimals, does not alter the price.
void TfrmArticleEditor::GewinnfaktorChange()
{
    if (FFaktorUpdate || !Gewinnfaktor->isModified())
        return;
    Gewinnfaktor->setModified(false);
    db::Query &q = Form.qryArticle;
    if (!StartEdit())
        return UpdateGainFactor();
    FFaktorUpdate = true;
    const int level =
        DM.frmSettings->PriceLevel() >= 1 && DM.frmSettings->PriceLevel() <= 4 ? DM.frmSettings->PriceLevel() : 5;
    // rounded as the save's factor prices are, so the price shown is the one billed
    const TKIVOArticlePrices prices(DM.frmSettings->PriceDeciPoint(), DM.frmSettings->RoundingValue());
    q.FieldByName(u"VK%1"_s.arg(level))
        .SetAsFloat(prices.NetFromFactor(q.FieldByName(u"EK_PREIS"_s).AsFloat(),
                                         tools::StrToFloatNoThousands(Gewinnfaktor->text())));
    // Reset before vkChange, which calls UpdateGainFactor; with the flag still set, that call
    // would return without updating the factor.
    FFaktorUpdate = false;
    vkChange(level);
}

// Works out the factor between purchase and sales price for the till's price level, using level 5
// when the setting is outside 1 to 4. It must use the same level as GewinnfaktorChange, or a typed
// factor would change one price and show another.
void TfrmArticleEditor::UpdateGainFactor()
{
    db::Query &q = Form.qryArticle;
    if (FFaktorUpdate || !q.Active() || (q.IsEmpty() && q.State() != db::DataSetState::Insert))
        return;
    FFaktorUpdate = true;
    const int level =
        DM.frmSettings->PriceLevel() >= 1 && DM.frmSettings->PriceLevel() <= 4 ? DM.frmSettings->PriceLevel() : 5;
    const double factor = TKIVOArticlePrices::GainFactor(q.FieldByName(u"EK_PREIS"_s).AsFloat(), Price(level));
    if (!Gewinnfaktor->hasFocus()) {
        Gewinnfaktor->setText(rtl::FormatFloat(u"0.00"_s, factor));
        Gewinnfaktor->setModified(false);
    }
    // Red marks a factor below the set minimum: with a minimum of 1.5, a factor of 1.2 is red. A
    // factor of 0 is left in the normal colour.
    setRed(Gewinnfaktor, factor != 0 && factor < DM.frmSettings->GainFactor());
    FFaktorUpdate = false;
}

void TfrmArticleEditor::MwstCBChange()
{
    db::Query &q = Form.qryArticle;
    if (!StartEdit())
        return RefreshControls();
    // Stored before the loop, because vkChange reads the rate through this field. The net prices
    // stay as they are and the gross prices follow the new rate.
    q.FieldByName(u"STEUER_CODE"_s).SetAsInteger(MwstCB->currentData().toInt());
    // Covers just the price levels in use, limited to 1 to 5: a setting of 0 still recalculates
    // level 1, and one above 5 does not reach for fields that do not exist.
    for (int n = 1; n <= std::clamp(DM.frmSettings->CountPrice(), 1, 5); ++n)
        vkChange(n);
    lblVat->setText(u"MwSt ("_s + rtl::FormatFloat(u"0.0"_s, FEdit.Rate(RateCode())) + u"%)"_s);
}

// Checks the article number as it is typed and paints the field red while it is taken. This only
// marks the field; it does not stop a save by itself.
void TfrmArticleEditor::ArtikelnrChange(const QString &Text)
{
    if (Text.isEmpty() || !Form.qryArticle.Active()) {
        FArtnumTaken = false;
        return FocusColour(edArtnum, edArtnum->hasFocus());
    }
    // A row that is not stored yet has no REC_ID of its own to pass, so -1 is given instead.
    const qint32 id = Form.qryArticle.IsEmpty() || Form.qryArticle.State() == db::DataSetState::Insert
                          ? -1
                          : Form.qryArticle.FieldByName(u"REC_ID"_s).AsInteger();
    try {
        FArtnumTaken = FEdit.CountArticleNumber(id, Text) > 0;
        FocusColour(edArtnum, edArtnum->hasFocus());
    } catch (const db::DbError &e) {
        // A failed check is logged without a dialog, as this runs with each key typed; the mark
        // keeps its last state.
        qCWarning(lcSales).noquote() << "article number check:" << e.message();
    }
}

} // namespace kivo
