#include "output/forms/frmprint.h"

#include "core/dm1.h"
#include "core/forms/translation.h"
#include "core/kivocodes.h"
#include "core/texts/plainmessage.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/texts/translatetext.h"
#include "core/tillsettings.h"
#include "output/outputlog.h"
#include "platform/report/print/reportdesigner.h"
#include "platform/report/templatestore.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"
#include "ui/vexapanels.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
const QString kUserKey = u"KASSE"_s;
const QString kUserSetting = u"BENUTZER_EINSTELLUNG"_s;
const QString kUserChoices = u"BONDRUCKER"_s;
const QString kDefault = QString::fromLatin1(report::kDefaultName);

// The user's choices as INI text: section BONPRINTER, keys FORMULAR, PRINTER, TRAY, COPYS.
QHash<QString, QString> readChoices(const QString &Ini)
{
    QHash<QString, QString> v;
    bool inSection = false;
    for (QString line : Ini.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'['))
            inSection = line.compare(u"[BONPRINTER]"_s, Qt::CaseInsensitive) == 0;
        else if (inSection && line.contains(u'='))
            v.insert(line.section(u'=', 0, 0).trimmed().toUpper(), line.section(u'=', 1));
    }
    return v;
}
} // namespace

TfrmPrint::TfrmPrint(TDM1 &DataModule, QWidget *parent)
    : QDialog(parent), FDM(DataModule), FData(std::make_unique<TKIVOReportData>(DataModule))
{
    setObjectName(u"frmPrint"_s);
    setWindowTitle(u"Bon drucken"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mainPanel = new TVEXAInfoPanel(this);
    mainPanel->setObjectName(u"mainPanel"_s);
    mainPanel->SetHeadline(u"Drucken"_s);
    mainPanel->SetHeadtext(u"Wählen Sie das gewünschte Ausgabeziel und ein Formular"_s);
    mainPanel->setFixedHeight(60);
    layout->addWidget(mainPanel);

    auto *form = new QFormLayout;
    form->setContentsMargins(12, 8, 12, 8);
    cbForm = new QComboBox(this);
    cbForm->setObjectName(u"cbForm"_s);
    cbPrinter = new QComboBox(this);
    cbPrinter->setObjectName(u"cbPrinter"_s);
    cbPrinterTrays = new QComboBox(this);
    cbPrinterTrays->setObjectName(u"cbPrinterTrays"_s);
    edCopyCount = new QSpinBox(this);
    edCopyCount->setObjectName(u"edCopyCount"_s);
    edCopyCount->setRange(0, 99);
    auto *formRow = new QHBoxLayout;
    formRow->addWidget(cbForm, 1);
    btnEdit = new TVEXAGlowButton(u"&Bearbeiten"_s, this);
    btnEdit->setObjectName(u"btnEdit"_s);
    formRow->addWidget(btnEdit);
    form->addRow(u"Formular"_s, formRow);
    auto *printerRow = new QHBoxLayout;
    printerRow->addWidget(cbPrinter, 1);
    btnSetup = new TVEXAGlowButton(u"Einrichten"_s, this);
    btnSetup->setObjectName(u"btnSetup"_s);
    printerRow->addWidget(btnSetup);
    form->addRow(u"Ausgabeziel"_s, printerRow);
    form->addRow(u"Druckerschacht"_s, cbPrinterTrays);
    form->addRow(u"Kopien"_s, edCopyCount);
    cbUserSettings = new QCheckBox(u"Benutzerdefinierte Einstellung verwenden"_s, this);
    cbUserSettings->setObjectName(u"cbUserSettings"_s);
    form->addRow(cbUserSettings);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 4, 12, 10);
    btnPreview = new TVEXAGlowButton(u"Vorschau"_s, this);
    btnPreview->setObjectName(u"btnPreview"_s);
    btnPrint = new TVEXAGlowButton(u"Drucken"_s, this);
    btnPrint->setObjectName(u"btnPrint"_s);
    btnClose = new TVEXAGlowButton(u"Schließen"_s, this);
    btnClose->setObjectName(u"btnClose"_s);
    buttons->addWidget(btnPreview);
    buttons->addStretch(1);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnPrint, &QPushButton::clicked, this, &TfrmPrint::Print);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmPrint::btnPreviewClick);
    connect(btnSetup, &QPushButton::clicked, this, &TfrmPrint::btnSetupClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmPrint::btnEditClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbForm, &QComboBox::activated, this, &TfrmPrint::cbForm2Change);
    connect(cbPrinter, &QComboBox::activated, this, &TfrmPrint::cbPrinterChange);
    connect(edCopyCount, &QSpinBox::valueChanged, this, [this](int v) { FSetup.copies = v; });
    connect(cbUserSettings, &QCheckBox::clicked, this, &TfrmPrint::cbUserSettingsClick);
    FormCreate();
}

