// The payment dialog: form, properties, showing, methods, amount entry, discounts, booking and closing.
#include "sales/frmzahlung.h"

#include "core/dm1.h"
#include "core/forms/translation.h"
#include "core/texts/translatetext.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/floatformat.h"
#include "sales/saleslog.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"
#include "ui/vexacolor.h"
#include "ui/vexaedit.h"
#include "ui/vexagroupbox.h"
#include "ui/vexatag.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kivo {

using tools::RoundDecimals;
using tools::SetFormCaption;

namespace {

// Amounts are compared in whole cents.
qint64 cents(double v)
{
    return std::llround(v * 100.0);
}

constexpr quint8 kCreditCard = quint8(qint8(zaKreditkarte)); // held as the byte 250

} // namespace

TfrmZahlung::TfrmZahlung(TDM1 &DataModule, IPaymentHost &PaymentHost, QWidget *Parent)
    : QDialog(Parent), DM(DataModule), Host(PaymentHost)
{
    setObjectName(u"frmZahlung"_s);
    setWindowTitle(u"Zahlung"_s);
    setModal(true);
    BuildForm();
    INIT(isFirst); // FormCreate
}

TfrmZahlung::~TfrmZahlung() = default;

void TfrmZahlung::BuildForm()
{
    auto *root = new QVBoxLayout(this);
    lblHead = new QLabel(u"Zahlvorgang"_s, this);
    lblHead->setObjectName(u"lblHead"_s);
    QFont hf = lblHead->font();
    hf.setPointSize(hf.pointSize() + 6);
    hf.setBold(true);
    lblHead->setFont(hf);
    root->addWidget(lblHead);

    auto *body = new QHBoxLayout;
    root->addLayout(body, 1);

    // amounts on the left
    auto *left = new QVBoxLayout;
    body->addLayout(left, 3);
    QFont big = font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    auto panel = [&](const QString &caption, QLabel *&value, QLabel **captionLabel = nullptr) {
        auto *frame = new QFrame(this);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *l = new QHBoxLayout(frame);
        auto *c = new QLabel(caption, frame);
        l->addWidget(c);
        value = new QLabel(frame);
        value->setTextFormat(Qt::RichText);
        value->setFont(big);
        value->setMinimumWidth(260);
        l->addWidget(value, 1);
        if (captionLabel)
            *captionLabel = c;
        left->addWidget(frame);
        return frame;
    };
    panel(u"Zahlbetrag"_s, pnlTotalAmount)->setObjectName(u"pnlTotalAmountFrame"_s);
    pnlTotalAmount->setObjectName(u"pnlTotalAmount"_s);
    panel(u"Zahlart"_s, pnlPaymentMethod);
    pnlPaymentMethod->setObjectName(u"pnlPaymentMethod"_s);

    pnlPayed = new QFrame(this);
    pnlPayed->setObjectName(u"pnlPayed"_s);
    static_cast<QFrame *>(pnlPayed)->setFrameShape(QFrame::StyledPanel);
    {
        auto *l = new QHBoxLayout(pnlPayed);
        l->addWidget(new QLabel(u"Gezahlt"_s, pnlPayed));
        edPayed = new TVEXAEdit(pnlPayed);
        edPayed->setObjectName(u"edPayed"_s);
        edPayed->SetEditType(TVEXAEditType::etFloat);
        edPayed->SetSigned(true);
        edPayed->SetRange(-999999.99, 999999999999.0);
        edPayed->SetPrecision(2);
        edPayed->setAlignment(Qt::AlignRight);
        edPayed->setFont(big);
        l->addWidget(edPayed, 1);
        lblPayedCurrency = new QLabel(pnlPayed);
        lblPayedCurrency->setFont(big);
        l->addWidget(lblPayedCurrency);
    }
    left->addWidget(pnlPayed);
    panel(u"Rückgeld"_s, pnlChange, &lblChangeCaption);
    pnlChange->setObjectName(u"pnlChange"_s);

    pnlDiscountValue = new QFrame(this);
    pnlDiscountValue->setObjectName(u"pnlDiscountValue"_s);
    {
        auto *g = new QGridLayout(pnlDiscountValue);
        lblDiscountPercentCaption = new QLabel(u"Rabatt in %"_s, pnlDiscountValue);
        lblDiscountValueCaption = new QLabel(u"Rabattwert"_s, pnlDiscountValue);
        edDiscountPercent = new TVEXAEdit(pnlDiscountValue);
        edDiscountPercent->setObjectName(u"edDiscountPercent"_s);
        edDiscountValue = new TVEXAEdit(pnlDiscountValue);
        edDiscountValue->setObjectName(u"edDiscountValue"_s);
        for (TVEXAEdit *e : {edDiscountPercent, edDiscountValue}) {
            e->SetEditType(TVEXAEditType::etFloat);
            e->SetSigned(true);
            e->SetPrecision(2);
            e->setAlignment(Qt::AlignRight);
        }
        lblDiscountCurrency = new QLabel(pnlDiscountValue);
        g->addWidget(lblDiscountPercentCaption, 0, 0);
        g->addWidget(edDiscountPercent, 1, 0);
        g->addWidget(lblDiscountValueCaption, 0, 1);
        g->addWidget(edDiscountValue, 1, 1);
        g->addWidget(lblDiscountCurrency, 1, 2);
    }
    left->addWidget(pnlDiscountValue);
    lblConditions = new QLabel(this);
    lblConditions->setObjectName(u"lblConditions"_s);
    lblConditions->setWordWrap(true);
    left->addWidget(lblConditions);
    lblPayInfo = new QLabel(u"EINGABE-Taste für Teilzahlung oder Skonto "_s, this);
    lblPayInfo->setObjectName(u"lblPayInfo"_s);
    lblPayInfo->setStyleSheet(u"color: red; font-weight: bold;"_s);
    lblPayInfo->setVisible(false);
    left->addWidget(lblPayInfo);
    left->addStretch(1);

    // methods, banknotes and the pad on the right
    auto *right = new QVBoxLayout;
    body->addLayout(right, 2);
    auto button = [this](const QString &caption, int tag, QWidget *parent) {
        auto *b = new TVEXAButton(caption, parent);
        SetTag(b, tag);
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumHeight(44);
        return b;
    };
    gbChangeItems = new TVEXAGroupBox(u"Zahlungsart"_s, this);
    {
        auto *outer = new QVBoxLayout(gbChangeItems);
        outer->setContentsMargins(6, 24, 6, 6);
        auto *page = new QWidget(gbChangeItems);
        outer->addWidget(page);
        auto *g = new QGridLayout(page);
        g->setContentsMargins(0, 0, 0, 0);
        btnCash = button(u"BAR"_s, tagCash, page);
        btnCashMatching = button(u"BAR PASSEND"_s, tagCashMatching, page);
        btnCheck = button(u"SCHECK"_s, tagCheck, page);
        btnEcCard = button(u"EC-KARTE"_s, tagEcCard, page);
        btnOrdavi = button(u"EC-Ordavi"_s, tagOrdavi, page);
        btnCreditCard = button(u"KREDITKARTE"_s, tagCreditCard, page);
        btnOrdavi->setVisible(false);
        const QList<TVEXAButton *> methods{btnCash, btnCashMatching, btnCheck, btnEcCard, btnCreditCard};
        for (int i = 0; i < methods.size(); ++i)
            g->addWidget(methods[i], i / 2, i % 2);
        for (TVEXAButton *b : {btnCash, btnCashMatching, btnCheck, btnEcCard, btnOrdavi, btnCreditCard})
            connect(b, &QPushButton::clicked, this, [this, b] {
                SelectPaymentMethod(Tag(b));
                if (Tag(b) != tagCash)
                    TryFocus(btnApply);
            });
    }
    right->addWidget(gbChangeItems);

    gbGivenMoney = new TVEXAGroupBox(u"Gegeben"_s, this);
    {
        auto *outer = new QVBoxLayout(gbGivenMoney);
        outer->setContentsMargins(6, 24, 6, 6);
        auto *page = new QWidget(gbGivenMoney);
        outer->addWidget(page);
        auto *g = new QGridLayout(page);
        g->setContentsMargins(0, 0, 0, 0);
        const int notes[] = {5, 10, 20, 50, 100, 200};
        for (int i = 0; i < 6; ++i) {
            TVEXAButton *b = button(QString::number(notes[i]), tagBanknote + notes[i], page);
            b->setFocusPolicy(Qt::NoFocus);
            b->setObjectName(u"btnNote%1"_s.arg(notes[i]));
            connect(b, &QPushButton::clicked, this, [this, b] { KeyClick(Tag(b)); });
            g->addWidget(b, i / 3, i % 3);
            BanknoteButtons << b;
        }
    }
    gbGivenMoney->setEnabled(false);
    right->addWidget(gbGivenMoney);

    gbNumericBtn = new TVEXAGroupBox(QString(), this);
    {
        auto *outer = new QVBoxLayout(gbNumericBtn);
        outer->setContentsMargins(6, 6, 6, 6);
        auto *page = new QWidget(gbNumericBtn);
        outer->addWidget(page);
        auto *g = new QGridLayout(page);
        g->setContentsMargins(0, 0, 0, 0);
        struct Key
        {
            const char *caption;
            int tag, row, col;
        };
        const Key keys[] = {{"7", padDigit1 + 6, 0, 0}, {"8", padDigit1 + 7, 0, 1},  {"9", padDigit1 + 8, 0, 2},
                            {"C", padClear, 0, 3},      {"4", padDigit1 + 3, 1, 0},  {"5", padDigit1 + 4, 1, 1},
                            {"6", padDigit1 + 5, 1, 2}, {"+", padPlus, 1, 3},        {"1", padDigit1, 2, 0},
                            {"2", padDigit1 + 1, 2, 1}, {"3", padDigit1 + 2, 2, 2},  {"-", padMinus, 2, 3},
                            {"0", padDigit0, 3, 0},     {"00", padDoubleZero, 3, 1}, {",", padComma, 3, 2},
                            {"EINGABE", padEnter, 3, 3}};
        for (const Key &k : keys) {
            TVEXAButton *b = button(QString::fromUtf8(k.caption), k.tag, page);
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QPushButton::clicked, this, [this, b] { KeyClick(Tag(b)); });
            g->addWidget(b, k.row, k.col);
            PadButtons << b;
        }
    }
    gbNumericBtn->setEnabled(false);
    right->addWidget(gbNumericBtn);

    auto *buttons = new QHBoxLayout;
    root->addLayout(buttons);
    btnPrint = button(u"Druck wiederholen"_s, 0, this);
    btnPrint->setObjectName(u"btnPrint"_s);
    btnApply = button(u"Buchen"_s, 0, this);
    btnApply->setObjectName(u"btnApply"_s);
    btnAbort = button(u"Abbrechen"_s, 0, this);
    btnAbort->setObjectName(u"btnAbort"_s);
    buttons->addWidget(btnPrint);
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnAbort);
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { done(FAbortResult); });

    connect(edPayed, &QLineEdit::textChanged, this, [this] { edPayedChange(); });
    connect(edDiscountPercent, &QLineEdit::textChanged, this, [this] { edDiscountChange(edDiscountPercent); });
    connect(edDiscountValue, &QLineEdit::textChanged, this, [this] { edDiscountChange(edDiscountValue); });
    for (TVEXAEdit *e : {edPayed, edDiscountPercent, edDiscountValue})
        e->installEventFilter(this);
    resize(980, 640);
}

