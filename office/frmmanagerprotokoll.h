#pragma once
// TfrmManagerProtokoll ("Kassenprotokolle"): the manager page "Protokoll", a read-only list of the stored cash
// counts of every till of the tenant between two dates, each with the Z number of the closing that took it ("-"
// for none). The range is kept per user (KASSE / MANAGERPROTOCOL_FROM and _TO, whole seconds since 1970 of the
// date as it stands, no time-zone shift); the sort starts on the count's date at every activation and follows the
// column headers clicked, always one of the list's own columns.

#include "platform/db/query.h"

#include <QWidget>

#include <memory>

class QDateEdit;
class QTabWidget;

namespace kivo {

class TDBKIVOGrid;
class TDM1;
class TKIVOGridHelper;
class TVEXAInfoPanel;

class TfrmManagerProtokoll : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmManagerProtokoll(TDM1 &DataModule, QWidget *Parent = nullptr);
    ~TfrmManagerProtokoll() override;

    void FormActivate(QObject *Sender);
    void FormDeactivate(QObject *Sender);
    void DateFromChange();
    void DateToChange();
    // A click on the header of grid column Col.
    void gridTotalCanSort(int Col, bool &CanSort);
    // Loads the list when "Zählprotokoll" is the page shown.
    void pageProtocolChange();

    const QString &TotalSortField() const { return FTotalSortField; }
    bool TotalSortDescending() const { return FTotalSortDescending; }

    // Seconds since 1970 of a day's midnight as the date stands, and back.
    static qint64 DateToSeconds(const QDate &Day);
    static QDate SecondsToDate(qint64 Seconds);

    QWidget *pnlMain = nullptr;
    TVEXAInfoPanel *pnlInfo = nullptr;
    QTabWidget *pageProtocol = nullptr;
    QWidget *pTotal = nullptr;
    QWidget *pArticle = nullptr;
    QWidget *pNumbers = nullptr;
    TDBKIVOGrid *gridTotal = nullptr;
    QDateEdit *DateFrom = nullptr;
    QDateEdit *DateTo = nullptr;
    db::Query qryTotalProtocol;

private:
    TDM1 &DM;
    std::unique_ptr<TKIVOGridHelper> FGridHelper;
    QString FTotalSortField = QStringLiteral("END_DATUM");
    bool FTotalSortDescending = false;
};

} // namespace kivo