TfrmPrint::~TfrmPrint() = default;

void TfrmPrint::FormCreate()
{
    INIT(0);
}

void TfrmPrint::INIT(int Stage)
{
    if (Stage != 0)
        return;
    tools::SetFormCaption(this, TranslateText(u"PRINT_RECEIPT"_s, u"Bon Ausdrucken"_s));
    resize(520, 256);
}

void TfrmPrint::Translate()
{
    try {
        TTranslation::GetInstance(this)->Translate();
    } catch (const std::exception &e) {
        ShowPlainMessage(QString::fromUtf8(e.what()));
    }
}

// ---- the table of print types ----------------------------------------------------------------------------------

namespace {
// The print types: caption, report key, user value under BONDRUCKER and document name (the cancelling receipt's
// key and user value beside the receipt's).
struct TPrintType
{
    TKIVOPosProtocolTyp typ;
    const char16_t *caption, *key, *cancelKey, *userValue, *cancelUserValue, *document;
};
constexpr TPrintType kPrintTypes[] = {
    {ptNormal, u"Bon drucken", u"KASSENBON", u"KASSENBON_STORNO", u"EINSTELLUNGEN", u"STORNOEINSTELLUNGEN",
     u"Kivo-Office Kassenbon Nr.: %s"},
    {ptAccounting, u"Protokol drucken", u"MANUELLE_BUCHUNG", nullptr, u"MANUELLE_BUCHUNG", nullptr,
     u"Kivo-Office manuelle Buchung"},
    {ptCheckCash, u"Protokol drucken", u"CHECK_KASSENBESTAND", nullptr, u"CHECK_KASSENBESTAND", nullptr, u""},
    {ptXZReceipt, u"Z-Bon drucken", u"VK_KAS_ABSCHLUSS", nullptr, u"KASSENABSCHLUSS", nullptr,
     u"Kivo-Office Kassenabschluss"},
    {ptJournal, u"Journal drucken", u"VK_KAS_JOURNAL", nullptr, u"JOURNAL_EINSTELLUNGEN", nullptr,
     u"Kivo-Office Kassenjournal"},
    {ptAccountingBook, u"Kassenbuch drucken", u"KASSENBUCH", nullptr, u"KASSENBUCH_EINSTELLUNGEN", nullptr,
     u"Kivo-Office Kassenbuch"},
    {ptVoucher, u"Zahlbeleg drucken", u"ZAHLBELEG", nullptr, u"ZAHLBELEG_EINSTELLUNGEN", nullptr,
     u"Kivo-Office Zahlbeleg"},
    {ptDelivery, u"Lieferschein drucken", u"LIEFERSCHEIN", nullptr, u"LIEFERSCHEIN_EINSTELLUNGEN", nullptr,
     u"Lieferschein"},
};
const TPrintType &printType(TKIVOPosProtocolTyp Typ)
{
    for (const TPrintType &t : kPrintTypes)
        if (t.typ == Typ)
            return t;
    return kPrintTypes[0];
}
} // namespace

QString TfrmPrint::ReportKey(TKIVOPosProtocolTyp Typ, bool IsCancelReceipt)
{
    const TPrintType &t = printType(Typ);
    return u"MAIN\\REPORT\\"_s + QString::fromUtf16(IsCancelReceipt && t.cancelKey ? t.cancelKey : t.key);
}

QString TfrmPrint::UserValueName(TKIVOPosProtocolTyp Typ, bool IsCancelReceipt)
{
    const TPrintType &t = printType(Typ);
    return QString::fromUtf16(IsCancelReceipt && t.cancelUserValue ? t.cancelUserValue : t.userValue);
}