// ---- properties and helpers -------------------------------------------------------------------------------

TTillSettings *TfrmZahlung::Settings() const
{
    return DM.frmSettings;
}

double TfrmZahlung::T() const
{
    return DM.qryJournal.Active() && !DM.qryJournal.IsEmpty() ? DM.qryJournal.FieldByName(u"BSUMME"_s).AsFloat() : 0.0;
}

double TfrmZahlung::NetTotal() const
{
    return DM.qryJournal.Active() && !DM.qryJournal.IsEmpty() ? DM.qryJournal.FieldByName(u"NSUMME"_s).AsFloat() : 0.0;
}

qint32 TfrmZahlung::Quelle() const
{
    return DM.qryJournal.Active() && !DM.qryJournal.IsEmpty() ? DM.qryJournal.FieldByName(u"QUELLE"_s).AsInteger() : 13;
}

double TfrmZahlung::UserMaxDiscount() const
{
    return DM.Clients ? DM.Clients->Settings.UserMaxDiscount : 0.0;
}

bool TfrmZahlung::HasDiscountRight() const
{
    return DM.Clients && DM.Clients->CanOpenModul(10108, 0) && cents(UserMaxDiscount()) > 0;
}

QString TfrmZahlung::Money(double Value) const
{
    const QString currency = DM.Clients ? DM.Clients->Settings.AnchorCurrency : QString();
    return rtl::FormatFloat(u",#0.00"_s, Value) + u' ' + currency;
}

