// The cash count: counting, the expected cash, storing and printing the count, and the hand-over to the Z closing.
#include "office/frmmanagerkassensturz.h"

#include "core/dm1.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "office/ikivoclosinghost.h"
#include "office/kivocashcount.h"
#include "office/managerpanel.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/floatformat.h"
#include "platform/rtl/format.h"
#include "ui/vexacolor.h"
#include "ui/vexaedit.h"
#include "ui/vexapanels.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace kivo {

// The index ties everything together: entry i here belongs to kCaptions[i], kNames[i] and
// edCount[i], so a new or moved denomination must change in all the tables at once. Index 7, for
// instance, is 200 cents, "2 Euro" and "ed2Euro".
const std::array<qint64, TfrmManagerKassensturz::kDenominations> TfrmManagerKassensturz::FaceValueCents = {
    50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};

namespace {

// The right module of the cash office and the number range of the correcting booking.
const QString kReportNumberKey = u"POS\\REPORTNUMBER"_s;
constexpr qint32 kReportNumberSource = -99;
// The cash book's entry kinds the correcting booking takes.
constexpr qint32 kEntryEntnahme = 0;
constexpr qint32 kEntryEinlage = 1;

// Same order as FaceValueCents; a swapped caption would label a field with the wrong value while
// the sum still used the face value at its index.
const char *const kCaptions[TfrmManagerKassensturz::kDenominations] = {
    "500 Euro", "200 Euro", "100 Euro", "50 Euro", "20 Euro", "10 Euro", "5 Euro", "2 Euro",
    "1 Euro",   "50 Cent",  "20 Cent",  "10 Cent", "5 Cent",  "2 Cent",  "1 Cent"};
const char *const kNames[TfrmManagerKassensturz::kDenominations] = {
    "ed500Euro", "ed200Euro", "ed100Euro", "ed50Euro", "ed20Euro", "ed10Euro", "ed5Euro", "ed2Euro",
    "ed1Euro",   "ed50Cent",  "ed20Cent",  "ed10Cent", "ed5Cent",  "ed2Cent",  "ed1Cent"};
// Also the first coin index: BuildForm puts index 7 (2 euro) in row 7 - 7 = 0 of the coin group.
constexpr int kNotes = 7; // 500 .. 5 euro are notes, the rest coins

qint64 Cents(double Value)
{
    // Rounds to the nearest cent instead of cutting off, because a double seldom holds a decimal
    // amount exactly: 19.99 * 100 comes out slightly below 1999 and a plain cast would give 1998.
    // Amounts are compared through this function, not as doubles.
    return std::llround(Value * 100.0);
}

// The largest count a field takes: 9999999 for 500 and 200 euro, 99999999 for the others.
qint64 MaxCount(int Index)
{
    // The limits have as many digits as the fields' maximum length (7 or 8) and fit the int that
    // QIntValidator takes. Even 9999999 notes of 500 euro are only about 5 * 10^11 cents, far
    // inside qint64.
    return Index < 2 ? 9999999 : 99999999;
}

const QString kSaveQuestion =
    u"Soll der Kassensturz protokolliert werden?\n\rDer Kassensturz wird in der Datenbank gespeichert."_s;
const QString kFinishQuestion = u"Ist die Zählung beendet?\n\rBei <b>Ja</b> kann der Vorgang nicht wiederholt werden."_s;
const QString kDifferenceWarning =
    u"Der gezählte Bestand weicht vom Soll-Kassenbestand ab!\n\rSie sollten eine manuelle Buchung durchführen."_s;
// Built from kDifferenceWarning, so it must stay below it: constants of one source file are
// initialised from top to bottom.
const QString kDifferenceQuestion = kDifferenceWarning + u"\n\rSoll die manuelle Buchung jetzt durchgeführt werden?"_s;

} // namespace