QString TfrmPrint::DocumentName(TKIVOPosProtocolTyp Typ)
{
    return QString::fromUtf16(printType(Typ).document);
}

QString TfrmPrint::Caption(TKIVOPosProtocolTyp Typ)
{
    return QString::fromUtf16(printType(Typ).caption);
}

// ---- entry points ----------------------------------------------------------------------------------------------

void TfrmPrint::printReceipt(qint32 JournalId, bool ShowDialog, const QString &DefaultForm,
                             const QString &DefaultPrinter, bool DirectPrint, qint32 ValueOfCopies, bool PrintDraft)
{
    FIsClose = false;
    FPrintDraft = PrintDraft;
    FTraining = false;
    FIsCancelReceipt = false;
    const bool found = FData->OpenReceipt(JournalId, PrintDraft);
    if (found) {
        const int stadium = FData->qryReceipt.FieldByName(u"STADIUM"_s).AsInteger();
        if (stadium == stTraining)
            FPrintDraft = FTraining = true;
        FIsCancelReceipt = stadium == stStornobeleg;
    }
    FDocumentName = TranslateText(u"CHANGEME"_s, DocumentName(ptNormal))
                        .replace(u"%s"_s, found ? FData->qryReceipt.FieldByName(u"BELEGNUMMER"_s).AsString() : QString());
    Run({ptNormal, ShowDialog, DefaultForm, DefaultPrinter, DirectPrint, ValueOfCopies, true});
}

void TfrmPrint::printVoucher(qint32 JournalId, qint32 PayId, bool ShowDialog, const QString &DefaultForm,
                             const QString &DefaultPrinter, bool DirectPrint, qint32 ValueOfCopies)
{
    FIsClose = false;
    FPrintDraft = FTraining = false;
    FData->OpenVoucher(JournalId, PayId);
    FDocumentName = TranslateText(u"CHANGEME"_s, DocumentName(ptVoucher));
    Run({ptVoucher, ShowDialog, DefaultForm, DefaultPrinter, DirectPrint, ValueOfCopies, true});
}

void TfrmPrint::printProtocol(qint32 RecId, TKIVOPosProtocolTyp PTyp, bool ShowDialog, const QString &DefaultForm,
                              const QString &DefaultPrinter, bool DirectPrint, qint32 ValueOfCopies)
{
    FPrintDraft = FTraining = false;
    FData->OpenProtocol(RecId, PTyp);
    FDocumentName = PTyp == ptCheckCash ? QString() : TranslateText(u"CHANGEME"_s, DocumentName(PTyp));
    Run({PTyp, ShowDialog, DefaultForm, DefaultPrinter, DirectPrint, ValueOfCopies, false});
}

void TfrmPrint::printJournal(const QDate &FromDate, const QDate &ToDate, TKIVOPosProtocolTyp PTyp, bool ShowDialog,
                             const QString &DefaultForm, const QString &DefaultPrinter, bool DirectPrint,
                             qint32 ValueOfCopies)
{
    FPrintDraft = FTraining = false;
    FData->OpenJournal(FromDate, ToDate);
    FPeriode = FData->FPeriode;
    FDocumentName = TranslateText(u"CHANGEME"_s, DocumentName(ptJournal));
    Run({PTyp, ShowDialog, DefaultForm, DefaultPrinter, DirectPrint, ValueOfCopies, false});
}

void TfrmPrint::printFinish(qint32 RecId, bool ShowDialog, const QString &DefaultForm, const QString &DefaultPrinter,
                            bool DirectPrint, qint32 ValueOfCopies)
{
    FPrintDraft = FTraining = false;
    FData->OpenFinish(RecId);
    FDocumentName = TranslateText(u"CHANGEME"_s, DocumentName(ptXZReceipt));
    Run({ptXZReceipt, ShowDialog, DefaultForm, DefaultPrinter, DirectPrint, ValueOfCopies, false});
}

