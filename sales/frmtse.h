#pragma once
// TfrmTSE: the TSE set-up dialog ("Einstellung TSE") of a German till. It checks a drive for a TSE and runs its
// self test, sets up a new TSE with the admin PIN and PUK the user chooses, registers the till as a client of a
// TSE already set up, sets the TSE's time, keeps the export folder and the export switch of the closings, shows
// the TSE's data and writes the set-up protocol, which it then opens.
//
// Opened from the sales window's menu "Einstellungen TSE (DE)" and by the start-up TSE check, which sets
// Erstpruefung (true: the TSE is to be checked and set up first). The steps are TTSESetup's (fiscal/tsesetup.h);
// the dialog only shows their texts. A TSE connection lives only while one action runs. What the dialog changes is
// stored at once; closing it discards nothing.

#include "fiscal/tsesetup.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace kivo {

class TDM1;
class TTillSettings;
class TVEXAButton;
class TVEXAInfoPanel;
class TVEXAToolbutton;

class TfrmTSE : public QDialog
{
    Q_OBJECT
public:
    TfrmTSE(TDM1 &DM, TTillSettings &Settings, QWidget *Parent = nullptr);
    ~TfrmTSE() override;

    // The start-up check's first examination: the check page opens whatever the settings hold.
    bool Erstpruefung() const { return FErstpruefung; }
    void SetErstpruefung(bool Value) { FErstpruefung = Value; }

    TTSESetup &Steps() { return FSteps; }
    // Opens a written protocol (default: the desktop's handler).
    std::function<void(const QString &FileName)> OpenDocument;

    // ---- components ---------------------------------------------------------------------------------------
    TVEXAInfoPanel *pnlMain = nullptr;
    QStackedWidget *PagerTSE = nullptr;
    QWidget *pTSEPruefen = nullptr;
    QWidget *pTSEEinrichten = nullptr;
    // check page
    QLineEdit *edTSELaufwerk = nullptr;
    TVEXAButton *btnTSEPruefen = nullptr;
    QLabel *lblPruefung = nullptr;
    TVEXAButton *btnEinrichtung = nullptr;
    TVEXAToolbutton *btnSchliessenPruefen = nullptr;
    // set-up pages
    QTabWidget *Pager = nullptr;
    QWidget *pEinrichtung = nullptr;
    QWidget *pEntsperren = nullptr;
    QWidget *pInfo = nullptr;
    QStackedWidget *PagerEinrichtung = nullptr;
    QWidget *pErsteinrichtung = nullptr;
    QWidget *pKasseRegistrieren = nullptr;
    // first set-up
    QLineEdit *edDriveLetter = nullptr;
    QLineEdit *deExportSchnittstelle = nullptr;
    QLineEdit *edPin = nullptr;
    QLineEdit *edPinWiederholen = nullptr;
    QLineEdit *edPuk = nullptr;
    QLineEdit *edPukWiederholen = nullptr;
    QCheckBox *cbTseExport = nullptr;
    QLabel *lblClientId = nullptr;
    QLabel *lblInfo = nullptr;
    // registration
    QLineEdit *edTSELaufwerkKasse = nullptr;
    QLineEdit *edKasseAdminPin = nullptr;
    QLineEdit *deExportSchnittstelle1 = nullptr;
    QCheckBox *cbTseExport1 = nullptr;
    QLabel *lblClientIdKasse = nullptr;
    QLabel *lblKasseRegistrieren = nullptr;
    TVEXAButton *btnErsteinrichtung = nullptr;
    // information
    QPlainTextEdit *mInfo = nullptr;
    QCheckBox *cbZeigeZertifikat = nullptr;
    // tool row of the set-up pages
    TVEXAToolbutton *btnSchliessen = nullptr;
    TVEXAToolbutton *btnTseSetup = nullptr;
    TVEXAToolbutton *btnTSEInfo = nullptr;
    TVEXAToolbutton *btnProtokoll = nullptr;

    // ---- events -------------------------------------------------------------------------------------------
    void FormShow();
    void PagerChange();
    void PagerEinrichtungChange();
    void btnTSEPruefenClick();
    void btnEinrichtungClick();
    void btnErsteinrichtungClick();
    void btnTseSetupClick();
    void btnTSEInfoClick();
    void btnProtokollClick();
    void cbTseExportClick(QCheckBox *Sender);
    // Enter in a PIN, PUK or folder edit: the next control; true when the key was taken.
    bool edKeyPress(QObject *Sender, int Key);
    // Enter in the check page's drive edit runs the check.
    bool edTSELaufwerkKeyPress(int Key);

    // The path of the set-up protocol of this till's client id, as the information page found it.
    const QString &ProtokollDatei() const { return FProtokollDatei; }

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FormCreate();
    QWidget *BuildCheckPage();
    QWidget *BuildSetupPages();
    QWidget *BuildFirstSetupPage();
    QWidget *BuildRegistrationPage();
    QWidget *BuildInfoPage();
    QLineEdit *FolderEdit(QWidget *Parent, QWidget *&Row);
    void FirstSetup();
    void Registration();
    // The export folder of a set-up page: given and writable, else the message in the label.
    bool CheckExportFolder(QLineEdit *Edit, QLabel *Label);
    void ShowFirstSetupPage();
    void ShowRegistrationPage();
    void RefreshClientIds();
    void SetLabel(QLabel *Label, const QString &Text);
    void SetLabelColor(QLabel *Label, bool Success);
    void Progress(QLabel *Label, const QString &Text);
    void ShowTSEStatus();
    void OpenProtocol(const QString &FileName);
    QString SelfTestClientId() const;

    TDM1 &FDM;
    TTillSettings &FSettings;
    TTSESetup FSteps;
    bool FErstpruefung = false;
    QString FProtokollDatei;
};

} // namespace kivo