// Keeps DataModule by reference, so it must outlive the page. Host may be null; the handlers check
// it before use. The cash balance is first read in FormActivate or SetBookDate, not here.
TfrmManagerKassensturz::TfrmManagerKassensturz(TDM1 &DataModule, IKIVOManagerHost *Host, QWidget *Parent)
    : QWidget(Parent), DM(DataModule), FHost(Host)
{
    setObjectName(u"frmManagerKassensturz"_s);
    setWindowTitle(u"Kassensturz"_s);
    BuildForm();
}

// Defined here rather than inline because destroying the object held by KIVOPos needs the complete
// type TKIVOKasse.
TfrmManagerKassensturz::~TfrmManagerKassensturz() = default;

// Creates all widgets once; what depends on settings or on the caller (visibility, captions,
// enabled state) is set on each FormActivate.
void TfrmManagerKassensturz::BuildForm()
{
    const TManagerPanel frame = BuildManagerPanel(*this, u"Kassensturz"_s);
    pnlMain = frame.Main;
    pnlInfo = frame.Info;
    QVBoxLayout *main = frame.MainLayout;
    auto *content = new QHBoxLayout(pnlInfo);
    content->setContentsMargins(8, pnlInfo->HeaderHeight() + 8, 8, 8);

    // ---- the denominations --------------------------------------------------------------------------------
    auto *countColumn = new QVBoxLayout;
    grpNotes = new QGroupBox(u"Scheine"_s, pnlInfo);
    grpCoins = new QGroupBox(u"Münzen"_s, pnlInfo);
    auto *notes = new QGridLayout(grpNotes);
    auto *coins = new QGridLayout(grpCoins);
    for (int i = 0; i < kDenominations; ++i) {
        QGroupBox *box = i < kNotes ? grpNotes : grpCoins;
        QGridLayout *grid = i < kNotes ? notes : coins;
        // The "0" is given before textChanged is connected below. Otherwise Calculate would run
        // while later entries of edCount and the total label do not exist yet.
        auto *e = new QLineEdit(u"0"_s, box);
        e->setObjectName(QString::fromLatin1(kNames[i]));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setMaxLength(i < 2 ? 7 : 8);
        // The validator only restrains typing. Text set by the program passes it by, which is why
        // AddKeypadText applies the limits itself.
        e->setValidator(new QIntValidator(0, int(MaxCount(i)), e));
        e->setMinimumWidth(110);
        // The filter sees the field gaining focus, which switches to counting by denomination, and
        // the Enter key, which moves on to the next field.
        e->installEventFilter(this);
        const int row = i < kNotes ? i : i - kNotes;
        grid->addWidget(new QLabel(QString::fromUtf8(kCaptions[i]), box), row, 0);
        grid->addWidget(e, row, 1);
        edCount[size_t(i)] = e;
        // Runs on each text change, whether typed, entered by the keypad or set by ClearCount, so
        // the total follows without a separate call.
        connect(e, &QLineEdit::textChanged, this, [this, e] { Calculate(e); });
    }
    countColumn->addWidget(grpNotes);
    countColumn->addWidget(grpCoins);
    countColumn->addStretch();
    content->addLayout(countColumn);

    // ---- totals, direct amount, expected cash ---------------------------------------------------------------
    auto *middle = new QVBoxLayout;
    auto *sums = new QGridLayout;
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    total = new QLabel(pnlInfo);
    total->setObjectName(u"total"_s);
    Difference = new QLabel(pnlInfo);
    Difference->setObjectName(u"Difference"_s);
    for (QLabel *l : {total, Difference}) {
        l->setFont(big);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    sums->addWidget(new QLabel(u"Gesamt"_s, pnlInfo), 0, 0);
    sums->addWidget(total, 0, 1);
    sums->addWidget(new QLabel(u"Differenz"_s, pnlInfo), 1, 0);
    sums->addWidget(Difference, 1, 1);
    middle->addLayout(sums);

    grpManualCashBalance = new QGroupBox(pnlInfo);
    grpManualCashBalance->setObjectName(u"grpManualCashBalance"_s);
    auto *manual = new QHBoxLayout(grpManualCashBalance);
    manual->addWidget(new QLabel(u"Eingabe Kassenbestand:"_s, grpManualCashBalance));
    edBalance = new TVEXAEdit(grpManualCashBalance);
    edBalance->setObjectName(u"edBalance"_s);
    edBalance->SetEditType(TVEXAEditType::etFloat);
    edBalance->SetPrecision(2);
    edBalance->SetRange(0, 999999999);
    edBalance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edBalance->installEventFilter(this);
    manual->addWidget(edBalance, 1);
    // Connected after type, precision and range are set, so that this setup cannot trigger a
    // calculation. Passing edBalance makes Calculate take the direct amount instead of the counts.
    connect(edBalance, &QLineEdit::textChanged, this, [this] { Calculate(edBalance); });
    middle->addWidget(grpManualCashBalance);

    auto *grpBalance = new QGroupBox(u"Kassenbestand"_s, pnlInfo);
    auto *balance = new QGridLayout(grpBalance);
    lblCash = new QLabel(grpBalance);
    lblCash->setObjectName(u"lblCash"_s);
    lblCashBalance = new QLabel(grpBalance);
    lblCashBalance->setObjectName(u"lblCashBalance"_s);
    for (QLabel *l : {lblCash, lblCashBalance})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    balance->addWidget(new QLabel(u"Einnahme Bar:"_s, grpBalance), 0, 0);
    balance->addWidget(lblCash, 0, 1);
    balance->addWidget(new QLabel(u"Gesamtkassenbestand Bar:"_s, grpBalance), 1, 0);
    balance->addWidget(lblCashBalance, 1, 1);
    middle->addWidget(grpBalance);
    middle->addStretch();
    content->addLayout(middle, 1);

    // ---- the keypad ---------------------------------------------------------------------------------------
    pnlKeypad = new QWidget(pnlInfo);
    pnlKeypad->setObjectName(u"pnlKeypad"_s);
    auto *pad = new QGridLayout(pnlKeypad);
    struct Key
    {
        const char *caption;
        int tag, row, col, rowSpan;
    };
    // Digit tags count up from kpDigit1: "7" is kpDigit1 + 6, and KeyClick turns it back with Tag
    // - kpDigit1 + 1 = 7. The tags 1 to 9 must therefore stay consecutive.
    const Key keys[] = {{"7", kpDigit1 + 6, 0, 0, 1}, {"8", kpDigit1 + 7, 0, 1, 1}, {"9", kpDigit1 + 8, 0, 2, 1},
                        {"4", kpDigit1 + 3, 1, 0, 1}, {"5", kpDigit1 + 4, 1, 1, 1}, {"6", kpDigit1 + 5, 1, 2, 1},
                        {"0", kpDigit0, 1, 3, 1},     {"00", kpDoubleZero, 0, 3, 1}, {"1", kpDigit1, 2, 0, 1},
                        {"2", kpDigit1 + 1, 2, 1, 1}, {"3", kpDigit1 + 2, 2, 2, 1}, {"C", kpClear, 2, 3, 1},
                        {",", kpComma, 3, 0, 1},      {"E", kpEnter, 3, 1, 1}};
    for (const Key &k : keys) {
        auto *b = new QPushButton(QString::fromUtf8(k.caption), pnlKeypad);
        b->setObjectName(u"btnKey"_s + QString::number(k.tag));
        b->setProperty("kivoTag", k.tag);
        // A click must not take the focus from the count field, since AddKeypadText and KeyClick
        // find their target through the focused widget.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(56, 48);
        const int tag = k.tag;
        connect(b, &QPushButton::clicked, this, [this, tag] { KeyClick(tag); });
        if (k.tag == kpEnter) {
            btnEnterKey = b;
            pad->addWidget(b, k.row, k.col, 1, 3);
        } else {
            pad->addWidget(b, k.row, k.col, k.rowSpan, 1);
        }
    }
    pad->setRowStretch(4, 1);
    content->addWidget(pnlKeypad);

    // ---- buttons ------------------------------------------------------------------------------------------
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 8);
    btnCancel = new QPushButton(u"Beenden"_s, pnlMain);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnPrev = new QPushButton(u"Zurück"_s, pnlMain);
    btnPrev->setObjectName(u"btnPrev"_s);
    btnPrint = new QPushButton(u"Drucken"_s, pnlMain);
    btnPrint->setObjectName(u"btnPrint"_s);
    btnProtocol = new QPushButton(u"Protokollieren"_s, pnlMain);
    btnProtocol->setObjectName(u"btnProtocol"_s);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnPrev);
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnProtocol);
    for (QPushButton *b : {btnCancel, btnPrev, btnPrint, btnProtocol}) {
        b->setMinimumSize(130, 40);
        // Enter moves between the count fields; an auto-default button in a dialog could be
        // pressed by the same key.
        b->setAutoDefault(false);
    }
    main->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnProtocol, &QPushButton::clicked, this, [this] { btnProtocolClick(); });
}

