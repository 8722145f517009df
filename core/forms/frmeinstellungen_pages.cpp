// The settings dialog's pages: building them, showing the controls' values, the enabling rules, the display and
// printer parts, the magazine tree, the trade group of the discount line and the default templates.

#include "core/forms/frmeinstellungen.h"

#include "core/dm1.h"
#include "core/forms/frmeinstellungen_p.h"
#include "core/forms/frmtradegroups.h"
#include "core/forms/ikivosettingsdialogs.h"
#include "core/kivotradegroups.h"
#include "output/defaulttemplates.h"
#include "platform/db/dberror.h"
#include "ui/dbkivogrid.h"
#include "ui/vexabutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// Rights of the pad pages.
constexpr qint32 kQuickAccessModule = 10980;
// FormShow uses this right just to show or hide the trade group tab, whereas the quick access
// right also decides whether the article pad may be edited and whether buttons may be added or
// deleted.
constexpr qint32 kTradeGroupModule = 10100;

QCheckBox *checkBox(const QString &Caption, const char *Name, QWidget *Parent)
{
    auto *b = new QCheckBox(Caption, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
}

// An editable box takes free text besides its list entries. The two port boxes ask for it, and the
// choice binding in BuildPages then carries the Text of the control as well as its ItemIndex.
QComboBox *comboBox(const char *Name, QWidget *Parent, bool Editable = false)
{
    auto *b = new QComboBox(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setEditable(Editable);
    b->setMinimumWidth(200);
    return b;
}

QLineEdit *lineEdit(const char *Name, QWidget *Parent)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    return e;
}

QGroupBox *group(const QString &Title, QWidget *Parent)
{
    auto *g = new QGroupBox(Title, Parent);
    return g;
}

} // namespace

// The returned area has no parent yet; it gets one when BuildPages adds it as a tab. setWidget
// makes the area the owner of Content, so a caller must not delete or reuse Content afterwards.
QWidget *SettingsScrollPage(QWidget *Content, const char *Name)
{
    auto *area = new QScrollArea;
    area->setObjectName(QString::fromLatin1(Name));
    // Without this the content would stay at its own size hint instead of growing with the window,
    // and the memos would not use the free width.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(Content);
    return area;
}

// ---- building ----------------------------------------------------------------------------------------------------

QPlainTextEdit *TfrmEinstellungen::AddMemo(TTemplateMemo M)
{
    // Creates the editor of one template and ties it to Controls in both directions: the loader
    // registered below fills it, the textChanged handler writes edits back. The editor starts
    // without a parent and is adopted by the layout the caller puts it in. Call this once per
    // template, because a second call would replace the entry in MemoEdits while the loader of the
    // first editor stayed registered.
    auto *memo = new QPlainTextEdit;
    // The enum value is the index into DefaultTemplates here and in LoadDefaultTemplates, so the
    // table and TTemplateMemo have to keep the same order.
    memo->setObjectName(QString::fromLatin1(DefaultTemplates[size_t(M)].Memo));
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setMinimumHeight(120);
    MemoEdits[size_t(M)] = memo;
    FLoaders.push_back([this, memo, M] {
        // the memos show line breaks; the templates keep CR LF
        QString text = Controls().Memo(M);
        // text is a copy, so the replacement does not touch the stored template. A stored "A", CR
        // LF, "B" is shown with a bare LF, and the handler below turns it back into CR LF when the
        // user edits the memo.
        memo->setPlainText(text.replace(u"\r\n"_s, u"\n"_s));
    });
    // setPlainText raises textChanged too. The FLoading test keeps a mere display of the template
    // from being written back as if the user had typed it.
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, M] {
        if (!FLoading)
            Controls().Memo(M) = memo->toPlainText().replace(u"\n"_s, u"\r\n"_s);
    });
    return memo;
}

// Creates and arranges the widgets but gives them no values. Entries, check marks and texts arrive
// through the loaders that BuildPages registers after all pages exist, so a widget added here also
// needs a binding there.
QWidget *TfrmEinstellungen::BuildGeneralPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    rgSound = new TSettingsRadioGroup(u"Sound"_s, page);
    rgSound->setObjectName(u"rgSound"_s);
    rgPayment = new TSettingsRadioGroup(u"Zahlungsvorauswahl"_s, page);
    rgPayment->setObjectName(u"rgPayment"_s);

    auto *search = group(u"Suche"_s, page);
    auto *searchLayout = new QVBoxLayout(search);
    cbOpenStockList = checkBox(u"Artikelliste öffnen, wenn die Suche nichts findet"_s, "cbOpenStockList", search);
    cbSearchTimer = checkBox(u"Suche beim Tippen (Timer)"_s, "cbSearchTimer", search);
    cbSearchVariants = checkBox(u"Varianten anbieten"_s, "cbSearchVariants", search);
    cbSearchSupplies = checkBox(u"Zubehör anbieten"_s, "cbSearchSupplies", search);
    cbSearchSpares = checkBox(u"Ersatzteile anbieten"_s, "cbSearchSpares", search);
    for (QCheckBox *b : {cbOpenStockList, cbSearchTimer, cbSearchVariants, cbSearchSupplies, cbSearchSpares})
        searchLayout->addWidget(b);

    auto *summing = group(u"Artikel zusammenfassen"_s, page);
    auto *summingLayout = new QVBoxLayout(summing);
    cbSumDuplicate = checkBox(u"Gleiche Artikel in einer Position zusammenfassen"_s, "cbSumDuplicate", summing);
    cbOnlyNormalArticle =
        checkBox(u"Nicht für Lohn-, Text- und Frachtartikel"_s, "cbOnlyNormalArticle", summing);
    cbDisplayNet = checkBox(u"Anzeige in Netto"_s, "cbDisplayNet", summing);
    for (QCheckBox *b : {cbSumDuplicate, cbOnlyNormalArticle, cbDisplayNet})
        summingLayout->addWidget(b);

    auto *logout = group(u"Abmelden und Parken"_s, page);
    auto *logoutLayout = new QGridLayout(logout);
    cbAutoLogoff = checkBox(u"Automatisch abmelden nach (Minuten)"_s, "cbAutoLogoff", logout);
    edAutoLogoff = new QSpinBox(logout);
    edAutoLogoff->setObjectName(u"edAutoLogoff"_s);
    // The spin box clamps what it is given: a value of 0 in the controls is shown as 1, and 1500
    // as 999. The loader runs under FLoading, so the clamped number is not written back by showing
    // it.
    edAutoLogoff->setRange(1, 999);
    cbParkReceipt = checkBox(u"Offenen Bon beim Abmelden parken"_s, "cbParkReceipt", logout);
    cbLoadkReceipt = checkBox(u"Geparkten Bon bei der Anmeldung laden"_s, "cbLoadkReceipt", logout);
    logoutLayout->addWidget(cbAutoLogoff, 0, 0);
    logoutLayout->addWidget(edAutoLogoff, 0, 1);
    logoutLayout->addWidget(cbParkReceipt, 1, 0, 1, 2);
    logoutLayout->addWidget(cbLoadkReceipt, 2, 0, 1, 2);

    auto *lists = new QFormLayout;
    cboStartmodule = comboBox("cboStartmodule", page);
    cboCheckStock = comboBox("cboCheckStock", page);
    cboPriceLevel = comboBox("cboPriceLevel", page);
    cboVersandart = comboBox("cboVersandart", page);
    deOrdavi = lineEdit("deOrdavi", page);
    lists->addRow(u"Startseite"_s, cboStartmodule);
    lists->addRow(u"Lagerprüfung"_s, cboCheckStock);
    lists->addRow(u"Preisebene"_s, cboPriceLevel);
    lists->addRow(u"Versandart Lieferscheine"_s, cboVersandart);
    // The label is created by hand and kept, because UpdateEnabling shows or hides it together
    // with deOrdavi. A label made by addRow from a plain string would stay visible beside a hidden
    // field.
    lblOrdavi = new QLabel(u"Ordner Kartenzahlung (Ordavi)"_s, page);
    lists->addRow(lblOrdavi, deOrdavi);

    grid->addWidget(rgSound, 0, 0);
    grid->addWidget(rgPayment, 0, 1);
    grid->addWidget(search, 1, 0);
    grid->addWidget(summing, 1, 1);
    grid->addWidget(logout, 2, 0);
    grid->addLayout(lists, 2, 1);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *TfrmEinstellungen::BuildGeneral2Page()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    rgDiscount = new TSettingsRadioGroup(u"Bonrabatt"_s, page);
    rgDiscount->setObjectName(u"rgDiscount"_s);
    auto *discount = new QFormLayout;
    edDiscounttext = lineEdit("edDiscounttext", page);
    edDiscountTradeGroup = lineEdit("edDiscountTradeGroup", page);
    // The name shown here belongs to a group number held in FSettings. Typing is blocked so that
    // both change together in btnDiscountTradeGroupClick.
    edDiscountTradeGroup->setReadOnly(true);
    btnDiscountTradeGroup = new TVEXAButton(u"Warengruppe"_s, page);
    btnDiscountTradeGroup->setObjectName(u"btnDiscountTradeGroup"_s);
    auto *groupRow = new QHBoxLayout;
    groupRow->addWidget(edDiscountTradeGroup, 1);
    groupRow->addWidget(btnDiscountTradeGroup);
    discount->addRow(u"Text der Rabattzeile"_s, edDiscounttext);
    discount->addRow(u"Warengruppe der Rabattzeile"_s, groupRow);
    discount->addRow(new QLabel(u"@@PR@@ steht für den Prozentsatz."_s, page));

    auto *other = group(u"Weitere Einstellungen"_s, page);
    auto *otherLayout = new QFormLayout(other);
    cbShowProjectField = checkBox(u"Projektfeld anzeigen"_s, "cbShowProjectField", other);
    cbQueryProjectField = checkBox(u"Projekt beim Parken abfragen"_s, "cbQueryProjectField", other);
    cbUseManualCashCheck = checkBox(u"Kassensturz durch direkte Betragseingabe"_s, "cbUseManualCashCheck", other);
    cbECZahlungNegativ = checkBox(u"Kartenzahlung bei negativem Betrag zulassen"_s, "cbECZahlungNegativ", other);
    cbSettingColorPicker = comboBox("cbSettingColorPicker", other);
    cbDeckungsbetrag = comboBox("cbDeckungsbetrag", other);
    lblDeckungsbetrag = new QLabel(other);
    lblDeckungsbetrag->setObjectName(u"lblDeckungsbetrag"_s);
    otherLayout->addRow(cbShowProjectField);
    otherLayout->addRow(cbQueryProjectField);
    otherLayout->addRow(cbUseManualCashCheck);
    otherLayout->addRow(cbECZahlungNegativ);
    otherLayout->addRow(u"Farbauswahl der Schnellzugriffe"_s, cbSettingColorPicker);
    otherLayout->addRow(u"Deckungsbeitrag prüfen"_s, cbDeckungsbetrag);
    otherLayout->addRow(u"Mindest-Deckungsbeitrag (%)"_s, lblDeckungsbetrag);

    grid->addWidget(rgDiscount, 0, 0);
    grid->addLayout(discount, 0, 1);
    grid->addWidget(other, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
    connect(btnDiscountTradeGroup, &QPushButton::clicked, this, [this] { btnDiscountTradeGroupClick(); });
    return page;
}

