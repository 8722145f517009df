#pragma once
// TfrmPrint ("Bon drucken"): prints the till's documents through the tenant's report templates: receipts,
// cancelling receipts, payment vouchers, delivery notes, manual cash bookings, cash checks, Z closings, the
// receipt journal and the cash book. It offers the template, the printer, the tray and the copies, keeps these
// choices per user when asked to, prints without a printer dialog, previews, opens the designer for users with
// the right to edit print forms, and stamps drafts and training receipts.
//
// One instance lives for the whole run. Each entry point opens its data (TKIVOReportData), then shows the
// dialog or prints directly, and closes its data again. A template that is missing, cannot be read or is not of
// our format is reported (the message boxes of the data module) and nothing prints. After every print the
// company dataset is back on the current company.

#include "output/reportdata.h"
#include "platform/report/print/reportprinter.h"
#include "platform/report/report.h"
#include "ui/tools/kivo_globals.h"

#include <QDate>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace kivo {

class TDM1;
class TVEXAInfoPanel;
class TVEXAGlowButton;

class TfrmPrint : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrint(TDM1 &DataModule, QWidget *parent = nullptr);
    ~TfrmPrint() override;

    // IKIVOInterface
    void Translate();
    void FormCreate();
    void INIT(int Stage = 0);

    // ---- entry points -----------------------------------------------------------------------------------------
    void printReceipt(qint32 JournalId, bool ShowDialog, const QString &DefaultForm, const QString &DefaultPrinter,
                      bool DirectPrint, qint32 ValueOfCopies, bool PrintDraft);
    void printVoucher(qint32 JournalId, qint32 PayId, bool ShowDialog, const QString &DefaultForm,
                      const QString &DefaultPrinter, bool DirectPrint, qint32 ValueOfCopies);
    void printProtocol(qint32 RecId, TKIVOPosProtocolTyp PTyp, bool ShowDialog, const QString &DefaultForm,
                       const QString &DefaultPrinter, bool DirectPrint, qint32 ValueOfCopies);
    void printJournal(const QDate &FromDate, const QDate &ToDate, TKIVOPosProtocolTyp PTyp, bool ShowDialog,
                      const QString &DefaultForm, const QString &DefaultPrinter, bool DirectPrint,
                      qint32 ValueOfCopies);
    void printFinish(qint32 RecId, bool ShowDialog, const QString &DefaultForm, const QString &DefaultPrinter,
                     bool DirectPrint, qint32 ValueOfCopies);
    void printCashBook(const QDate &FromDate, const QDate &ToDate, const QDate &LastBookDate, double StartBalance,
                       double EndBalance, const QString &Periode, TKIVOPosProtocolTyp PTyp, bool ShowDialog,
                       const QString &DefaultForm, const QString &DefaultPrinter, bool DirectPrint,
                       qint32 ValueOfCopies);
    void printLieferschein(qint32 LieferscheinId, bool ShowDialog, const QString &DefaultForm,
                           const QString &DefaultPrinter, bool DirectPrint, qint32 ValueOfCopies);
    // The automatic lock: hides the form and closes preview, printer set-up and designer (unsaved designs go).
    void CloseWindow();

    // ---- handlers ---------------------------------------------------------------------------------------------
    void Print();
    void btnPreviewClick();
    void btnSetupClick();
    void btnEditClick();
    void cbForm2Change();
    void cbPrinterChange();
    void cbUserSettingsClick();

    // The report key, user value and document name of the current type.
    static QString ReportKey(TKIVOPosProtocolTyp Typ, bool IsCancelReceipt);
    static QString UserValueName(TKIVOPosProtocolTyp Typ, bool IsCancelReceipt);
    static QString DocumentName(TKIVOPosProtocolTyp Typ); // before the receipt number is put in
    static QString Caption(TKIVOPosProtocolTyp Typ);
    // The watermark of a finished page (" ** Trainingsbuchung" or " ** Druckvorschau").
    static void DrawWatermark(QPainter &Painter, const report::TPageGeometry &Page, bool Training);
    // Where the designer keeps its settings.
    static QString DesignerSettingsFile();

    // Print to this PDF file instead of a printer (printing to a file; empty: the printer).
    QString PrintToFile;
    // Shows a modal dialog (the form, the preview, the set-up, the designer); tests replace it.
    std::function<int(QDialog &)> ExecDialog = [](QDialog &d) { return d.exec(); };

    // ---- state (the form's fields) ----------------------------------------------------------------------------
    QString FMainKey;
    QString FSerialNumber;
    qint32 FSerialPosition = 0;
    QString FDefaultPrinter;
    qint32 FValueOfCopies = 1;
    bool FIsCancelReceipt = false;
    TKIVOPosProtocolTyp FProtocolTyp = ptNormal;
    bool FIsClose = false;
    bool FPrintDraft = false;
    qint32 FCashAccount = 1600;
    qint32 FCashRegisterNumber = 0;
    bool FTraining = false;
    QDate FBookStartDate, FBookLastBookDate, FBookEndDate;
    double FBookStartBalance = 0, FBookEndBalance = 0;
    QString FBookPeriode;
    QString FPeriode;
    QString FDocumentName;
    // what the last print did (empty: nothing went wrong)
    QString LastError;
    int PrintCount = 0;

    // ---- components -------------------------------------------------------------------------------------------
    TVEXAInfoPanel *mainPanel = nullptr;
    QComboBox *cbForm = nullptr;
    QComboBox *cbPrinter = nullptr;
    QComboBox *cbPrinterTrays = nullptr;
    QSpinBox *edCopyCount = nullptr;
    TVEXAGlowButton *btnEdit = nullptr;
    TVEXAGlowButton *btnSetup = nullptr;
    TVEXAGlowButton *btnPreview = nullptr;
    TVEXAGlowButton *btnPrint = nullptr;
    TVEXAGlowButton *btnClose = nullptr;
    QCheckBox *cbUserSettings = nullptr;

    TKIVOReportData &Data() { return *FData; }
    report::TReport &RechReport() { return FReport; }
    bool TemplateLoaded() const { return FTemplateLoaded; }

    // Closing the form keeps the user's choices (with the check box) and the check box's state.
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct TEntry
    {
        TKIVOPosProtocolTyp typ;
        bool showDialog;
        QString defaultForm, defaultPrinter;
        bool directPrint;
        qint32 copies;
        bool documentEntry; // receipts, vouchers and delivery notes: no direct print after a shown dialog
    };
    void Run(const TEntry &E);
    void LoadForms(const QString &DefaultForm);
    void ApplyDefaults();
    void LoadUserSettings();
    void SaveUserSettings();
    void Report(const QString &Text);
    bool PrepareReport();
    void Finish();

    TDM1 &FDM;
    std::unique_ptr<TKIVOReportData> FData;
    report::TReport FReport;
    report::TPrintSetup FSetup;
    bool FTemplateLoaded = false;
    QString FTemplateError;
    QPointer<QDialog> FChild; // the preview, printer set-up or designer while it is open
};

} // namespace kivo