// ---- helpers ------------------------------------------------------------------------------------------------

QString TfrmManagerKassensturz::Money(double Value) const
{
    return rtl::FloatToStrF(Value, rtl::TFloatFormat::ffFixed, 15, 2);
}

QString TfrmManagerKassensturz::Currency() const
{
    return DM.Clients->Settings.AnchorCurrency;
}

// Answers -1 for a null pointer, for edBalance and for other widgets, so callers can use it to ask
// whether a count field is meant.
int TfrmManagerKassensturz::CountIndex(const QObject *Field) const
{
    for (int i = 0; i < kDenominations; ++i)
        if (edCount[size_t(i)] == Field)
            return i;
    return -1;
}

void TfrmManagerKassensturz::ShowDifference()
{
    Difference->setText(rtl::Format(u"%f €"_s, {FDifference}));
    QPalette p = Difference->palette();
    // Judged in whole cents: a remainder such as 0.000001 from double arithmetic stays black, one
    // cent too much or too little turns red.
    p.setColor(QPalette::WindowText, Cents(FDifference) != 0 ? QColor(Qt::red) : QColor(Qt::black));
    Difference->setPalette(p);
}

// ---- activation -----------------------------------------------------------------------------------------------

void TfrmManagerKassensturz::FormActivate(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Forgets the count stored earlier; without a positive FRecordId btnPrintClick does nothing.
    FIsFromSave = false;
    FRecordId = -1;
    // FormDeactivate releases the query and the till object, so each activation may have to fetch
    // them again.
    if (!FQuery)
        FQuery = DM.GetQuery();
    if (!KIVOPos)
        KIVOPos = std::make_unique<TKIVOKasse>(&DM);
    // Account and register number must be known before LoadCashBalance below, which hands both to
    // GetBalance.
    FCashAccount = DM.Clients->GetRegValue(u"MAIN\\FIBU"_s, u"KASSE_KTO"_s, qint32(1600));
    const TTillSettings *settings = DM.frmSettings;
    // Without settings, or with a text that is not a number, the register number is 0.
    FCashRegisterNumber = settings ? settings->CashRegisterNumber.toInt() : 0;
    btnPrint->setEnabled(false);
    grpManualCashBalance->setVisible(settings && settings->Controls.cbUseManualCashCheck);
    // a new count starts unlocked
    btnProtocol->setEnabled(true);
    pnlKeypad->setEnabled(true);
    for (QLineEdit *e : edCount)
        e->setEnabled(true);
    // FCallFromReport has to be set before activation. Within a closing the page offers "Zurück"
    // and "Weiter" and keeps the book date given through SetBookDate; on its own it offers
    // "Beenden" and counts against the present moment.
    if (FCallFromReport) {
        btnPrev->setVisible(true);
        btnCancel->setVisible(false);
        btnProtocol->setText(u"Weiter"_s);
    } else {
        btnPrev->setVisible(false);
        btnCancel->setVisible(true);
        btnProtocol->setText(u"Protokollieren"_s);
        FBookDate = QDateTime::currentDateTime();
        edCount[0]->setFocus();
    }
    FAmount = 0;
    total->setText(rtl::Format(u"%f €"_s, {FAmount}));
    btnEnterKey->setText(u"E\nN\nT\nE\nR"_s);
    LoadCashBalance();
    // Nothing is counted yet, so the whole expected cash is missing: with 250.00 expected the page
    // starts at -250.00.
    FDifference = -FCashBalance;
    ShowDifference();
    // Lets Calculate work again after btnCancelClick has switched it off.
    FIsClose = false;
}

