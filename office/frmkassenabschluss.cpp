// TfrmKassenabschluss: the X report and Z closing page: building the page, its activation with the period and the
// summary, the guided steps of a closing and its print.
#include "office/frmkassenabschluss.h"
#include "office/frmmanagerkassenbuch.h"
#include "office/frmmanagerkassensturz.h"
#include "office/closingreceipt.h"

#include "core/corelog.h"
#include "core/dm1.h"
#include "core/forms/ikivomanagerhost.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "platform/rtl/floatformat.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"
#include "ui/vexacolor.h"
#include "ui/vexagroupbox.h"
#include "ui/vexaimagelist.h"
#include "ui/vexalabels.h"
#include "ui/vexapagecontrol.h"
#include "ui/vexapanels.h"
#include "ui/vexapictures.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

const QString kNotPossible = u"Kassenabschluss kann nicht durchgeführt werden."_s;
const QString kCancelQuestion = u"Wollen Sie den Kassenabschluss wirklich abbrechen?"_s;

// The cash book as the closing embeds it: the form lives as long as the embedding and gets its panel back before
// it goes.
class TEmbeddedCashBook : public IClosingCashBook
{
public:
    // The whole cash book form is built but stays hidden, since the page shows nothing but its
    // main panel. ClosingHost points back to the page, so the form can hand over a booking's id
    // and amount and switch the page.
    TEmbeddedCashBook(TDM1 &DM, IKIVOManagerHost *Host, IKIVOClosingHost &Closing, QWidget *Owner)
        : FForm(DM, Host, Owner)
    {
        FForm.hide();
        FForm.ClosingHost = &Closing;
    }
    // FormActivate has moved the panel into a container of the page, so by Qt's ownership the page
    // would delete it and not the form. Handing it back before FForm is destroyed lets panel and
    // form go together and leaves no orphaned panel in the container.
    ~TEmbeddedCashBook() override { FForm.pnlMain->setParent(&FForm); }
    QWidget *MainPanel() override { return FForm.pnlMain; }
    void SetCallFromReport(bool Value) override { FForm.SetCallFromReport(Value); }
    void SetMaxBookDate(const QDate &Value) override { FForm.SetMaxBookDate(Value); }
    void FormActivate(QObject *Sender) override { FForm.FormActivate(Sender); }
    void FormDeactivate(QObject *Sender) override { FForm.FormDeactivate(Sender); }
    void SetAccountNumber(const QString &Value) override { FForm.SetAccountNumber(Value); }
    void SetEntryType(qint32 Value) override { FForm.SetEntryType(Value); }
    void SetDifferenceValue(double Value) override { FForm.SetDifferenceValue(Value); }
    void cbEntryTypeChange() override { FForm.cbEntryTypeChange(); }

private:
    TfrmManagerKassenbuch FForm;
};

// The cash count as the closing embeds it, the same way.
class TEmbeddedCashCount : public IClosingCashCount
{
public:
    TEmbeddedCashCount(TDM1 &DM, IKIVOManagerHost *Host, IKIVOClosingHost &Closing, QWidget *Owner)
        : FForm(DM, Host, Owner)
    {
        FForm.hide();
        FForm.SetClosingHost(&Closing);
    }
    // The same handover as in the cash book wrapper: the panel returns to its form before the form
    // member is destroyed.
    ~TEmbeddedCashCount() override { FForm.pnlMain->setParent(&FForm); }
    QWidget *MainPanel() override { return FForm.pnlMain; }
    void SetCallFromReport(bool Value) override { FForm.SetCallFromReport(Value); }
    void FormActivate(QObject *Sender) override { FForm.FormActivate(Sender); }
    void FormDeactivate(QObject *Sender) override { FForm.FormDeactivate(Sender); }
    void SetAccountNumber(const QString &Value) override { FForm.SetAccountNumber(Value); }
    void SetBookDate(const QDateTime &Value) override { FForm.SetBookDate(Value); }
    void FocusFirstField() override { FForm.edCount[0]->setFocus(); }

private:
    TfrmManagerKassensturz FForm;
};

// Turns an amount into whole cents so that two doubles can be compared exactly. Counted 12.30 less
// expected 10.00 gives 2.3000000000000007, while a booking of 2.30 times 100 gives
// 229.99999999999997; both become 230 and count as equal.
qint64 cents(double Value)
{
    return tools::RoundAwayFromZero(Value * 100.0);
}

// The object name matters beyond lookup: FormActivate resets the value labels by finding names
// that start with "lbl", so a value label without that prefix would keep the figures of the
// previous activation.
TVEXALabel *valueLabel(QWidget *Parent, const char *Name)
{
    auto *l = new TVEXALabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(130);
    return l;
}

