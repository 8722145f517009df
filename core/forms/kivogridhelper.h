#pragma once
// TKIVOGridHelper gives the till's data grids (TDBKIVOGrid) one look and one behaviour, adds a popup menu for
// copying and for the column layout, and keeps each user's column layout and sort order in REGISTRY, per grid:
//
//   MAINKEY "USERSETTINGS\<login>\LAYOUT", NAME = the grid's RegistryKey: VAL_BIN the column-state text
//   ("count#widths#order#visibility", TDBKIVOGrid::ColumnStatesToString), VAL_INT2 the row height, VAL_TYP 6;
//   NAME = RegistryKey + "_SORT": VAL_CHAR the sort field, VAL_BLOB the direction, VAL_BIN the field name.
//
//   TKIVOGridHelper helper(*DM1);
//   helper.Init(&grid, {cSortieren, cLadeLayout});   // look, rights, stored layout and sort
//   ...
//   helper.GridSaveSort(&grid);                      // when the window closes
//
// Columns carry tags: -1 never shown and not offered, 1 hidden by default, 10 a purchase-price column hidden by
// default, 11 a purchase-price column the user made visible; a user without the purchase-price right (CanEKView of
// module 10200) never sees tags 10 and 11. A stored layout that does not fit resets the grid to its defaults and
// removes the row. Write failures of layouts are logged, never shown; reads need a connected database.
//
// TKIVOOnColumnSize is the column-resize check installed on grids without one of their own.

#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_globals.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;

namespace kivo {

class TDM1;
class TfrmDbGridLayoutDialog;

// The column-resize event of grids without their own: only a column that is not hidden may be resized.
class TKIVOOnColumnSize
{
public:
    static void ColumnSize(TDBKIVOGrid *Grid, int Col, bool &Allow);
};

class TKIVOGridHelper : public QObject
{
    Q_OBJECT
public:
    explicit TKIVOGridHelper(TDM1 &DM, QObject *Owner = nullptr);
    ~TKIVOGridHelper() override;

    // The module whose CanEKView right shows purchase-price columns.
    static constexpr qint32 kPurchasePriceModule = 10200;

    void Init(TDBKIVOGrid *Grid, TKIVOGridOptions Options);
    void Init(TDBKIVOGrid *Grid) { Init(Grid, TKIVOGridOptions()); }

    void GridLoadLayout(TDBKIVOGrid *Grid);
    void GridSaveLayout(TDBKIVOGrid *Grid);
    void GridDeleteLayout(TDBKIVOGrid *Grid);
    void GridDialogLayout(TDBKIVOGrid *Grid);
    void GridLoadSort(TDBKIVOGrid *Grid);
    void GridSaveSort(TDBKIVOGrid *Grid);

    // The stored layout row: false when there is none (or no connected database); RowHeight 20 when unset.
    bool ReadLayout(const QString &Key, const QString &Name, int &RowHeight, QString &Text);
    // Writes (edits or appends) the row; a failure is logged and leaves nothing half-written.
    void WriteLayout(const QString &Key, const QString &Name, int RowHeight, const QString &Text);
    // Deletes the logged-in user's layout row of Name.
    void DeleteLayout(const QString &Name);
    // Shows or hides the grid's sort glyph.
    void Sort(TDBKIVOGrid *Grid, bool Enable);

    // "USERSETTINGS\" + login name + "\LAYOUT" (the login name is empty when nobody is logged in).
    QString LayoutKey() const;
    // Whether the logged-in user may see purchase prices.
    bool CanSeePurchasePrices() const;

    // The popup menu: "in Zwischenablage &kopieren" (tag 5001), a separator, "Layout &Speichern" (2),
    // "Layout &Laden" (3), "Layout Löschen" (4), "Sichtbare Spalten" (5).
    QMenu *Popup() const { return FPopup; }
    // Before a menu shows: the layout items only for a till data grid with a RegistryKey.
    void OnPopup(QMenu *Menu);
    // A click of one of the items, acting on the grid the menu belongs to.
    void MenuItemClick(QAction *Item);

    // The visible-columns dialog the helper shows (the application's one, or the helper's own).
    void SetLayoutDialog(TfrmDbGridLayoutDialog *Dialog) { FLayoutDialog = Dialog; }
    TfrmDbGridLayoutDialog *LayoutDialog();

    QColor PrimaryRowColor() const { return FPrimaryRowColor; }
    QColor SecondaryRowColor() const { return FSecondaryRowColor; }

private:
    static TDBKIVOGrid *GridOf(QMenu *Menu);
    void HideDefaultColumns(TDBKIVOGrid *Grid);
    void ColumnPass(TDBKIVOGrid *Grid);
    void ResetToDefaults(TDBKIVOGrid *Grid);
    void ApplyStoredLayout(TDBKIVOGrid *Grid, const QString &Key, int RowHeight, QString Text);

    TDM1 &FDM;
    QMenu *FPopup = nullptr;
    QColor FPrimaryRowColor = Qt::white;
    QColor FSecondaryRowColor = QColor(0xF5, 0xF5, 0xF5);
    QPointer<TfrmDbGridLayoutDialog> FLayoutDialog;
    std::unique_ptr<TfrmDbGridLayoutDialog> FOwnDialog;
};

} // namespace kivo