QWidget *TfrmEinstellungen::BuildEanPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *magazine = group(u"Zeitschriften"_s, page);
    auto *magazineLayout = new QFormLayout(magazine);
    cbUseMagazineScan = checkBox(u"Zeitschriften-EAN verwenden"_s, "cbUseMagazineScan", magazine);
    edMagazineText = lineEdit("edMagazineText", magazine);
    // The tree has no loader in FLoaders, because its entries come from the database and not from
    // Controls. FillMagazineTradeGroups fills it on each FormShow, so LoadWidgets alone does not
    // refresh it.
    cbTradeGroups = new QTreeWidget(magazine);
    cbTradeGroups->setObjectName(u"cbTradeGroups"_s);
    cbTradeGroups->setHeaderHidden(true);
    cbTradeGroups->setMinimumHeight(140);
    magazineLayout->addRow(cbUseMagazineScan);
    magazineLayout->addRow(u"Warengruppe"_s, cbTradeGroups);
    magazineLayout->addRow(u"Text"_s, edMagazineText);

    auto *ean = group(u"Instore-EAN"_s, page);
    auto *eanLayout = new QGridLayout(ean);
    cbUseWeightEAN = checkBox(u"EAN mit Gewicht"_s, "cbUseWeightEAN", ean);
    cboWeightEAN = comboBox("cboWeightEAN", ean);
    // This box and cbIbnhouse5DigitsP below edit one setting: the bindings in BuildPages pass a
    // click on either one to FSettings.SetUseInhouse5Digits.
    cbIbnhouse5Digits = checkBox(u"5-stellige Artikelnummer"_s, "cbIbnhouse5Digits", ean);
    lblWeightEANFormat = new QLabel(ean);
    lblWeightEANFormat->setObjectName(u"lblWeightEANFormat"_s);
    cbWeightSumDuplicate = checkBox(u"Gewichtsartikel zusammenfassen"_s, "cbWeightSumDuplicate", ean);
    cbUsePriceEAN = checkBox(u"EAN mit Preis"_s, "cbUsePriceEAN", ean);
    cboPriceEAN = comboBox("cboPriceEAN", ean);
    cbIbnhouse5DigitsP = checkBox(u"5-stellige Artikelnummer"_s, "cbIbnhouse5DigitsP", ean);
    lblPriceEANFormat = new QLabel(ean);
    lblPriceEANFormat->setObjectName(u"lblPriceEANFormat"_s);
    eanLayout->addWidget(cbUseWeightEAN, 0, 0);
    eanLayout->addWidget(cboWeightEAN, 0, 1);
    eanLayout->addWidget(cbIbnhouse5Digits, 0, 2);
    eanLayout->addWidget(lblWeightEANFormat, 0, 3);
    eanLayout->addWidget(cbWeightSumDuplicate, 1, 0, 1, 4);
    eanLayout->addWidget(cbUsePriceEAN, 2, 0);
    eanLayout->addWidget(cboPriceEAN, 2, 1);
    eanLayout->addWidget(cbIbnhouse5DigitsP, 2, 2);
    eanLayout->addWidget(lblPriceEANFormat, 2, 3);
    auto *legend = new QLabel(u"X = Bereich  A = Artikelnummer  G=Gewicht (Max. 99,999kg)  P = Preis (Max. 999,99€)  "
                              "Z = Prüfziffer"_s,
                              ean);
    eanLayout->addWidget(legend, 3, 0, 1, 4);
    layout->addWidget(magazine);
    layout->addWidget(ean);
    layout->addStretch();
    // The current item also changes when the tree is cleared or filled, and item is null when
    // nothing is current. Both cases are skipped, so the selected group is replaced only by a real
    // choice. The user role holds the number that FillMagazineTradeGroups compares with the stored
    // group.
    connect(cbTradeGroups, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (FLoading || !item)
            return;
        Controls().cbTradeGroupsSelected = item->data(0, Qt::UserRole).toInt();
    });
    return page;
}

QWidget *TfrmEinstellungen::BuildTouchPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    cbUseTouchscreen = checkBox(u"Touchscreen-Bedienung"_s, "cbUseTouchscreen", page);
    cbShowCursor = checkBox(u"Mauszeiger anzeigen"_s, "cbShowCursor", page);
    cbFullscreen = checkBox(u"Im Vollbild starten"_s, "cbFullscreen", page);
    for (QCheckBox *b : {cbUseTouchscreen, cbShowCursor, cbFullscreen})
        layout->addWidget(b);
    layout->addStretch();
    return page;
}

