#pragma once
// TfrmGeparkteBons: the parked receipts ("Geparkte Bons"). It lists the receipts parked by the cashier (or, with
// the right, by everyone; in Germany those of this till), takes one over as the till's receipt, aborts one with a
// reason and prints a draft of one; outside Germany it also moves single lines of this till's parked receipts
// into the till's current empty receipt. The writes that other tills may race for are claims (sales/
// parkedreceipts.h). One instance lives for the whole run (the sales window's); it is shown modally while the
// till's receipt has no lines.

#include "platform/db/memtable.h"
#include "platform/db/query.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace kivo {

class TDM1;
class TDBKIVOGrid;
class TfrmMain;
class TVEXAGroupBox;

class TfrmGeparkteBons : public QDialog
{
    Q_OBJECT
public:
    TfrmGeparkteBons(TDM1 &DM, TfrmMain &Main, QWidget *Parent = nullptr);
    ~TfrmGeparkteBons() override;

    // Set by the opener.
    qint32 CashRegisterNumber() const { return FCashRegisterNumber; }
    void SetCashRegisterNumber(qint32 Value) { FCashRegisterNumber = Value; }
    qint32 UserId() const { return FUserId; }
    void SetUserId(qint32 Value) { FUserId = Value; }
    qint32 RecordId() const { return FRecordId; } // the till's current empty receipt
    void SetRecordId(qint32 Value) { FRecordId = Value; }
    bool ShowInside() const { return FShowInside; }
    void SetShowInside(bool Value) { FShowInside = Value; }
    // Read by the opener after OK: single lines were moved into the current receipt.
    bool IsTransferPosition() const { return FIsTransferPosition; }

    // FormShow, the modal loop, then the closing clean-up.
    int ShowModal();
    void FormShow();
    void FormClose();
    void FormDeactivate();
    void CloseWindow();
    void INIT();
    void Translate() {}

    void btnAllReceiptsClick();
    void btnApplyClick();
    void btnDeleteClick();
    void btnPrintDraftClick();
    void btnSplitClick();
    void btnPosApplyClick();
    // Chooses the current line of the line list for moving; false when it was not chosen.
    bool SelectPosition();
    // Gives the current chosen line back.
    void UnselectPosition();
    // Whether the line FPosRecordId can no longer be chosen.
    bool IsPositionTaken();
    // Moves the chosen lines into the current receipt; false when nothing was moved.
    bool TransferPositions();
    // Frees the chosen lines when nothing was moved.
    void ReleaseSelection();
    bool ShowsAllReceipts() const { return FIsShowAllReceipt; }

    // Runs while the dialog is showing modally (tests drive it from here).
    std::function<void(TfrmGeparkteBons &)> OnShown;
    // Asks the reason of an abort (tests answer it); false: cancelled. Unset: the input dialog.
    std::function<bool(QString &Reason)> AskReason;

    QLabel *lblHead = nullptr;
    TVEXAGroupBox *grpReceipts = nullptr;
    TVEXAGroupBox *grpItems = nullptr;
    TVEXAGroupBox *grpSelected = nullptr;
    TDBKIVOGrid *grdReceipts = nullptr;
    TDBKIVOGrid *grdItems = nullptr;
    TDBKIVOGrid *grdSelected = nullptr;
    QLabel *lblSelectetPosition = nullptr;
    QPushButton *btnAllReceipts = nullptr;
    QPushButton *btnPrintDraft = nullptr;
    QPushButton *btnSplit = nullptr;
    QPushButton *btnPosApply = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnClose = nullptr;
    db::Query qryJournal;
    db::Query qryItems;
    db::MemTable qrySelectetItems;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    enum TSplitMode { smChoose, smGiveBack };
    void OpenReceipts();
    void OpenItems();
    void RefreshLists();
    void ReceiptChanged();
    void EnableButtons();
    void SetSplitMode(TSplitMode Mode);
    void ExpandSelection(bool On);
    void DropSelectionOf(qint32 JournalId);
    QList<qint32> SelectedIds() const;
    bool AskCollectReceipt();
    bool Germany() const;
    bool Can(qint32 Modul) const;
    bool OwnTill() const;
    void ShowError(const QString &Text);
    bool AskYesNo(const QString &Text);

    TDM1 &DM;
    TfrmMain &FMain;
    qint32 FCashRegisterNumber = 0;
    qint32 FUserId = -1;
    qint32 FRecordId = -1;
    bool FShowInside = false;
    bool FIsTransferPosition = false;
    bool FIsShowAllReceipt = false;
    qint32 FCustomerId = -2;
    qint32 FPosRecordId = -1;
    QString FSortField = QStringLiteral("RDATUM");
    bool FSortDescending = true;
    QString FItemsSortField = QStringLiteral("MENGE");
    bool FItemsSortDescending = false;
    TSplitMode FSplitMode = smChoose;
    bool FClosed = true;
};

} // namespace kivo
