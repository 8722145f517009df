#pragma once
// TfrmManagerKassenjournal: the cash office's receipt journal ("Kassenjournal"). For a date range it shows one row
// per day with four sum pages for the selected day ("Übersicht"), the documents and lines of that day
// ("Tagesdetails") and this till's Z closings with their stored rows ("Kassenabschluss"). Its toolbar prints the
// day's or the range's journal or reprints a closing, cancels a till receipt, exports the range as CSV or .xls,
// exports the Austrian DEP and opens the DSFinV-K export of a closing. The page reads only; the cancellation goes
// through the booking engine.
//
// The main window borrows pnlMain and calls FormActivate and FormDeactivate. Queries and folds: TKIVOJournal;
// print text: TKIVOJournalPrint (office/journal). Database errors of loading reach the caller.
#include "core/forms/ikivomanagerhost.h"
#include "office/journal/kivojournal.h"
#include "office/journal/kivojournalprint.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace kivo {

class TVEXADBButton;

class TDM1;
class TDBKIVOGrid;
class TKIVOGridHelper;
class TKIVOKasse;
class IKIVOReceiptHost;

// The Austrian receipt export as the journal calls it (the till's RKSV signing object implements it; tests fake it).
class IKIVOJournalRksv
{
public:
    virtual ~IKIVOJournalRksv() = default;
    // Whether the till has booked its start receipt.
    virtual bool GetisFirst() = 0;
    virtual bool ExportDEP(const QDate &From, const QDate &To, const QString &FileName, QString &ErrorMessage) = 0;
};

class TfrmManagerKassenjournal : public QWidget
{
    Q_OBJECT
public:
    TfrmManagerKassenjournal(TDM1 &DataModule, IKIVOManagerHost &Host, QWidget *Parent = nullptr);
    ~TfrmManagerKassenjournal() override;

    // ---- what the program or tests set ----------------------------------------------------------------------
    IKIVOJournalRksv *Rksv = nullptr;             // none: the till's own signing object, when it has one
    IKIVOReceiptHost *ReceiptHost = nullptr;      // renders a closing for the receipt printer (none: the page's own)
    // The save dialog: answers the chosen file, empty when cancelled.
    std::function<QString(const QString &Title, const QString &Folder, const QString &Filter, const QString &Ext)>
        AskSaveFile;
    // The DSFinV-K dialog for a closing (default: TfrmExportDSFinVK, modal).
    std::function<void(qint32 ClosingId, const QString &Number, const QDate &From, const QDate &To)> ShowDSFinVK;

    // ---- components -----------------------------------------------------------------------------------------
    QWidget *pnlMain;
    QPushButton *btnPrintDayJournal, *btnPrintJournal, *btnCancelReceipt, *btnExport, *btnExportDEP,
        *btnExportDSFinVK, *btnRefresh, *btnCancel;
    // First, prior, next and last row of the list the active page shows.
    TVEXADBButton *btnFirst, *btnPrior, *btnNext, *btnLast;
    // Binds the navigation buttons to the list of the active page.
    void BindNavigation();
    QDateEdit *JournalDateFrom, *JournalDateTo;
    QComboBox *cbDatumRange;
    QTabWidget *mainPager, *viewPager, *finishPager;
    QWidget *pOverview, *pDetails, *pFinish;
    QLabel *lblNetto, *lblMwSt, *lblBrutto, *lblGezahlt;
    TDBKIVOGrid *gridKassenJournal, *gridPaySum, *gridPartGroupSum, *gridAgentSum, *gridCashSum, *gridDetails,
        *gridDetailPos, *gridFinish, *gridBooked, *gridCancel, *gridPartGroup, *gridAgent, *gridManual,
        *gridCheckCash;
    QTableWidget *gridSum;

    TKIVOJournal Journal;
    TKIVOJournalPrint Print;

    // ---- form state -----------------------------------------------------------------------------------------
    qint32 FCashRegisterNumber = 0;
    bool FIsJournalDateChange = true, FIsDetailDateChange = true, FIsFinishDateChange = true;
    QString FTemplate;
    QDate FFromDate, FToDate;

    // ---- life and handlers ----------------------------------------------------------------------------------
    void FormActivate();
    void FormDeactivate();
    void InitPages();
    void RefreshActivePage();
    void cbDatumRangeChange();
    void JournalDateFromChange();
    void JournalDateToChange();
    void mainPagerChange();
    void viewPagerChange();
    void viewPagerChanging();
    void btnRefreshClick();
    void btnCancelClick();
    void vtJournalAfterOpen();
    void vtDetailsAfterScroll();
    void qryFinishAfterScroll();
    void FillClosingSums();
    void gridKassenJournalCanSort();
    void gridFinishCanSort();

    // ---- actions --------------------------------------------------------------------------------------------
    void btnPrintDayJournalClick();
    void btnPrintJournalClick();
    void btnCancelReceiptClick();
    void btnExportClick();
    void btnExportDEPClick();
    void btnExportDSFinVKClick();
    void BuildJournalLayout();

private:
    void applyRangeChoice();
    void setFlags();
    bool rksvTill() const;
    IKIVOJournalRksv *rksv();
    void message(TKIVOPosDialogErrorTyp Typ, const QString &Text);
    bool ask(const QString &Text);
    void exportDataset(const QString &FileName, db::DataSet &Data);
    void updateTotals(const TJournalTotals &Totals);
    void bindDayTableEvents();

    TDM1 &FDM;
    IKIVOManagerHost &FHost;
    std::unique_ptr<TKIVOGridHelper> FGridHelper;
    std::unique_ptr<TKIVOKasse> KIVOKasse;
    std::unique_ptr<IKIVOJournalRksv> FOwnRksv;
    bool FActive = false;
};

} // namespace kivo