QWidget *TfrmEinstellungen::BuildDisplayPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    cbUseDisplay = checkBox(u"Kundendisplay verwenden"_s, "cbUseDisplay", page);
    cboDisplayPort = comboBox("cboDisplayPort", page, true);
    cboDisplayType = comboBox("cboDisplayType", page);
    edDisplaySettings = lineEdit("edDisplaySettings", page);
    cbPrinterUseDisplay = checkBox(u"Drucker verwendet Displayport"_s, "cbPrinterUseDisplay", page);
    edCurrency = lineEdit("edCurrency", page);
    form->addRow(cbUseDisplay);
    form->addRow(u"Anschluss"_s, cboDisplayPort);
    form->addRow(u"Treiber"_s, cboDisplayType);
    form->addRow(u"Parameter"_s, edDisplaySettings);
    form->addRow(cbPrinterUseDisplay);
    form->addRow(u"Währung"_s, edCurrency);
    // clicked is used here instead of toggled for two reasons. On a click Qt emits toggled first,
    // so the binding has already stored the new state in Controls when UpdateDisplaySettings runs.
    // And setChecked does not emit clicked, so the LoadWidgets call inside UpdateDisplaySettings
    // cannot start this handler again.
    connect(cbUseDisplay, &QCheckBox::clicked, this, [this] { UpdateDisplaySettings(); });
    // activated comes from a choice by the user and follows currentIndexChanged, so ItemIndex is
    // already up to date in Controls. Refilling the box in a loader does not raise it, and
    // therefore does not replace the parameters.
    connect(cboDisplayType, &QComboBox::activated, this, [this] { cboDisplayTypeChange(); });
    return page;
}

QWidget *TfrmEinstellungen::BuildPrintPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    auto *printer = group(u"Bondrucker / Drucker"_s, page);
    auto *printerForm = new QFormLayout(printer);
    cbUseReceiptPrinter = checkBox(u"Bondrucker verwenden"_s, "cbUseReceiptPrinter", printer);
    cboPrinterType = comboBox("cboPrinterType", printer);
    cboPrinterPort = comboBox("cboPrinterPort", printer, true);
    edPrinterSettings = lineEdit("edPrinterSettings", printer);
    cbPrinterUseDisplayPrt = checkBox(u"Drucker verwendet Displayport"_s, "cbPrinterUseDisplayPrt", printer);
    cboPrintForm = comboBox("cboPrintForm", printer);
    cbPrintStornoForm = comboBox("cbPrintStornoForm", printer);
    cbPrintPayForm = comboBox("cbPrintPayForm", printer);
    printerForm->addRow(cbUseReceiptPrinter);
    printerForm->addRow(u"Drucker / Treiber"_s, cboPrinterType);
    printerForm->addRow(u"Anschluss"_s, cboPrinterPort);
    printerForm->addRow(u"Parameter"_s, edPrinterSettings);
    printerForm->addRow(cbPrinterUseDisplayPrt);
    printerForm->addRow(u"Formular Kassenbon"_s, cboPrintForm);
    printerForm->addRow(u"Formular Stornobon"_s, cbPrintStornoForm);
    printerForm->addRow(u"Formular Zahlbeleg"_s, cbPrintPayForm);

    auto *options = group(u"Ausdruck"_s, page);
    auto *optionsForm = new QFormLayout(options);
    cbShowPrintDialog = checkBox(u"Druckdialog anzeigen"_s, "cbShowPrintDialog", options);
    cbPrintDirectly = checkBox(u"Sofort drucken"_s, "cbPrintDirectly", options);
    cbLadeVorhanden = checkBox(u"Kassenschublade vorhanden"_s, "cbLadeVorhanden", options);
    cbOeffneLade = checkBox(u"Schublade nach dem Buchen öffnen"_s, "cbOeffneLade", options);
    seNumberOfCopies = new QSpinBox(options);
    seNumberOfCopies->setObjectName(u"seNumberOfCopies"_s);
    seNumberOfCopies->setRange(1, 99);
    // Created and configured here but left out of this page's layouts. BuildLayoutDetailPage puts
    // it into its own form, which moves it over to that page.
    edPrintCustomerAtSumOf = new QDoubleSpinBox(options);
    edPrintCustomerAtSumOf->setObjectName(u"edPrintCustomerAtSumOf"_s);
    edPrintCustomerAtSumOf->setRange(0, 9999999);
    edPrintCustomerAtSumOf->setDecimals(2);
    optionsForm->addRow(cbShowPrintDialog);
    optionsForm->addRow(cbPrintDirectly);
    optionsForm->addRow(cbLadeVorhanden);
    optionsForm->addRow(cbOeffneLade);
    optionsForm->addRow(u"Anzahl Ausdrucke"_s, seNumberOfCopies);

    auto *protocols = group(u"Protokolle"_s, page);
    auto *protocolForm = new QFormLayout(protocols);
    cbPrintProtocolOnReceipt = checkBox(u"Protokolle auf Bondrucker ausgeben"_s, "cbPrintProtocolOnReceipt", protocols);
    cboProtocolPrinterType = comboBox("cboProtocolPrinterType", protocols);
    seNumberOfProtocolCopies = new QSpinBox(protocols);
    seNumberOfProtocolCopies->setObjectName(u"seNumberOfProtocolCopies"_s);
    seNumberOfProtocolCopies->setRange(1, 99);
    cbShowProtocolPrintDialog = checkBox(u"Druckdialog anzeigen"_s, "cbShowProtocolPrintDialog", protocols);
    cbPrintAccounting = checkBox(u"Protokoll der Ein- und Auszahlungen drucken"_s, "cbPrintAccounting", protocols);
    protocolForm->addRow(cbPrintProtocolOnReceipt);
    protocolForm->addRow(u"Protokolldrucker"_s, cboProtocolPrinterType);
    protocolForm->addRow(u"Anzahl Protokolle"_s, seNumberOfProtocolCopies);
    protocolForm->addRow(cbShowProtocolPrintDialog);
    protocolForm->addRow(cbPrintAccounting);

    // The printer group spans both rows of the left column, with the options and the protocols
    // stacked beside it.
    grid->addWidget(printer, 0, 0, 2, 1);
    grid->addWidget(options, 0, 1);
    grid->addWidget(protocols, 1, 1);
    grid->setRowStretch(2, 1);
    connect(cbUseReceiptPrinter, &QCheckBox::clicked, this, [this] { UpdatePrinterSettings(); });
    // The box's toggled binding has stored the new state before this runs. UpdateProtocolPrinter
    // may then adjust the controls, and LoadWidgets redraws all bound widgets from them.
    connect(cbPrintProtocolOnReceipt, &QCheckBox::clicked, this, [this] {
        FSettings.UpdateProtocolPrinter();
        LoadWidgets();
    });
    connect(cboPrinterType, &QComboBox::activated, this, [this] { cboPrinterTypeChange(); });
    return page;
}

QWidget *TfrmEinstellungen::BuildReceiptPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // The row count is taken once, while the page is built. The loader below fills cells but does
    // not resize the table, so the number of entries in grdReceipt must not change afterwards.
    grdReceipt = new QTableWidget(int(Controls().grdReceipt.size()), 2, page);
    grdReceipt->setObjectName(u"grdReceipt"_s);
    grdReceipt->setHorizontalHeaderLabels({u"Feld"_s, u"Wert"_s});
    grdReceipt->horizontalHeader()->setStretchLastSection(true);
    grdReceipt->setColumnWidth(0, 160);
    grdReceipt->verticalHeader()->hide();
    layout->addWidget(grdReceipt);
    // Each load puts new items into the cells; the table owns its items and deletes the ones it
    // replaces. Pointers to items must therefore not be kept across a LoadWidgets call.
    FLoaders.push_back([this] {
        const auto &rows = Controls().grdReceipt;
        for (int r = 0; r < int(rows.size()); ++r) {
            auto *label = new QTableWidgetItem(rows[size_t(r)].Label);
            // With this single flag the label cell can be neither selected nor edited, which
            // leaves the value column as the editable one.
            label->setFlags(Qt::ItemIsEnabled);
            grdReceipt->setItem(r, 0, label);
            grdReceipt->setItem(r, 1, new QTableWidgetItem(rows[size_t(r)].Value));
        }
    });
    // Setting items in the loader raises this signal as well, hence the FLoading test. Changes in
    // the label column are ignored, and the row is checked against the controls before it is used
    // as an index.
    connect(grdReceipt, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (FLoading || item->column() != 1 || item->row() >= int(Controls().grdReceipt.size()))
            return;
        Controls().grdReceipt[size_t(item->row())].Value = item->text();
    });
    return page;
}

