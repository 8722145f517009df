#pragma once
// TfrmZahlung ("Zahlung", head line "Zahlvorgang"): the modal payment dialog of the till. It shows the amount to
// pay of the current till receipt, or of the back-office document the invoice payment mode loaded into the same
// datasets (invoice, credit note, purchase invoice), takes the payment method and the tendered amount, works out
// the change, lets a permitted user give a receipt discount (a document: cash discount "Skonto" or a partial
// payment), runs the RKSV and drawer-cash checks and asks its host (the sales window) to book. The host prints,
// opens the drawer and starts the next receipt.
//
// Amounts are compared in whole cents. Refusals are messages of the data module's frmDialog and leave the dialog
// open with its input unchanged; one showing books at most once. Closing without a booking removes the discount
// given in the dialog (and a nil receipt's special line).

#include "core/kivocodes.h"
#include "sales/frmmain.h"
#include "sales/ipaymenthost.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QWidget;

namespace kivo {

class TDM1;
class TVEXAEdit;
class TVEXAButton;
class TVEXAGroupBox;

class TfrmZahlung : public QDialog
{
    Q_OBJECT
public:
    // The tags of the payment-method buttons (SelectPaymentMethod).
    enum TMethodTag { tagCash = 1, tagCashMatching, tagCheck, tagEcCard, tagOrdavi, tagCreditCard };
    // The tags of the number pad (KeyClick): "0", "00", ",", the digits "1" to "9" from padDigit1 on, "C", "+",
    // "-" and "EINGABE". A banknote button's tag is tagBanknote + its value in whole units (9005 .. 9200).
    enum TPadTag {
        padDigit0 = 1,
        padDoubleZero = 2,
        padComma = 3,
        padDigit1 = 4,
        padClear = 13,
        padPlus = 14,
        padMinus = 16,
        padEnter = 17,
        tagBanknote = 9000
    };
    // The method the dialog opens with and remembers (the settings' radio group rgPayment): cash, exact cash, EC
    // card (and the other cards), cheque.
    enum TPaymentChoice { pcCash = 0, pcCashMatching = 1, pcCard = 2, pcCheque = 3 };
    // How a receipt discount is given (the settings' radio group rgDiscount): the line prices recalculated, a
    // discount in every line, one discount line.
    enum TGlobalDiscount { gdRecalculate = 0, gdEveryLine = 1, gdOneLine = 2 };
    // How a document is settled (PayTyp), stored as its STADIUM: not decided yet, paid in part, paid with a
    // discount or cash discount, paid in full.
    enum TPayTyp : qint32 {
        ptyUndecided = -1,
        ptyPartial = stTeilzahlung,
        ptyDiscount = stBezahltSkonto,
        ptyFull = stBezahlt
    };

    TfrmZahlung(TDM1 &DM, IPaymentHost &Host, QWidget *Parent = nullptr);
    ~TfrmZahlung() override;

    // ---- properties set by the opener before ShowModal ----------------------------------------------------
    bool IsInvoice() const { return FIsInvoice; }
    void SetIsInvoice(bool Value) { FIsInvoice = Value; }
    // The method the dialog opens with (a TPaymentChoice); overwritten by the chosen method.
    qint32 PaymentChoice() const { return FPaymentChoice; }
    void SetPaymentChoice(qint32 Value) { FPaymentChoice = Value; }
    // How a receipt discount is given (a TGlobalDiscount).
    qint32 Globaldiscount() const { return FGlobaldiscount; }
    void SetGlobaldiscount(qint32 Value) { FGlobaldiscount = Value; }
    void SetChangePayCaption(bool Value) { FChangePayCaption = Value; }
    bool IsNilReceipt() const { return FIsNilReceipt; }
    void SetIsNilReceipt(bool Value) { FIsNilReceipt = Value; }
    TKIVOPosReceiptType ReceiptType() const { return FReceiptType; }
    void SetReceiptType(TKIVOPosReceiptType Value) { FReceiptType = Value; }
    double Difference() const { return FDifference; }

    // ---- state, for the opener and tests -------------------------------------------------------------------
    // The ZAHLART code of the chosen method, sign-extended (TZahlart).
    qint32 PaymentMethod() const { return qint32(qint8(FPaymentMethod)); }
    qint32 PayTyp() const { return FPayTyp; }
    double ToPay() const { return FToPay; }
    double ChangeMoney() const { return FChangeMoney; }
    double DiscountPercent() const { return FDiscountPercent; }
    double DiscountValue() const { return FDiscountValue; }
    QString MethodText() const { return FMethodText; }
    // The texts of the amount panels as shown (without markup) and whether the change is shown in red.
    QString TotalText() const;
    QString ChangeText() const;
    bool ChangeIsRed() const { return FChangeRed; }

