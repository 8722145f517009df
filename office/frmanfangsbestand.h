#pragma once
// TfrmAnfangsbestand: the small modal dialog of the cash book that books the opening balance of a year. It shows
// last year's end balance and proposes it as the opening balance; a different amount is refused (the cash is
// corrected by a manual booking instead). Modal results: 1 "Übernehmen" accepted, 2 refused, 3 "Schließen".
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivo {

class IKIVOMessageDialog;
class TVEXAEdit;
class TVEXAInfoPanel;

class TfrmAnfangsbestand : public QDialog
{
    Q_OBJECT
public:
    enum TResult { mrOk = 1, mrCancel = 2, mrAbort = 3 };

    // Messages: the dialog that shows the refusal (may be null: nothing is shown).
    TfrmAnfangsbestand(IKIVOMessageDialog *Messages, QWidget *Parent = nullptr);

    // Fills the rows for Year with last year's balance and the currency.
    void Fill(qint32 Year, double LastYearBalance, const QString &Currency);

    void FormShow();
    void btnApplyClick();

    TVEXAInfoPanel *pnlMain;
    QLabel *Label3, *Label4, *Label7, *Label6, *Label8;
    TVEXAEdit *edAnfangsbestand;
    QLineEdit *BuchText;
    QPushButton *btnApply, *btnClose;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    IKIVOMessageDialog *FMessages;
    double FSaldo = 0;
};

} // namespace kivo