namespace {

// A memo with its caption and, where it has one, its "Standard laden" button.
QWidget *memoBox(const QString &Caption, QPlainTextEdit *Memo, TVEXAButton *Load)
{
    // The box starts without a parent, and its layout takes over Memo. Load may be null for
    // templates without a default button of their own.
    auto *box = new QGroupBox(Caption);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(Memo);
    if (Load) {
        Load->setParent(box);
        layout->addWidget(Load, 0, Qt::AlignRight);
    }
    return box;
}

} // namespace

QWidget *TfrmEinstellungen::BuildLayoutPage()
{
    using M = TTemplateMemo;
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    auto load = [this](const char *Name, std::initializer_list<TTemplateMemo> Memos) {
        auto *b = new TVEXAButton(u"Standard laden"_s);
        b->setObjectName(QString::fromLatin1(Name));
        // The array behind an initializer_list ends with the statement that calls the lambda, long
        // before a click. The vector is a real copy the click handler can own.
        const std::vector<TTemplateMemo> memos(Memos);
        connect(b, &QPushButton::clicked, this, [this, memos] {
            // LoadDefaultTemplates takes an initializer_list, which cannot be made from a vector
            // at run time, so the templates are handed over one at a time.
            for (TTemplateMemo m : memos)
                LoadDefaultTemplates({m});
        });
        return b;
    };
    grid->addWidget(memoBox(u"Kopf"_s, AddMemo(M::memoProtocolHead), load("btnLoadHeadTemplate", {M::memoProtocolHead})),
                    0, 0);
    grid->addWidget(
        memoBox(u"Fuß"_s, AddMemo(M::memoProtocolFeet), load("btnLoadFeetTemplate", {M::memoProtocolFeet})), 0, 1);
    grid->addWidget(memoBox(u"Kassenbon"_s, AddMemo(M::memoReceipt), load("btnLoadReceiptTepmplate", {M::memoReceipt})),
                    1, 0);
    grid->addWidget(memoBox(u"Stornobon"_s, AddMemo(M::memoCancelReceipt),
                            load("btnLoadCancelTemplate", {M::memoCancelReceipt})),
                    1, 1);
    grid->addWidget(memoBox(u"Zahlbeleg"_s, AddMemo(M::memeoVoucherReceipt),
                            load("btnLoadVoucherTemplate", {M::memeoVoucherReceipt})),
                    2, 0);
    // Two templates share one box and one button here. memoBox takes a single memo, so the box is
    // put together by hand, and the button resets both texts.
    auto *cashBook = new QWidget;
    auto *cashBookLayout = new QVBoxLayout(cashBook);
    cashBookLayout->setContentsMargins(0, 0, 0, 0);
    cashBookLayout->addWidget(AddMemo(M::memoAccountingBook));
    cashBookLayout->addWidget(AddMemo(M::memoAccountingPosition));
    auto *cashBookBox = new QGroupBox(u"Kassenbuch"_s);
    auto *cashBookBoxLayout = new QVBoxLayout(cashBookBox);
    cashBookBoxLayout->addWidget(cashBook);
    cashBookBoxLayout->addWidget(
        load("btnLoadCashBookTemplate", {M::memoAccountingBook, M::memoAccountingPosition}), 0, Qt::AlignRight);
    grid->addWidget(cashBookBox, 2, 1);
    grid->addWidget(memoBox(u"TSE"_s, AddMemo(M::memoTSE), load("btnLoadTSETemplate", {M::memoTSE})), 3, 0);
    grid->addWidget(memoBox(u"Firma"_s, AddMemo(M::memoFirma), load("btnLoadFirmaTemplate", {M::memoFirma})), 3, 1);
    return SettingsScrollPage(content, "pageReceiptLayoutScroll");
}

QWidget *TfrmEinstellungen::BuildLayoutDetailPage()
{
    using M = TTemplateMemo;
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->addWidget(memoBox(u"Kundenzeilen"_s, AddMemo(M::memoReceiptCustomer), nullptr), 0, 0);
    auto *sum = new QFormLayout;
    // edPrintCustomerAtSumOf must already exist at this point. The layout reparents it from the
    // options group of the print page to this page's content.
    sum->addRow(u"Kundenzeilen immer drucken ab Bonsumme"_s, edPrintCustomerAtSumOf);
    grid->addLayout(sum, 0, 1);
    grid->addWidget(memoBox(u"Positionszeile Menge 1"_s, AddMemo(M::memoItemQty1), nullptr), 1, 0);
    grid->addWidget(memoBox(u"Positionszeile Menge ungleich 1"_s, AddMemo(M::memoItemQtyNot1), nullptr), 1, 1);
    grid->addWidget(memoBox(u"Seriennummer"_s, AddMemo(M::memoSerialNumber), nullptr), 2, 0);
    return SettingsScrollPage(content, "pageReceiptLayoutDetailScroll");
}

QWidget *TfrmEinstellungen::BuildProtocolPage()
{
    using M = TTemplateMemo;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto button = [this](const char *Name, std::initializer_list<TTemplateMemo> Memos) {
        auto *b = new TVEXAButton(u"Standard laden"_s);
        b->setObjectName(QString::fromLatin1(Name));
        const std::vector<TTemplateMemo> memos(Memos);
        connect(b, &QPushButton::clicked, this, [this, memos] {
            for (TTemplateMemo m : memos)
                LoadDefaultTemplates({m});
        });
        return b;
    };
    // Lays the memos out in two columns, left to right: entry 0 goes to row 0, column 0, entry 1
    // to row 0, column 1, entry 2 to row 1, column 0. AddMemo is called for each entry, so a
    // template listed here gets its editor and its binding together.
    auto section = [&](const QString &Caption, std::initializer_list<std::pair<QString, TTemplateMemo>> Memos,
                       TVEXAButton *Load) {
        auto *box = new QGroupBox(Caption);
        auto *grid = new QGridLayout(box);
        int i = 0;
        for (const auto &[caption, memo] : Memos) {
            auto *inner = new QVBoxLayout;
            inner->addWidget(new QLabel(caption));
            inner->addWidget(AddMemo(memo));
            grid->addLayout(inner, i / 2, i % 2);
            ++i;
        }
        // i now holds the number of memos, and (i + 1) / 2 is the first free row even for an odd
        // count: 6 memos fill rows 0 to 2 and the button goes to row 3, while 3 memos fill rows 0
        // and 1 and it goes to row 2.
        if (Load)
            grid->addWidget(Load, (i + 1) / 2, 1, Qt::AlignRight);
        layout->addWidget(box);
    };
    section(u"Ein- und Auszahlung / Kassensturz"_s,
            {{u"Ein- und Auszahlung"_s, M::memoProtocolAccounting}, {u"Kassensturz"_s, M::memoProtocolCashCheck}},
            nullptr);
    {
        // The two templates above are reset independently of each other, so the section gets no
        // common button and this row holds one for each.
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(button("btnLoadAccountingTemplate", {M::memoProtocolAccounting}));
        row->addWidget(button("btnLoadCheckCashTemplate", {M::memoProtocolCashCheck}));
        layout->addLayout(row);
    }
    // The button has its own list of templates. A memo added to the section has to be added to
    // that list too, otherwise "Standard laden" leaves it unchanged. The same holds for the
    // section after this one.
    section(u"Journal"_s,
            {{u"Journal"_s, M::memoJournal},
             {u"Gebucht"_s, M::memoJournalBooked},
             {u"Kassensumme"_s, M::memoJournalPosSum},
             {u"Zahlarten"_s, M::memoJournalPaySum},
             {u"Warengruppen"_s, M::memoJournalPartGroup},
             {u"Mitarbeiter"_s, M::memoJournalAgent}},
            button("btnLoadJournalTemplate", {M::memoJournal, M::memoJournalBooked, M::memoJournalPosSum,
                                              M::memoJournalPaySum, M::memoJournalPartGroup, M::memoJournalAgent}));
    section(u"Abschluss"_s,
            {{u"Abschluss"_s, M::memoFinished},
             {u"Gebucht"_s, M::memoFinishedBooked},
             {u"Zahlarten"_s, M::memoFinishedPayd},
             {u"Warengruppen"_s, M::memoFinishedPartGroup},
             {u"Mitarbeiter"_s, M::memoFinishedAgent},
             {u"Manuelle Buchungen"_s, M::memoFinishedManual},
             {u"Kassensturz"_s, M::memoFinishedCheckCash},
             {u"Summen"_s, M::memoFinishedSum}},
            button("btnLoadFinishTemplate",
                   {M::memoFinished, M::memoFinishedBooked, M::memoFinishedPayd, M::memoFinishedPartGroup,
                    M::memoFinishedAgent, M::memoFinishedManual, M::memoFinishedCheckCash, M::memoFinishedSum}));
    return SettingsScrollPage(content, "pageProtocolLayoutDetailScroll");
}