// A group of caption/value rows; answers the caption labels of the rows in order.
QList<TVEXALabel *> addRows(TVEXAGroupBox *Group, const QList<QPair<QString, TVEXALabel **>> &Rows,
                            const char *const *Names)
{
    auto *grid = new QGridLayout(Group);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setVerticalSpacing(2);
    QList<TVEXALabel *> captions;
    int row = 0;
    // Each row carries the address of a member pointer, and the loop stores the new value label
    // through it. Names is read by row index without a length check, so it needs at least as many
    // entries as Rows, in the same order.
    for (const auto &[caption, value] : Rows) {
        // The caption label gets no object name, which keeps it out of the reset loop in
        // FormActivate; otherwise its text would be reset along with the values.
        auto *c = new TVEXALabel(caption, Group);
        *value = valueLabel(Group, Names[row]);
        grid->addWidget(c, row, 0);
        grid->addWidget(*value, row, 1);
        captions << c;
        ++row;
    }
    grid->setColumnStretch(0, 1);
    return captions;
}

} // namespace

TfrmKassenabschluss::TfrmKassenabschluss(TDM1 &DataModule, QWidget *Parent)
    : QWidget(Parent), Closing(DataModule), DSFinVKExport(DataModule), FDM(DataModule)
{
    // The closing chain reaches the export through this raw pointer. It points to a member of the
    // same page, so the page must not be torn down while a closing runs.
    Closing.Export = &DSFinVKExport;
    // The component pointers have no initial values in the class, so nothing may touch them before
    // BuildForm has filled them in.
    BuildForm();
}

// Defined here because the image list is merely forward declared in the header, and unique_ptr
// needs the complete type to delete it. The members go before the QWidget base deletes its
// children, so the containers still exist when the embedded forms take their panels back.
TfrmKassenabschluss::~TfrmKassenabschluss() = default;