    // ---- operations ----------------------------------------------------------------------------------------
    void INIT(TInitStage Stage);
    void Translate();
    int ShowModal();
    void CloseWindow();
    void FormShow();
    void FormClose();
    // Tag: a TMethodTag.
    void SelectPaymentMethod(int Tag);
    void KeyClick(int Tag);
    void edPayedChange();
    void edDiscountChange(TVEXAEdit *Sender);
    void ApplyDiscount();
    void RefreshTotal();
    void ResetDiscount();
    // The Enter key in one of the three amount fields.
    void edPayedKeyPress(TVEXAEdit *Sender);
    void btnApplyClick();
    bool CheckCashBalance(double Amount);
    void btnPrintClick();
    // Closes with the result; the clean-up of FormClose runs first.
    void done(int Result) override;

    // ---- components ----------------------------------------------------------------------------------------
    QLabel *lblHead = nullptr;
    QLabel *pnlTotalAmount = nullptr;
    QLabel *pnlPaymentMethod = nullptr;
    QWidget *pnlPayed = nullptr;
    QLabel *lblPayedCurrency = nullptr;
    TVEXAEdit *edPayed = nullptr;
    QLabel *pnlChange = nullptr;
    QLabel *lblChangeCaption = nullptr;
    TVEXAEdit *edDiscountPercent = nullptr;
    TVEXAEdit *edDiscountValue = nullptr;
    QWidget *pnlDiscountValue = nullptr;
    QLabel *lblDiscountCurrency = nullptr;
    QLabel *lblDiscountPercentCaption = nullptr;
    QLabel *lblDiscountValueCaption = nullptr;
    QLabel *lblConditions = nullptr;
    QLabel *lblPayInfo = nullptr;
    TVEXAGroupBox *gbChangeItems = nullptr;
    TVEXAGroupBox *gbGivenMoney = nullptr;
    TVEXAGroupBox *gbNumericBtn = nullptr;
    TVEXAButton *btnCash = nullptr;
    TVEXAButton *btnCashMatching = nullptr;
    TVEXAButton *btnCheck = nullptr;
    TVEXAButton *btnEcCard = nullptr;
    TVEXAButton *btnOrdavi = nullptr;
    TVEXAButton *btnCreditCard = nullptr;
    TVEXAButton *btnApply = nullptr;
    TVEXAButton *btnAbort = nullptr;
    TVEXAButton *btnPrint = nullptr;
    QList<TVEXAButton *> PadButtons;      // Tags 1 to 17 (15 unused)
    QList<TVEXAButton *> BanknoteButtons; // Tags 9005 .. 9200

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void BuildForm();
    TTillSettings *Settings() const;
    double T() const; // BSUMME of the header
    double NetTotal() const;
    qint32 Quelle() const;
    double UserMaxDiscount() const;
    bool HasDiscountRight() const;
    QString Money(double Value) const;
    void SetPanel(QLabel *Panel, const QString &Text, bool Red = false);
    void SetPayed(double Value);
    void InsertText(TVEXAEdit *Edit, const QString &Text);
    void AddBanknote(int Value);
    void SetDiscountFieldsEnabled(bool Value);
    void SetEntryEnabled(bool Payed, bool Discount, bool PadAndNotes);
    void DisplayStep(int Step);
    bool AskQuestion(const QString &Text, TKIVOPosDialogType Typ, TKIVOPosDialogResult &Result);
    void ShowError(const QString &Text, TKIVOPosDialogErrorTyp Typ = peError);
    TVEXAEdit *FocusedAmountField() const;
    void TryFocus(QWidget *W);
    void edPayedExit(QWidget *Next);
    QString DiscountText() const;
    bool IsCardOrCheque() const;

    TDM1 &DM;
    IPaymentHost &Host;

    quint8 FPaymentMethod = 1;
    qint32 FPayTyp = ptyUndecided;
    double FToPay = 0;
    double FDifference = 0;
    double FChangeMoney = 0;
    double FAmount = 0;
    double FDiscountPercent = 0;
    double FDiscountValue = 0;
    double FPayed = 0;
    qint32 FLastCustomerDisplay = 0;
    bool FIsDiscountChange = false;
    bool FIsInvoice = false;
    qint32 FPaymentChoice = pcCash;
    qint32 FGlobaldiscount = gdRecalculate;
    bool FChangePayCaption = false;
    bool FIsNilReceipt = false;
    TKIVOPosReceiptType FReceiptType = ntNormal;
    QString FMethodText = QStringLiteral("BAR");
    int FAbortResult = QDialog::Rejected;
    bool FChangeRed = false;
    bool FClosing = false;
    bool FBookingDone = false; // this showing has booked (all input stays disabled)
    int FInChange = 0;         // nesting of the field handlers while the dialog writes a field itself
};

} // namespace kivo