void TfrmPrint::printCashBook(const QDate &FromDate, const QDate &ToDate, const QDate &LastBookDate,
                              double StartBalance, double EndBalance, const QString &Periode,
                              TKIVOPosProtocolTyp PTyp, bool ShowDialog, const QString &DefaultForm,
                              const QString &DefaultPrinter, bool DirectPrint, qint32 ValueOfCopies)
{
    FPrintDraft = FTraining = false;
    FBookStartDate = FromDate;
    FBookEndDate = ToDate;
    FBookLastBookDate = LastBookDate;
    FBookStartBalance = StartBalance;
    FBookEndBalance = EndBalance;
    FBookPeriode = Periode;
    FData->OpenCashBook(FromDate, ToDate, LastBookDate, StartBalance, EndBalance, Periode);
    FCashAccount = FData->FCashAccount;
    FCashRegisterNumber = FDM.frmSettings ? FDM.frmSettings->CashRegisterNumber.toInt() : 0;
    FDocumentName = TranslateText(u"CHANGEME"_s, DocumentName(ptAccountingBook));
    Run({PTyp, ShowDialog, DefaultForm, DefaultPrinter, DirectPrint, ValueOfCopies, false});
}

void TfrmPrint::printLieferschein(qint32 LieferscheinId, bool ShowDialog, const QString &DefaultForm,
                                  const QString &DefaultPrinter, bool DirectPrint, qint32 ValueOfCopies)
{
    FIsClose = false;
    FPrintDraft = FTraining = false;
    FData->OpenLieferschein(LieferscheinId);
    FDocumentName = TranslateText(u"CHANGEME"_s, DocumentName(ptDelivery));
    Run({ptDelivery, ShowDialog, DefaultForm, DefaultPrinter, DirectPrint, ValueOfCopies, true});
}

