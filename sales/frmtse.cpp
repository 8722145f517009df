#include "sales/frmtse.h"

#include "core/dm1.h"
#include "core/ikivomainwindow.h"
#include "core/tillsettings.h"
#include "sales/saleslog.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"
#include "ui/vexapanels.h"
#include "ui/vexatag.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

using namespace Qt::Literals::StringLiterals;

namespace {

// What btnEinrichtung leads to.
enum TEinrichtungTag { etNone = 0, etErsteinrichtung = 1, etRegistrierung = 2 };

const QString kLetterMissing = u"Der Laufwerksbuchstabe muss eingegeben werden!"_s;
const QString kSelfTest = u"Selbsttest der TSE wird durchgeführt..."_s;
const QString kFirstSetupNeeded =
    u"Die Ersteinrichtung der TSE muss durchgeführt werden.\r\nKlicken Sie dazu auf \"Ersteinrichtung\"."_s;
const QString kNotRegistered = u"Die Kasse ist nicht registriert! Klicken Sie dazu auf \"Kasse registrieren\"."_s;
const QString kAdminPinMissing = u"Es muss die Admin-Pin eingegeben werden!"_s;

QLineEdit *DriveEdit(QWidget *Parent)
{
    auto *e = new QLineEdit(Parent);
    e->setMaxLength(1);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[A-Za-z]?"_s), e));
    e->setFixedWidth(40);
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        if (t != t.toUpper())
            e->setText(t.toUpper());
    });
    return e;
}

// A masked field for a PIN or PUK of Digits digits.
QLineEdit *SecretEdit(QWidget *Parent, int Digits)
{
    auto *e = new QLineEdit(Parent);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(Digits);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,%1}"_s.arg(Digits)), e));
    e->setFixedWidth(120);
    e->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return e;
}