// ---- binding of the controls' values ---------------------------------------------------------------------------

namespace {

// A pointer to a field of the controls. The bindings keep this instead of an address and resolve
// it through Controls() at each access.
template <typename T> using Member = T TTillSettingsControls::*;

} // namespace

// Runs once, on the first FormShow. It builds the pages, then the buttons, then the bindings, and
// the bindings need the widgets to exist. A binding consists of a loader in FLoaders (Controls to
// widget) and a signal handler (widget to Controls). The loaders run later in the order of
// registration, starting with those the page builders added.
void TfrmEinstellungen::BuildPages()
{
    FPagesBuilt = true;
    resize(1000, 720);
    Pager = new QTabWidget(this);
    Pager->setObjectName(u"Pager"_s);
    lblCashRegisterNumber = new QLabel(this);
    lblCashRegisterNumber->setObjectName(u"lblCashRegisterNumber"_s);
    QFont big = lblCashRegisterNumber->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    lblCashRegisterNumber->setFont(big);

    // page is a reference to the member, so the call also fills the pointer that the visibility
    // rules look up with indexOf. Because tabs are found by widget and not by number, their order
    // may change; just FormShow relies on index 0, as the page shown first.
    auto addPage = [this](QWidget *&page, QWidget *content, const char *name, const QString &caption) {
        page = content;
        page->setObjectName(QString::fromLatin1(name));
        Pager->addTab(page, caption);
    };
    // the print page's customer-line amount sits on the layout detail page; build the print page first
    QWidget *print = BuildPrintPage();
    addPage(pageGeneral, BuildGeneralPage(), "pageGeneral", u"Einstellungen -1-"_s);
    addPage(pageGenaral2, BuildGeneral2Page(), "pageGenaral2", u"Einstellungen -2-"_s);
    addPage(pageCompany, BuildCompanyPage(), "pageCompany", u"Firmendaten"_s);
    addPage(pageLocation, BuildLocationPage(), "pageLocation", u"Kassenstandort"_s);
    addPage(pEAN, BuildEanPage(), "pEAN", u"Sonder EAN"_s);
    addPage(pageTouchscreen, BuildTouchPage(), "pageTouchscreen", u"Touchscreen"_s);
    addPage(pageDisplay, BuildDisplayPage(), "pageDisplay", u"Display"_s);
    addPage(pagePrint, print, "pagePrint", u"Drucken"_s);
    addPage(pageReceipt, BuildReceiptPage(), "pageReceipt", u"Kassenbon"_s);
    addPage(pageReceiptLayout, BuildLayoutPage(), "pageReceiptLayout", u"Kassenbon-Layout"_s);
    addPage(pageReceiptLayoutDetail, BuildLayoutDetailPage(), "pageReceiptLayoutDetail", u"Kassenbon-Detail-Layout"_s);
    addPage(pageProtocolLayoutDetail, BuildProtocolPage(), "pageProtocolLayoutDetail", u"Kassenbon Protokoll"_s);
    addPage(pageTouchArticle, BuildPadPage(TKIVOPadKind::Article), "pageTouchArticle", u"Artikel Schnellzugriff"_s);
    addPage(pageTradeGroups, BuildPadPage(TKIVOPadKind::TradeGroup), "pageTradeGroups", u"Warengruppen"_s);

    btnSave = new TVEXAButton(u"Speichern"_s, this);
    btnSave->setObjectName(u"btnSave"_s);
    btnSave->setToolTip(u"(STRG+S)"_s);
    btnCancel = new TVEXAButton(u"Abbrechen"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->setToolTip(u"(ESC)"_s);
    btnSortTouchArticle = new TVEXAButton(u"Sortierung"_s, this);
    btnSortTouchArticle->setObjectName(u"btnSortTouchArticle"_s);
    for (TVEXAButton *b : {btnSave, btnCancel, btnSortTouchArticle}) {
        b->setMinimumSize(130, 40);
        // In a dialog push buttons are auto-default, and Enter in a line edit would press one of
        // them. Switching this off keeps Enter from saving or cancelling by accident.
        b->setAutoDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblCashRegisterNumber);
    buttons->addStretch();
    buttons->addWidget(btnSortTouchArticle);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pager, 1);
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnSortTouchArticle, &QPushButton::clicked, this, [this] { btnSortTouchArticleClick(); });
    // Connected after the tabs and buttons exist. Adding the first tab already changes the current
    // page, and since FPagesBuilt is set by then, PagerChange would reach for buttons not yet
    // created.
    connect(Pager, &QTabWidget::currentChanged, this, [this] { PagerChange(); });
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, [this] { btnSaveClick(); });

    // ---- the controls' values ----
    auto check = [this](QCheckBox *box, Member<bool> m, std::function<void()> after = {}) {
        FLoaders.push_back([this, box, m] { box->setChecked(Controls().*m); });
        // The order matters: the new state is stored first, then after brings dependent settings
        // into line with it, and UpdateEnabling shows the result last. The captures are copies
        // because the handler outlives BuildPages.
        connect(box, &QCheckBox::toggled, this, [this, m, after](bool on) {
            if (FLoading)
                return;
            Controls().*m = on;
            if (after)
                after();
            UpdateEnabling();
        });
    };
    auto choice = [this](QComboBox *box, Member<TChoiceControl> m) {
        FLoaders.push_back([this, box, m] {
            const TChoiceControl &c = Controls().*m;
            // Clearing and refilling move the current index, which FLoading keeps away from the
            // controls. The index can be set only once the entries are there, and the edit text
            // comes last because setting the index replaces it. A port typed by hand that is not
            // in the list is thus still shown.
            box->clear();
            box->addItems(c.Items);
            box->setCurrentIndex(c.ItemIndex);
            if (box->isEditable())
                box->setEditText(c.Text);
        });
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, m](int i) {
            if (FLoading)
                return;
            (Controls().*m).ItemIndex = i;
            if (box->isEditable())
                (Controls().*m).Text = box->currentText();
            UpdateEnabling();
        });
        // Typed text goes to Text and this handler leaves ItemIndex alone, so for an editable box
        // the index may still point to the entry chosen before.
        if (box->isEditable())
            connect(box, &QComboBox::editTextChanged, this, [this, m](const QString &t) {
                if (!FLoading)
                    (Controls().*m).Text = t;
            });
    };
    auto radio = [this](TSettingsRadioGroup *g, Member<TChoiceControl> m) {
        FLoaders.push_back([this, g, m] {
            // The entries have to be set before the index, which refers to them. OnChange holds a
            // single function, so assigning another one elsewhere would cut this binding.
            g->SetItems((Controls().*m).Items);
            g->SetItemIndex((Controls().*m).ItemIndex);
        });
        g->OnChange = [this, m](int i) {
            if (FLoading)
                return;
            (Controls().*m).ItemIndex = i;
            UpdateEnabling();
        };
    };
    auto text = [this](QLineEdit *e, Member<QString> m) {
        FLoaders.push_back([this, e, m] { e->setText(Controls().*m); });
        // textEdited reports input by the user and not setText. That is why cboDisplayTypeChange
        // and cboPrinterTypeChange can set their field without a write back to the controls.
        connect(e, &QLineEdit::textEdited, this, [this, m](const QString &t) {
            if (!FLoading)
                Controls().*m = t;
        });
    };
    auto number = [this](QSpinBox *e, Member<qint32> m) {
        FLoaders.push_back([this, e, m] { e->setValue(Controls().*m); });
        connect(e, &QSpinBox::valueChanged, this, [this, m](int v) {
            if (!FLoading)
                Controls().*m = v;
        });
    };
    // Labels are bound in one direction, as they have nothing to write back. A label whose text
    // changes between loads needs UpdateEnabling to show it, as for the two EAN formats.
    auto label = [this](QLabel *l, Member<QString> m) { FLoaders.push_back([this, l, m] { l->setText(Controls().*m); }); };

    using C = TTillSettingsControls;
    label(lblCashRegisterNumber, &C::lblCashRegisterNumber);
    radio(rgSound, &C::rgSound);
    radio(rgPayment, &C::rgPayment);
    radio(rgDiscount, &C::rgDiscount);
    // Has to be registered after the radio binding of rgDiscount: loaders run in order, and the
    // first button must have been set up from the entries before it can be shown or hidden.
    FLoaders.push_back([this] { rgDiscount->SetItemVisible(0, Controls().rgDiscountFirstVisible); });
    // All pairs of such a list must have the same type, so it takes combo boxes bound to
    // TChoiceControl fields. A box bound to another kind of field needs its own call.
    for (auto [box, m] : {std::pair{cboStartmodule, &C::cboStartmodule}, std::pair{cboCheckStock, &C::cboCheckStock},
                          std::pair{cboPriceLevel, &C::cboPriceLevel}, std::pair{cboVersandart, &C::cboVersandart},
                          std::pair{cbSettingColorPicker, &C::cbSettingColorPicker},
                          std::pair{cbDeckungsbetrag, &C::cbDeckungsbetrag}, std::pair{cboWeightEAN, &C::cboWeightEAN},
                          std::pair{cboPriceEAN, &C::cboPriceEAN}, std::pair{cboDisplayPort, &C::cboDisplayPort},
                          std::pair{cboDisplayType, &C::cboDisplayType}, std::pair{cboPrinterPort, &C::cboPrinterPort},
                          std::pair{cboPrinterType, &C::cboPrinterType},
                          std::pair{cboProtocolPrinterType, &C::cboProtocolPrinterType},
                          std::pair{cboPrintForm, &C::cboPrintForm}, std::pair{cbPrintStornoForm, &C::cbPrintStornoForm},
                          std::pair{cbPrintPayForm, &C::cbPrintPayForm}})
        choice(box, m);
    // Qt calls the handlers of a signal in the order they were connected. The choice binding above
    // has therefore stored the new index before this handler reads it from Controls.
    connect(cbSettingColorPicker, &QComboBox::currentIndexChanged, this, [this] { cbSettingColorPickerChange(); });
    // Boxes whose change touches just their own field. Boxes that mirror another one are bound
    // separately below, with a function that carries the change over.
    for (auto [box, m] :
         {std::pair{cbOpenStockList, &C::cbOpenStockList}, std::pair{cbSearchTimer, &C::cbSearchTimer},
          std::pair{cbSearchVariants, &C::cbSearchVariants}, std::pair{cbSearchSupplies, &C::cbSearchSupplies},
          std::pair{cbSearchSpares, &C::cbSearchSpares}, std::pair{cbSumDuplicate, &C::cbSumDuplicate},
          std::pair{cbOnlyNormalArticle, &C::cbOnlyNormalArticle}, std::pair{cbDisplayNet, &C::cbDisplayNet},
          std::pair{cbAutoLogoff, &C::cbAutoLogoff}, std::pair{cbParkReceipt, &C::cbParkReceipt},
          std::pair{cbLoadkReceipt, &C::cbLoadkReceipt}, std::pair{cbShowProjectField, &C::cbShowProjectField},
          std::pair{cbQueryProjectField, &C::cbQueryProjectField},
          std::pair{cbUseManualCashCheck, &C::cbUseManualCashCheck},
          std::pair{cbECZahlungNegativ, &C::cbECZahlungNegativ}, std::pair{cbUseMagazineScan, &C::cbUseMagazineScan},
          std::pair{cbUseWeightEAN, &C::cbUseWeightEAN}, std::pair{cbUsePriceEAN, &C::cbUsePriceEAN},
          std::pair{cbWeightSumDuplicate, &C::cbWeightSumDuplicate},
          std::pair{cbUseTouchscreen, &C::cbUseTouchscreen}, std::pair{cbShowCursor, &C::cbShowCursor},
          std::pair{cbFullscreen, &C::cbFullscreen}, std::pair{cbUseDisplay, &C::cbUseDisplay},
          std::pair{cbUseReceiptPrinter, &C::cbUseReceiptPrinter}, std::pair{cbShowPrintDialog, &C::cbShowPrintDialog},
          std::pair{cbLadeVorhanden, &C::cbLadeVorhanden}, std::pair{cbOeffneLade, &C::cbOeffneLade},
          std::pair{cbPrintDirectly, &C::cbPrintDirectly},
          std::pair{cbPrintProtocolOnReceipt, &C::cbPrintProtocolOnReceipt},
          std::pair{cbShowProtocolPrintDialog, &C::cbShowProtocolPrintDialog},
          std::pair{cbPrintAccounting, &C::cbPrintAccounting}})
        check(box, m);
    // the mirrored boxes
    check(cbIbnhouse5Digits, &C::cbIbnhouse5Digits, [this] { FSettings.SetUseInhouse5Digits(Controls().cbIbnhouse5Digits); });
    check(cbIbnhouse5DigitsP, &C::cbIbnhouse5DigitsP,
          [this] { FSettings.SetUseInhouse5Digits(Controls().cbIbnhouse5DigitsP); });
    // Example: ticking the box on the display page stores true in cbPrinterUseDisplay, this
    // function copies it to cbPrinterUseDisplayPrt, and UpdateEnabling then ticks the box on the
    // print page. That last step runs under FLoading, so the second box does not answer with a
    // change of its own.
    check(cbPrinterUseDisplay, &C::cbPrinterUseDisplay,
          [this] { Controls().cbPrinterUseDisplayPrt = Controls().cbPrinterUseDisplay; });
    check(cbPrinterUseDisplayPrt, &C::cbPrinterUseDisplayPrt,
          [this] { Controls().cbPrinterUseDisplay = Controls().cbPrinterUseDisplayPrt; });
    for (auto [e, m] : {std::pair{deOrdavi, &C::deOrdavi}, std::pair{edDiscounttext, &C::edDiscounttext},
                        std::pair{edDiscountTradeGroup, &C::edDiscountTradeGroup},
                        std::pair{edMagazineText, &C::edMagazineText},
                        std::pair{edDisplaySettings, &C::edDisplaySettings}, std::pair{edCurrency, &C::edCurrency},
                        std::pair{edPrinterSettings, &C::edPrinterSettings}})
        text(e, m);
    for (auto [e, m] : {std::pair{edAutoLogoff, &C::edAutoLogoff}, std::pair{seNumberOfCopies, &C::seNumberOfCopies},
                        std::pair{seNumberOfProtocolCopies, &C::seNumberOfProtocolCopies}})
        number(e, m);
    // Bound by hand because number() takes whole-number spin boxes and qint32 fields. The pattern
    // is the same, including the guard against writing back while loading.
    FLoaders.push_back([this] { edPrintCustomerAtSumOf->setValue(Controls().edPrintCustomerAtSumOf); });
    connect(edPrintCustomerAtSumOf, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!FLoading)
            Controls().edPrintCustomerAtSumOf = v;
    });
    label(lblDeckungsbetrag, &C::lblDeckungsbetrag);
    label(lblWeightEANFormat, &C::lblWeightEANFormat);
    label(lblPriceEANFormat, &C::lblPriceEANFormat);
}

