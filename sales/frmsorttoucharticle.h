#pragma once
// TfrmSortTouchArticle ("Schnellzugriff sortieren"): the order of the quick-access categories and of the article
// buttons within each. One tab per category (tabs are dragged to reorder the categories); the grid on the active
// tab lists that category's buttons, moved with the mouse or Ctrl+Up / Ctrl+Down. Changing the tab saves the order
// shown so far; "Speichern" and Ctrl+S save and close (accepted), "Schließen" and Esc close (rejected).
//
// Saving writes ARTIKEL_SCHNELLZUGRIFF.SORT (1, 2, 3 … in the grid's order) and WARENGRUPPEN.SORT (the tab's index
// from 0) in one unit of work: a failed save shows the database error, keeps the stored order as it was and keeps
// the dialog open. Buttons of other tills are neither shown nor sorted unless the till shares its articles.

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace kivo {

class TDM1;
class TVEXAPageControl;

class TfrmSortTouchArticle : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSortTouchArticle(TDM1 &DM, QWidget *Parent = nullptr);

    // The till whose pad is sorted (the queries take the till from the settings object, which is the same).
    qint32 CashRegisterId = 0;

    // The grid's columns: the drag picture, "Artikel Nr.", "Kategorie", "Bezeichnung" and the hidden REC_ID.
    enum TColumn { colDrag, colArtNum, colCategory, colCaption, colId, colCount };

    // Fills the tabs and the first tab's grid (also on showing the dialog).
    void Activate();
    // The buttons of the active tab's category into the grid.
    void LoadCategoryArticles();
    // Writes the order shown; false (and the error shown) when the database refused it.
    bool SaveSortOrder();
    // Moves the grid's current row one up (-1) or down (+1).
    void MoveCurrentRow(int Delta);

    TVEXAPageControl *pager;
    QTableWidget *grid;
    QPushButton *btnSave;
    QPushButton *btnClose;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void pagerChange(int Index);
    void ResetGrid(bool RemovePages);
    void SaveAndClose();

    TDM1 &FDM;
    int FShownPage = -1;
    bool FLoading = false;
};

} // namespace kivo
