#pragma once
// TfrmExportDSFinVK: the modal dialog in which a manager exports the closing selected in the receipt journal or the
// journal's date range as DSFinV-K files, optionally with the TSE's TAR export of the matching transactions. The
// journal sets the four properties, shows it modally and frees it. Messages go through the data module's message
// dialog; the folder choice is kept in REGISTRY (TSE_JOURNALEXPORT under the till's main key) after a success.

#include "office/dsfinvk/dsfinvkjobs.h"

#include <QCheckBox>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kivo {
class TVEXAInfoPanel;
class TVEXAToolPanel;
class TVEXAToolbutton;
class IKIVOMessageDialog;
class TKIVOClients;
namespace db {
class Connection;
}
} // namespace kivo

namespace kivo::office::dsfinvk {

// What the dialog needs of the running till.
struct ExportDialogContext
{
    db::Connection *Connection = nullptr;
    TKIVOClients *Clients = nullptr;        // REGISTRY of the folder choice
    IKIVOMessageDialog *Messages = nullptr; // the data module's message dialog
    QString CashRegisterMainKey;            // "KASSE" + till number
    bool UseTSE = false;
    QString TSEMount;
    QString TSEKassenId; // the client id the TSE layer records under
    IDSFinVKTse *Tse = nullptr;
};

class TfrmExportDSFinVK : public QDialog
{
    Q_OBJECT
public:
    TfrmExportDSFinVK(const ExportDialogContext &Context, QWidget *parent = nullptr);

    int KassenabschlussId = 0;
    QString AbschlussNummer;
    QDate AbschlussVon;
    QDate AbschlussBis;

    // Components.
    TVEXAInfoPanel *pnlMain = nullptr;
    QCheckBox *cbExportAbschluss = nullptr;
    QCheckBox *cbExportDatum = nullptr;
    QCheckBox *cbExportTSE = nullptr;
    QLabel *Label16 = nullptr;
    QLineEdit *deExportPfad = nullptr;
    QToolButton *deExportPfadBrowse = nullptr;
    TVEXAToolPanel *pnlToolEinrichten = nullptr;
    TVEXAToolbutton *VEXAToolbutton1 = nullptr;
    TVEXAToolbutton *btnExport = nullptr;

    void FormShow();
    void cbExportAbschlussClick();
    void cbExportDatumClick();
    void btnExportClick();
    void ExportTSETransactions(const QString &ExportFolder);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void message(int Typ, const QString &Text);
    ExportDialogContext FContext;
};

} // namespace kivo::office::dsfinvk