// Builds the page from top to bottom: header, page control with the summary and the two empty
// containers, tool panel, and last the signal connections. No figures are read here; FormActivate
// fills them in and can do so repeatedly on the same widgets.
void TfrmKassenabschluss::BuildForm()
{
    setWindowTitle(u"Kassenabschluss Z-Bon"_s);
    // The position in this list is the index that FormActivate passes to the header, so new
    // pictures belong at the end; one inserted earlier would shift the X and Z pictures.
    FHeaderImages = std::make_unique<TVEXAImageList>();
    FHeaderImages->Add(VexaPicture(TVEXAPicture::Information));
    FHeaderImages->Add(VexaPicture(TVEXAPicture::Question));
    FHeaderImages->Add(VexaPicture(TVEXAPicture::Text));  // 2: X report
    FHeaderImages->Add(VexaPicture(TVEXAPicture::Price)); // 3: Z closing

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    pnlInfo = new TVEXAInfoPanel(this);
    pnlInfo->setObjectName(u"pnlInfo"_s);
    pnlInfo->SetHeaderImages(FHeaderImages.get());
    pnlInfo->setFixedHeight(pnlInfo->HeaderHeight());
    outer->addWidget(pnlInfo);

    pageMain = new TVEXAPageControl(this);
    pageMain->setObjectName(u"pageMain"_s);
    pPosReport = new QWidget(pageMain);
    pPosReport->setObjectName(u"pPosReport"_s);
    pCheckCash = new QWidget(pageMain);
    pCheckCash->setObjectName(u"pCheckCash"_s);
    pTransfer = new QWidget(pageMain);
    pTransfer->setObjectName(u"pTransfer"_s);
    pageMain->addTab(pPosReport, u"Zusammenfassung"_s);
    pageMain->addTab(pCheckCash, u"Kassensturz"_s);
    pageMain->addTab(pTransfer, u"Manuelle Buchung"_s);
    // With the tabs hidden the user can't jump between the pages; the current page changes through
    // the handlers and the host calls, which keeps the steps of the closing in order.
    pageMain->SetHideAllTabs(true);
    // Both containers are built alike. The tuple holds the address of the member pointer so that
    // the loop can assign it, and each container needs its own layout because FormActivate adds
    // the embedded form's panel through layout().
    for (auto [page, panel, name] : {std::tuple{pCheckCash, &pnlCheckCash, "pnlCheckCash"},
                                     std::tuple{pTransfer, &pnlTransfer, "pnlTransfer"}}) {
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        *panel = new QWidget(page);
        (*panel)->setObjectName(QString::fromLatin1(name));
        auto *inner = new QVBoxLayout(*panel);
        inner->setContentsMargins(0, 0, 0, 0);
        l->addWidget(*panel);
    }
    outer->addWidget(pageMain, 1);

    // ---- the summary
    auto *summary = new QGridLayout(pPosReport);
    summary->setContentsMargins(12, 8, 12, 8);
    summary->setHorizontalSpacing(16);
    lblInfo = new TVEXALabel(u"Es sind Buchungen des Vorjahres vorhanden, die zuerst abgeschlossen werden müssen! "_s,
                             pPosReport);
    lblInfo->setObjectName(u"lblInfo"_s);
    QFont bold = lblInfo->font();
    bold.setBold(true);
    lblInfo->setFont(bold);
    lblInfo->setStyleSheet(u"color: red;"_s);
    lblInfo->hide();
    summary->addWidget(lblInfo, 0, 0, 1, 2);

    auto *grpPeriode = new TVEXAGroupBox(u"Zeitraum"_s, pPosReport);
    auto *periodLayout = new QHBoxLayout(grpPeriode);
    periodLayout->setContentsMargins(8, 4, 8, 6);
    lblPeriode = new TVEXALabel(grpPeriode);
    lblPeriode->setObjectName(u"lblPeriode"_s);
    periodLayout->addWidget(lblPeriode);
    summary->addWidget(grpPeriode, 1, 0, 1, 2);

    auto *grpBuchungen = new TVEXAGroupBox(u"Buchungen"_s, pPosReport);
    static const char *const kBookingNames[] = {
        "lblCash",         "lblEC",         "lblCheck",        "lblCredit",       "lblInvoiceCash", "lblInvoiceEC",
        "lblInvoiceCheck", "lblInvoiceCredit", "lblPurchase", "lblCashIncome",   "lblTotal",       "lblCancelCash",
        "lblCancelEC",     "lblCancelCheck", "lblCancelCredit", "lblReturns"};
    // Rows, kBookingNames and the indexes used below depend on one another: a row inserted in the
    // middle shifts all that follow. The empty captions are those that depend on the payment
    // setting; FormActivate supplies their text.
    const QList<TVEXALabel *> captions = addRows(grpBuchungen,
                                                 {{u"Bareinnahmen"_s, &lblCash},
                                                  {u"Einnahmen EC"_s, &lblEC},
                                                  {QString(), &lblCheck},
                                                  {QString(), &lblCredit},
                                                  {u"Einnahmen Bar über Rechnung"_s, &lblInvoiceCash},
                                                  {u"Einnahmen EC über Rechnung"_s, &lblInvoiceEC},
                                                  {QString(), &lblInvoiceCheck},
                                                  {QString(), &lblInvoiceCredit},
                                                  {u"Einkauf/Gutschrift BAR"_s, &lblPurchase},
                                                  {u"Bareinnahmen gesamt"_s, &lblCashIncome},
                                                  {u"GESAMT"_s, &lblTotal},
                                                  {u"Stornierung BAR"_s, &lblCancelCash},
                                                  {u"Stornierung EC"_s, &lblCancelEC},
                                                  {QString(), &lblCancelCheck},
                                                  {QString(), &lblCancelCredit},
                                                  {u"Rücknahmen"_s, &lblReturns}},
                                                 kBookingNames);
    // Positions count from zero over the rows above, so 2 is the row of lblCheck and 14 that of
    // lblCancelCredit. These pointers exist so that FormActivate can rename the captions.
    capCheck = captions[2];
    capCredit = captions[3];
    capInvoiceCheck = captions[6];
    capInvoiceCredit = captions[7];
    capCancelCheck = captions[13];
    capCancelCredit = captions[14];
    for (TVEXALabel *l : {lblTotal, captions[10]})
        l->setFont(bold);
    // Spans rows 2 to 5, so this tall group stands beside the three smaller groups and the
    // location group in the right column.
    summary->addWidget(grpBuchungen, 2, 0, 4, 1);

    auto *grpKassenbuch = new TVEXAGroupBox(u"Kassenbuch"_s, pPosReport);
    static const char *const kBookNames[] = {"lblPosStock", "lblManualEntry", "lblCashTotal"};
    addRows(grpKassenbuch,
            {{u"Saldo"_s, &lblPosStock}, {u"Entnahme/Einlage"_s, &lblManualEntry},
             {u"Kassenbestand (Soll)"_s, &lblCashTotal}},
            kBookNames);
    lblCashTotal->setFont(bold);
    summary->addWidget(grpKassenbuch, 2, 1);

    auto *grpProtokoll = new TVEXAGroupBox(u"Protokoll"_s, pPosReport);
    static const char *const kCountNames[] = {"lblActualBalance", "lblDifference", "lblTransfer",
                                              "lblActualCashTotal"};
    addRows(grpProtokoll,
            {{u"Ist Kassenbestand (laut Zählung)"_s, &lblActualBalance},
             {u"Differenz zum Kassenbestand (Soll)"_s, &lblDifference},
             {u"Manuelle Buchung"_s, &lblTransfer},
             {u"Protokollierter Kassenbestand"_s, &lblActualCashTotal}},
            kCountNames);
    lblActualCashTotal->setFont(bold);
    summary->addWidget(grpProtokoll, 3, 1);

    auto *grpInformation = new TVEXAGroupBox(u"Information"_s, pPosReport);
    static const char *const kInfoNames[] = {"lblInfoInvoiceCash", "lblInfoPurchase", "lblInfoInvoiceEC",
                                             "lblInfoInvoiceCredit"};
    addRows(grpInformation,
            {{u"Stornierung Bar über Rechnung"_s, &lblInfoInvoiceCash},
             {u"Stornierung Einkauf/Gutschrift BAR"_s, &lblInfoPurchase},
             {u"Stornierung EC über Rechnung"_s, &lblInfoInvoiceEC},
             {u"Stornierung Kreditkarte über Rechnung"_s, &lblInfoInvoiceCredit}},
            kInfoNames);
    summary->addWidget(grpInformation, 4, 1);

    grpStandort = new TVEXAGroupBox(u"Standort der eingesetzten Kasse  auswählen"_s, pPosReport);
    grpStandort->setObjectName(u"grpStandort"_s);
    auto *placeLayout = new QHBoxLayout(grpStandort);
    placeLayout->setContentsMargins(8, 4, 8, 6);
    cboStandort = new QComboBox(grpStandort);
    cboStandort->setObjectName(u"cboStandort"_s);
    placeLayout->addWidget(cboStandort);
    summary->addWidget(grpStandort, 5, 1);
    // Row 6 holds nothing and takes the spare height, so the groups keep their natural size at the
    // top.
    summary->setRowStretch(6, 1);

    // ---- the tool panel
    pnlTool = new TVEXAToolPanel(this);
    btnCancel = new TVEXAToolbutton(u"Beenden"_s, pnlTool);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnNext = new TVEXAToolbutton(u"Weiter"_s, pnlTool);
    btnNext->setObjectName(u"btnNext"_s);
    btnNext->SetAlign(Qt::AlignRight);
    btnLockCashier = new TVEXAToolbutton(u"Kasse abschließen"_s, pnlTool);
    btnLockCashier->setObjectName(u"btnLockCashier"_s);
    btnLockCashier->SetAlign(Qt::AlignRight);
    // This button's hidden state doubles as the page's state: shown means a count has been handed
    // over and the closing is under way, hidden means not started or already committed. The
    // handlers query it with isHidden, which reflects the explicit hide or show even while the
    // page itself isn't on screen.
    btnLockCashier->hide();
    pnlTool->AddButton(btnCancel);
    pnlTool->AddButton(btnNext);
    pnlTool->AddButton(btnLockCashier);
    outer->addWidget(pnlTool);

    connect(btnCancel, &QAbstractButton::clicked, this, &TfrmKassenabschluss::btnCancelClick);
    connect(btnNext, &QAbstractButton::clicked, this, &TfrmKassenabschluss::btnNextClick);
    connect(btnLockCashier, &QAbstractButton::clicked, this, &TfrmKassenabschluss::btnLockCashierClick);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // filling the list or preselecting the stored location doesn't write the setting again.
    connect(cboStandort, &QComboBox::activated, this, [this] { cboStandortChange(); });
}