void TfrmManagerKassensturz::FormDeactivate(QObject *Sender)
{
    Q_UNUSED(Sender);
    // LoadCashBalance creates KIVOPos anew when it is missing, so SetBookDate may also be called
    // while the page is not active.
    FQuery.reset();
    KIVOPos.reset();
}

void TfrmManagerKassensturz::SetBookDate(const QDateTime &Value)
{
    // Stored first, because LoadCashBalance reads FBookDate for the balance.
    FBookDate = Value;
    LoadCashBalance();
    // the difference of what is counted so far against the expected cash of the new date
    FDifference = FAmount - FCashBalance;
    ShowDifference();
}

void TfrmManagerKassensturz::LoadCashBalance()
{
    // Cleared first, so that if the balance query throws, the figure of another date does not stay
    // behind.
    FCashBalance = 0;
    if (!KIVOPos)
        KIVOPos = std::make_unique<TKIVOKasse>(&DM);
    // GetBalance must come before BarBestand and BarKasse, which read the figures from the same
    // object. An invalid book date means now.
    KIVOPos->GetBalance(FCashAccount, FCashRegisterNumber, FBookDate.isValid() ? FBookDate : QDateTime::currentDateTime());
    FCashBalance = KIVOPos->BarBestand();
    pnlInfo->SetHeadtext(u"Kasse "_s + QString::number(FCashRegisterNumber) + u" - "_s + u"Kassenbestand: "_s +
                         Money(FCashBalance) + u' ' + Currency());
    lblCash->setText(Money(KIVOPos->BarKasse()) + u' ' + Currency());
    lblCashBalance->setText(Money(FCashBalance) + u' ' + Currency());
}