QLabel *ResultLabel(QWidget *Parent)
{
    auto *l = new QLabel(Parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setMinimumHeight(48);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLabel *PlainLabel(const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

TfrmTSE::TfrmTSE(TDM1 &DM, TTillSettings &Settings, QWidget *Parent)
    : QDialog(Parent), FDM(DM), FSettings(Settings), FSteps(DM, Settings)
{
    OpenDocument = [](const QString &FileName) { tools::ShellExecuteOpen(FileName); };
    FormCreate();
}

TfrmTSE::~TfrmTSE() = default;

// ---- building ---------------------------------------------------------------------------------------------------

void TfrmTSE::FormCreate()
{
    FErstpruefung = false;
    setWindowTitle(u"Einstellung TSE"_s);
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    pnlMain = new TVEXAInfoPanel(this);
    pnlMain->SetHeadline(u"Einrichtung TSE (DE)"_s);
    pnlMain->SetHeadtext(u"Technische Sicherheitseinrichtung prüfen, einrichten und die Kasse registrieren"_s);
    outer->addWidget(pnlMain, 1);
    auto *panelLayout = new QVBoxLayout(pnlMain);
    panelLayout->setContentsMargins(0, pnlMain->HeaderHeight(), 0, 0);
    panelLayout->setSpacing(0);

    // pages without tabs: the dialog switches them itself
    PagerTSE = new QStackedWidget(pnlMain);
    pTSEPruefen = BuildCheckPage();
    pTSEEinrichten = BuildSetupPages();
    PagerTSE->addWidget(pTSEPruefen);
    PagerTSE->addWidget(pTSEEinrichten);
    panelLayout->addWidget(PagerTSE);

    connect(Pager, &QTabWidget::currentChanged, this, [this] { PagerChange(); });
    connect(PagerEinrichtung, &QStackedWidget::currentChanged, this, [this] { PagerEinrichtungChange(); });
    connect(btnTSEPruefen, &QAbstractButton::clicked, this, &TfrmTSE::btnTSEPruefenClick);
    connect(btnEinrichtung, &QAbstractButton::clicked, this, &TfrmTSE::btnEinrichtungClick);
    connect(btnErsteinrichtung, &QAbstractButton::clicked, this, &TfrmTSE::btnErsteinrichtungClick);
    connect(btnTseSetup, &QAbstractButton::clicked, this, &TfrmTSE::btnTseSetupClick);
    connect(btnTSEInfo, &QAbstractButton::clicked, this, &TfrmTSE::btnTSEInfoClick);
    connect(btnProtokoll, &QAbstractButton::clicked, this, &TfrmTSE::btnProtokollClick);
    connect(btnSchliessen, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(btnSchliessenPruefen, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(cbTseExport, &QCheckBox::clicked, this, [this] { cbTseExportClick(cbTseExport); });
    connect(cbTseExport1, &QCheckBox::clicked, this, [this] { cbTseExportClick(cbTseExport1); });
    for (QLineEdit *e : {edTSELaufwerk, edPin, edPinWiederholen, edPuk, edPukWiederholen, deExportSchnittstelle,
                         edKasseAdminPin, deExportSchnittstelle1})
        e->installEventFilter(this);
    // the tab order of the set-up pages (set once every page sits in its pager)
    for (const QList<QWidget *> &chain :
         {QList<QWidget *>{edDriveLetter, deExportSchnittstelle, edPin, edPinWiederholen, edPuk, edPukWiederholen,
                           cbTseExport},
          QList<QWidget *>{edTSELaufwerkKasse, deExportSchnittstelle1, edKasseAdminPin, cbTseExport1}})
        for (qsizetype i = 1; i < chain.size(); ++i)
            setTabOrder(chain[i - 1], chain[i]);
    // Enter belongs to the edits, never to a default button
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    resize(640, 520);
}

QLineEdit *TfrmTSE::FolderEdit(QWidget *Parent, QWidget *&Row)
{
    Row = new QWidget(Parent);
    auto *h = new QHBoxLayout(Row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QLineEdit(Row);
    auto *browse = new QToolButton(Row);
    browse->setText(u"…"_s);
    browse->setFocusPolicy(Qt::NoFocus);
    h->addWidget(edit, 1);
    h->addWidget(browse);
    // the folder dialog may make new folders
    connect(browse, &QToolButton::clicked, this, [this, edit] {
        const QString d = QFileDialog::getExistingDirectory(this, u"Exportverzeichnis auswählen"_s, edit->text());
        if (!d.isEmpty())
            edit->setText(QDir::toNativeSeparators(d));
    });
    return edit;
}

QWidget *TfrmTSE::BuildCheckPage()
{
    auto *page = new QWidget(PagerTSE);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(page);
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(16, 12, 16, 12);
    b->addWidget(PlainLabel(u"Prüfen Sie, ob im angegebenen Laufwerk eine TSE vorhanden ist."_s, body));
    auto *row = new QHBoxLayout;
    row->addWidget(PlainLabel(u"Laufwerksbuchstabe der TSE:"_s, body));
    edTSELaufwerk = DriveEdit(body);
    row->addWidget(edTSELaufwerk);
    btnTSEPruefen = new TVEXAButton(u"Prüfung durchführen"_s, body);
    row->addWidget(btnTSEPruefen);
    row->addStretch(1);
    b->addLayout(row);
    lblPruefung = ResultLabel(body);
    b->addWidget(lblPruefung);
    btnEinrichtung = new TVEXAButton(u"Kasse registrieren"_s, body);
    btnEinrichtung->setVisible(false);
    SetTag(btnEinrichtung, etNone);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(btnEinrichtung);
    row2->addStretch(1);
    b->addLayout(row2);
    b->addStretch(1);
    v->addWidget(body, 1);
    auto *tools = new TVEXAToolPanel(page);
    btnSchliessenPruefen = new TVEXAToolbutton(u"Schließen"_s, tools);
    btnSchliessenPruefen->setToolTip(u"(ESC)"_s);
    tools->AddButton(btnSchliessenPruefen);
    v->addWidget(tools);
    return page;
}

QWidget *TfrmTSE::BuildSetupPages()
{
    auto *page = new QWidget(PagerTSE);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    Pager = new QTabWidget(page);
    pEinrichtung = new QWidget(Pager);
    auto *e = new QVBoxLayout(pEinrichtung);
    e->setContentsMargins(0, 0, 0, 0);
    PagerEinrichtung = new QStackedWidget(pEinrichtung);
    pErsteinrichtung = BuildFirstSetupPage();
    pKasseRegistrieren = BuildRegistrationPage();
    PagerEinrichtung->addWidget(pErsteinrichtung);
    PagerEinrichtung->addWidget(pKasseRegistrieren);
    e->addWidget(PagerEinrichtung);
    pEntsperren = new QWidget(Pager); // has no function
    pInfo = BuildInfoPage();
    Pager->addTab(pEinrichtung, u"TSE einrichten"_s);
    Pager->addTab(pEntsperren, u"TSE entsperren"_s);
    Pager->addTab(pInfo, u"TSE Informationen"_s);
    v->addWidget(Pager, 1);

    auto *tools = new TVEXAToolPanel(page);
    btnSchliessen = new TVEXAToolbutton(u"Schließen"_s, tools);
    btnSchliessen->setToolTip(u"(ESC)"_s);
    btnTseSetup = new TVEXAToolbutton(u"TSE-Einrichtung durchführen"_s, tools);
    btnTSEInfo = new TVEXAToolbutton(u"TSE-Daten anzeigen"_s, tools);
    btnProtokoll = new TVEXAToolbutton(u"Protokolldatei anzeigen"_s, tools);
    for (TVEXAToolbutton *t : {btnTseSetup, btnTSEInfo, btnProtokoll})
        t->SetAlign(Qt::AlignRight);
    for (TVEXAToolbutton *t : {btnSchliessen, btnProtokoll, btnTSEInfo, btnTseSetup})
        tools->AddButton(t);
    v->addWidget(tools);
    return page;
}

QWidget *TfrmTSE::BuildFirstSetupPage()
{
    auto *page = new QWidget(PagerEinrichtung);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(16, 12, 16, 12);
    v->addWidget(PlainLabel(u"Ersteinrichtung einer neuen TSE"_s, page));
    auto *form = new QFormLayout;
    edDriveLetter = DriveEdit(page);
    form->addRow(u"Laufwerksbuchstabe der TSE:"_s, edDriveLetter);
    QWidget *folderRow = nullptr;
    deExportSchnittstelle = FolderEdit(page, folderRow);
    form->addRow(u"Exportverzeichnis (DSFinV-K):"_s, folderRow);
    edPin = SecretEdit(page, 5);
    edPinWiederholen = SecretEdit(page, 5);
    edPuk = SecretEdit(page, 6);
    edPukWiederholen = SecretEdit(page, 6);
    form->addRow(u"Admin-PIN (5 Ziffern):"_s, edPin);
    form->addRow(u"Admin-PIN wiederholen:"_s, edPinWiederholen);
    form->addRow(u"Admin-PUK (6 Ziffern):"_s, edPuk);
    form->addRow(u"Admin-PUK wiederholen:"_s, edPukWiederholen);
    cbTseExport = new QCheckBox(u"Beim Kassenabschluss Daten der TSE exportieren"_s, page);
    form->addRow(QString(), cbTseExport);
    lblClientId = PlainLabel(QString(), page);
    form->addRow(u"Kassen-Id:"_s, lblClientId);
    v->addLayout(form);
    auto *notice =
        PlainLabel(u"Achtung: PIN und PUK werden nicht gespeichert. Merken Sie sich diese Angaben gut......"_s, page);
    notice->setWordWrap(true);
    notice->setStyleSheet(u"color: #c00000; font-weight: bold;"_s);
    v->addWidget(notice);
    lblInfo = ResultLabel(page);
    v->addWidget(lblInfo);
    v->addStretch(1);
    return page;
}

QWidget *TfrmTSE::BuildRegistrationPage()
{
    auto *page = new QWidget(PagerEinrichtung);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(16, 12, 16, 12);
    v->addWidget(PlainLabel(u"Die Kasse in einer eingerichteten TSE registrieren"_s, page));
    auto *form = new QFormLayout;
    edTSELaufwerkKasse = DriveEdit(page);
    form->addRow(u"Laufwerksbuchstabe der TSE:"_s, edTSELaufwerkKasse);
    QWidget *folderRow = nullptr;
    deExportSchnittstelle1 = FolderEdit(page, folderRow);
    form->addRow(u"Exportverzeichnis (DSFinV-K):"_s, folderRow);
    edKasseAdminPin = SecretEdit(page, 5);
    form->addRow(u"Admin-PIN der TSE:"_s, edKasseAdminPin);
    cbTseExport1 = new QCheckBox(u"Beim Kassenabschluss Daten der TSE exportieren"_s, page);
    form->addRow(QString(), cbTseExport1);
    lblClientIdKasse = PlainLabel(QString(), page);
    form->addRow(u"Kassen-Id:"_s, lblClientIdKasse);
    v->addLayout(form);
    lblKasseRegistrieren = ResultLabel(page);
    SetLabelColor(lblKasseRegistrieren, false);
    v->addWidget(lblKasseRegistrieren);
    btnErsteinrichtung = new TVEXAButton(u"Ersteinrichtung"_s, page);
    btnErsteinrichtung->setVisible(false);
    auto *row = new QHBoxLayout;
    row->addWidget(btnErsteinrichtung);
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
    return page;
}

QWidget *TfrmTSE::BuildInfoPage()
{
    auto *page = new QWidget(Pager);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(8, 8, 8, 8);
    mInfo = new QPlainTextEdit(page);
    mInfo->setReadOnly(true);
    mInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(u"Monospace"_s);
    mono.setStyleHint(QFont::TypeWriter);
    mInfo->setFont(mono);
    v->addWidget(mInfo, 1);
    cbZeigeZertifikat = new QCheckBox(u"Zertifikat anzeigen"_s, page);
    v->addWidget(cbZeigeZertifikat);
    return page;
}

// ---- small helpers ----------------------------------------------------------------------------------------------

void TfrmTSE::SetLabel(QLabel *Label, const QString &Text)
{
    QString shown = Text;
    shown.replace(u"\r\n"_s, u"\n"_s);
    Label->setText(shown);
}

void TfrmTSE::SetLabelColor(QLabel *Label, bool Success)
{
    Label->setStyleSheet(Success ? u"color: #008000;"_s : u"color: #c00000;"_s);
}

void TfrmTSE::Progress(QLabel *Label, const QString &Text)
{
    SetLabel(Label, Text);
    QCoreApplication::processEvents(); // so that it is painted before the TSE works
}

QString TfrmTSE::SelfTestClientId() const
{
    return FSettings.TSEClientId().isEmpty() ? QString::fromLatin1(TTSESetup::SelfTestClientId)
                                             : FSettings.TSEClientId();
}

void TfrmTSE::ShowTSEStatus()
{
    if (FDM.MainWindow)
        FDM.MainWindow->TSEStatus(u"<FONT color=\"clGreen\">TSE in Laufwerk: "_s + FSettings.TSEMount() + u"</FONT>"_s);
}

void TfrmTSE::OpenProtocol(const QString &FileName)
{
    if (OpenDocument && !FileName.isEmpty())
        OpenDocument(FileName);
}

void TfrmTSE::RefreshClientIds()
{
    lblClientId->setText(FSettings.TSEClientId());
    lblClientIdKasse->setText(FSettings.TSEClientId());
}

void TfrmTSE::ShowFirstSetupPage()
{
    PagerEinrichtung->setCurrentWidget(pErsteinrichtung);
    Pager->setTabEnabled(Pager->indexOf(pInfo), false);
    edPin->setFocus();
}

void TfrmTSE::ShowRegistrationPage()
{
    PagerEinrichtung->setCurrentWidget(pKasseRegistrieren);
    Pager->setTabEnabled(Pager->indexOf(pInfo), true);
}

// ---- opening and pages ------------------------------------------------------------------------------------------

void TfrmTSE::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void TfrmTSE::FormShow()
{
    for (QLineEdit *e : {deExportSchnittstelle, deExportSchnittstelle1})
        e->setText(FSettings.TSEExportVerzeichnis());
    for (QCheckBox *c : {cbTseExport, cbTseExport1})
        c->setChecked(FSettings.TSEDoExport());
    if (FSettings.TSEMount().isEmpty() || FSettings.TSEClientId().isEmpty() || FErstpruefung) {
        PagerTSE->setCurrentWidget(pTSEPruefen);
        if (!FSettings.TSEMount().isEmpty())
            edTSELaufwerk->setText(FSettings.TSEMount());
        edTSELaufwerk->setFocus();
        return;
    }
    PagerTSE->setCurrentWidget(pTSEEinrichten);
    edDriveLetter->setText(FSettings.TSEMount());
    {
        const QSignalBlocker block(Pager);
        Pager->setCurrentWidget(FSettings.TSEClientId().isEmpty() ? pEinrichtung : pInfo);
    }
    PagerChange();
}

void TfrmTSE::PagerChange()
{
    QWidget *page = Pager->currentWidget();
    btnTSEInfo->setVisible(page == pInfo);
    btnTseSetup->setVisible(page == pEinrichtung);
    btnProtokoll->setVisible(false);
    Pager->setTabEnabled(Pager->indexOf(pInfo), true);
    if (page == pEinrichtung) {
        {
            const QSignalBlocker block(PagerEinrichtung);
            if (FSteps.IsFirstRegisterDone())
                ShowRegistrationPage();
            else
                ShowFirstSetupPage();
        }
        RefreshClientIds();
        edDriveLetter->setText(FSettings.TSEMount());
        edTSELaufwerkKasse->setText(FSettings.TSEMount());
    } else if (page == pInfo) {
        mInfo->clear();
        FProtokollDatei = FSteps.ProtocolFile();
        btnProtokoll->setVisible(!FProtokollDatei.isEmpty());
    }
}

void TfrmTSE::PagerEinrichtungChange()
{
    RefreshClientIds();
}

void TfrmTSE::btnEinrichtungClick()
{
    PagerTSE->setCurrentWidget(pTSEEinrichten);
    Pager->setCurrentWidget(pEinrichtung);
    PagerChange();
    {
        const QSignalBlocker block(PagerEinrichtung);
        if (Tag(btnEinrichtung) == etErsteinrichtung)
            ShowFirstSetupPage();
        else if (Tag(btnEinrichtung) == etRegistrierung)
            ShowRegistrationPage();
    }
    RefreshClientIds();
    if (Tag(btnEinrichtung) == etRegistrierung)
        edTSELaufwerkKasse->setFocus();
}

void TfrmTSE::btnErsteinrichtungClick()
{
    ShowFirstSetupPage();
    btnErsteinrichtung->setVisible(false);
}

// ---- check ------------------------------------------------------------------------------------------------------

void TfrmTSE::btnTSEPruefenClick()
{
    // 1.
    lblPruefung->clear();
    SetTag(btnEinrichtung, etNone);
    btnEinrichtung->setVisible(false);
    // 2.
    const QString letter = edTSELaufwerk->text().trimmed();
    if (!FSteps.CheckDriveLetter(letter)) {
        SetLabel(lblPruefung, kLetterMissing);
        edTSELaufwerk->setFocus();
        return;
    }
    // 7. on every exit from here on
    const TTSESetup::Session session(FSteps);
    struct Reenable
    {
        TfrmTSE &f;
        ~Reenable() { f.btnTSEPruefen->setEnabled(Tag(f.btnEinrichtung) == etNone); }
    } reenable{*this};
    // 3.
    if (!FSteps.OpenTSE(letter)) {
        SetLabel(lblPruefung, FSteps.ErrorText());
        return;
    }
    // 4.
    if (!FSettings.SetTSEMount(letter)) {
        SetLabel(lblPruefung, FSettings.LastError());
        return;
    }
    btnTSEPruefen->setEnabled(false);
    Progress(lblPruefung, u"Einen Moment bitte..\r\nDer Selbsttest der TSE wird durchgeführt..."_s);
    // 5.
    if (!FSteps.RunSelfTest(SelfTestClientId())) {
        SetLabel(lblPruefung, FSteps.ErrorText());
        return;
    }
    // 6.
    lblPruefung->clear();
    bool initialised = false;
    try {
        initialised = FSteps.KIVOTSE()->info().isInitialized();
    } catch (const EWormException &e) {
        SetLabel(lblPruefung, u"Fehler: "_s + e.Message());
        return;
    }
    if (initialised) {
        FSteps.SetFirstRegisterDone(true);
        // a client id the TSE does not know cannot sign either: it is registered like a missing one
        if (FSteps.TseKnowsClient(FSettings.TSEClientId()))
            return;
        SetLabel(lblPruefung, kNotRegistered);
        btnEinrichtung->setText(u"Kasse registrieren"_s);
        SetTag(btnEinrichtung, etRegistrierung);
        btnEinrichtung->setVisible(true);
        edTSELaufwerkKasse->setText(letter);
    } else {
        SetLabel(lblPruefung, kFirstSetupNeeded);
        FSteps.SetFirstRegisterDone(false);
        edDriveLetter->setText(letter);
        btnEinrichtung->setText(u"Ersteinrichtung"_s);
        SetTag(btnEinrichtung, etErsteinrichtung);
        btnEinrichtung->setVisible(true);
    }
}

// ---- first set-up and registration ------------------------------------------------------------------------------

void TfrmTSE::btnTseSetupClick()
{
    if (PagerEinrichtung->currentWidget() == pKasseRegistrieren)
        Registration();
    else
        FirstSetup();
}

bool TfrmTSE::CheckExportFolder(QLineEdit *Edit, QLabel *Label)
{
    const QString folder = Edit->text().trimmed();
    if (folder.isEmpty()) {
        SetLabel(Label, u"Das Exportverzeichnus muss eingegeben werden!"_s);
        Edit->setFocus();
        return false;
    }
    if (!TDM1::VerzeichnisBeschreibbar(folder)) {
        SetLabel(Label, u"Das Exportverzeichnis (DSFinV-K) "_s + folder + u" ist nicht beschreibbar!"_s);
        Edit->setFocus();
        return false;
    }
    return true;
}

void TfrmTSE::FirstSetup()
{
    lblInfo->clear();
    // 1. PIN and PUK, as the digits typed
    const QString pin = edPin->text();
    const QString puk = edPuk->text();
    if (pin.size() < 5 || edPinWiederholen->text().size() < 5 || pin != edPinWiederholen->text()) {
        SetLabel(lblInfo, u"Eingabe der PIN fehlerhaft!"_s);
        edPin->setFocus();
        return;
    }
    if (puk.size() < 6 || edPukWiederholen->text().size() < 6 || puk != edPukWiederholen->text()) {
        SetLabel(lblInfo, u"Eingabe der PUK fehlerhaft!"_s);
        edPuk->setFocus();
        return;
    }
    // 2.
    if (!CheckExportFolder(deExportSchnittstelle, lblInfo))
        return;
    // 3.
    const QString letter = edDriveLetter->text().trimmed();
    if (!FSteps.CheckDriveLetter(letter)) {
        SetLabel(lblInfo, FSteps.ErrorText());
        edDriveLetter->setFocus();
        return;
    }
    // 7. on every exit from here on; the button comes back unless the set-up was done
    const TTSESetup::Session session(FSteps);
    bool done = false;
    struct Reenable
    {
        TfrmTSE &f;
        bool &done;
        ~Reenable() { f.btnTseSetup->setEnabled(!done); }
    } reenable{*this, done};
    if (!FSteps.OpenTSE(letter)) {
        SetLabel(lblInfo, FSteps.ErrorText());
        return;
    }
    // 4.
    if (!FSettings.SetTSEExportVerzeichnis(deExportSchnittstelle->text().trimmed())) {
        SetLabel(lblInfo, FSettings.LastError());
        return;
    }
    btnTseSetup->setEnabled(false);
    Progress(lblInfo, kSelfTest);
    if (!FSteps.RunSelfTest(SelfTestClientId())) {
        SetLabel(lblInfo, FSteps.ErrorText());
        return;
    }
    // 5.
    bool initialised = false;
    try {
        initialised = FSteps.KIVOTSE()->info().isInitialized();
    } catch (const EWormException &e) {
        SetLabel(lblInfo, u"Fehler: "_s + e.Message());
        return;
    }
    QString clientId;
    if (!initialised) {
        Progress(lblInfo, u"Ersteinrichtung der TSE wird durchgeführt..."_s);
        if (!FSteps.SetupTSE(pin, puk)) {
            SetLabel(lblInfo, FSteps.ErrorText());
            return;
        }
        clientId = FSteps.FirstClientId();
    } else {
        // a TSE set up already goes on only for a till it knows
        clientId = FSettings.TSEClientId();
        if (!FSteps.TseKnowsClient(clientId)) {
            lblInfo->clear();
            edTSELaufwerkKasse->setText(letter);
            ShowRegistrationPage();
            SetLabelColor(lblKasseRegistrieren, false);
            SetLabel(lblKasseRegistrieren, kNotRegistered);
            edKasseAdminPin->setFocus();
            return;
        }
    }
    // 6.
    if (!FSteps.UpdateTime() || !FSteps.StoreSetup(letter, clientId)) {
        SetLabel(lblInfo, FSteps.ErrorText());
        return;
    }
    done = true;
    for (QLineEdit *e : {edPin, edPinWiederholen, edPuk, edPukWiederholen})
        e->clear(); // the dialog keeps no PIN or PUK longer than it needs them
    RefreshClientIds();
    SetLabel(lblInfo, u"Das Setup wurde durchgeführt!"_s);
    ShowTSEStatus();
    FSteps.SetFirstRegisterDone(true);
    Pager->setTabEnabled(Pager->indexOf(pInfo), true);
    OpenProtocol(FSteps.WriteSetupProtocol(true));
}

void TfrmTSE::Registration()
{
    QLabel *label = lblKasseRegistrieren;
    SetLabelColor(label, false);
    label->clear();
    // 1. the admin PIN as typed; "0" counts as none
    const QString adminPin = edKasseAdminPin->text();
    const bool hasPin = !adminPin.isEmpty() && adminPin.toLongLong() != 0;
    if (FSettings.TSEClientId().isEmpty() && !hasPin) {
        SetLabel(label, kAdminPinMissing);
        edKasseAdminPin->setFocus();
        return;
    }
    // 2.
    const QString letter = edTSELaufwerkKasse->text().trimmed();
    if (!FSteps.CheckDriveLetter(letter)) {
        SetLabel(label, kLetterMissing);
        edTSELaufwerkKasse->setFocus();
        return;
    }
    if (!CheckExportFolder(deExportSchnittstelle1, label))
        return;
    const TTSESetup::Session session(FSteps); // 7.
    if (!FSteps.OpenTSE(letter)) {
        SetLabel(label, FSteps.ErrorText());
        return;
    }
    // 3.
    if (!FSettings.SetTSEMount(letter) ||
        !FSettings.SetTSEExportVerzeichnis(deExportSchnittstelle1->text().trimmed())) {
        SetLabel(label, FSettings.LastError());
        return;
    }
    QString result = u"TSE  Laufwerksbuchstabe "_s + letter + u" gespeichert."_s;
    Progress(label, kSelfTest);
    if (!FSteps.RunSelfTest(SelfTestClientId())) {
        SetLabel(label, FSteps.ErrorText());
        return;
    }
    // 4.
    bool initialised = false;
    try {
        initialised = FSteps.KIVOTSE()->info().isInitialized();
    } catch (const EWormException &e) {
        SetLabel(label, u"Fehler: "_s + e.Message());
        return;
    }
    if (!initialised) {
        SetLabel(label, kFirstSetupNeeded);
        edDriveLetter->setText(letter);
        btnErsteinrichtung->setVisible(true);
        return;
    }
    // 5.
    if (FSettings.TSEClientId().isEmpty() || hasPin) {
        if (!FSteps.RegisterClient(adminPin)) {
            SetLabel(label, FSteps.ErrorText());
            return;
        }
        RefreshClientIds();
        result += u"\r\n"_s + u"Kassen-Id "_s + FSettings.TSEClientId() + u" in der TSE registriert."_s;
    } else if (!FSteps.TseKnowsClient(FSettings.TSEClientId())) {
        // without the admin PIN the TSE cannot take this till, and a till it does not know cannot sign
        SetLabel(label, kAdminPinMissing);
        edKasseAdminPin->setFocus();
        return;
    }
    // 6.
    if (!FSteps.UpdateTime()) {
        SetLabel(label, FSteps.ErrorText());
        return;
    }
    edKasseAdminPin->clear();
    SetLabelColor(label, true);
    SetLabel(label, result);
    ShowTSEStatus();
    OpenProtocol(FSteps.WriteSetupProtocol(false));
}

// ---- information, protocol, export switch -----------------------------------------------------------------------

void TfrmTSE::btnTSEInfoClick()
{
    mInfo->clear();
    btnTSEInfo->setEnabled(false);
    struct Reenable
    {
        TfrmTSE &f;
        ~Reenable() { f.btnTSEInfo->setEnabled(true); }
    } reenable{*this};
    mInfo->setPlainText(FSteps.InformationLines(cbZeigeZertifikat->isChecked()).join(u'\n'));
    mInfo->moveCursor(QTextCursor::Start);
    mInfo->verticalScrollBar()->setValue(0);
}

void TfrmTSE::btnProtokollClick()
{
    // the path is checked again: only a protocol file in the tenant's public folder is opened
    FProtokollDatei = FSteps.ProtocolFile();
    btnProtokoll->setVisible(!FProtokollDatei.isEmpty());
    OpenProtocol(FProtokollDatei);
}

void TfrmTSE::cbTseExportClick(QCheckBox *Sender)
{
    if (!Sender->isChecked() && FDM.frmDialog) {
        FDM.frmDialog->SetErrorTyp(peWarning);
        FDM.frmDialog->SetDialogTyp(pdYesNo);
        FDM.frmDialog->Show(u"Der Datenexport der TSE sollte aus Sicherheitsgründen beim Kassenabschluss "
                            u"durchgeführt werden!\r\nSoll der TSE-Export - auf eigene Gefahr - wirklich unterbunden "
                            u"werden?"_s);
        if (FDM.frmDialog->BtnResult() != prBtnOk)
            Sender->setChecked(true);
    } else if (!Sender->isChecked()) {
        Sender->setChecked(true); // nobody can be asked: the export stays on
    }
    if (!FSettings.SetTSEDoExport(Sender->isChecked())) {
        qCWarning(lcSales) << "TSE_DOEXPORT cannot be stored:" << FSettings.LastError();
        Sender->setChecked(FSettings.TSEDoExport());
    }
    for (QCheckBox *c : {cbTseExport, cbTseExport1}) {
        const QSignalBlocker block(c);
        c->setChecked(FSettings.TSEDoExport());
    }
}

// ---- keys -------------------------------------------------------------------------------------------------------

bool TfrmTSE::edKeyPress(QObject *Sender, int Key)
{
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return false;
    if (Sender == deExportSchnittstelle) {
        edPin->setFocus();
        return true;
    }
    // the next control of the tab order that takes the focus
    auto *from = qobject_cast<QWidget *>(Sender);
    for (QWidget *w = from ? from->nextInFocusChain() : nullptr; w && w != from; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    return true;
}

bool TfrmTSE::edTSELaufwerkKeyPress(int Key)
{
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return false;
    btnTSEPruefenClick();
    return true;
}

bool TfrmTSE::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (Watched == edTSELaufwerk ? edTSELaufwerkKeyPress(key) : edKeyPress(Watched, key))
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

} // namespace kivo