// A clock set in the data module takes precedence over the system time, so the end of the period
// can be determined for a given moment.
QDateTime TfrmKassenabschluss::Now() const
{
    return FDM.Clock ? FDM.Clock() : QDateTime::currentDateTime();
}

QString TfrmKassenabschluss::Amount(double Value) const
{
    return rtl::FloatToStrF(Value, rtl::TFloatFormat::ffFixed, 15, 2) + u' ' + FDM.Clients->Settings.AnchorCurrency;
}

// Yes is reported as prBtnOk; every other result counts as No.
bool TfrmKassenabschluss::Ask(const QString &Text)
{
    return ShowMessageDialog(FDM.frmDialog, peWarning, Text, pdYesNo) == prBtnOk;
}

void TfrmKassenabschluss::ShowError(const QString &Text)
{
    qCWarning(lcCore) << "closing page:" << Text;
    ShowMessageDialog(FDM.frmDialog, peError, Text);
}

// ---- activation -------------------------------------------------------------------------------------------------

void TfrmKassenabschluss::FormActivate(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The report reader is created on the first activation and then kept; the period and figures
    // are read afresh each time.
    if (!FReport)
        FReport = std::make_unique<TKIVOClosingReport>(FDM);
    TTillSettings *settings = FDM.frmSettings;
    // Register number and cash account must be set before ReadPeriod and ReadSummary below, which
    // take them as arguments. Text that isn't a number becomes 0, and without settings the
    // previous number stays.
    if (settings)
        Closing.FCashRegisterNumber = settings->CashRegisterNumber.toInt();
    Closing.FCashAccount = TTillSettings::ReadBackOffice(*FDM.Clients, tillkeys::KASSE_KTO);
    // Clears what an earlier run left behind. An id of -1 means none, and the later tests ask for
    // greater than 0. A transfer id left standing would make the next cancelled closing reverse a
    // booking that belongs to a former one.
    FProtocolId = -1;
    FTransferId = -1;
    FCheckBalance = FTransferBalance = FDifference = 0;
    FAccountNumber.clear();
    FCancelReport = true;
    FIsCancelReport = false;
    pageMain->setCurrentWidget(pPosReport);
    btnLockCashier->hide();

    // labels
    pnlInfo->SetHeadtext(u"Kasse "_s + QString::number(Closing.FCashRegisterNumber));
    // The "lbl" prefix picks out the value labels. lblInfo shares it but holds a fixed text whose
    // visibility alone changes, so it is left out.
    for (TVEXALabel *l : pPosReport->findChildren<TVEXALabel *>())
        if (l->objectName().startsWith(u"lbl"_s) && l != lblInfo)
            l->ValueReset();
    pnlInfo->SetHeaderImageIndex(FCallAsXProtocol ? 2 : 3);
    pnlInfo->SetHeadline(FCallAsXProtocol ? u"Zwischenbericht X-Bon"_s : u"Kassenabschluss Z-Bon"_s);
    // The X report ends with the summary: without this button the count can't be started, and so
    // the lock button doesn't appear either.
    btnNext->setVisible(!FCallAsXProtocol);
    // Without settings the standard captions apply. The setting changes the wording alone; the
    // same summary figures stand beside either caption.
    const bool changed = settings && settings->ChangePayCaption();
    capCheck->SetCaption(changed ? u"Einnahmen Mastercard"_s : u"Einnahmen Scheck"_s);
    capInvoiceCheck->SetCaption(changed ? u"Einnahmen Mastercard über Rechnung"_s : u"Einnahmen Scheck über Rechnung"_s);
    capCredit->SetCaption(changed ? u"Einnahmen Visa"_s : u"Einnahmen Kreditkarte"_s);
    capInvoiceCredit->SetCaption(changed ? u"Einnahmen Visa über Rechnung"_s
                                         : u"Einnahmen Kreditkarte über Rechnung"_s);
    capCancelCheck->SetCaption(changed ? u"Stornierung Mastercard"_s : u"Stornierung Scheck"_s);
    capCancelCredit->SetCaption(changed ? u"Stornierung Visa"_s : u"Stornierung Kreditkarte"_s);

    // period and summary
    FPeriod = FReport->ReadPeriod(Closing.FCashRegisterNumber, Now());
    Closing.FFromDate = FPeriod.FromDate;
    Closing.FToDate = FPeriod.ToDate;
    Closing.FBookDate = FPeriod.BookDate;
    Closing.FHasBookInOldYear = FPeriod.HasBookInOldYear;
    lblInfo->setVisible(FPeriod.ShowOldYearInfo());
    lblPeriode->SetCaption(u"vom "_s + FPeriod.FromDate.date().toString(u"dd.MM.yyyy"_s) + u" bis "_s +
                           FPeriod.ToDate.date().toString(u"dd.MM.yyyy"_s));
    FSummary = FReport->ReadSummary(Closing.FCashAccount, Closing.FCashRegisterNumber, FPeriod.BookDate);
    ShowSummary();

    // the embedded cash count and cash book
    if (!FCashCount)
        FCashCount = MakeCashCount ? MakeCashCount(*this, this)
                                   : std::make_unique<TEmbeddedCashCount>(FDM, ManagerHost, *this, this);
    // A factory may answer null; the page then goes without a count, which is why each later use
    // tests the pointer.
    if (FCashCount) {
        if (QWidget *panel = FCashCount->MainPanel()) {
            // Changing the parent hides a Qt widget, hence the explicit show after it has been
            // placed in the layout.
            panel->setParent(pnlCheckCash);
            pnlCheckCash->layout()->addWidget(panel);
            panel->show();
        }
        // Set ahead of the activation so that the count already knows at that point that it runs
        // inside a closing.
        FCashCount->SetCallFromReport(true);
        FCashCount->FormActivate(this);
    }
    // FormDeactivate drops both embedded forms, so each new visit gets fresh ones; a repeated
    // activation without leaving reuses those already there.
    if (!FCashBook)
        FCashBook = MakeCashBook ? MakeCashBook(*this, this)
                                 : std::make_unique<TEmbeddedCashBook>(FDM, ManagerHost, *this, this);
    if (FCashBook) {
        if (QWidget *panel = FCashBook->MainPanel()) {
            panel->setParent(pnlTransfer);
            pnlTransfer->layout()->addWidget(panel);
            panel->show();
        }
        FCashBook->SetCallFromReport(true);
        // When bookings of the former year are still open, the correcting booking must not be
        // dated after the end of this period, or it would fall outside the closing. A null date
        // sets no limit.
        FCashBook->SetMaxBookDate(FPeriod.HasBookInOldYear ? FPeriod.ToDate.date() : QDate());
        FCashBook->FormActivate(this);
    }

    FillLocations();
    const bool german = FDM.FiscalCountry() == u"DE";
    grpStandort->setVisible(german);
    btnNext->setEnabled(true);
    if (german) {
        // The check shows its own message. If it fails, the stored location isn't preselected and
        // "Weiter" stays disabled, so a German till can't get into the count.
        const bool complete = CheckCompanyLocation();
        if (complete && settings) {
            // An id that no longer matches any entry leaves the selection at -1, and btnNextClick
            // then asks for a location instead of going on with an outdated one.
            const qint32 id = settings->KassenstandortId();
            for (int i = 0; i < cboStandort->count(); ++i)
                if (cboStandort->itemData(i).toInt() == id)
                    cboStandort->setCurrentIndex(i);
        }
        btnNext->setEnabled(complete);
    }
}