// ---- counting -------------------------------------------------------------------------------------------------

void TfrmManagerKassensturz::Calculate(QObject *Sender)
{
    // While the page is closing the amount stays 0 and the labels are left alone.
    FAmount = 0;
    if (FIsClose)
        return;
    if (Sender == edBalance) {
        FAmount = edBalance->FloatValue();
    } else {
        // Summed in whole cents, so many small coins add no rounding error: 2 x 50 euro and 3 x 20
        // cent give 2 * 5000 + 3 * 20 = 10060 cents, that is 100.60. An empty field counts as 0.
        qint64 cents = 0;
        for (int i = 0; i < kDenominations; ++i)
            cents += qint64(edCount[size_t(i)]->text().toLongLong()) * FaceValueCents[size_t(i)];
        FAmount = double(cents) / 100.0;
    }
    total->setText(rtl::Format(u"%f €"_s, {FAmount}));
    // Both sides are rounded to cents before subtracting: 100.60 counted against 100.10 expected
    // is 10060 - 10010 = 50, shown as 0.50. A positive value means more cash than expected.
    FDifference = double(Cents(FAmount) - Cents(FCashBalance)) / 100.0;
    ShowDifference();
}

void TfrmManagerKassensturz::edEnter(QLineEdit *Field)
{
    Field->selectAll();
    // the two ways of counting never mix: the notes and coins count, the direct amount goes
    if (edBalance->FloatValue() != 0 || !edBalance->text().isEmpty()) {
        // Without the blocker, emptying the direct amount would fire textChanged and run Calculate
        // for edBalance in between.
        const QSignalBlocker block(edBalance);
        edBalance->SetFloatValue(0);
    }
    // The total may still show the direct amount just removed, and the blocked signal did not
    // update it.
    Calculate(Field);
}

