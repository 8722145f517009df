#pragma once
// TfrmDbGridLayoutDialog: the visible-columns dialog of the till's data grids. It lists the columns a user may
// show (tag not negative) with a check box each; "Übernehmen" shows the checked and hides the unchecked
// columns. The layout is not stored here: "Layout Speichern" of the grid's popup does that.
//
// The application keeps one instance for the whole run; UpdateTable fills it and shows it modally.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace kivo {

class TDBKIVOGrid;

class TfrmDbGridLayoutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDbGridLayoutDialog(QWidget *parent = nullptr);

    QLabel *lblHeadline = nullptr;
    QLabel *lblText = nullptr;
    QListWidget *lstColumns = nullptr;
    QPushButton *BitBtn1 = nullptr; // "Übernehmen"
    QPushButton *BitBtn2 = nullptr; // "Abbrechen"

    // Fills the list from the grid and shows the dialog modally.
    void UpdateTable(TDBKIVOGrid *Grid);
    // Fills the list only (UpdateTable's first half).
    void FillList(TDBKIVOGrid *Grid);
    // Applies the checks to the grid and closes.
    void BitBtn1Click();

private:
    TDBKIVOGrid *FGrid = nullptr;
};

} // namespace kivo