void TfrmKassenabschluss::ShowSummary()
{
    // Covers the figures that come from the bookings. The labels for the counted cash, the
    // difference and the correcting booking are left alone, because ProtocolReport fills them
    // after the count.
    const TClosingSummary &s = FSummary;
    const QList<QPair<TVEXALabel *, double>> values = {
        {lblCash, s.Bareinnahmen},
        {lblEC, s.EinnahmenEC},
        {lblCheck, s.EinnahmenScheck},
        {lblCredit, s.EinnahmenKreditkarte},
        {lblInvoiceCash, s.RechnungBar},
        {lblInvoiceEC, s.RechnungEC},
        {lblInvoiceCheck, s.RechnungScheck},
        {lblInvoiceCredit, s.RechnungKreditkarte},
        {lblPurchase, s.EinkaufGutschriftBar},
        {lblCashIncome, s.BareinnahmenGesamt},
        {lblTotal, s.Gesamt},
        {lblCancelCash, s.StornoBar},
        {lblCancelEC, s.StornoEC},
        {lblCancelCheck, s.StornoScheck},
        {lblCancelCredit, s.StornoKreditkarte},
        {lblPosStock, s.Saldo},
        {lblManualEntry, s.EntnahmeEinlage},
        {lblCashTotal, s.KassenbestandSoll},
        {lblInfoInvoiceCash, s.StornoRechnungBar},
        {lblInfoPurchase, s.StornoEinkaufGutschriftBar},
        {lblInfoInvoiceEC, s.StornoRechnungEC},
        {lblInfoInvoiceCredit, s.StornoRechnungKreditkarte},
    };
    for (const auto &[label, value] : values)
        label->SetCaption(Amount(value));
    // This row takes no figure from the summary and shows the label's reset state.
    lblReturns->ValueReset();
}