void TfrmManagerKassensturz::edBalanceEnter()
{
    // The reverse of edEnter: ClearCount recalculates from the counts as their texts change, so
    // the last call must restore the total from the direct amount.
    edBalance->selectAll();
    ClearCount();
    Calculate(edBalance);
}

void TfrmManagerKassensturz::ClearCount()
{
    for (QLineEdit *e : edCount)
        e->setText(u"0"_s);
    // When the direct amount has just been entered, the focus must stay there; moving it to a
    // count field would run edEnter and wipe that amount.
    if (!edBalance->hasFocus())
        edCount[kDenominations - 1]->setFocus();
}

void TfrmManagerKassensturz::FocusNextCount(QLineEdit *From)
{
    // Goes round in a ring: from 1 cent back to 500 euro. A field outside the counts, such as
    // edBalance, follows the normal tab order.
    const int i = CountIndex(From);
    if (i == kDenominations - 1)
        edCount[0]->setFocus();
    else if (i >= 0)
        edCount[size_t(i + 1)]->setFocus();
    else
        focusNextChild();
}

void TfrmManagerKassensturz::AddKeypadText(const QString &Text)
{
    // Asks the window that pnlMain sits in, so the keypad also works when the panel is shown
    // inside another window. Unless an enabled count field has the focus, the key has no effect.
    QWidget *focused = pnlMain->window()->focusWidget();
    const int i = CountIndex(focused);
    if (i < 0 || !edCount[size_t(i)]->isEnabled())
        return;
    QLineEdit *e = edCount[size_t(i)];
    if (e->text().toLongLong() >= MaxCount(i))
        return;
    // Selected text is replaced, otherwise the digits are appended. A field just entered is fully
    // selected, so "5" replaces its "0". Without a selection "0" and "5" give "05", which becomes
    // "5", and "0" with "00" shrinks back to "0".
    QString text = e->text();
    if (e->hasSelectedText())
        text.replace(e->selectionStart(), e->selectedText().size(), Text);
    else
        text += Text;
    // a leading zero gives way to the digits typed
    while (text.size() > 1 && text.startsWith(u'0'))
        text.remove(0, 1);
    // Cuts surplus digits at the right: "1234567" and "00" in the 500 euro field give "123456700",
    // cut back to "1234567".
    text = text.left(e->maxLength());
    if (text.toLongLong() > MaxCount(i))
        text = QString::number(MaxCount(i));
    // Fires textChanged and so updates the total. It also drops the selection, so the next digit
    // is appended instead of replacing this one.
    e->setText(text);
    e->setCursorPosition(int(text.size()));
}

void TfrmManagerKassensturz::KeyClick(int Tag)
{
    QWidget *focused = pnlMain->window()->focusWidget();
    switch (Tag) {
    // Counts are whole numbers, so the comma does nothing.
    case kpComma:
        return;
    case kpClear:
        // The new "0" is selected so that the next digit replaces it.
        if (const int i = CountIndex(focused); i >= 0 && edCount[size_t(i)]->isEnabled()) {
            edCount[size_t(i)]->setText(u"0"_s);
            edCount[size_t(i)]->selectAll();
        }
        return;
    case kpEnter:
        // The cast also accepts edBalance, from which FocusNextCount moves on in tab order.
        if (auto *e = qobject_cast<QLineEdit *>(focused))
            FocusNextCount(e);
        return;
    case kpDigit0:
        AddKeypadText(u"0"_s);
        return;
    case kpDoubleZero:
        AddKeypadText(u"00"_s);
        return;
    default:
        if (Tag >= kpDigit1 && Tag <= kpDigit1 + 8)
            AddKeypadText(QString::number(Tag - kpDigit1 + 1));
        return;
    }
}

