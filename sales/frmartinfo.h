#pragma once
// TfrmArtInfo: the article information ("Artikel-Informationen"). It shows the data of the one article whose
// number or barcode equals the input exactly: texts, type, storage place, trade group, unit and dimensions, the
// net and gross price of the price level, the price agreed for the receipt's customer and, on F9 for users with
// the right, the purchase price. It changes nothing. One instance lives for the whole run (the sales window's);
// the window calls GetInfo first and shows it only for exactly one match.

#include "platform/db/query.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kivo {

class TDM1;
class TfrmMain;

class TfrmArtInfo : public QDialog
{
    Q_OBJECT
public:
    TfrmArtInfo(TDM1 &DM, TfrmMain &Main, QWidget *Parent = nullptr);

    const QString &InputText() const { return FInputText; }
    void SetInputText(const QString &Value); // also fills edInput
    qint32 PriceLevel() const { return FPriceLevel; }
    void SetPriceLevel(qint32 Value) { FPriceLevel = Value; }
    qint32 KundenId() const { return FKundenId; }
    void SetKundenId(qint32 Value) { FKundenId = Value; }

    // Looks the input edit's text up; fills the customer-price labels; the number of articles found.
    int GetInfo();
    // The error dialog for a lookup that found no article or more than one (Found 0 or above 1).
    void ReportMatches(int Found);
    // P x (rate + 100) / 100 with the rate of tax code 1, 2 or 3, else of tax code 0; unrounded.
    double GrossOf(qint32 TaxCode, double Price) const;
    // The price agreed for KundenId (customer price, type 3): exactly one row gives its PREIS, anything else 0.
    double GetCustomerPrice(qint32 ArticleId);
    // F9: shows or hides the purchase price, only for users with the right to see purchase prices.
    void ShowPurchasePrice(bool Show);
    bool PurchasePriceShown() const;

    int ShowModal();
    void FormActivate();
    void FormClose();
    void INIT();
    void Translate() {}
    // Enter in the input edit.
    void edInputEnter();
    // Runs while the dialog is showing modally (tests drive it from here).
    std::function<void(TfrmArtInfo &)> OnShown;

    // The value shown for a field of the lookup ("ARTNUM", "NETTOPREIS", …) and the customer prices.
    QString ShownValue(const QString &Field) const;
    QLabel *lblKdNetto = nullptr;
    QLabel *lblKdBrutto = nullptr;
    QLabel *lblEKPreis = nullptr; // "EK-Preis:"
    QLabel *dbEKPreis = nullptr;  // its value
    QLineEdit *edInput = nullptr;
    QPushButton *btnClose = nullptr;
    QPlainTextEdit *mmoLangname = nullptr;
    db::Query qryInfo;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QString Money(double Value) const;
    void FillFields();
    TDM1 &DM;
    TfrmMain &FMain;
    QString FInputText;
    qint32 FPriceLevel = 1;
    qint32 FKundenId = -1;
    QList<QPair<QString, QLabel *>> FValues; // field name, label showing it
};

} // namespace kivo