void TfrmKassenabschluss::FillLocations()
{
    cboStandort->clear();
    for (const TKIVOComboItem &place : FDM.Clients->GetComboCashierPlaces())
        cboStandort->addItem(place.first, place.second);
    // Qt selects the first entry when an empty combo box is filled. Going back to -1 prevents the
    // first location from passing for a choice nobody made.
    cboStandort->setCurrentIndex(-1);
}

bool TfrmKassenabschluss::CheckCompanyLocation()
{
    const QString missing = FDM.CheckCompanyLocation();
    FNoCompany = FDM.NoCompany();
    FNoLocation = FDM.NoLocation();
    if (missing.isEmpty())
        return true;
    ShowError(kNotPossible + u"\r\n "_s + missing);
    return false;
}

// ---- leaving ----------------------------------------------------------------------------------------------------

void TfrmKassenabschluss::FormDeactivate(QObject *Sender)
{
    // Leaving is assumed to succeed; a No below turns the flag to false, and the caller reads it
    // through CancelReport.
    FCancelReport = true;
    // Asks while a closing is under way, unless btnCancelClick has already asked and reversed the
    // booking. FIsCancelReport carries that answer over, so the page change it triggers doesn't
    // raise the question a second time.
    if (!btnLockCashier->isHidden() && !FIsCancelReport) {
        if (!Ask(kCancelQuestion)) {
            FCancelReport = false; // the page and its state stay as they are
            return;
        }
        ReverseTransfer();
    }
    // Both forms are deactivated while they still exist; the resets afterwards return the panels
    // and destroy the forms.
    if (FCashCount)
        FCashCount->FormDeactivate(Sender);
    if (FCashBook)
        FCashBook->FormDeactivate(Sender);
    FCashCount.reset();
    FCashBook.reset();
}

void TfrmKassenabschluss::btnCancelClick()
{
    FIsCancelReport = false;
    // Before the count and after the commit the button is hidden, and the page is left without a
    // question or a reversal.
    if (!btnLockCashier->isHidden()) {
        if (!Ask(kCancelQuestion))
            return;
        ReverseTransfer();
        FIsCancelReport = true;
    }
    if (ManagerHost)
        ManagerHost->SetManagerStandardPage();
}

