/*
 * Lets the user tick which grid columns are visible and writes the choice back to the grid.
 * FillList remembers the grid and builds one item per offered column, each carrying its column
 * number; BitBtn1Click later walks these items and shows or hides the columns by that number. The
 * grid must therefore stay alive, with its columns in the same order, from filling to applying.
 * Cancelling leaves it untouched.
 */
#include "core/forms/frmdbgridlayoutdialog.h"

#include "ui/dbkivogrid.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Item data slot for the grid column number. Skipped columns make list rows and columns differ: if
// column 2 has a negative tag, column 3 sits in row 1.
constexpr int kColumnRole = Qt::UserRole + 1;
// Last resort when neither the grid nor its default states give a positive width.
constexpr int kFallbackWidth = 64;

// The width a column had in the grid's default states, 0 when unknown.
int DefaultWidth(const TDBKIVOGrid *Grid, int Col)
{
    // Four parts separated by '#', the second holding the widths: with "a#20,80,60#b#c", column 2
    // gets 60. Text that is not a number gives 0 as well.
    const QStringList parts = Grid->KIVOColumnStates().split(u'#');
    if (parts.size() != 4)
        return 0;
    const QStringList widths = parts[1].split(u',');
    // the default states were taken when the reference order was the grid's order from column 0
    return Col < widths.size() ? widths[Col].trimmed().toInt() : 0;
}

} // namespace

TfrmDbGridLayoutDialog::TfrmDbGridLayoutDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDbGridLayoutDialog"));
    setWindowTitle(QStringLiteral("sichtbare Spalten"));
    setMinimumSize(245, 340);
    // Without a screen the pointer is null and no upper limit is set.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setMaximumSize(screen->availableSize());
    resize(280, 420);

    auto *lay = new QVBoxLayout(this);
    lblHeadline = new QLabel(QStringLiteral("Sichtbare Spalten"), this);
    QFont f = lblHeadline->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    lblHeadline->setFont(f);
    lblText = new QLabel(QStringLiteral("Spalten Anzeigen oder Verbergen"), this);
    lstColumns = new QListWidget(this);
    lstColumns->setObjectName(QStringLiteral("lstColumns"));
    lay->addWidget(lblHeadline);
    lay->addWidget(lblText);
    lay->addWidget(lstColumns, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Übernehmen"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Abbrechen"), this);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    lay->addLayout(buttons);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmDbGridLayoutDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDbGridLayoutDialog::FillList(TDBKIVOGrid *Grid)
{
    // Stored before the null check, so after a null grid the list is empty and applying merely
    // closes the dialog.
    FGrid = Grid;
    lstColumns->clear();
    if (!Grid)
        return;
    // Column 0 is not offered. The model counts its fields without it, so grid column 1 belongs to
    // field 0.
    for (int col = 1; col < Grid->ColCount(); ++col) {
        if (Grid->ColumnTag(col) < 0)
            continue; // never shown, never offered (purchase prices without the right)
        QString caption = Grid->ColumnHeader(col);
        // The field's label takes precedence over the current header, and applying writes it back
        // as the header.
        if (const db::Field *field = Grid->GridModel()->FieldOf(col - 1))
            caption = field->DisplayLabel();
        auto *item = new QListWidgetItem(caption, lstColumns);
        // Without the editable flag the user can change the check but not the text, which later
        // becomes the header.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // a column of width 0 takes no room on screen: it is offered as hidden
        const bool shown = !Grid->IsHiddenColumn(col) && Grid->ColWidth(col) > 0;
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
        item->setData(kColumnRole, col);
    }
}

void TfrmDbGridLayoutDialog::UpdateTable(TDBKIVOGrid *Grid)
{
    // Filled anew on each call, so checks left over from a cancelled run are dropped.
    FillList(Grid);
    exec();
}

void TfrmDbGridLayoutDialog::BitBtn1Click()
{
    if (FGrid) {
        for (int i = 0; i < lstColumns->count(); ++i) {
            const QListWidgetItem *item = lstColumns->item(i);
            const int col = item->data(kColumnRole).toInt();
            if (item->checkState() == Qt::Checked) {
                int width = FGrid->ColWidth(col); // the remembered width
                // A width of 0 would leave a checked column invisible. With a default of 80 it
                // gets 80, with an unknown default 64; a column already 150 wide keeps 150.
                if (width <= 0)
                    width = DefaultWidth(FGrid, col) > 0 ? DefaultWidth(FGrid, col) : kFallbackWidth;
                FGrid->UnHideColumn(col);
                FGrid->SetColWidth(col, width);
            } else {
                FGrid->HideColumn(col);
            }
            // Done for hidden columns too, so their header is right when they are shown again.
            FGrid->SetColumnHeader(col, item->text());
        }
    }
    accept();
}

} // namespace kivo
