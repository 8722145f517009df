#pragma once
// TfrmPrintPreview: shows a receipt or voucher text rendered in preview mode (TKIVOReceipt::ReceiptString) in a
// fixed-pitch font, so the cashier sees what the receipt printer would print without the printer codes. The
// sales screen creates it per preview, fills it, shows it modally and frees it.

#include <QDialog>
#include <QString>

class QFontDialog;
class QPlainTextEdit;

namespace kivo {

class TVEXAInfoPanel;
class TVEXAGlowButton;

class TfrmPrintPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintPreview(QWidget *parent = nullptr);

    // The text, one memo line per receipt line (CR LF or LF); trailing blanks stay.
    const QString &ReceiptString() const { return FReceiptString; }
    void SetReceiptString(const QString &Value);
    // Single-byte receipt text (Windows-1252).
    void SetReceiptString(const QByteArray &Value);

    void FormCreate();
    void FormKeyPress(char Key);
    void btnCloseClick();
    void btnSelectFontClick();

    TVEXAInfoPanel *pnlMain = nullptr;
    QPlainTextEdit *memo = nullptr;
    TVEXAGlowButton *btnClose = nullptr;
    TVEXAGlowButton *btnSelectFont = nullptr;
    QFontDialog *FontDialog = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString FReceiptString;
};

} // namespace kivo