void TfrmKassenabschluss::ReverseTransfer()
{
    // No correcting booking was made in this closing, so there is nothing to undo.
    if (FTransferId <= 0)
        return;
    QString message;
    // A failure can arrive as a returned text or as an exception; both end up in message, and an
    // empty message means success.
    try {
        message = ReverseCorrectingBooking(FDM, Closing.FCashRegisterNumber, Closing.FCashAccount, FTransferId);
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    if (!message.isEmpty()) {
        ShowError(u"Die manuelle Buchung konnte nicht storniert werden!\r"_s + message);
        return;
    }
    // Forgetting the id after success keeps a second call from booking the opposite amount again.
    // After a failure the id stays, so the booking is still known to the page.
    FTransferId = -1;
    FTransferBalance = 0;
}

// ---- the guided closing -----------------------------------------------------------------------------------------

void TfrmKassenabschluss::btnNextClick()
{
    if (FCallAsXProtocol)
        return;
    TTillSettings *settings = FDM.frmSettings;
    // These conditions are tested before the count, so that the user doesn't count the whole till
    // first and then learn that the closing can't be done.
    if (FDM.FiscalCountry() == u"DE") {
        if (cboStandort->currentIndex() < 0) {
            ShowError(u"Kein Standort ausgewählt!\r\n"_s + kNotPossible);
            return;
        }
        // The export folder matters just for a till that uses the TSE. Blanks alone count as
        // empty, and a folder that is given must also be writable.
        if (settings && settings->UseTSE()) {
            const QString folder = settings->TSEExportVerzeichnis();
            if (folder.trimmed().isEmpty()) {
                ShowError(u"Das Exportverzeichnis (DSFinV-K) ist nicht angegeben!\r\nExportverzeichnis in den "
                          u"TSE-Einstellung eingeben.\r\n"_s +
                          kNotPossible);
                return;
            }
            if (!TDM1::VerzeichnisBeschreibbar(folder)) {
                ShowError(u"Das Exportverzeichnis (DSFinV-K) "_s + VexaHtmlEscape(folder) +
                          u" ist nicht beschreibbar!\r\nExportverzeichnis in den TSE-Einstellung ändern.\r\n"_s +
                          kNotPossible);
                return;
            }
        }
    }
    // The page is switched before the focus is set, so the field is on screen when it gets it. The
    // book date is the one the summary was read with, which keeps the count's expected cash in
    // line with the figures shown.
    pageMain->setCurrentWidget(pCheckCash);
    if (FCashCount) {
        FCashCount->SetAccountNumber(FAccountNumber);
        FCashCount->SetBookDate(FPeriod.BookDate);
        FCashCount->FocusFirstField();
    }
}

void TfrmKassenabschluss::ProtocolReport()
{
    pageMain->setCurrentWidget(pPosReport);
    // "Weiter" gives way to the lock button. From here leaving the page asks for confirmation,
    // until RunClosing hides the button again.
    btnNext->hide();
    btnLockCashier->show();
    FDifference = 0;
    // Without a stored count there is nothing to compare: the difference stays 0, and
    // btnLockCashierClick doesn't ask for a correcting booking on its account.
    if (FProtocolId > 0) {
        // Counted minus expected: 500.00 counted against 480.00 expected gives 20.00, a surplus;
        // 470.00 gives -10.00, a shortage.
        FDifference = FCheckBalance - FSummary.KassenbestandSoll;
        lblActualBalance->SetCaption(Amount(FCheckBalance));
        lblActualCashTotal->SetCaption(Amount(FCheckBalance));
        lblDifference->SetCaption(Amount(FDifference));
        if (FTransferId > 0)
            lblTransfer->SetCaption(Amount(FTransferBalance));
    }
}

void TfrmKassenabschluss::ShowSummaryPage()
{
    pageMain->setCurrentWidget(pPosReport);
}

void TfrmKassenabschluss::ShowCorrectingBooking(const QString &AccountNumber, qint32 EntryType,
                                                double DifferenceValue)
{
    // The values are set before cbEntryTypeChange, which stands in for the user changing the type,
    // so that its handler finds number, type and amount already in place.
    if (FCashBook) {
        FCashBook->SetAccountNumber(AccountNumber);
        FCashBook->SetEntryType(EntryType);
        FCashBook->SetDifferenceValue(DifferenceValue);
        FCashBook->cbEntryTypeChange();
    }
    pageMain->setCurrentWidget(pTransfer);
}

// Works in stages, each of which may end the press: company and location, the open difference,
// then the location check of a German till. After a correcting booking or a newly chosen location
// the user presses again and the stages run from the start.
void TfrmKassenabschluss::btnLockCashierClick()
{
    if (btnLockCashier->isHidden())
        return; // the closing is done: a further press makes no second one
    const bool german = FDM.FiscalCountry() == u"DE";
    if (german && !CheckCompanyLocation())
        return;
    // Compared in cents with sign, so the host has to be given the booked amount with the sign of
    // the difference. A shortage of 5.00 without a booking compares -500 with 0 and asks; once
    // -5.00 is booked both are -500 and the closing goes on. Answering No closes with the
    // difference left open.
    if (cents(FDifference) != cents(FTransferBalance)) {
        if (Ask(u"Es wurde noch keine korigierende Buchung vorgenommen!\n\rSoll die manuelle Buchung jetzt "
                u"durchgeführt werden?"_s)) {
            // A number is drawn just when none is held yet, and it is kept in the field. Someone
            // who leaves the cash book without booking and presses again gets the same number
            // instead of using up another.
            if (FAccountNumber.isEmpty()) {
                try {
                    FAccountNumber =
                        FDM.Clients->IncrementStringNumberRange(-99, u"POS\\REPORTNUMBER"_s, QString(), -1);
                } catch (const std::exception &e) {
                    ShowError(u"Die Belegnummer konnte nicht vergeben werden!\r"_s + QString::fromUtf8(e.what()));
                    return;
                }
            }
            // The sign moves into the entry type and the amount is passed positive: 20.00 becomes
            // type 1 with 20.00, -12.50 becomes type 0 with 12.50.
            ShowCorrectingBooking(FAccountNumber, FDifference > 0 ? 1 : 0, qAbs(FDifference));
            return;
        }
    }
    if (!german) {
        RunClosing();
        return;
    }
    bool located = false;
    if (TTillSettings *settings = FDM.frmSettings) {
        // Closing and reopening the query reads the locations afresh, so a stored id whose record
        // has since been removed is noticed before the closing runs. Without settings, located
        // stays false.
        db::Query &places = settings->qryStandorte();
        places.Close();
        places.Open();
        located = places.Locate(u"REC_ID"_s, settings->KassenstandortId());
        places.Close();
    }
    // Both are needed: the stored id must still exist, and the list must show a selection.
    if (located && cboStandort->currentIndex() >= 0) {
        RunClosing();
        return;
    }
    ShowError(kNotPossible + u"\r\nStandort nicht vorhanden!\r\nNeuen Standort wählen."_s);
    // Loads the current locations and clears the selection. The user's next choice is stored by
    // cboStandortChange, and a further press can then find it.
    FillLocations();
}

void TfrmKassenabschluss::cboStandortChange()
{
    if (cboStandort->currentIndex() < 0 || !FDM.frmSettings)
        return;
    // Stored at once because btnLockCashierClick looks up the id from the settings and not the
    // entry shown in the list.
    if (!FDM.frmSettings->SetKassenstandortId(cboStandort->currentData().toInt()))
        ShowError(u"Der Standort konnte nicht gespeichert werden!"_s);
}

void TfrmKassenabschluss::RunClosing()
{
    // Both conditions count: an id left from an earlier closing doesn't block a new one whose
    // button is shown, and a direct call before any closing isn't taken for a repeated one.
    if (btnLockCashier->isHidden() && Closing.FLastInsertId > 0)
        return; // committed already
    // Links the closing to the count the user made; -1 stands for no count.
    Closing.FProtocolId = FProtocolId;
    bool done = false;
    try {
        done = Closing.RunClosing();
    } catch (const std::exception &e) {
        // a source that could not be read: nothing of the closing stays
        ShowError(u"Fehler beim Kassenabschluss:"_s + QString::fromUtf8(e.what()));
        return;
    }
    if (!done)
        return; // the button stays: the closing may be run again
    // Hidden before printing, so a print error can't open the way to a second closing. It also
    // ends the state in which leaving the page would reverse the correcting booking, which by now
    // belongs to a committed closing.
    btnLockCashier->setVisible(false);
    PrintClosing();
}

void TfrmKassenabschluss::PrintClosing()
{
    // The id the closing left behind; 0 or less means there is no closing to print.
    const qint32 id = Closing.FLastInsertId;
    if (id <= 0)
        return;
    // The closing is committed: what goes wrong from here is shown and logged and changes none of it.
    try {
        TTillSettings *settings = FDM.frmSettings;
        // With the setting on, the receipt is written first and must succeed before Printer gets
        // its turn. With it off, Printer is called directly, and without a Printer nothing more
        // happens.
        if (settings && settings->Controls.cbPrintProtocolOnReceipt) {
            if (!WriteClosingReceipt(FDM, *settings, ReceiptHost, id))
                return; // told already; an older protocol file is not sent in its place
        }
        if (Printer)
            Printer->PrintClosing(id);
    } catch (const std::exception &e) {
        ShowError(u"Der Kassenabschluss wurde gespeichert, konnte aber nicht gedruckt werden:\r"_s +
                  QString::fromUtf8(e.what()));
    }
}

// ---- after-closing export ----------------------------------------------------------------------------------------
bool TfrmKassenabschluss::ExportAfterClosing()
{
    // Takes the id and the TSE data that the last run left in Closing, so it makes sense just
    // after a committed closing.
    return DSFinVKExport.ExportAfterClosing(Closing.FLastInsertId, Closing.FTSE);
}

} // namespace kivo