void TfrmZahlung::SetPanel(QLabel *Panel, const QString &Text, bool Red)
{
    const QString body = VexaHtmlEscape(Text);
    Panel->setText(Red ? u"<p align=\"right\"><font color=\"#ff0000\">%1</font></p>"_s.arg(body)
                       : u"<p align=\"right\">%1</p>"_s.arg(body));
}

QString TfrmZahlung::TotalText() const
{
    return QTextDocumentFragment::fromHtml(pnlTotalAmount->text()).toPlainText();
}

QString TfrmZahlung::ChangeText() const
{
    return QTextDocumentFragment::fromHtml(pnlChange->text()).toPlainText();
}

void TfrmZahlung::SetPayed(double Value)
{
    const QString before = edPayed->text();
    edPayed->SetFloatValue(Value);
    if (edPayed->text() == before)
        edPayedChange();
    if (edPayed->hasFocus())
        edPayed->selectAll();
}

bool TfrmZahlung::IsCardOrCheque() const
{
    return FPaymentMethod == zaScheck || FPaymentMethod == zaECKarte || FPaymentMethod == kCreditCard;
}

void TfrmZahlung::TryFocus(QWidget *W)
{
    if (W && W->isEnabled() && W->isVisible())
        W->setFocus(Qt::OtherFocusReason);
}

TVEXAEdit *TfrmZahlung::FocusedAmountField() const
{
    QWidget *f = focusWidget();
    for (TVEXAEdit *e : {edPayed, edDiscountPercent, edDiscountValue})
        if (f == e)
            return e;
    return nullptr;
}

void TfrmZahlung::ShowError(const QString &Text, TKIVOPosDialogErrorTyp Typ)
{
    if (!DM.frmDialog)
        qCWarning(lcSales).noquote() << Text;
    ShowMessageDialog(DM.frmDialog, Typ, Text);
}

bool TfrmZahlung::AskQuestion(const QString &Text, TKIVOPosDialogType Typ, TKIVOPosDialogResult &Result)
{
    Result = ShowMessageDialog(DM.frmDialog, Typ == pdOKCancel ? peWarning : peQuestion, Text, Typ);
    return Result == prBtnOk;
}

QString TfrmZahlung::DiscountText() const
{
    QString text = Settings() ? Settings()->Controls.edDiscounttext : QString();
    if (text.isEmpty())
        text = u"Rabatt @@PR@@"_s;
    text.replace(u"@@PR@@"_s, rtl::FloatToStr(FDiscountPercent) + u" %"_s, Qt::CaseInsensitive);
    return text;
}

// ---- life ------------------------------------------------------------------------------------------------

void TfrmZahlung::INIT(TInitStage Stage)
{
    Q_UNUSED(Stage);
    SetFormCaption(this, TranslateText(u"FINISH_RECEIPT"_s, u"Beleg fertigstellen"_s));
    // the amount fields keep the panel's colour when disabled, without a border of their own
    const QString disabled = u"TVEXAEdit:disabled { background: palette(window); border: none; }"_s;
    for (TVEXAEdit *e : {edPayed, edDiscountPercent, edDiscountValue})
        e->setStyleSheet(disabled);
}

void TfrmZahlung::Translate()
{
    try {
        if (TTranslation *t = TTranslation::GetInstance(this))
            t->Translate();
    } catch (const std::exception &e) {
        if (DM.MessageBoxes)
            DM.MessageBoxes->ErrorBox(QString::fromUtf8(e.what()));
        else
            qCWarning(lcSales) << "translation:" << e.what();
    }
}

int TfrmZahlung::ShowModal()
{
    FormShow();
    return exec();
}

void TfrmZahlung::CloseWindow()
{
    if (!isVisible())
        return;
    ++FInChange;
    edPayed->SetFloatValue(0);
    --FInChange;
    pnlTotalAmount->clear();
    pnlPaymentMethod->clear();
    pnlChange->clear();
    done(QDialog::Rejected);
    QCoreApplication::processEvents();
}