// The common course of every entry point, after its data are open.
void TfrmPrint::Run(const TEntry &E)
{
    LastError.clear();
    setWindowTitle(Caption(E.typ));
    FProtocolTyp = E.typ;
    FValueOfCopies = E.copies;
    cbUserSettings->setChecked(FDM.Clients->GetUserValue(kUserKey, kUserSetting, false));
    FMainKey = ReportKey(E.typ, FIsCancelReceipt);
    FReport.ClearPipelines();
    for (report::TReportPipeline *p : FData->AllPipelines())
        FReport.AddPipeline(p);
    try {
        LoadForms(E.defaultForm);
        cbPrinter->clear();
        cbPrinter->addItem(kDefault);
        cbPrinter->addItems(report::PrinterNames());
        FDefaultPrinter = E.defaultPrinter.isEmpty() ? FSetup.printer : E.defaultPrinter;
        ApplyDefaults();
        btnEdit->setEnabled(FDM.Clients->CanEditPrintForm(10010, 0));
        if (cbUserSettings->isChecked())
            LoadUserSettings();
        if (E.showDialog) {
            ExecDialog(*this);
            if (!E.documentEntry && E.directPrint)
                Print();
        } else if (E.directPrint) {
            Print();
        }
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

void TfrmPrint::Finish()
{
    FData->Close();
    FData->RestoreCompany();
}

void TfrmPrint::LoadForms(const QString &DefaultForm)
{
    report::TTemplateStore store(&FDM.Connection);
    cbForm->clear();
    cbForm->addItems(store.Names(FMainKey));
    if (!DefaultForm.isEmpty())
        cbForm->setCurrentIndex(cbForm->findText(DefaultForm));
    else
        cbForm->setCurrentIndex(cbForm->count() > 0 ? 0 : -1);
}

void TfrmPrint::ApplyDefaults()
{
    const int at = cbPrinter->findText(FDefaultPrinter);
    cbPrinter->setCurrentIndex(at >= 0 ? at : 0);
    FSetup.copies = FValueOfCopies;
    cbPrinterChange();
    cbForm2Change();
}

void TfrmPrint::cbPrinterChange()
{
    FSetup.printer = cbPrinter->currentText();
    QCoreApplication::processEvents();
    const QString tray = FSetup.tray;
    cbPrinterTrays->clear();
    cbPrinterTrays->addItems(report::TrayNames(FSetup.printer));
    const int at = cbPrinterTrays->findText(tray);
    cbPrinterTrays->setCurrentIndex(at >= 0 ? at : 0);
    edCopyCount->setValue(FSetup.copies);
}

void TfrmPrint::cbForm2Change()
{
    FTemplateLoaded = false;
    FTemplateError.clear();
    const QString name = cbForm->currentText();
    report::TReportTemplate t;
    if (name.isEmpty()) {
        FTemplateError = cbForm->count() == 0
                             ? u"Für diesen Druck ist keine Druckvorlage angelegt (%1)."_s.arg(FMainKey)
                             : u"Keine Druckvorlage ausgewählt."_s;
    } else {
        report::TTemplateStore store(&FDM.Connection);
        QString error;
        if (auto loaded = store.Load(FMainKey, name, &error)) {
            t = *loaded;
            FTemplateLoaded = true;
        } else {
            FTemplateError = u"Die Druckvorlage „%1“ kann nicht geladen werden: %2"_s.arg(name, error);
        }
    }
    t.name = name;
    FReport.SetTemplate(t);
    FSetup.copies = edCopyCount->value();
    FReport.OnEndPage = [this](QPainter &P, const report::TPageGeometry &G) {
        if (FPrintDraft)
            DrawWatermark(P, G, FTraining);
    };
}

void TfrmPrint::cbUserSettingsClick()
{
    if (cbUserSettings->isChecked())
        LoadUserSettings();
    else
        ApplyDefaults();
}

void TfrmPrint::LoadUserSettings()
{
    const QString ini = FDM.Clients->GetUserValueLong(kUserChoices, UserValueName(FProtocolTyp, FIsCancelReceipt),
                                                      QString());
    if (ini.isEmpty())
        return;
    const QHash<QString, QString> v = readChoices(ini);
    cbForm->setCurrentIndex(cbForm->findText(v.value(u"FORMULAR"_s)));
    if (!cbForm->currentText().isEmpty())
        cbForm2Change();
    const int printer = cbPrinter->findText(v.value(u"PRINTER"_s));
    cbPrinter->setCurrentIndex(printer >= 0 ? printer : 0);
    if (!cbPrinter->currentText().isEmpty()) {
        cbPrinterChange();
        const int tray = cbPrinterTrays->findText(v.value(u"TRAY"_s));
        if (tray >= 0)
            cbPrinterTrays->setCurrentIndex(tray);
    }
    edCopyCount->setValue(v.value(u"COPYS"_s, u"0"_s).toInt());
}

void TfrmPrint::SaveUserSettings()
{
    const QString ini = u"[BONPRINTER]\r\nFORMULAR=%1\r\nPRINTER=%2\r\nTRAY=%3\r\nCOPYS=%4\r\n"_s.arg(
        cbForm->currentText(), cbPrinter->currentText(), cbPrinterTrays->currentText(),
        QString::number(edCopyCount->value()));
    FDM.Clients->setUserValueLong(kUserChoices, UserValueName(FProtocolTyp, FIsCancelReceipt), ini);
}

void TfrmPrint::Report(const QString &Text)
{
    LastError = Text;
    qCWarning(lcOutput) << "report print:" << Text;
    if (FDM.MessageBoxes)
        FDM.MessageBoxes->ErrorBox(Text);
}

bool TfrmPrint::PrepareReport()
{
    if (!FTemplateLoaded) {
        Report(FTemplateError + u" Es wurde nichts gedruckt."_s);
        return false;
    }
    FReport.DocumentName = FDocumentName.isEmpty() ? FReport.Template().name : FDocumentName;
    QString error;
    if (!FReport.Layout(&error)) {
        Report(error + u" Es wurde nichts gedruckt."_s);
        return false;
    }
    return true;
}

// ---- printing, preview, set-up, designer ------------------------------------------------------------------------

void TfrmPrint::Print()
{
    FSetup.printer = cbPrinter->currentText();
    QCoreApplication::processEvents();
    if (!PrepareReport())
        return;
    FSetup.documentName = FReport.DocumentName;
    FSetup.copies = edCopyCount->value();
    FSetup.tray = cbPrinterTrays->currentText();
    FSetup.outputFile = PrintToFile;
    QString error;
    if (!report::PrintReport(FReport, FSetup, &error)) {
        Report(error);
        return;
    }
    ++PrintCount;
}

void TfrmPrint::btnPreviewClick()
{
    if (!PrepareReport())
        return;
    QPrinter printer(QPrinter::HighResolution);
    report::ApplySetup(printer, FSetup, FReport);
    std::unique_ptr<QPrintPreviewDialog> dlg(report::MakePreview(FReport, printer, this));
    FChild = dlg.get();
    ExecDialog(*dlg);
}

void TfrmPrint::btnSetupClick()
{
    QPrinter printer(QPrinter::HighResolution);
    report::ApplySetup(printer, FSetup, FReport);
    QPageSetupDialog dlg(&printer, this);
    FChild = &dlg;
    if (ExecDialog(dlg) == QDialog::Accepted) {
        const int at = cbPrinter->findText(printer.printerName());
        if (at >= 0)
            cbPrinter->setCurrentIndex(at);
        FSetup.copies = printer.copyCount();
    }
    cbPrinterChange();
}

void TfrmPrint::btnEditClick()
{
    QList<report::TReportPipeline *> offered = FData->PipelinesOf(FProtocolTyp);
    for (report::TReportPipeline *p : FData->AllPipelines())
        p->Visible = offered.contains(p);
    report::TReportDesigner designer(FReport.Template(), offered, this);
    designer.SettingsFile = DesignerSettingsFile();
    designer.setWindowTitle(u"ReportBuilder"_s);
    designer.OnSave = [this](const QString &Name, const report::TReportTemplate &T, QString *Error) {
        report::TTemplateStore store(&FDM.Connection);
        return store.Save(FMainKey, Name, T, Error);
    };
    designer.ExistingNames = report::TTemplateStore(&FDM.Connection).Names(FMainKey);
    FChild = &designer;
    ExecDialog(designer);
    for (report::TReportPipeline *p : FData->AllPipelines())
        p->Visible = false;
    LoadForms(QString());
    if (!designer.SavedName().isEmpty() && designer.SavedName() != cbForm->currentText())
        cbForm->setCurrentIndex(cbForm->findText(designer.SavedName()));
    cbForm2Change();
}

QString TfrmPrint::DesignerSettingsFile()
{
    // "RBuilder.ini" in the common documents' "Kivo-Office" folder (made when missing), else beside the program
    const QString common = tools::GetSpecialFolder(tools::CSIDL_COMMON_DOCUMENTS);
    if (!common.isEmpty() && QDir().mkpath(common + u"Kivo-Office"_s))
        return common + u"Kivo-Office/RBuilder.ini"_s;
    return QCoreApplication::applicationDirPath() + u"/RBuilder.ini"_s;
}

void TfrmPrint::CloseWindow()
{
    if (FChild)
        FChild->reject();
    hide();
    QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
}

void TfrmPrint::DrawWatermark(QPainter &P, const report::TPageGeometry &G, bool Training)
{
    const QString one = Training ? u" ** Trainingsbuchung"_s : u" ** Druckvorschau"_s;
    const QString text = one.repeated(51);
    const double mm = G.dotsPerMm;
    const double left = Training ? G.printable.left() + 17.5 : G.printable.center().x();
    // a box 20 mm wide, as high as the printable page, 5 mm from the top; the text turned by 90 degrees
    const QRectF box(left * mm, 5 * mm, 20 * mm, G.printable.height() * mm);
    P.save();
    QFont f(u"DejaVu Sans"_s);
    f.setPointSizeF(12);
    P.setFont(f);
    P.setPen(Qt::black);
    P.setBrush(Qt::NoBrush);
    P.translate(box.center());
    P.rotate(90);
    const QRectF turned(-box.height() / 2, -box.width() / 2, box.height(), box.width());
    P.setClipRect(turned);
    P.drawText(turned, Qt::AlignCenter, text);
    P.restore();
}

// ---- form events -----------------------------------------------------------------------------------------------

void TfrmPrint::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (btnPrint->isEnabled())
        btnPrint->setFocus();
    FIsClose = false;
}

void TfrmPrint::done(int r)
{
    if (cbUserSettings->isChecked())
        SaveUserSettings();
    FDM.Clients->setUserValue(kUserKey, kUserSetting, cbUserSettings->isChecked());
    FIsClose = true;
    QDialog::done(r);
}

void TfrmPrint::closeEvent(QCloseEvent *e)
{
    FIsClose = true;
    QDialog::closeEvent(e);
}

} // namespace kivo
