#pragma once
// TfrmVorgangszahlung: the document payment dialog ("Vorgang bezahlen"). The cashier picks an open back-office
// invoice ("RE"), credit note ("GS") or purchase invoice ("EK") by its document number, typed or taken from the
// list; after the modal result OK, DocumentNumber, RecId and Source describe it. The list's statement lives in
// core/kivodocuments.h. One instance lives for the whole run (the sales window's VorgangszahlungForm).

#include "platform/db/query.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivo {

class TDM1;
class TDBKIVOGrid;

enum TPayType { ptInvoice, ptDeliveryNote };

class TfrmVorgangszahlung : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmVorgangszahlung(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmVorgangszahlung() override;

    TPayType PayType() const { return FPayType; }
    void SetPayType(TPayType Value);
    const QString &DocumentNumber() const { return FDocumentNumber; }
    void SetDocumentNumber(const QString &Value) { FDocumentNumber = Value; }
    qint32 RecId() const { return FRecId; }
    qint32 Source() const { return FSource; }

    int ShowModal();
    void FormShow();
    // A kind button (Tag 1 invoices, 2 credit notes, 3 purchase invoices).
    void FilterClick(int Tag);
    // Searches the list for the number field's text; false (with the message) when it is not there.
    bool FindDocument();
    // btnApply and F12: the search, and OK when it succeeded.
    void btnApplyClick();
    // A header click: the list read again in the grid's order.
    void SortList();
    qint32 LastFilterButton() const { return FLastFilterButton; }
    // Runs while the dialog is showing modally (tests drive it from here).
    std::function<void(TfrmVorgangszahlung &)> OnShown;

    QLabel *lblHead = nullptr;
    QLabel *lblHeadText = nullptr;
    QPushButton *btnInvoice = nullptr;
    QPushButton *btnDiscount = nullptr;
    QPushButton *btnPurchase = nullptr;
    TDBKIVOGrid *gridJournal = nullptr;
    QLineEdit *edDocumentNumber = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnAbort = nullptr;
    db::Query qryJournal;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void OpenList();
    void RowChanged();
    TDM1 &DM;
    TPayType FPayType = ptInvoice;
    QString FDocumentNumber;
    qint32 FRecId = -1;
    qint32 FSource = -1;
    qint32 FLastFilterButton = 1;
    QString FSortField = QStringLiteral("RDATUM");
    bool FSortDescending = true;
};

} // namespace kivo