void TfrmZahlung::FormShow()
{
    DM.EnsureHeaderSums();
    FClosing = false;
    FBookingDone = false;
    FAbortResult = QDialog::Rejected;
    FIsDiscountChange = false;
    FPayed = 0;
    btnPrint->setEnabled(false);
    btnCheck->setText(FChangePayCaption ? u"MASTERCARD"_s : u"SCHECK"_s);
    btnCheck->SetImageIndex(FChangePayCaption ? 68 : 31);
    btnCreditCard->setText(FChangePayCaption ? u"VISA"_s : u"KREDITKARTE"_s);
    btnCreditCard->SetImageIndex(FChangePayCaption ? 69 : 63);

    const double total = T();
    const qint32 quelle = Quelle();
    ++FInChange;
    if (FIsInvoice) {
        const QString number = DM.qryJournal.FieldByName(u"VRENUM"_s).AsString();
        if (quelle == quVerkauf) {
            lblHead->setText(u"Rechnung "_s + number);
            lblChangeCaption->setText(u"Rückgeld"_s);
        } else {
            lblHead->setText((quelle == quGutschrift ? u"Gutschrift "_s : u"EK-Rechnung "_s) + number);
            lblChangeCaption->setText(u"Noch zu zahlen"_s);
        }
        lblDiscountPercentCaption->setText(u"Skonto in %"_s);
        lblDiscountValueCaption->setText(u"Skontowert"_s);
        const db::Field *paidField = DM.qryJournal.FindField(u"GEZAHLT"_s);
        const double paid = paidField ? paidField->AsFloat() : 0.0;
        const qint32 days = DM.qryJournal.FieldByName(u"SOLL_STAGE"_s).AsInteger();
        const QDate invoiceDay = DM.qryJournal.FieldByName(u"RDATUM"_s).AsDateTime().date();
        const QDate today = DM.Clock ? DM.Clock().date() : QDate::currentDate();
        double percent = 0, value = 0;
        if (days > 0 && invoiceDay.isValid() && today <= invoiceDay.addDays(days) && cents(paid) == 0) {
            percent = DM.qryJournal.FieldByName(u"SOLL_SKONTO"_s).AsFloat();
            value = RoundDecimals(total / 100 * percent, 2);
        }
        edDiscountPercent->SetFloatValue(percent);
        edDiscountValue->SetFloatValue(value);
        FPayed = quelle == quGutschrift || quelle == quEinkauf ? -paid : paid;
        FToPay = total - FPayed - value;
        SetPanel(pnlTotalAmount, Money(FToPay));
        FDifference = FToPay;
        FChangeMoney = FDifference;
        FAmount = total - FPayed;
        FDiscountPercent = percent;
        FDiscountValue = value;
    } else {
        SetPanel(pnlTotalAmount, Money(total));
        lblHead->setText(u"Zahlvorgang"_s);
        lblDiscountPercentCaption->setText(u"Rabatt in %"_s);
        lblDiscountValueCaption->setText(u"Rabattwert"_s);
        lblChangeCaption->setText(u"Rückgeld"_s);
        FDifference = FChangeMoney = FAmount = total;
        edDiscountPercent->SetFloatValue(0);
        edDiscountValue->SetFloatValue(0);
        FDiscountPercent = FDiscountValue = 0;
    }
    FPayTyp = ptyUndecided;
    FMethodText = u"BAR"_s;
    SetPanel(pnlPaymentMethod, FMethodText);
    FPaymentMethod = zaBar;
    const QString currency = DM.Clients ? DM.Clients->Settings.AnchorCurrency : QString();
    lblPayedCurrency->setText(currency);
    lblDiscountCurrency->setText(currency);
    edPayed->SetFloatValue(0);
    SetPanel(pnlChange, Money(0));
    --FInChange;

    for (QWidget *w : {static_cast<QWidget *>(btnApply), static_cast<QWidget *>(edPayed)})
        w->setEnabled(true);
    edPayedChange();
    TryFocus(edPayed);
    btnCash->setEnabled(true);
    btnCashMatching->setEnabled(true);
    btnCheck->setEnabled(!(FIsInvoice && (quelle == quGutschrift || quelle == quEinkauf)));
    btnEcCard->setEnabled(!(FIsInvoice && quelle == quEinkauf));
    btnCreditCard->setEnabled(!(FIsInvoice && quelle == quEinkauf));
    if (!FIsInvoice && cents(total) < 0) {
        const bool cards = Settings() && Settings()->KartenzahlungBeiMinus();
        btnCheck->setEnabled(cards);
        btnEcCard->setEnabled(cards);
        btnCreditCard->setEnabled(cards);
        SetDiscountFieldsEnabled(false);
    }
    btnAbort->setText(u"Abbrechen"_s);
    FAbortResult = QDialog::Rejected;
    btnOrdavi->setEnabled(Settings() && Settings()->UseOrdavi());

    FLastCustomerDisplay = 20;
    DisplayStep(20);
    gbNumericBtn->setEnabled(true);

    if (FPaymentChoice < pcCashMatching)
        SelectPaymentMethod(tagCash);
    else if (FPaymentChoice == pcCashMatching)
        SelectPaymentMethod(tagCashMatching);
    else if (FPaymentChoice == pcCard)
        SelectPaymentMethod(tagEcCard);

    if (FIsNilReceipt) {
        gbNumericBtn->setEnabled(false);
        gbGivenMoney->setEnabled(false);
        SetDiscountFieldsEnabled(false);
        edPayed->setEnabled(false);
    }
}

void TfrmZahlung::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // the paid field takes the focus with its text selected, so the first digit replaces the 0,00
    if (edPayed->isEnabled()) {
        edPayed->setFocus(Qt::OtherFocusReason);
        edPayed->selectAll();
    }
}

void TfrmZahlung::done(int Result)
{
    if (!FClosing) {
        FClosing = true;
        FormClose();
    }
    QDialog::done(Result);
}

void TfrmZahlung::FormClose()
{
    if (FAbortResult == QDialog::Rejected) {
        try {
            DM.DeleteGlobaldiscount(FIsInvoice);
            if (FIsNilReceipt) {
                DM.DeleteNilReceipt();
                if (FReceiptType == ntStart)
                    Host.RKSVRemoveUmsatzzaehler();
            }
        } catch (const std::exception &e) {
            ShowError(VexaHtmlEscape(QString::fromUtf8(e.what())));
        }
    }
    Host.SetUseInvoicePrint(false);
}

// ---- payment methods --------------------------------------------------------------------------------------

void TfrmZahlung::SetDiscountFieldsEnabled(bool Value)
{
    edDiscountPercent->setEnabled(Value);
    edDiscountValue->setEnabled(Value);
}

void TfrmZahlung::SetEntryEnabled(bool Payed, bool Discount, bool PadAndNotes)
{
    edPayed->setEnabled(Payed);
    SetDiscountFieldsEnabled(Discount);
    gbNumericBtn->setEnabled(PadAndNotes);
    gbGivenMoney->setEnabled(PadAndNotes);
}