bool TfrmManagerKassensturz::eventFilter(QObject *Watched, QEvent *Event)
{
    // The focus event is only observed and still reaches the field, since the method ends in the
    // base class.
    if (Event->type() == QEvent::FocusIn) {
        if (Watched == edBalance)
            edBalanceEnter();
        else if (const int i = CountIndex(Watched); i >= 0)
            edEnter(edCount[size_t(i)]);
    } else if (Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        // Covers both the main Enter key and the one on the number pad. Returning true consumes
        // the key, so neither the field nor a surrounding dialog acts on it.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && CountIndex(Watched) >= 0) {
            FocusNextCount(static_cast<QLineEdit *>(Watched));
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- storing ----------------------------------------------------------------------------------------------------

void TfrmManagerKassensturz::SaveProtocol(bool Lock)
{
    FRecordId = -1;
    try {
        // Stores expected cash and counted amount together. Callers tell success by FRecordId > 0,
        // as errors are reported here and not passed on.
        FRecordId = InsertCashCount(DM, FCashRegisterNumber, FCashBalance, FAmount);
    } catch (const db::DbError &e) {
        FRecordId = -1;
        btnPrint->setEnabled(false);
        ShowMessageDialog(DM.frmDialog, peError,
                          u"Protokoll konnte nicht gespeichert werden!\r"_s + VexaHtmlEscape(e.message()));
        return; // nothing is stored: the count stays open and may be stored again
    }
    // A final count can no longer be changed or stored twice until FormActivate unlocks the page;
    // an intermediate count leaves the fields open.
    if (Lock) {
        btnProtocol->setEnabled(false);
        pnlKeypad->setEnabled(false);
        for (QLineEdit *e : edCount)
            e->setEnabled(false);
    }
    FIsFromSave = true;
    btnPrint->setEnabled(true);
}

void TfrmManagerKassensturz::btnProtocolClick()
{
    if (!FCallFromReport) {
        if (ShowMessageDialog(DM.frmDialog, peQuestion, kSaveQuestion, pdYesNo) != prBtnOk)
            return;
        SaveProtocol(true);
        if (FRecordId > 0)
            CheckDifference();
        return;
    }
    QString question = kFinishQuestion;
    // The text names the size of the gap without a sign: 1200.50 counted against 1210.00 expected
    // reads 9.50.
    if (Cents(FAmount) != Cents(FCashBalance))
        question += u"<br><br>Der gezählte Bestand "_s + Money(FAmount) + u' ' + Currency() +
                    u"<br>weicht vom Kassenbestand "_s + Money(FCashBalance) + u' ' + Currency() + u" um "_s +
                    Money(std::abs(double(Cents(FAmount) - Cents(FCashBalance)) / 100.0)) + u' ' + Currency() +
                    u" ab!"_s;
    switch (ShowMessageDialog(DM.frmDialog, peQuestion, question, pdYesNoCancel)) {
    case prBtnOk: // "Ja": the final count, which the closing takes
        SaveProtocol(true);
        if (FRecordId <= 0)
            return;
        if (FClosingHost) {
            // The closing gets the record and the amount before CheckDifference, because that call
            // may already lead on to the correcting booking.
            FClosingHost->SetProtocolId(FRecordId);
            FClosingHost->SetCheckBalance(FAmount);
        }
        // False means that the user chose the correcting booking, so the report is not started
        // from here.
        if (CheckDifference() && FClosingHost)
            FClosingHost->ProtocolReport();
        return;
    case prBtnOption: // "Nein": an intermediate count, stored; a new count starts
        // Stored without locking. The fields are cleared only after success; when storing fails,
        // the figures typed in remain.
        SaveProtocol(false);
        if (FRecordId > 0)
            ClearCount();
        return;
    default: // "Abbruch"
        ClearCount();
        if (FClosingHost)
            FClosingHost->ShowSummaryPage();
        return;
    }
}

bool TfrmManagerKassensturz::CheckDifference()
{
    // The result tells the caller whether it may go on: true when the cash matches, when only a
    // warning was due or when the user declines the booking.
    const qint64 difference = Cents(FAmount) - Cents(FCashBalance);
    if (difference == 0)
        return true;
    if (!FCallFromReport) {
        ShowMessageDialog(DM.frmDialog, peWarning, kDifferenceWarning);
        return true;
    }
    if (ShowMessageDialog(DM.frmDialog, peWarning, kDifferenceQuestion, pdYesNo) != prBtnOk)
        return true;
    // The number is drawn once and kept, so opening the correcting booking again from this page
    // does not use up another one.
    if (FAccountNumber.isEmpty()) {
        try {
            FAccountNumber =
                DM.Clients->IncrementStringNumberRange(kReportNumberSource, kReportNumberKey, QString(), -1);
        } catch (const db::DbError &e) {
            // without a number no correcting booking: the closing goes on with the count as stored
            ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
            return true;
        }
        if (FClosingHost)
            FClosingHost->SetAccountNumber(FAccountNumber);
    }
    // The sign picks the entry kind and the amount is always positive: 105.00 counted against
    // 100.00 expected is an "Einlage" of 5.00, 95.00 an "Entnahme" of 5.00.
    if (FClosingHost)
        FClosingHost->ShowCorrectingBooking(FAccountNumber, difference > 0 ? kEntryEinlage : kEntryEntnahme,
                                            double(std::llabs(difference)) / 100.0);
    return false;
}

// ---- printing and leaving -----------------------------------------------------------------------------------------

void TfrmManagerKassensturz::CreateProtocolText()
{
    const TTillSettings *settings = DM.frmSettings;
    QString layout = settings ? settings->Controls.Memo(TTemplateMemo::memoProtocolCashCheck) : QString();
    if (layout.isEmpty())
        layout = DefaultCashCountLayout();
    // The bare layout is set first and stays in FTemplate when the stored row is not found or the
    // layout cannot be filled in.
    FTemplate = layout;
    TCashCountRow row;
    if (!ReadCashCount(DM, FRecordId, row))
        return;
    try {
        // A placeholder format that does not fit its value raises EConvertError, reported here as
        // a layout problem. Database errors pass through to btnPrintClick, which then does not
        // print.
        FTemplate = CashCountText(layout, row);
    } catch (const rtl::EConvertError &e) {
        ShowMessageDialog(DM.frmDialog, peError,
                          u"Fehler bei der Zuordnung des Bon-Layouts \r\nBitte Formateinstellungen prüfen\r\n\r\n"
                          u"Meldung :\r\n"_s +
                              VexaHtmlEscape(e.message()));
    }
}

void TfrmManagerKassensturz::btnPrintClick()
{
    if (FRecordId <= 0)
        return;
    // Emptied first, so that the text of an earlier print is not handed over when neither receipt
    // option is set.
    FTemplate.clear();
    const TTillSettings *settings = DM.frmSettings;
    // the text is made whenever it may go to the receipt printer
    if (settings && (settings->Controls.cbUseReceiptPrinter || settings->Controls.cbPrintProtocolOnReceipt)) {
        try {
            CreateProtocolText();
        } catch (const db::DbError &e) {
            ShowMessageDialog(DM.frmDialog, peError, VexaHtmlEscape(e.message()));
            return;
        }
    }
    if (FHost)
        FHost->PrintProtocol(FRecordId, ptCheckCash, FTemplate);
}

void TfrmManagerKassensturz::btnCancelClick()
{
    // Stops Calculate from updating the labels while the page is on its way out.
    FIsClose = true;
    // The start page replaces this page and frees it: not while its button is still handling the click.
    if (IKIVOManagerHost *host = FHost)
        QMetaObject::invokeMethod(this, [host] { host->SetManagerStandardPage(); }, Qt::QueuedConnection);
}

void TfrmManagerKassensturz::btnPrevClick()
{
    if (FClosingHost)
        FClosingHost->ShowSummaryPage();
}

} // namespace kivo
