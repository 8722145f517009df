#include "core/forms/kivogridhelper.h"

#include "core/corelog.h"
#include "core/dm1.h"
#include "core/forms/frmdbgridlayoutdialog.h"

#include "platform/db/dberror.h"
#include "ui/vexastyle.h"
#include "ui/vexatag.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QStyle>

#include <cmath>

namespace kivo {

namespace {

constexpr qint32 kValTyp = 6;
constexpr int kTagCopy = 5001;
constexpr int kTagSave = 2;
constexpr int kTagLoad = 3;
constexpr int kTagReset = 4;
constexpr int kTagColumns = 5;

const QString kDeleteLayout = QStringLiteral("DELETE FROM REGISTRY where MAINKEY=:KEY and NAME=:RegKey");

// A layout that cannot be applied; loading resets the grid.
struct LayoutError
{
    QString why;
};

QStringList Fields(const QString &text)
{
    return text.split(u'#');
}

} // namespace

void TKIVOOnColumnSize::ColumnSize(TDBKIVOGrid *Grid, int Col, bool &Allow)
{
    Allow = Grid && !Grid->IsHiddenColumn(Col);
}

TKIVOGridHelper::TKIVOGridHelper(TDM1 &DM, QObject *Owner) : QObject(Owner), FDM(DM)
{
    FPopup = new QMenu;
    QStyle *style = QApplication::style();
    const struct
    {
        const char *caption;
        int tag;
        QStyle::StandardPixmap image;
    } items[] = {
        {"in Zwischenablage &kopieren", kTagCopy, QStyle::SP_FileDialogContentsView},
        {"-", 0, QStyle::SP_CustomBase},
        {"Layout &Speichern", kTagSave, QStyle::SP_DialogSaveButton},
        {"Layout &Laden", kTagLoad, QStyle::SP_DialogOpenButton},
        {"Layout Löschen", kTagReset, QStyle::SP_TrashIcon},
        {"Sichtbare Spalten", kTagColumns, QStyle::SP_FileDialogDetailedView},
    };
    for (const auto &i : items) {
        if (i.tag == 0) {
            FPopup->addSeparator();
            continue;
        }
        QAction *a = FPopup->addAction(style->standardIcon(i.image), QString::fromUtf8(i.caption));
        SetTag(a, i.tag);
        connect(a, &QAction::triggered, this, [this, a] { MenuItemClick(a); });
    }
    connect(FPopup, &QMenu::aboutToShow, this, [this] { OnPopup(FPopup); });
}

TKIVOGridHelper::~TKIVOGridHelper()
{
    delete FPopup;
}

TfrmDbGridLayoutDialog *TKIVOGridHelper::LayoutDialog()
{
    if (FLayoutDialog)
        return FLayoutDialog;
    if (!FOwnDialog)
        FOwnDialog = std::make_unique<TfrmDbGridLayoutDialog>();
    return FOwnDialog.get();
}

QString TKIVOGridHelper::LayoutKey() const
{
    return QStringLiteral("USERSETTINGS\\") + FDM.Clients->Settings.ActiveUser + QStringLiteral("\\LAYOUT");
}

bool TKIVOGridHelper::CanSeePurchasePrices() const
{
    return FDM.Clients->CanEKView(kPurchasePriceModule, 0);
}

// ---- preparing a grid -----------------------------------------------------------------------------------------

void TKIVOGridHelper::Init(TDBKIVOGrid *Grid, TKIVOGridOptions Options)
{
    if (!Grid)
        return;
    Grid->ResetColumnOrder();
    // look
    if (TVEXAStyle::Active().Name != u"KIVO Dark") {
        Grid->SetBandColors(FPrimaryRowColor, FSecondaryRowColor);
        Grid->SetActiveRowColor(ToQColor(0xFFE6C6));
    } else {
        Grid->SetActiveRowColor(Grid->palette().color(QPalette::Highlight));
    }
    Grid->SetBands(true);
    // options
    Grid->SetRowSizing(true);
    Grid->SetColSizing(true);
    Grid->SetColMoving(!Options.Contains(cKeinSpaltenVerschieben));
    Grid->setTabKeyNavigation(true);
    Grid->SetEditing(Options.Contains(cEditieren));
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Grid->SetHighlightColor(Qt::red);
    TDBKIVOGridSearchFooter *footer = Grid->SearchFooter();
    footer->SetShowClose(false);
    footer->SetCaptions(QStringLiteral("Nächster"), QStringLiteral("Vorheriger"), QStringLiteral("Hervorheben"),
                        QStringLiteral("Groß-/Kleinschreibung"));
    footer->cbHighlight->setFixedWidth(130);
    footer->cbMatchCase->setFixedWidth(200);
    Grid->SetReferenceOrder();
    // columns: rights, default visibility, bands, minimum width
    const bool purchasePrices = CanSeePurchasePrices();
    for (int col = 1; col < Grid->ColCount(); ++col) {
        const int tag = Grid->ColumnTag(col);
        if (!purchasePrices && (tag == 10 || tag == 11))
            Grid->SetColumnTag(col, -1);
        const int t = Grid->ColumnTag(col);
        if (t == 1 || t == -1 || t == 10)
            Grid->HideColumn(col);
        Grid->SetColumnBands(col, !Options.Contains(cZeigeKeineBaender));
        Grid->SetColumnMinSize(col, 20);
    }
    Grid->SetKIVOColumnStates(Grid->ColumnStatesToString());
    // navigation and drawing
    Grid->SetEnterAdvances(!Options.Contains(cKeinZeilenumbruch));
    Grid->SetEllipsis(!Options.Contains(cKeineAuslassungspunkte));
    Grid->SetKIVOActiveRowShow(Options.Contains(cZeigeAktiveZeile));
    // popup menu
    if (QMenu *own = Grid->PopupMenu()) {
        bool hasCopy = false;
        for (QAction *a : own->actions())
            hasCopy = hasCopy || Tag(a) == kTagCopy;
        if (!hasCopy) {
            // Qt menus take several pre-show handlers, so the menu's own one stays
            connect(own, &QMenu::aboutToShow, this, [this, own] { OnPopup(own); });
            own->addSeparator();
            for (QAction *src : FPopup->actions()) {
                if (src->isSeparator()) {
                    own->addSeparator();
                    continue;
                }
                QAction *a = own->addAction(src->icon(), src->text());
                SetTag(a, Tag(src));
                connect(a, &QAction::triggered, this, [this, a] { MenuItemClick(a); });
            }
        }
    } else {
        Grid->SetPopupMenu(FPopup);
    }
    // stored layout and sort
    if (!Grid->RegistryKey().isEmpty() && Options.Contains(cLadeLayout))
        GridLoadLayout(Grid);
    if (Options.Contains(cSortieren)) {
        if (!Grid->RegistryKey().isEmpty() && !Grid->KIVOSort().isEmpty())
            GridLoadSort(Grid);
        else
            Sort(Grid, true);
    }
    if (!Grid->OnColumnSize)
        Grid->OnColumnSize = [Grid](int col, bool &allow) { TKIVOOnColumnSize::ColumnSize(Grid, col, allow); };
}

void TKIVOGridHelper::HideDefaultColumns(TDBKIVOGrid *Grid)
{
    for (int col = 1; col < Grid->ColCount(); ++col) {
        const int t = Grid->ColumnTag(col);
        if (t == -1 || t == 1 || t == 10)
            Grid->HideColumn(col);
    }
}

void TKIVOGridHelper::ColumnPass(TDBKIVOGrid *Grid)
{
    for (int col = 1; col < Grid->ColCount(); ++col) {
        if (!Grid->IsHiddenColumn(col) && Grid->ColumnTag(col) == 10)
            Grid->SetColumnTag(col, 11);
        if (Grid->ColumnTag(col) == -1)
            Grid->HideColumn(col);
    }
}

void TKIVOGridHelper::ResetToDefaults(TDBKIVOGrid *Grid)
{
    Grid->ResetColumnOrder();
    Grid->StringToColumnStates(Grid->KIVOColumnStates());
    DeleteLayout(Grid->RegistryKey());
    HideDefaultColumns(Grid);
}

// ---- layouts --------------------------------------------------------------------------------------------------

void TKIVOGridHelper::GridLoadLayout(TDBKIVOGrid *Grid)
{
    if (!Grid)
        return;
    const QString key = LayoutKey();
    int rowHeight = 20;
    QString text;
    if (!ReadLayout(key, Grid->RegistryKey(), rowHeight, text))
        return;
    try {
        ApplyStoredLayout(Grid, key, rowHeight, text);
    } catch (const LayoutError &e) {
        qCWarning(lcCore).noquote() << "stored layout of" << Grid->RegistryKey() << "reset:" << e.why;
        ResetToDefaults(Grid);
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "stored layout of" << Grid->RegistryKey() << "reset:" << e.message();
        ResetToDefaults(Grid);
    }
}

void TKIVOGridHelper::ApplyStoredLayout(TDBKIVOGrid *Grid, const QString &Key, int RowHeight, QString Text)
{
    // a hidden column is stored as a shown column of width 0, so that the user can drag it open again
    if (!Text.isEmpty()) {
        QStringList f = Fields(Text);
        if (f.size() >= 4 && f[3].contains(u'0')) {
            QStringList widths = f[1].split(u',');
            QStringList visible = f[3].split(u',');
            for (int i = 0; i < visible.size(); ++i)
                if (visible[i].trimmed() == u"0") {
                    visible[i] = QStringLiteral("1");
                    if (i < widths.size())
                        widths[i] = QStringLiteral("0");
                }
            f[1] = widths.join(u',');
            f[3] = visible.join(u',');
            Text = f.join(u'#');
            WriteLayout(Key, Grid->RegistryKey(), RowHeight, Text);
        }
    }
    // all columns shown, in the order a stored text refers to (a user may have moved columns since the grid was
    // prepared: the stored order must not be read against the moved one)
    Grid->ResetColumnOrder();
    Grid->UnHideColumnsAll();
    Grid->SetReferenceOrder();
    const qsizetype hash = Text.indexOf(u'#');
    bool ok = hash >= 0;
    const int stored = ok ? Text.left(hash).trimmed().toInt(&ok) : -1;
    if (hash >= 0 && !ok)
        throw LayoutError{QStringLiteral("column count is no number")};
    const int count = Grid->ColCount();
    if (stored == count) {
        if (!Grid->StringToColumnStates(Text))
            throw LayoutError{QStringLiteral("column states do not fit")};
        Grid->SetDefaultRowHeight(RowHeight);
        Grid->SetFixedRowHeight(int(std::trunc(FDM.ScaleFontFaktor() * 20)));
        ColumnPass(Grid);
        return;
    }
    // the grid gained (or lost) columns since the layout was stored
    const QStringList f = Fields(Text);
    if (stored < 0 || f.size() != 4)
        throw LayoutError{QStringLiteral("no column states")};
    QStringList widths = f[1].split(u','), order = f[2].split(u','), visible = f[3].split(u',');
    for (int c = stored; c < count; ++c) {
        widths << QStringLiteral("0");
        visible << QStringLiteral("1");
        order << QString::number(c);
    }
    const QString extended =
        QString::number(count) + u'#' + widths.join(u',') + u'#' + order.join(u',') + u'#' + visible.join(u',');
    if (!Grid->StringToColumnStates(extended))
        throw LayoutError{QStringLiteral("column states do not fit")};
    ColumnPass(Grid);
    // the defaults of a reset stay those of the grid (KIVOColumnStates is kept)
    DeleteLayout(Grid->RegistryKey());
    GridSaveLayout(Grid);
}

void TKIVOGridHelper::GridSaveLayout(TDBKIVOGrid *Grid)
{
    if (!Grid || Grid->RegistryKey().isEmpty() || FDM.Clients->Settings.ActiveUser.isEmpty() || Grid->ColCount() <= 1)
        return;
    WriteLayout(LayoutKey(), Grid->RegistryKey(), Grid->RowHeight(1), Grid->ColumnStatesToString());
}

void TKIVOGridHelper::GridDeleteLayout(TDBKIVOGrid *Grid)
{
    if (!Grid || Grid->RegistryKey().isEmpty() || FDM.Clients->Settings.ActiveUser.isEmpty())
        return;
    Grid->ResetColumnOrder();
    Grid->StringToColumnStates(Grid->KIVOColumnStates());
    DeleteLayout(Grid->RegistryKey());
    for (int col = 1; col < Grid->ColCount(); ++col)
        if (Grid->ColumnTag(col) == 11)
            Grid->SetColumnTag(col, 10);
    HideDefaultColumns(Grid);
    if (FDM.Dialog)
        FDM.Dialog->Info(QStringLiteral("Layout zurückgesetzt."));
}

void TKIVOGridHelper::GridDialogLayout(TDBKIVOGrid *Grid)
{
    if (Grid)
        LayoutDialog()->UpdateTable(Grid);
}

bool TKIVOGridHelper::ReadLayout(const QString &Key, const QString &Name, int &RowHeight, QString &Text)
{
    RowHeight = 20;
    Text.clear();
    db::Connection *c = FDM.Clients->Connection();
    if (!c || !c->Connected())
        return false;
    db::Query &q = FDM.Clients->RegistryQuery();
    bool found = false;
    try {
        q.Close();
        q.ParamByName(QStringLiteral("KEY")).SetAsString(Key);
        q.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
        q.Open();
        if (!q.IsEmpty()) {
            const db::Field &bin = q.FieldByName(QStringLiteral("VAL_BIN"));
            if (!bin.IsNull()) {
                Text = QString::fromUtf8(bin.Value().toByteArray());
                found = true;
            }
            const db::Field &h = q.FieldByName(QStringLiteral("VAL_INT2"));
            if (!h.IsNull() && h.AsInteger() > 0)
                RowHeight = h.AsInteger();
        }
        q.Close();
    } catch (const db::DbError &e) {
        q.Close();
        qCWarning(lcCore).noquote() << "grid layout" << Name << "not read:" << e.message();
        return false;
    }
    return found;
}

void TKIVOGridHelper::WriteLayout(const QString &Key, const QString &Name, int RowHeight, const QString &Text)
{
    db::Connection *c = FDM.Clients->Connection();
    if (!c || !c->Connected())
        return;
    db::Query &q = FDM.Clients->RegistryQuery();
    try {
        q.Close();
        q.ParamByName(QStringLiteral("KEY")).SetAsString(Key);
        q.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
        q.Open();
        if (q.IsEmpty()) {
            q.Append();
            q.FieldByName(QStringLiteral("MAINKEY")).SetAsString(Key);
            q.FieldByName(QStringLiteral("NAME")).SetAsString(Name);
        } else {
            q.Edit();
        }
        q.FieldByName(QStringLiteral("VAL_BIN")).SetValue(Text.toUtf8());
        q.FieldByName(QStringLiteral("VAL_INT2")).SetAsInteger(RowHeight);
        q.FieldByName(QStringLiteral("VAL_TYP")).SetAsInteger(kValTyp);
        q.Post();
        q.Close();
    } catch (const db::DbError &e) {
        q.Cancel();
        q.Close();
        qCWarning(lcCore).noquote() << "grid layout" << Name << "not stored:" << e.message();
    }
}

void TKIVOGridHelper::DeleteLayout(const QString &Name)
{
    db::Connection *c = FDM.Clients->Connection();
    if (!c || !c->Connected())
        return;
    try {
        db::Sql del(c);
        del.SQL().SetText(kDeleteLayout);
        del.ParamByName(QStringLiteral("KEY")).SetAsString(LayoutKey());
        del.ParamByName(QStringLiteral("RegKey")).SetAsString(Name);
        del.Execute();
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "grid layout" << Name << "not deleted:" << e.message();
    }
}

// ---- sort order -----------------------------------------------------------------------------------------------

void TKIVOGridHelper::Sort(TDBKIVOGrid *Grid, bool Enable)
{
    if (Grid)
        Grid->SetSortIndicatorVisible(Enable);
}

void TKIVOGridHelper::GridLoadSort(TDBKIVOGrid *Grid)
{
    if (!Grid || Grid->RegistryKey().isEmpty())
        return;
    Sort(Grid, true);
    db::Connection *c = FDM.Clients->Connection();
    if (!c || !c->Connected())
        return;
    db::Query &q = FDM.Clients->RegistryQuery();
    try {
        q.Close();
        q.ParamByName(QStringLiteral("KEY")).SetAsString(LayoutKey());
        q.ParamByName(QStringLiteral("NAME")).SetAsString(Grid->RegistryKey() + QStringLiteral("_SORT"));
        q.Open();
        if (q.RecordCount() == 1) {
            const QString field = q.FieldByName(QStringLiteral("VAL_CHAR")).AsString();
            const QString direction =
                QString::fromUtf8(q.FieldByName(QStringLiteral("VAL_BLOB")).Value().toByteArray());
            const QString fname = QString::fromUtf8(q.FieldByName(QStringLiteral("VAL_BIN")).Value().toByteArray());
            q.Close();
            // a row that names no column of the list, or another direction, is ignored (the default sort stays)
            Grid->SetSort(field, direction, fname);
        }
        q.Close();
    } catch (const db::DbError &e) {
        q.Close();
        qCWarning(lcCore).noquote() << "grid sort" << Grid->RegistryKey() << "not read:" << e.message();
    }
}

void TKIVOGridHelper::GridSaveSort(TDBKIVOGrid *Grid)
{
    if (!Grid || Grid->RegistryKey().isEmpty())
        return;
    db::Connection *c = FDM.Clients->Connection();
    if (!c || !c->Connected())
        return;
    const QString name = Grid->RegistryKey() + QStringLiteral("_SORT");
    try {
        db::Transaction tx(*c);
        db::Sql del(c);
        del.SQL().SetText(kDeleteLayout);
        del.ParamByName(QStringLiteral("KEY")).SetAsString(LayoutKey());
        del.ParamByName(QStringLiteral("RegKey")).SetAsString(name);
        del.Execute();
        db::Sql ins(c);
        ins.SQL().SetText(QStringLiteral("INSERT INTO REGISTRY (MAINKEY,NAME,VAL_CHAR,VAL_BLOB,VAL_BIN,VAL_TYP) "
                                         "VALUES (:KEY,:NAME,:VAL_CHAR,:VAL_BLOB,:VAL_BIN,:VAL_TYP)"));
        ins.ParamByName(QStringLiteral("KEY")).SetAsString(LayoutKey());
        ins.ParamByName(QStringLiteral("NAME")).SetAsString(name);
        ins.ParamByName(QStringLiteral("VAL_CHAR")).SetAsString(Grid->KIVOSortField());
        ins.ParamByName(QStringLiteral("VAL_BLOB")).SetAsBlob(Grid->KIVOSortDirection().toUtf8());
        ins.ParamByName(QStringLiteral("VAL_BIN")).SetAsBlob(Grid->KIVOFieldName().toUtf8());
        ins.ParamByName(QStringLiteral("VAL_TYP")).SetAsInteger(kValTyp);
        ins.Execute();
        tx.Commit();
    } catch (const db::DbError &e) {
        qCWarning(lcCore).noquote() << "grid sort" << Grid->RegistryKey() << "not stored:" << e.message();
    }
}

// ---- popup ----------------------------------------------------------------------------------------------------

TDBKIVOGrid *TKIVOGridHelper::GridOf(QMenu *Menu)
{
    return Menu ? qobject_cast<TDBKIVOGrid *>(Menu->property("kivoPopupComponent").value<QObject *>()) : nullptr;
}

void TKIVOGridHelper::OnPopup(QMenu *Menu)
{
    const TDBKIVOGrid *grid = GridOf(Menu);
    const bool layout = grid && !grid->RegistryKey().isEmpty();
    for (QAction *a : Menu->actions()) {
        const int tag = Tag(a);
        if (tag == kTagSave || tag == kTagLoad || tag == kTagReset || tag == kTagColumns)
            a->setVisible(layout);
    }
}

void TKIVOGridHelper::MenuItemClick(QAction *Item)
{
    QMenu *menu = Item ? qobject_cast<QMenu *>(Item->parent()) : nullptr;
    TDBKIVOGrid *grid = GridOf(menu);
    if (!grid)
        return;
    switch (Tag(Item)) {
    case kTagSave:
        GridSaveLayout(grid);
        break;
    case kTagLoad:
        GridLoadLayout(grid);
        break;
    case kTagReset:
        GridDeleteLayout(grid);
        break;
    case kTagColumns:
        GridDialogLayout(grid);
        break;
    case kTagCopy:
        grid->CopySelectionToClipboard();
        break;
    default:
        break;
    }
}

} // namespace kivo