// Shows the current state of Controls in all bound widgets. Call it after changing Controls
// directly, as RestoreControls does; before the pages are built it does nothing.
void TfrmEinstellungen::LoadWidgets()
{
    if (!FPagesBuilt)
        return;
    // FLoading is a plain flag and not a counter, and UpdateEnabling resets it when it ends. A
    // loader must therefore not call UpdateEnabling or LoadWidgets, or the remaining loaders would
    // run unguarded and their signals would be written to the controls.
    FLoading = true;
    for (const auto &load : FLoaders)
        load();
    FLoading = false;
    UpdateEnabling();
}

// ---- the enabling rules --------------------------------------------------------------------------------------------

void TfrmEinstellungen::UpdateEnabling()
{
    // Derives states from Controls and not from the widgets, so a handler has to store its value
    // before calling this. It runs after each change of a bound check box, combo box or radio
    // group and at the end of LoadWidgets.
    if (!FPagesBuilt)
        return;
    const TTillSettingsControls &c = Controls();
    // The setChecked calls below raise toggled, whose handler would call this method again. The
    // flag stops that.
    FLoading = true;
    edAutoLogoff->setEnabled(c.cbAutoLogoff);
    cbLoadkReceipt->setEnabled(c.cbParkReceipt);
    cbOeffneLade->setEnabled(c.cbLadeVorhanden);
    cbIbnhouse5Digits->setEnabled(c.cbUseWeightEAN);
    cbIbnhouse5DigitsP->setEnabled(c.cbUsePriceEAN);
    cbOnlyNormalArticle->setEnabled(c.cbSumDuplicate);
    // Needs both switches: with summing on but weight EANs off the box stays disabled, although
    // its check mark is kept.
    cbWeightSumDuplicate->setEnabled(c.cbSumDuplicate && c.cbUseWeightEAN);
    // The text and trade group belong to the third entry of the list, counted from 0. Reordering
    // the entries of rgDiscount means adapting this number.
    const bool discountLine = c.rgDiscount.ItemIndex == 2;
    edDiscounttext->setEnabled(discountLine);
    edDiscountTradeGroup->setEnabled(discountLine);
    btnDiscountTradeGroup->setEnabled(discountLine);
    // the mirrored boxes and what they switch
    cbIbnhouse5Digits->setChecked(c.cbIbnhouse5Digits);
    cbIbnhouse5DigitsP->setChecked(c.cbIbnhouse5DigitsP);
    // The handlers of the EAN boxes end in UpdateEnabling and not in LoadWidgets, so a format text
    // that changed in the controls is picked up here.
    lblWeightEANFormat->setText(c.lblWeightEANFormat);
    lblPriceEANFormat->setText(c.lblPriceEANFormat);
    cbPrinterUseDisplay->setChecked(c.cbPrinterUseDisplay);
    cbPrinterUseDisplayPrt->setChecked(c.cbPrinterUseDisplayPrt);
    // the display part
    for (QWidget *w : std::initializer_list<QWidget *>{cboDisplayPort, cboDisplayType, edDisplaySettings,
                                                       cbPrinterUseDisplay, cbPrinterUseDisplayPrt})
        w->setEnabled(c.cbUseDisplay);
    // the printer part
    const bool receiptPrinter = c.cbUseReceiptPrinter;
    cboPrinterPort->setEnabled(receiptPrinter);
    edPrinterSettings->setEnabled(receiptPrinter);
    // The print forms and the print dialog are the alternative to a receipt printer, so they are
    // enabled exactly when the port and its parameters are not.
    for (QWidget *w : std::initializer_list<QWidget *>{cboPrintForm, cbPrintStornoForm, cbPrintPayForm})
        w->setEnabled(!receiptPrinter);
    cbPrintProtocolOnReceipt->setEnabled(receiptPrinter);
    cbPrintProtocolOnReceipt->setChecked(c.cbPrintProtocolOnReceipt);
    // The separate protocol printer, its copies and its dialog are available only while protocols
    // do not go to the receipt printer.
    cboProtocolPrinterType->setEnabled(!c.cbPrintProtocolOnReceipt);
    seNumberOfProtocolCopies->setEnabled(!c.cbPrintProtocolOnReceipt);
    cbShowPrintDialog->setEnabled(!receiptPrinter);
    cbShowProtocolPrintDialog->setEnabled(!c.cbPrintProtocolOnReceipt);
    // The layout pages apply to the receipt printer alone. Hiding a tab leaves its page and
    // widgets alive, so the loaders can keep filling them and the texts are there when the tab
    // returns.
    for (QWidget *p : {pageReceipt, pageReceiptLayout, pageReceiptLayoutDetail, pageProtocolLayoutDetail})
        Pager->setTabVisible(Pager->indexOf(p), receiptPrinter);
    lblOrdavi->setVisible(c.deOrdaviVisible);
    deOrdavi->setVisible(c.deOrdaviVisible);
    FLoading = false;
}