void TfrmZahlung::SelectPaymentMethod(int Tag)
{
    const double total = T();
    const double documentDue = total - FPayed - FDiscountValue;
    switch (Tag) {
    case tagCash: {
        FPaymentMethod = zaBar;
        FMethodText = u"BAR"_s;
        FPaymentChoice = pcCash;
        const bool discount = FIsInvoice ? true : HasDiscountRight() && !FIsNilReceipt && cents(total) > 0;
        SetEntryEnabled(!FIsNilReceipt, discount, !FIsNilReceipt);
        SetPayed(0);
        TryFocus(edPayed);
        break;
    }
    case tagCashMatching:
        FPaymentMethod = zaBar;
        FMethodText = u"BAR Passend"_s;
        FPaymentChoice = pcCashMatching;
        SetPayed(FIsInvoice ? documentDue : total);
        SetEntryEnabled(false, false, false);
        break;
    case tagCheck:
    case tagEcCard:
    case tagCreditCard:
        if (Tag == tagCheck) {
            FPaymentMethod = zaScheck;
            FMethodText = FChangePayCaption ? u"MASTERCARD"_s : u"SCHECK"_s;
            FPaymentChoice = pcCheque;
        } else if (Tag == tagEcCard) {
            FPaymentMethod = zaECKarte;
            FMethodText = u"EC-KARTE"_s;
            FPaymentChoice = pcCard;
        } else {
            FPaymentMethod = kCreditCard;
            FMethodText = FChangePayCaption ? u"VISA"_s : u"KREDITKARTE"_s;
            FPaymentChoice = pcCard;
        }
        if (FIsInvoice) {
            bool discount = true;
            if (Tag == tagCheck) {
                if (FChangePayCaption)
                    discount = false;
                else
                    edDiscountValue->SetFloatValue(0);
            }
            if (FPayTyp != ptyPartial)
                SetPayed(T() - FPayed - FDiscountValue);
            SetEntryEnabled(true, discount, true);
        } else {
            SetPayed(total);
            SetEntryEnabled(false, false, false);
        }
        break;
    case tagOrdavi:
        FPaymentMethod = zaOrdavi;
        FMethodText = u"EC-Ordavi"_s;
        FPaymentChoice = pcCard;
        SetPayed(total);
        SetEntryEnabled(false, false, false);
        break;
    default:
        return;
    }
    SetPanel(pnlPaymentMethod, FMethodText);
    edPayedChange();
    if (!btnAbort->hasFocus())
        DisplayStep(25);
}

// ---- amount entry ----------------------------------------------------------------------------------------

void TfrmZahlung::InsertText(TVEXAEdit *Edit, const QString &Text)
{
    if (cents(Edit->FloatValue()) == 0 && !Edit->text().contains(u',')) {
        if (Text == u",")
            Edit->setText(u"0"_s);
        else
            Edit->clear();
    }
    Edit->SetEditType(TVEXAEditType::etString);
    Edit->insert(Text);
    Edit->setCursorPosition(int(Edit->text().size()));
    Edit->SetEditType(TVEXAEditType::etFloat);
}

void TfrmZahlung::AddBanknote(int Value)
{
    if (!gbGivenMoney->isEnabled())
        return;
    if (!edPayed->hasFocus())
        TryFocus(edPayed);
    SetPayed(edPayed->FloatValue() + Value);
    edPayed->deselect();
    edPayed->setCursorPosition(int(edPayed->text().size()));
}

