#pragma once
// TfrmPlz: the postcode and town directory ("Postleitzahlen und Orte") on the table PLZ. The address dialog opens
// it through LocateData, which places the list on the given postcode, town or dialling code and shows it modally;
// after the modal result OK, Land, plz, Ort and Vorw hold the row chosen. The grid is editable: rows can be added,
// changed and stored; new rows take the tenant's country (REGISTRY "MAIN" / "LAND", default "DE").

#include "platform/db/query.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTimer;

namespace kivo {

class TDM1;
class TDBKIVOGrid;
class TKIVOGridHelper;

class TfrmPlz : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPlz(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmPlz() override;

    // Positions the directory on the first hit of: postcode exact, postcode as prefix, town exact, town as
    // prefix, dialling code exact, dialling code as prefix (case-insensitive), then shows it modally.
    int LocateData(const QString &Plz, const QString &Ort, const QString &Vorwahl);
    // Opens the list with the filter field's text and the sort, without showing the dialog.
    void OpenList(const QString &SortField, bool Descending = false);
    // The row LocateData places on, in the order above; false leaves the cursor where it is.
    static bool LocateRow(db::DataSet &List, const QString &Plz, const QString &Ort, const QString &Vorwahl);
    void ApplyFilter();
    void btnApplyClick();
    void FormClose();

    const QString &Land() const { return FLand; }
    const QString &plz() const { return FPlz; }
    const QString &Ort() const { return FOrt; }
    const QString &Vorw() const { return FVorw; }
    // Runs while the dialog is showing modally (tests drive it from here).
    std::function<void(TfrmPlz &)> OnShown;

    TDBKIVOGrid *grdPlz = nullptr;
    QLineEdit *edFilter = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnClose = nullptr;
    db::Query qryPlz;

public Q_SLOTS:
    void done(int Result) override;

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void Timer();
    TDM1 &DM;
    std::unique_ptr<TKIVOGridHelper> FGridHelper;
    QString FLand, FPlz, FOrt, FVorw;
    QString FSortField = QStringLiteral("plz");
    int FTimerCount = 0;
    bool FGridReady = false;
    QTimer *FTimer = nullptr;
};

} // namespace kivo