// Fits the buttons to the current page: sorting belongs to the article pad, and the location and
// company pages are shown without the save button.
void TfrmEinstellungen::PagerChange()
{
    if (!FPagesBuilt)
        return;
    QWidget *page = Pager->currentWidget();
    btnSortTouchArticle->setVisible(page == pageTouchArticle);
    btnSave->setVisible(page != pageLocation && page != pageCompany);
}

// The list index is used directly as the Style of the buttons, so the entries of the setting must
// stay in the order of the style numbers 0, 1 and 2. It writes nothing to Controls and may
// therefore run during loading as well.
void TfrmEinstellungen::cbSettingColorPickerChange()
{
    for (TSettingsColorButton *b : ColorPickers)
        b->Style = Controls().cbSettingColorPicker.ItemIndex;
}

// ---- display and printer parts -----------------------------------------------------------------------------------

void TfrmEinstellungen::UpdateDisplaySettings()
{
    // FSettings works on the controls, not on the widgets. The full reload afterwards makes each
    // field it may have changed visible.
    FSettings.UpdateDisplaySettings();
    LoadWidgets();
}

void TfrmEinstellungen::UpdatePrinterSettings()
{
    FSettings.UpdatePrinterSettings();
    LoadWidgets();
}

// Reloads just the parameter field, since the list the user is choosing from needs no refill.
void TfrmEinstellungen::cboDisplayTypeChange()
{
    FSettings.cboDisplayTypeChange();
    if (edDisplaySettings)
        edDisplaySettings->setText(Controls().edDisplaySettings);
}

void TfrmEinstellungen::cboPrinterTypeChange()
{
    FSettings.cboPrinterTypeChange();
    if (edPrinterSettings)
        edPrinterSettings->setText(Controls().edPrinterSettings);
}

// ---- magazine trade groups, discount trade group, default templates ---------------------------------------------

void TfrmEinstellungen::FillMagazineTradeGroups()
{
    // The groups are read before FLoading is set. If reading throws, the flag has not been
    // touched, the old tree is still in place, and FormShow reports database errors.
    const QList<TTradeGroupNode> tree = BuildTradeGroupTree(
        ReadTradeGroups(*FClients.Connection(), u"SELECT * FROM WARENGRUPPEN ORDER BY NAME"_s), false, true);
    FLoading = true;
    cbTradeGroups->clear();
    AddTradeGroupItems(cbTradeGroups, nullptr, tree);
    QTreeWidgetItem *selected = nullptr;
    // Walks the whole tree including the nested groups and stops at the first entry with the
    // stored number.
    for (QTreeWidgetItemIterator it(cbTradeGroups); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == FSettings.MagazineTradeGroup()) {
            selected = *it;
            break;
        }
    // The handler of the tree is muted by FLoading, so the selected number is stored here by hand.
    // If the stored group is not in the tree, no entry is selected and cbTradeGroupsSelected keeps
    // its value.
    if (selected) {
        cbTradeGroups->setCurrentItem(selected);
        cbTradeGroups->scrollToItem(selected);
        Controls().cbTradeGroupsSelected = FSettings.MagazineTradeGroup();
    }
    FLoading = false;
}