void TfrmZahlung::KeyClick(int Tag)
{
    if (Tag >= tagBanknote + 5 && Tag <= tagBanknote + 200) {
        AddBanknote(Tag - tagBanknote);
        return;
    }
    TVEXAEdit *e = FocusedAmountField();
    if (!e || !e->isEnabled())
        return;
    auto type = [e](int key, const QString &text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(e, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(e, &release);
    };
    if (Tag == padDigit0 || (Tag >= padDigit1 && Tag <= padDigit1 + 8)) {
        const int digit = Tag == padDigit0 ? 0 : Tag - padDigit1 + 1;
        type(Qt::Key_0 + digit, QString::number(digit));
    } else if (Tag == padDoubleZero) {
        InsertText(e, u"00"_s);
    } else if (Tag == padComma) {
        type(Qt::Key_Comma, u","_s);
    } else if (Tag == padClear) {
        if (e == edPayed) {
            edPayed->clear();
            edPayed->selectAll();
        } else {
            ResetDiscount();
        }
    } else if (Tag == padPlus) {
        QString t = e->text();
        if (t.contains(u'-')) {
            t.remove(u'-');
            e->setText(t);
        }
    } else if (Tag == padMinus) {
        if (e == edPayed && !edPayed->text().contains(u'-'))
            InsertText(edPayed, u"-"_s);
    } else if (Tag == padEnter) {
        edPayedKeyPress(e);
    }
}

void TfrmZahlung::edPayedChange()
{
    if (FInChange)
        return;
    const double P = edPayed->FloatValue();
    const double D = edDiscountValue->FloatValue();
    const double total = T();
    const qint32 quelle = Quelle();
    lblPayInfo->setVisible(false);
    bool apply = false;
    if (!FIsInvoice) {
        FDifference = P - total;
        apply = cents(FDifference) >= 0 || IsCardOrCheque();
    } else if (quelle == quVerkauf) {
        const double limit = total - FPayed - D;
        if (IsCardOrCheque() && cents(P) > cents(limit)) {
            SetPayed(limit);
            return;
        }
        FDifference = P + D - (total - FPayed);
        apply = cents(FDifference) >= 0;
    } else {
        const double limit = total - FPayed - D;
        // a credit note is paid out at most with its open amount, whatever the sign it is stored with
        if (quelle == quGutschrift && (FPaymentMethod == zaBar || IsCardOrCheque()) &&
            std::llabs(cents(P)) > std::llabs(cents(limit))) {
            SetPayed(limit);
            return;
        }
        FDifference = limit - P;
        apply = cents(FDifference) == 0 || FPaymentMethod == zaECKarte;
    }
    if (!FBookingDone)
        btnApply->setEnabled(apply);
    FChangeMoney = FDifference;
    const bool red = FIsInvoice && quelle == quGutschrift ? cents(FDifference) > 0 : cents(FDifference) < 0;
    FChangeRed = red;
    SetPanel(pnlChange, Money(FDifference), red);
    if (red && FIsInvoice && cents(P) > 0)
        lblPayInfo->setVisible(true);
    if (FLastCustomerDisplay == 20) {
        FLastCustomerDisplay = 25;
        if (!btnAbort->hasFocus())
            DisplayStep(25);
    }
}

void TfrmZahlung::edPayedExit(QWidget *Next)
{
    if (Next == btnAbort)
        return;
    DisplayStep(30);
    lblPayInfo->setVisible(false);
}

// ---- discounts -------------------------------------------------------------------------------------------

void TfrmZahlung::edDiscountChange(TVEXAEdit *Sender)
{
    if (FInChange)
        return;
    FIsDiscountChange = false;
    const double value = Sender->FloatValue();
    const bool noRange = cents(FAmount) <= 0; // nothing open: no discount can be given
    if (Sender == edDiscountPercent) {
        const double v = noRange ? 0.0 : std::clamp(value, 0.0, 100.0);
        if (cents(v) != cents(value)) {
            Sender->SetFloatValue(v); // the handler runs again with the limited value
            return;
        }
        if (cents(v) == cents(RoundDecimals(FDiscountPercent, 2)))
            return;
        FDiscountPercent = v;
        FDiscountValue = RoundDecimals(FAmount / 100 * v, 2);
        ++FInChange;
        edDiscountValue->SetFloatValue(FDiscountValue);
        --FInChange;
    } else {
        const double v = noRange ? 0.0 : std::clamp(value, 0.0, FAmount);
        if (cents(v) != cents(value)) {
            Sender->SetFloatValue(v);
            return;
        }
        if (cents(v) == cents(FDiscountValue))
            return;
        FDiscountValue = v;
        FDiscountPercent = noRange ? 0.0 : RoundDecimals(v / FAmount * 100, 2);
        ++FInChange;
        edDiscountPercent->SetFloatValue(FDiscountPercent);
        --FInChange;
    }
    ApplyDiscount();
    if (FIsInvoice && (FPaymentMethod == zaECKarte || FPaymentMethod == kCreditCard) && FPayTyp != ptyPartial)
        SetPayed(T() - FPayed - FDiscountValue);
}

void TfrmZahlung::ApplyDiscount()
{
    if (!FIsInvoice) {
        try {
            if (cents(FDiscountValue) > 0) {
                if (cents(FDiscountPercent) > cents(UserMaxDiscount())) {
                    DM.ShowDiscountWarning();
                    ResetDiscount();
                    return;
                }
                DM.DeleteGlobaldiscount(false);
                if (FGlobaldiscount == gdEveryLine)
                    DM.SetGlobalDiscount(FDiscountPercent);
                else if (FGlobaldiscount == gdOneLine)
                    DM.InsertDiscountPos(FDiscountValue, DiscountText());
            } else {
                DM.DeleteGlobaldiscount(false);
            }
        } catch (const std::exception &e) {
            ShowError(VexaHtmlEscape(QString::fromUtf8(e.what())));
        }
    }
    RefreshTotal();
}

void TfrmZahlung::RefreshTotal()
{
    DM.EnsureHeaderSums();
    if (FIsInvoice) {
        FToPay = T() - FPayed - FDiscountValue;
        SetPanel(pnlTotalAmount, Money(FToPay));
    } else {
        SetPanel(pnlTotalAmount, Money(T()));
    }
    edPayedChange();
    edPayed->selectAll();
}

void TfrmZahlung::ResetDiscount()
{
    TVEXAEdit *focused = FocusedAmountField();
    if (focused == edPayed)
        focused = nullptr;
    if (focused)
        focused->clearFocus();
    FDiscountPercent = FDiscountValue = 0;
    ++FInChange;
    edDiscountPercent->SetFloatValue(0);
    edDiscountValue->SetFloatValue(0);
    --FInChange;
    try {
        DM.DeleteGlobaldiscount(FIsInvoice);
    } catch (const std::exception &e) {
        ShowError(VexaHtmlEscape(QString::fromUtf8(e.what())));
    }
    if (focused)
        TryFocus(focused);
    DM.EnsureHeaderSums();
    if (FIsInvoice) {
        FToPay = T() - FPayed;
        SetPanel(pnlTotalAmount, Money(FToPay));
    } else {
        SetPanel(pnlTotalAmount, Money(T()));
    }
    edPayedChange();
    edPayed->selectAll();
}

// ---- the Enter key ---------------------------------------------------------------------------------------

void TfrmZahlung::edPayedKeyPress(TVEXAEdit *Sender)
{
    if (btnApply->isEnabled() && !FIsInvoice) {
        TryFocus(btnApply);
        return;
    }
    const bool right = HasDiscountRight();
    if (Sender == edPayed) {
        const double P = edPayed->FloatValue();
        if (cents(P) > 0)
            Host.PlayInfoSound();
        TKIVOPosDialogResult answer = prBtnCancel;
        if (!FIsInvoice && cents(P) > 0 && right) {
            const QString text =
                FGlobaldiscount == gdRecalculate
                    ? TranslateText(u"VALUE_TO_LOW"_s, u"Der Betrag ist zu niedrig.<br>Wollen Sie die Preise neu "
                                                       "berechnen?<br>Hinweis: Die Preise werden überschrieben!"_s)
                    : TranslateText(u"DICOUNT_TO_LOW"_s,
                                    u"Der Betrag ist zu niedrig.<br>Wollen Sie einen Rabatt vergeben ?"_s);
            if (AskQuestion(text, pdYesNo, answer)) {
                try {
                    DM.DeleteGlobaldiscount(false);
                    DM.EnsureHeaderSums();
                    const double total = T();
                    FDiscountPercent = cents(total) > 0 ? RoundDecimals((1 - P / total) * 100, 2) : 0.0;
                    FDiscountValue = RoundDecimals(total - P, 2);
                    ++FInChange;
                    edDiscountPercent->SetFloatValue(FDiscountPercent);
                    edDiscountValue->SetFloatValue(FDiscountValue);
                    --FInChange;
                    if (cents(FDiscountPercent) > cents(UserMaxDiscount())) {
                        DM.ShowDiscountWarning();
                        edPayed->clear();
                        ResetDiscount();
                    } else {
                        if (FGlobaldiscount == gdRecalculate || FGlobaldiscount == gdEveryLine)
                            DM.CalculateDiscount(P / total, FGlobaldiscount);
                        else
                            DM.InsertDiscountPos(FDiscountValue, DiscountText());
                        RefreshTotal();
                    }
                } catch (const std::exception &e) {
                    ShowError(VexaHtmlEscape(QString::fromUtf8(e.what())));
                    RefreshTotal();
                }
            }
        } else if (FIsInvoice && cents(P) > 0 && cents(P) < cents(FToPay)) {
            AskQuestion(TranslateText(u"VALUE_TO_LOW"_s, u"Der Betrag ist zu niedrig!<br>Soll eine Teilzahlung "
                                                         "vorgenommen oder der Restbetrag als Skonto verrechnet "
                                                         "werden?"_s),
                        pdPayMode, answer);
            if (answer == prBtnOk) { // "Teilzahlung"
                FPayTyp = ptyPartial;
                if (cents(FDiscountValue) > 0)
                    ResetDiscount();
                SetPanel(pnlChange, Money(0));
                btnApply->setEnabled(true);
            } else if (answer == prBtnOption) { // "Skonto"
                FPayTyp = ptyDiscount;
                edDiscountValue->SetFloatValue((T() - FPayed) - P);
                btnApply->setEnabled(true);
            } else {
                FPayTyp = ptyUndecided;
            }
        }
        if (right || FIsInvoice)
            TryFocus(edDiscountPercent);
        return;
    }
    // a discount field
    const double v = Sender->FloatValue();
    if (!FIsInvoice) {
        if (right) {
            if (cents(v) != 0 && FGlobaldiscount == gdRecalculate && !FIsDiscountChange) {
                TKIVOPosDialogResult answer = prBtnCancel;
                if (AskQuestion(TranslateText(u"VALUE_TO_LOW"_s, u"Wollen Sie die Preise neu berechnen?<br>Hinweis: "
                                                                 "Die Preise werden überschrieben!"_s),
                                pdYesNo, answer)) {
                    FIsDiscountChange = true;
                    try {
                        const double total = T();
                        if (cents(total) > 0)
                            DM.CalculateDiscount((total - FDiscountValue) / total, 0);
                    } catch (const std::exception &e) {
                        ShowError(VexaHtmlEscape(QString::fromUtf8(e.what())));
                    }
                    RefreshTotal();
                } else {
                    ResetDiscount();
                }
            } else if (cents(v) == 0) {
                ResetDiscount();
            }
        }
    } else if ((FPayTyp == ptyPartial || FPayTyp == ptyDiscount) && cents(v) > 0) {
        SetPayed(0);
    }
    if (Sender == edDiscountPercent)
        TryFocus(edDiscountValue);
    else if (btnApply->isEnabled())
        TryFocus(btnApply);
    else
        TryFocus(edPayed);
}

// ---- booking ---------------------------------------------------------------------------------------------

bool TfrmZahlung::CheckCashBalance(double Amount)
{
    const qint32 account = Settings()   ? Settings()->KassenKonto()
                           : DM.Clients ? TTillSettings::ReadBackOffice(*DM.Clients, tillkeys::KASSE_KTO)
                                        : tillkeys::KASSE_KTO.Default;
    const qint32 till = Settings() ? Settings()->CashRegisterNumber.toInt() : 0;
    TKIVOKasse kasse(&DM);
    kasse.GetBalance(account, till, DM.Clock ? DM.Clock() : QDateTime::currentDateTime());
    // the amount taken out of the drawer, whatever the sign it is booked with
    return std::llabs(cents(Amount)) <= cents(kasse.BarBestand());
}

void TfrmZahlung::btnApplyClick()
{
    if (!btnApply->isEnabled() || FBookingDone)
        return;
    TTillSettings *s = Settings();
    if (s && s->UseRKSV()) {
        if (s->AESBase64Key().isEmpty() || s->CertiSerialNumber().isEmpty()) {
            ShowError(u"Buchung kann nicht durchgeführt werden, da die Kasse nicht registriert ist!\r\nFühren Sie die "
                      "Registrierung über die Einstellungen RKSV (AT) durch"_s);
            return;
        }
        if (s->SigFail()) {
            TKIVOPosDialogResult answer = prBtnCancel;
            if (!AskQuestion(u"Buchung werden mit dem Vermerk <br><b>Signatur ausgefallen</b><br> versehen!"_s,
                             pdOKCancel, answer))
                return;
        } else {
            if (!Host.RKSVSignaturOk()) {
                ShowError(u"Buchung kann nicht durchgeführt werden, da keine Signatureinheit gefunden wurde!"_s);
                return;
            }
            if (Host.RKSVIsFirst() || FReceiptType == ntStart) {
                if (s->CertiSerialNumber() != Host.RKSVZertifikatNr()) {
                    ShowError(u"Buchung kann nicht durchgeführt werden, da ein nicht registriertes Zertifikat "
                              "genutzt wird!!"_s);
                    return;
                }
            } else {
                ShowError(u"Buchung kann nicht durchgeführt werden, da kein Startbeleg erstellt wurde!"_s);
                return;
            }
        }
    }

    const double P = edPayed->FloatValue();
    const double total = T();
    const qint32 quelle = Quelle();
    bool cashOk = true;
    try {
        if (FIsInvoice) {
            if (quelle == quGutschrift || quelle == quEinkauf || cents(total) < 0)
                cashOk = CheckCashBalance(P);
        } else if (cents(total) < 0 && FPaymentMethod != zaECKarte && FPaymentMethod != kCreditCard) {
            cashOk = CheckCashBalance(-total);
        }
    } catch (const std::exception &e) {
        ShowError(VexaHtmlEscape(QString::fromUtf8(e.what())));
        return;
    }
    if (!cashOk) {
        ShowError(u"Der Kassenbestand ist <b>niedriger</b> als die Entnahme!\r\nBuchung nicht möglich."_s);
        return;
    }

    if (FIsInvoice) {
        if (FPayTyp == ptyPartial) {
            FToPay = P;
            FDifference = 0;
        } else if (cents(FDiscountPercent) > 0 && cents(FDifference) == 0) {
            FPayTyp = ptyDiscount;
            FDifference = FDiscountValue;
        } else {
            FPayTyp = ptyFull;
            if (cents(FDiscountPercent) != 0) {
                FPayTyp = ptyDiscount;
                FDifference = FDiscountValue;
            } else {
                FDifference = 0;
            }
        }
    } else {
        FPayTyp = ptyFull;
        FToPay = total;
        if (cents(FDiscountPercent) != 0) {
            FPayTyp = ptyDiscount;
            FDifference = FDiscountValue;
        } else {
            FDifference = 0;
        }
    }

    FBookingDone = true;
    btnApply->setEnabled(false);
    edPayed->setEnabled(false);
    for (TVEXAButton *b : {btnCash, btnCashMatching, btnCheck, btnEcCard, btnOrdavi, btnCreditCard})
        b->setEnabled(false);
    gbNumericBtn->setEnabled(false);
    gbGivenMoney->setEnabled(false);
    SetDiscountFieldsEnabled(false);
    // show the disabled controls before the booking runs; the sales window behind repaints once the new
    // receipt stands
    repaint();
    DisplayStep(35);
    Host.BookReceipt(PaymentMethod(), P, FDifference, FToPay, FChangeMoney, FPayTyp);

    btnAbort->setText(u"Schließen"_s);
    FAbortResult = QDialog::Accepted;
    if (FPaymentChoice == pcCashMatching) {
        done(QDialog::Accepted);
        return;
    }
    btnPrint->setEnabled(Host.Booked());
    TryFocus(btnAbort);
}

void TfrmZahlung::btnPrintClick()
{
    if (!Host.Booked())
        return;
    Host.SetUseInvoicePrint(FIsInvoice);
    Host.PrintLastReceipt();
}

// ---- customer display ------------------------------------------------------------------------------------

void TfrmZahlung::DisplayStep(int Step)
{
    const TDisplayDriver &d = Host.PaymentDisplayDriver();
    const QString currency = TfrmMain::ReplaceUmlauts(Settings() ? Settings()->DisplayAnchorCurrency() : QString());
    const double net = NetTotal(), gross = T();
    const rtl::FormatArg method(TfrmMain::ReplaceUmlauts(FMethodText));
    switch (Step) {
    case 20:
        Host.SendPaymentDisplay(d.Bild20, {net, gross, currency});
        break;
    case 25:
        Host.SendPaymentDisplay(d.Bild25, {net, gross, method, currency});
        break;
    case 30:
        Host.SendPaymentDisplay(d.Bild30, {net, gross, method, edPayed->FloatValue(), FDifference, currency});
        break;
    case 35:
        Host.SendPaymentDisplay(d.Bild35, {net, gross, method, edPayed->FloatValue(), FChangeMoney, currency});
        break;
    default:
        break;
    }
}

// ---- keyboard --------------------------------------------------------------------------------------------

bool TfrmZahlung::eventFilter(QObject *Watched, QEvent *Event)
{
    auto *edit = qobject_cast<TVEXAEdit *>(Watched);
    if (!edit)
        return QDialog::eventFilter(Watched, Event);
    if (Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            edPayedKeyPress(edit);
            return true;
        }
        const QString text = k->text();
        if (!text.isEmpty() && text.at(0) >= u' ' && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const QChar c = text.at(0);
            if (c == u'.') { // the decimal point of the numeric pad types the comma
                edit->insert(u","_s);
                return true;
            }
            const bool ok = c.isDigit() || c == u',' || (c == u'-' && edit == edPayed);
            return !ok;
        }
    } else if (Event->type() == QEvent::FocusIn && edit == edPayed) {
        QTimer::singleShot(0, edPayed, [this] { edPayed->selectAll(); });
        if (FIsInvoice && cents(edPayed->FloatValue()) > 0 && cents(FDifference) < 0)
            lblPayInfo->setVisible(true);
    } else if (Event->type() == QEvent::FocusOut && edit == edPayed) {
        edPayedExit(QApplication::focusWidget());
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmZahlung::keyPressEvent(QKeyEvent *Event)
{
    const int key = Event->key();
    const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape) {
        done(QDialog::Rejected);
        return;
    }
    if (key < Qt::Key_F1 || key > Qt::Key_F12) {
        QDialog::keyPressEvent(Event);
        return;
    }
    Event->accept();
    if (mods & ~Qt::AltModifier)
        return; // F-keys with Shift, Ctrl or Meta do nothing
    if (mods == Qt::AltModifier) {
        static const QHash<int, int> notes{{Qt::Key_F1, 5},  {Qt::Key_F2, 10},  {Qt::Key_F3, 20},
                                           {Qt::Key_F5, 50}, {Qt::Key_F6, 100}, {Qt::Key_F7, 200}};
        if (notes.contains(key) && gbGivenMoney->isEnabled())
            AddBanknote(notes.value(key));
        return;
    }
    auto method = [this](TVEXAButton *b, int tag, bool toApply) {
        if (!b->isEnabled())
            return;
        SelectPaymentMethod(tag);
        TryFocus(toApply ? static_cast<QWidget *>(btnApply) : edPayed);
    };
    switch (key) {
    case Qt::Key_F2:
        method(btnCash, tagCash, false);
        break;
    case Qt::Key_F3:
        method(btnCheck, tagCheck, true);
        break;
    case Qt::Key_F4:
        method(btnEcCard, tagEcCard, true);
        break;
    case Qt::Key_F5:
        method(btnCashMatching, tagCashMatching, true);
        break;
    case Qt::Key_F6:
        method(btnCreditCard, tagCreditCard, true);
        break;
    case Qt::Key_F8:
        if (Host.Booked())
            Host.PrintLastReceipt();
        break;
    case Qt::Key_F12:
        if (btnApply->isEnabled())
            btnApplyClick();
        break;
    default:
        break;
    }
}

} // namespace kivo