void TfrmEinstellungen::btnDiscountTradeGroupClick()
{
    // The picker's mode and callbacks are set before each use, so that settings from another
    // caller do not apply here.
    TfrmTradeGroups *picker = frmTradeGroups();
    picker->CallerForm = nullptr;
    picker->IsInsertIntoRegistry = true;
    picker->OnAddTradeGroup = nullptr;
    if (picker->exec() == QDialog::Accepted) {
        const QString name = picker->SelectetGroupName();
        const qint32 id = picker->SelectedGroup();
        // written at once, without change log; it stays when the dialog is cancelled
        if (!FClients.setRegValue(u"KASSE_X"_s, u"DISCOUNT_TRADEGROUP"_s, name, false) ||
            !FClients.setRegValue(u"KASSE_X"_s, u"DISCOUNT_TRADEGROUP"_s, id, false)) {
            // Returns before Controls, FSettings and the kept copy are changed, so the dialog goes
            // on showing the former group.
            ShowError(FClients.LastError());
            return;
        }
        Controls().edDiscountTradeGroup = name;
        FSettings.SetDiscountTradeGroup(id);
        // The kept copy gets the new group as well. Otherwise RestoreControls would put the former
        // group back into the dialog on cancel, although the registry already holds the new one.
        if (FKept) {
            FKept->edDiscountTradeGroup = name;
            FKeptDiscountTradeGroup = id;
        }
    } else {
        // Leaving the picker without a choice means no group: empty name and number 0. This
        // changes neither the registry nor the kept copy, so cancelling the settings dialog brings
        // the former group back.
        Controls().edDiscountTradeGroup.clear();
        FSettings.SetDiscountTradeGroup(0);
    }
    edDiscountTradeGroup->setText(Controls().edDiscountTradeGroup);
}

// Replaces the templates in Controls first and then the editors, so it also works for a template
// whose editor does not exist. The registry is not written here, and cancelling the dialog
// restores the former texts from the kept copy.
void TfrmEinstellungen::LoadDefaultTemplates(std::initializer_list<TTemplateMemo> Memos)
{
    for (TTemplateMemo m : Memos) {
        Controls().Memo(m) = QString::fromUtf8(DefaultTemplates[size_t(m)].Text);
        if (QPlainTextEdit *memo = MemoEdit(m)) {
            FLoading = true;
            // The inner QString is a copy; without it the replacement would strip the CR
            // characters from the template in Controls. FLoading keeps the editor from writing the
            // same text back.
            memo->setPlainText(QString(Controls().Memo(m)).replace(u"\r\n"_s, u"\n"_s));
            FLoading = false;
        }
    }
}

// ---- showing and closing -------------------------------------------------------------------------------------------

void TfrmEinstellungen::FormShow()
{
    if (!FPagesBuilt)
        BuildPages();
    // Must come before the user can change anything, because RestoreControls returns to exactly
    // this state on cancel.
    RememberControls();
    // rights of the pad pages
    const bool quickAccess = FClients.CanOpenModul(kQuickAccessModule, 0);
    // These tabs depend on rights that are checked on each showing. UpdateEnabling switches a
    // different set of tabs, so the two rules do not undo each other.
    Pager->setTabVisible(Pager->indexOf(pageTouchArticle), quickAccess);
    Pager->setTabVisible(Pager->indexOf(pageTradeGroups), FClients.CanOpenModul(kTradeGroupModule, 0));
    // The company data come from queries of FDM, which are opened further down; without FDM the
    // page would have nothing to show.
    Pager->setTabVisible(Pager->indexOf(pageCompany), FDM != nullptr);
    btnNewArticle->setEnabled(FClients.CanInsert(kQuickAccessModule, 0));
    // without the sort dialog of the article buttons (not part of every till) the button stays disabled
    const bool sortDialog = FDialogs && FDialogs->HasSortTouchArticle();
    btnSortTouchArticle->setEnabled(sortDialog);
    btnSortTouchArticle->setToolTip(sortDialog ? QString()
                                               : u"Die Sortierung der Schnellzugriffe ist in dieser Ausgabe der Kasse "
                                                 "noch nicht enthalten."_s);
    btnDeleteArticle->setEnabled(FClients.CanDelete(kQuickAccessModule, 0));
    Pager->setCurrentIndex(0);
    LoadWidgets();
    // Called directly so that the colour buttons get their style even when loading the box did not
    // change its index.
    cbSettingColorPickerChange();
    try {
        // Register number, sharing and the read-only state are set before OpenPad, so the pad is
        // opened with the values of this showing. A register number that is not numeric becomes 0.
        FqryTouchArticle->CashRegisterId = FSettings.CashRegisterNumber.toInt();
        FqryTouchArticle->Shared = FSettings.UseSameArticles();
        FqryTouchArticle->SetReadOnly(!FClients.CanEdit(kQuickAccessModule, 0));
        FqryTouchArticle->OpenPad();
        FqryTradeGroups->CashRegisterId = FSettings.CashRegisterNumber.toInt();
        FqryTradeGroups->Shared = FSettings.UseSameTradegroups();
        FqryTradeGroups->OpenPad();
        FillMagazineTradeGroups();
        db::Query &locations = FSettings.qryStandorte();
        if (!locations.Active())
            locations.Open();
        if (FDM) {
            if (!FDM->qryCountry.Active())
                FDM->qryCountry.Open();
            if (!FDM->qryCompany.Active())
                FDM->qryCompany.Open();
        }
    } catch (const db::DbError &e) {
        // An error skips the remaining queries but not the dialog: it is still shown, and the
        // binders below disable the fields of datasets that did not open.
        ShowError(e.message());
    }
    // Needs the datasets in their final state, because Refresh decides from the open dataset and
    // its current row whether a field may be used.
    for (auto &binder : FBinders)
        binder->Refresh();
    UpdatePreview(TKIVOPadKind::Article);
    UpdatePreview(TKIVOPadKind::TradeGroup);
    // Selecting page 0 raises no signal if it was already current, so the buttons are adjusted
    // explicitly.
    PagerChange();
}

// Counterpart of the opening in FormShow, called from done for each result. Closing the queries
// makes the next showing read fresh data. The pads are tested because the dialog may end before
// they exist.
void TfrmEinstellungen::FormClose()
{
    if (FqryTouchArticle)
        FqryTouchArticle->Close();
    if (FqryTradeGroups)
        FqryTradeGroups->Close();
    FSettings.qryStandorte().Close();
    if (FDM) {
        FDM->qryCountry.Close();
        FDM->qryCompany.Close();
    }
}

// Keeps a full copy of the controls. The number of the discount group is remembered beside it,
// because FSettings holds it separately from the name shown in the controls.
void TfrmEinstellungen::RememberControls()
{
    FKept = std::make_unique<TTillSettingsControls>(Controls());
    FKeptDiscountTradeGroup = FSettings.DiscountTradeGroup();
}

void TfrmEinstellungen::RestoreControls()
{
    if (!FKept)
        return;
    // Assigns into the existing object rather than replacing it, so Controls() refers to the same
    // controls before and after.
    Controls() = *FKept;
    FSettings.SetDiscountTradeGroup(FKeptDiscountTradeGroup);
    // Comes after the assignment because it reads the restored value. The two setters bring back
    // what FSettings keeps itself, and LoadWidgets then shows the whole state.
    FSettings.SetUseInhouse5Digits(Controls().cbIbnhouse5Digits);
    LoadWidgets();
}

// The dialog is filled before the base class handles the event, and this happens on each showing
// and not just the first.
void TfrmEinstellungen::showEvent(QShowEvent *Event)
{
    FormShow();
    QDialog::showEvent(Event);
}

// Reached by the cancel button, Esc and closing the window. The controls are restored first; the
// base class then calls done, which closes the datasets.
void TfrmEinstellungen::reject()
{
    RestoreControls();
    QDialog::reject();
}

// Common end of both ways out. When accepted, the current values become the new kept copy, so a
// later RestoreControls cannot return to the state before saving. The datasets are closed before
// the base class hides the dialog and reports the result.
void TfrmEinstellungen::done(int Result)
{
    if (Result == QDialog::Accepted)
        RememberControls();
    FormClose();
    QDialog::done(Result);
}

} // namespace kivo
