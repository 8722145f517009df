// The Austrian till at the sales window. Through pcscd with our virtual card in the vsmartcard reader: the card
// check against the registration (registered card with its certificate, unregistered card, wrong certificate,
// a certificate serial of 5 bytes), outage and back with the collect receipt, an insertion during the removal
// dialog and a card in a second reader. With the card in process: the special receipts' preconditions and
// bookings, the null-receipt dialog, the set-up dialog's save and start receipt, and the information dialog's QR
// code read back by zbarimg.
#include "fiscal/kivocert.h"
#include "fiscal/kivorksv.h"
#include "fiscal/pcsc/pcsc.h"
#include "sales/frmrksv.h"
#include "sales/frmzahlung.h"
#include "tests/fiscal/cardreaderfixture.h"
#include "tests/sales/paymentfixture.h"
#include "tests/support/vpcdcard.h"
#include "ui/vexabutton.h"
#include "ui/vexaedit.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kReader = QStringLiteral("Virtual PCD 00 00");
const QString kInProcess = QStringLiteral("Virtueller Kartenleser 0");

// The message dialog of the window: records every text and answers by the first rule whose text part the
// message holds (no rule: cancel, a question's "no"); OnShow runs while the message "shows".
class AnsweringDialog : public IKIVOMessageDialog
{
public:
    QStringList shown;
    QList<QPair<QString, TKIVOPosDialogResult>> rules;
    std::function<void(const QString &)> OnShow;
    void SetErrorTyp(TKIVOPosDialogErrorTyp) override {}
    void SetDialogTyp(TKIVOPosDialogType Value) override { m_typ = Value; }
    void Show(const QString &Content) override
    {
        shown << Content;
        if (OnShow)
            OnShow(Content);
        m_result = prBtnCancel;
        for (const auto &[part, result] : rules)
            if (Content.contains(part)) {
                m_result = result;
                break;
            }
    }
    TKIVOPosDialogResult BtnResult() const override { return m_result; }
    bool has(QStringView Part) const
    {
        return std::any_of(shown.begin(), shown.end(), [&](const QString &t) { return t.contains(Part); });
    }
    TKIVOPosDialogType lastTyp() const { return m_typ; }

private:
    TKIVOPosDialogType m_typ = pdOK;
    TKIVOPosDialogResult m_result = prBtnCancel;
};

class RksvTillTest : public PaymentTest
{
protected:
    void SetUp() override
    {
        PaymentTest::SetUp();
        for (const char *t : {"DEP", "RKSV_LOG", "UMSATZZAEHLER"})
            s_db->exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
        dm->SetFiscalCountry(QStringLiteral("AT"));
        dm->SetDialogs(&task, &dialog, nullptr);
        setTill("RKSV", 1, "KASSE_X");
        setTillText("KARTENLESER_NAME", kReader);
        setTill("RKSV_PINNUMBER", 1234);
        registerTill(QStringLiteral("1A2B3C4D"));
    }
    void TearDown() override
    {
        PaymentTest::TearDown();
        qunsetenv("KIVO_PCSC_LIBRARY");
    }
    static void registerTill(const QString &Serial)
    {
        setTillText("RKSV_CERTISERIAL", Serial);
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME='RKSV_AESKEY'"));
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('KASSE1', "
                                  "'RKSV_AESKEY', '%1', 5)")
                       .arg(kTestAesKey));
    }
    TKIVORKSV &rksv() { return *win->RKSVObject(); }
    TTillSettings &settings() { return *win->frmSettings(); }
    static QStringList logRows()
    {
        QStringList t;
        QSqlDatabase c = s_db->connection();
        QSqlQuery q(c);
        q.exec(QStringLiteral("SELECT QUELLE, BEMERKUNG FROM RKSV_LOG ORDER BY REC_ID"));
        while (q.next())
            t << q.value(0).toString() + u' ' + q.value(1).toString();
        return t;
    }
    static int count(const QString &Sql) { return s_db->scalar(Sql).toInt(); }
    // Lets the window's idle cycle run until Done or the time-out.
    template <typename F> static bool pumpUntil(F Done, int Ms = 8000)
    {
        QElapsedTimer t;
        t.start();
        while (!Done()) {
            if (t.elapsed() > Ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Until pcscd shows the reader with the card of that ATR (empty: without a card), so that a window started
    // now sees the card as it is and not what the test before left.
    static bool settle(const QString &Reader, const QByteArray &Atr)
    {
        pcsc::TPCSC watcher;
        watcher.GetReaderDetails = false;
        watcher.UpdateReaderList();
        return pumpUntil([&] {
            watcher.CheckCardStates();
            const pcsc::TPCSCReader *r = watcher.GetPCSCReader(Reader);
            return r && (Atr.isEmpty() ? r->CardState() == pcsc::csNoCard
                                       : r->CardState() == pcsc::csAvailable && r->ATR() == Atr);
        });
    }
    // The window without the card-reader layer; the RKSV object signs with the card in process.
    void startInProcess()
    {
        qputenv("KIVO_PCSC_LIBRARY", "libpcsclite-missing.so.1");
        setTillText("KARTENLESER_NAME", kInProcess);
        start();
        ASSERT_FALSE(dm->InClose());
        ASSERT_NE(win->RKSVObject(), nullptr);
        rksv().SetCardReader(&reader);
        rksv().SetSignaturOk(true);
        rksv().SetZertifikatNr(QStringLiteral("1A2B3C4D"));
        stopModalGuard();
    }
    // The payment dialog of a receipt the window pays is confirmed as it comes up.
    void confirmPayments()
    {
        win->OnPaymentShown = [this](TfrmZahlung &f) {
            ++payments;
            if (f.edPayed->isEnabled())
                f.edPayed->SetFloatValue(50);
            f.btnApplyClick();
            if (f.isVisible())
                f.btnAbort->click();
        };
    }
    void bookStartReceipt()
    {
        rksv().SetUmsatzzaehlerNull();
        win->SetReceiptType(ntStart);
        win->MakeFirstReceipt();
    }
    // The grab of a widget into the test program's grabs folder; its path.
    static QString grab(QWidget &W, const QString &Name)
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/grabs");
        QDir().mkpath(dir);
        const QString path = dir + u'/' + Name + QStringLiteral(".png");
        W.grab().save(path);
        return path;
    }

    AnsweringDialog dialog;
    VirtualSignatureCard inCard{1};
    InProcessReader reader{inCard};
    int payments = 0;
};

// ---- the card check through pcscd ---------------------------------------------------------------------------------

struct CardCase
{
    const char *name;
    int type;
    bool longSerial;
    bool unregisteredCard;
    const char *registered;
    bool signaturOk;
    const char *status;  // part of the security-device panel
    const char *message; // part of the one message shown; empty: none
    const char *log;     // a row of RKSV_LOG; empty: none
};

class CardCheckTest : public RksvTillTest, public ::testing::WithParamInterface<CardCase>
{
};

TEST_P(CardCheckTest, TheInsertedCardIsCheckedAgainstTheRegistration)
{
    const CardCase &c = GetParam();
    ASSERT_TRUE(VpcdCard::readerPresent()) << "pcscd with the vsmartcard virtual reader is needed";
    const TestSigningKey &key = c.longSerial ? TestSigningKey::longSerial() : TestSigningKey::instance();
    VirtualSignatureCard vcard(c.type, QStringLiteral("1234"), false, key);
    if (c.unregisteredCard)
        vcard.setCardSerial(QByteArray(8, '\0'));
    VpcdCard rig(vcard);
    registerTill(QString::fromLatin1(c.registered));
    ASSERT_TRUE(rig.insert()); // the card is in the reader when the till starts
    ASSERT_TRUE(settle(kReader, vcard.atr()));
    start();
    ASSERT_FALSE(dm->InClose());
    ASSERT_NE(win->CardWatcher(), nullptr);
    ASSERT_TRUE(win->CardWatcherInitialized());
    EXPECT_TRUE(pumpUntil([&] { return win->StatusText(4).contains(QString::fromUtf8(c.status)); }))
        << win->StatusText(4).toStdString();
    pumpUntil([] { return false; }, 300);

    EXPECT_EQ(rksv().SignaturOk(), c.signaturOk);
    EXPECT_TRUE(win->StatusText(4).contains(QString::fromUtf8(c.status))) << win->StatusText(4).toStdString();
    if (*c.message) {
        EXPECT_EQ(dialog.shown.size(), 1) << dialog.shown.join(u'|').toStdString();
        EXPECT_TRUE(dialog.has(QString::fromUtf8(c.message))) << dialog.shown.join(u'|').toStdString();
    } else {
        EXPECT_TRUE(dialog.shown.isEmpty()) << dialog.shown.join(u'|').toStdString();
    }
    if (*c.log) {
        EXPECT_TRUE(logRows().contains(QString::fromUtf8(c.log))) << logRows().join(u'|').toStdString();
    }
    if (c.signaturOk) {
        // the certificate was read once, whole, and is what the card holds
        const QString cert = CertificateBase64(key.certificateDer);
        ASSERT_FALSE(cert.isEmpty());
        EXPECT_EQ(rksv().Certificate(), cert);
        EXPECT_EQ(settings().LastCerti(), cert);
        EXPECT_FALSE(win->ReadCert());
        EXPECT_EQ(rksv().ZertifikatNr(), QString::fromLatin1(c.registered));
        EXPECT_TRUE(logRows().isEmpty()) << logRows().join(u'|').toStdString();
    } else {
        EXPECT_TRUE(rksv().Certificate().isEmpty());
    }
    win.reset();
    rig.remove();
    EXPECT_TRUE(settle(kReader, {}));
}

INSTANTIATE_TEST_SUITE_P(
    Cards, CardCheckTest,
    ::testing::Values(
        CardCase{"registered", 1, false, false, "1A2B3C4D", true, "Sicherheitseinrichtung OK (SN: ", "", ""},
        CardCase{"type0LongSerial", 0, true, false, "3456789A", true, "Sicherheitseinrichtung OK (SN: ", "", ""},
        CardCase{"unregisteredCard", 1, false, true, "1A2B3C4D", false, "Karte nicht registriert",
                 "Die eingesteckte Signaturkarte ist nicht registriert.",
                 "1 Signatureinheit: Signaturkarte ist nicht registriert. - Kartentyp 1"},
        CardCase{"wrongCertificate", 1, false, false, "DEADBEEF", false, "Zertifikat nicht in Kasse registriert",
                 "Es wird ein anderes Zertifikat genutzt, als bei der Registrierung der Kasse angegeben",
                 "1 Signatureinheit: Falsches Zertifikat (IST: 1A2B3C4D SOLL: DEADBEEF)"}),
    [](const auto &info) { return std::string(info.param.name); });

// Removal while the till works: the removal dialog asks for the card; the card put back while it shows is checked
// after it (the outage was confirmed, so the repair question comes); a sale in the outage is marked, and the
// repair offers the collect receipt, which is signed again. A card in the second reader changes nothing.
TEST_F(RksvTillTest, OutageAndBackWithTheCollectReceiptAndACardInTheSecondReader)
{
    ASSERT_TRUE(VpcdCard::readerPresent()) << "pcscd with the vsmartcard virtual reader is needed";
    VirtualSignatureCard vcard(1);
    VpcdCard rig(vcard);
    ASSERT_TRUE(rig.insert());
    ASSERT_TRUE(settle(kReader, vcard.atr()));
    start();
    ASSERT_FALSE(dm->InClose());
    stopModalGuard();
    confirmPayments();
    ASSERT_TRUE(pumpUntil([&] { return rksv().SignaturOk(); })) << win->StatusText(4).toStdString();
    bookStartReceipt();
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEP")), 1) << dialog.shown.join(u'|').toStdString();

    // a card in the second reader
    VirtualSignatureCard second(0);
    VpcdCard rig2(second, 35964);
    const int logsBefore = int(logRows().size());
    ASSERT_TRUE(rig2.insert());
    pumpUntil([] { return false; }, 1500);
    EXPECT_TRUE(rksv().SignaturOk());
    EXPECT_EQ(logRows().size(), logsBefore) << logRows().join(u'|').toStdString();
    EXPECT_TRUE(dialog.shown.isEmpty()) << dialog.shown.join(u'|').toStdString();
    rig2.remove();

    // removed: while the dialog asks for the card it is put back; its check waits for the dialog
    bool checkedDuringDialog = true;
    dialog.OnShow = [&](const QString &text) {
        if (!text.startsWith(u"Karte entfernt oder nicht gefunden."))
            return;
        ASSERT_TRUE(rig.insert());
        pumpUntil([] { return false; }, 1500);
        checkedDuringDialog = rksv().SignaturOk() || dialog.has(u"Signatureinheit steht auf");
    };
    dialog.rules = {{QStringLiteral("Karte entfernt oder nicht gefunden."), prBtnOk},
                    {QStringLiteral("Vermerk <br><b>Signatur ausgefallen"), prBtnOk}};
    rig.remove();
    ASSERT_TRUE(pumpUntil([&] { return dialog.has(u"Signatureinheit steht auf <b>Ausgefallen</b>"); }))
        << dialog.shown.join(u'|').toStdString();
    EXPECT_FALSE(checkedDuringDialog);
    EXPECT_TRUE(settings().SigFail());
    EXPECT_TRUE(rksv().SigFail());
    EXPECT_TRUE(logRows().contains(QStringLiteral("2 Signatureinheit auf Ausgefallen gesetzt! Kartenleser (Virtual PCD 00 00)")));
    dialog.OnShow = nullptr;

    // the repair was declined: a sale in the outage is marked and signed with the outage text
    scan(article(21, 4.20));
    ASSERT_EQ(lines(), 1) << dialog.shown.join(u'|').toStdString();
    win->btnPayClick();
    EXPECT_EQ(payments, 2);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEP")), 2) << dialog.shown.join(u'|').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE SIG_AUSGEFALLEN='Y'")), 1);

    // checked again (as after a log-off): back in service, and the collect receipt
    dialog.rules = {{QStringLiteral("Soll die Signatureinheit wieder in Betrieb genommen werden?"), prBtnOk},
                    {QStringLiteral("Soll ein Sammelbeleg erstellt werden?"), prBtnOk}};
    dialog.shown.clear();
    win->SetCardInsertEvent(true);
    EXPECT_FALSE(settings().SigFail());
    EXPECT_FALSE(rksv().SigFail());
    EXPECT_TRUE(logRows().contains(QStringLiteral("2 Signatureinheit von Ausgefallen auf Betrieb gesetzt!(Virtual PCD 00 00)")));
    EXPECT_TRUE(dialog.has(u"Soll ein Sammelbeleg erstellt werden?")) << dialog.shown.join(u'|').toStdString();
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEP")), 3) << dialog.shown.join(u'|').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE SIG_AUSGEFALLEN='Y'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT JOURNAL_ID) FROM JOURNALPOS WHERE ARTIKEL_ID=-154")), 1);
    const QString jws = s_db->scalar(QStringLiteral("SELECT JWS FROM DEP ORDER BY REC_ID DESC LIMIT 1")).toString();
    const QStringList parts = jws.split(u'.');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(TestSigningKey::instance().verify((parts.at(0) + u'.' + parts.at(1)).toLatin1(), base64Url(parts.at(2))));
    EXPECT_FALSE(settings().CollectRecord());
    win.reset();
    rig.remove();
    EXPECT_TRUE(settle(kReader, {}));
}

// ---- special receipts with the card in process ------------------------------------------------------------------

struct SpecialCase
{
    const char *name;
    bool signaturOk;
    int keyLength;
    bool startFirst;  // a start receipt is booked before
    bool withLine;    // the open receipt has a line
    bool sammelbeleg; // till setting SAMMELBELEG
    const char *message; // part of the refusal; empty: booked
};

class SpecialReceiptTest : public RksvTillTest, public ::testing::WithParamInterface<SpecialCase>
{
};

TEST_P(SpecialReceiptTest, TheNullReceiptChecksItsPreconditionsAndIsSigned)
{
    const SpecialCase &c = GetParam();
    setTill("SAMMELBELEG", c.sammelbeleg ? 1 : 0);
    startInProcess();
    confirmPayments();
    if (c.startFirst) {
        bookStartReceipt();
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEP")), 1) << dialog.shown.join(u'|').toStdString();
    }
    if (c.withLine) {
        scan(article(22, 1.50));
        ASSERT_EQ(lines(), 1);
    }
    rksv().SetSignaturOk(c.signaturOk);
    rksv().SetAESBase64Key(kTestAesKey.left(c.keyLength));
    const int depBefore = count(QStringLiteral("SELECT COUNT(*) FROM DEP"));
    dialog.shown.clear();
    win->MakeNullReceipt(ntNull);
    if (*c.message) {
        ASSERT_EQ(dialog.shown.size(), 1) << dialog.shown.join(u'|').toStdString();
        EXPECT_TRUE(dialog.shown.first().contains(QString::fromUtf8(c.message))) << dialog.shown.first().toStdString();
        EXPECT_TRUE(dialog.shown.first().endsWith(u"Erstellen des Beleges nicht möglich")) << dialog.shown.first().toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEP")), depBefore);
        EXPECT_EQ(lines(), c.withLine ? 1 : 0);
    } else {
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DEP")), depBefore + 1)
            << dialog.shown.join(u'|').toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS p JOIN JOURNAL j ON j.REC_ID=p.JOURNAL_ID "
                                       "WHERE p.ARTIKEL_ID=-151 AND j.VRENUM IS NOT NULL AND j.VRENUM<>''")),
                  1);
        // a line of sale was parked first and stays parked
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE TERM_ID=99999")), c.withLine ? 1 : 0);
    }
    EXPECT_EQ(win->ReceiptType(), ntNormal);
}

INSTANTIATE_TEST_SUITE_P(
    Preconditions, SpecialReceiptTest,
    ::testing::Values(SpecialCase{"booked", true, 44, true, false, false, ""},
                      SpecialCase{"noCard", false, 44, true, false, false, "Keine Signatureinheit gefunden!"},
                      SpecialCase{"shortKey", true, 43, true, false, false,
                                  "AES-Schlüssel nicht vorhanden oder fehlerhaft"},
                      SpecialCase{"noStartReceipt", true, 44, false, false, false,
                                  "Es wurde noch kein Startbeleg erstellt."},
                      SpecialCase{"openLine", true, 44, true, true, false,
                                  "Es befinden sich noch Positionen im aktuellen Bon!!"},
                      SpecialCase{"openLineParked", true, 44, true, true, true, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The null-receipt dialog: the month's end in its label, a month receipt before the end only after the question.
TEST_F(RksvTillTest, TheNullReceiptDialogWarnsOfTheMonthsEndAndAsksBeforeAnEarlyMonthReceipt)
{
    startInProcess();
    confirmPayments();
    bookStartReceipt();
    EXPECT_FALSE(win->grpReceiptNull->isHidden()) << "RKSV is in use";
    struct Step
    {
        quint16 days;
        const char *label; // empty: hidden
        TKIVOPosDialogResult answer;
        int receipts; // month receipts made
    };
    const Step steps[] = {{2, "Das Monatsende ist in 2 Tagen erreicht. Monatsbeleg muss bald erstellt werden!", prBtnCancel, 1},
                          {0, "Das Monatsende ist erreicht. Erstellen Sie einen Monatsbeleg!", prBtnCancel, 1},
                          {12, "", prBtnCancel, 0},
                          {12, "", prBtnOk, 1}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.days * 10 + int(s.answer));
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE ARTIKEL_ID=-152"));
        dialog.rules = {{QStringLiteral("Das Monatsende ist noch nicht erreicht."), s.answer}};
        dialog.shown.clear();
        bool shownLabel = false;
        QString label;
        win->OnRKSVDialogShown = [&](QDialog &d) {
            auto &f = static_cast<TfrmReceiptNull &>(d);
            f.DaysToMonthEnd = [&s] { return s.days; };
            f.FormShow();
            shownLabel = !f.lblMonth->isHidden();
            label = f.lblMonth->text();
            if (s.days == 2)
                grab(f, QStringLiteral("rksv_receiptnull"));
            f.btnCreateMonth->click();
            if (f.isVisible())
                f.btnClose->click();
        };
        win->btnReceiptNullClick();
        EXPECT_EQ(shownLabel, *s.label != 0);
        if (*s.label) {
            EXPECT_EQ(label, QString::fromUtf8(s.label));
        }
        EXPECT_EQ(dialog.has(u"Das Monatsende ist noch nicht erreicht."), s.days > 3);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNALPOS WHERE ARTIKEL_ID=-152")) - before, s.receipts);
    }
}

// ---- the set-up and information dialogs -----------------------------------------------------------------------

// A till that is not registered yet: warned at start; the set-up makes a key, refuses the start receipt until it
// is saved, saves reader, serial, PIN and key (key and PIN protected at rest), makes the start receipt, then
// refuses another key; "Schließen" without saving reads the three settings back. The information dialog shows
// the start receipt's code as a QR code that zbarimg reads.
TEST_F(RksvTillTest, SetUpSaveStartReceiptAndTheInformationDialogsQrCode)
{
    s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME IN ('RKSV_AESKEY', "
                              "'RKSV_CERTISERIAL', 'RKSV_PINNUMBER')"));
    startInProcess();
    EXPECT_TRUE(dialog.has(u"Die Kasse ist nicht für die RKSV registriert.")) << dialog.shown.join(u'|').toStdString();
    EXPECT_TRUE(win->miSettingsRKSV->isVisible());
    EXPECT_TRUE(win->miRKSVInfo->isVisible());
    confirmPayments();
    dialog.shown.clear();

    QString savedKey;
    win->OnRKSVDialogShown = [&](QDialog &d) {
        auto &f = static_cast<TfrmRKSVSetting &>(d);
        f.SetCardReader({kInProcess});
        EXPECT_EQ(f.edSerialNumber->text(), QStringLiteral("1A2B3C4D"));
        EXPECT_EQ(f.edCashNumber->text(), QStringLiteral("1"));
        EXPECT_FALSE(f.lblInfo->isHidden());
        EXPECT_FALSE(f.btnSave->isEnabled()) << "no key yet";
        EXPECT_EQ(f.edPinNumber->echoMode(), QLineEdit::Password);
        ASSERT_TRUE(f.btnGetAESKey->isEnabled());
        f.btnGetAESKey->click();
        savedKey = f.edAESKey->text();
        EXPECT_EQ(savedKey.size(), 44);
        EXPECT_EQ(f.edAESCheck->text(), TKIVORKSV::GetAESCheck(savedKey));
        EXPECT_FALSE(f.btnGetAESKey->isEnabled());
        // not saved yet: no start receipt
        f.btnCreateStartRecord->click();
        EXPECT_TRUE(dialog.has(u"Startbeleg nicht erstellbar!<br><br>Registrierdaten gespeichert?"));
        // the PIN: every change that differs from the stored one warns
        f.edPinNumber->clear();
        QTest::keyClicks(f.edPinNumber, QStringLiteral("1234"));
        EXPECT_EQ(int(std::count_if(dialog.shown.begin(), dialog.shown.end(),
                                    [](const QString &t) { return t.startsWith(u"Achtung: Wenn der Pincode"); })),
                  4);
        grab(f, QStringLiteral("rksv_setting"));
        ASSERT_TRUE(f.btnSave->isEnabled());
        f.btnSaveClick();
        EXPECT_TRUE(f.IsSave());
        EXPECT_TRUE(f.lblInfo->isHidden());
        f.btnCreateStartRecord->click();
    };
    win->miSettingsRKSVClick();
    EXPECT_TRUE(dialog.has(u"Die Mehrwertsteuersätze sind nicht komform zur RKSV.")) << "the tenant has 19 and 7 %";
    EXPECT_TRUE(dialog.has(u"Daten für Kassenregistrierung gespeichert!")) << dialog.shown.join(u'|').toStdString();
    EXPECT_EQ(payments, 1);

    // stored by the save, key and PIN protected at rest
    EXPECT_EQ(settings().AESBase64Key(), savedKey);
    EXPECT_EQ(settings().CertiSerialNumber(), QStringLiteral("1A2B3C4D"));
    EXPECT_EQ(settings().PinNumberSerialCard(), 1234);
    EXPECT_EQ(rksv().CardPIN(), QStringLiteral("1234"));
    for (const char *name : {"RKSV_AESKEY", "RKSV_PINNUMBER"}) {
        const QString stored =
            s_db->scalar(QStringLiteral("SELECT CONCAT(IFNULL(VAL_CHAR,''), IFNULL(VAL_BLOB,'')) FROM REGISTRY WHERE "
                                        "MAINKEY='KASSE1' AND NAME='%1'")
                             .arg(QString::fromLatin1(name)))
                .toString();
        EXPECT_TRUE(stored.startsWith(u"KIVOSEC1:")) << name;
        EXPECT_FALSE(stored.contains(savedKey));
    }
    EXPECT_EQ(s_db->scalar(QStringLiteral("SELECT VAL_CHAR FROM REGISTRY WHERE MAINKEY='KASSE1' AND "
                                          "NAME='KARTENLESER_NAME'"))
                  .toString(),
              kInProcess);
    EXPECT_TRUE(logRows().contains(QStringLiteral("9 Neue Signatureinheit - Kartenleser (Virtueller Kartenleser 0)")))
        << logRows().join(u'|').toStdString();
    // the start receipt, signed with the saved PIN
    EXPECT_TRUE(logRows().contains(QStringLiteral("4 Startbeleg erstellt"))) << logRows().join(u'|').toStdString();
    EXPECT_TRUE(rksv().isFirst());
    const QString start = rksv().GetStartMaschcode();
    ASSERT_FALSE(start.isEmpty());

    // after the start receipt no other key; closing without saving reads the settings back
    dialog.shown.clear();
    win->OnRKSVDialogShown = [&](QDialog &d) {
        auto &f = static_cast<TfrmRKSVSetting &>(d);
        f.SetCardReader({kInProcess});
        EXPECT_EQ(f.edAESKey->text(), savedKey);
        EXPECT_FALSE(f.btnCreateStartRecord->isEnabled());
        f.edAESKey->setText(TKIVORKSV::MakeBase64AESKey());
        f.edPinNumber->setText(QStringLiteral("1234"));
        f.btnSaveClick();
        EXPECT_FALSE(f.IsSave());
        settings().SetCertiSerialNumber(QStringLiteral("FFFF"));
        settings().SetCardReaderName(QStringLiteral("anderer Leser"));
        f.btnCloseClick();
    };
    win->miSettingsRKSVClick();
    EXPECT_TRUE(dialog.has(u"Nach dem Startbeleg kann kein anderer AES-Schlüssel gespeichert werden"))
        << dialog.shown.join(u'|').toStdString();
    EXPECT_EQ(settings().AESBase64Key(), savedKey);
    EXPECT_EQ(settings().CertiSerialNumber(), QStringLiteral("1A2B3C4D"));
    EXPECT_EQ(settings().CardReaderName(), kInProcess);
    EXPECT_TRUE(settings().UseRKSV());

    // the information dialog: portal data and the start receipt's code, read back from its picture
    QString decoded, shownCode;
    bool groupsShown = false;
    win->OnRKSVDialogShown = [&](QDialog &d) {
        auto &f = static_cast<TfrmRKSVInfo &>(d);
        groupsShown = !f.grpQrCode->isHidden() && !f.grpRegister->isHidden() && f.lblError->isHidden();
        EXPECT_EQ(f.edAESKey->text(), savedKey);
        EXPECT_EQ(f.edSerialNumber->text(), QStringLiteral("1A2B3C4D"));
        shownCode = f.memoCode->toPlainText();
        const QImage &bitmap = f.QRBitmap();
        EXPECT_EQ(bitmap.width(), bitmap.height());
        grab(f, QStringLiteral("rksv_info"));
        const QString png = grab(*f.pbQrCode, QStringLiteral("rksv_info_qr"));
        QProcess z;
        z.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        EXPECT_TRUE(z.waitForFinished(20000));
        decoded = QString::fromUtf8(z.readAllStandardOutput()).trimmed();
        f.accept();
    };
    win->miRKSVInfoClick();
    EXPECT_TRUE(groupsShown);
    EXPECT_EQ(shownCode, start);
    EXPECT_EQ(decoded, start);
}

// The save warns of VAT rates other than 20 and 10 % (and saves all the same).
TEST_F(RksvTillTest, TheSaveWarnsOfVatRatesThatDoNotFitTheRksv)
{
    startInProcess();
    struct Rates
    {
        int rate1, rate2;
        bool warned;
    };
    for (const Rates &r : {Rates{19, 7, true}, Rates{20, 10, false}, Rates{20, 13, true}}) {
        SCOPED_TRACE(r.rate1 * 100 + r.rate2);
        s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_DOUBLE=%1 WHERE MAINKEY='MAIN\\\\MWST' AND NAME='1'").arg(r.rate1));
        s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_DOUBLE=%1 WHERE MAINKEY='MAIN\\\\MWST' AND NAME='2'").arg(r.rate2));
        dm->KIVOTax = std::make_unique<TKIVOTax>(*dm->Clients); // reads the rates
        dialog.shown.clear();
        win->OnRKSVDialogShown = [&](QDialog &d) {
            auto &f = static_cast<TfrmRKSVSetting &>(d);
            f.SetCardReader({kInProcess});
            f.edPinNumber->setText(QStringLiteral("1234"));
            f.btnSaveClick();
            EXPECT_TRUE(f.IsSave());
            f.btnCloseClick();
        };
        win->miSettingsRKSVClick();
        EXPECT_EQ(dialog.has(u"Die Mehrwertsteuersätze sind nicht komform zur RKSV."), r.warned)
            << dialog.shown.join(u'|').toStdString();
        EXPECT_TRUE(dialog.has(u"Daten für Kassenregistrierung gespeichert!"));
    }
}

// Both RKSV dialogs show the key: a cashier without the settings right (10925) opens neither.
TEST_F(RksvTillTest, TheRksvDialogsNeedTheSettingsRight)
{
    qputenv("KIVO_PCSC_LIBRARY", "libpcsclite-missing.so.1");
    start(QStringLiteral("kasse"));
    ASSERT_FALSE(dm->InClose());
    ASSERT_NE(win->RKSVObject(), nullptr);
    stopModalGuard();
    int opened = 0;
    win->OnRKSVDialogShown = [&](QDialog &d) {
        ++opened;
        d.reject();
    };
    for (const auto &command : {std::function<void()>([&] { win->miSettingsRKSVClick(); }),
                                std::function<void()>([&] { win->miRKSVInfoClick(); })}) {
        dialog.shown.clear();
        command();
        EXPECT_EQ(dialog.shown, QStringList{QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.")});
    }
    EXPECT_EQ(opened, 0);
}

// The QR wrapper: modules inside the quiet zone, an out-of-range quiet zone ignored, modes that refuse a text.
TEST(KivoQRCode, ModulesQuietZoneAndEncodings)
{
    TKIVOQRCode qr;
    EXPECT_EQ(qr.Rows(), 0);
    EXPECT_EQ(qr.QuietZone(), 4);
    qr.SetData(QStringLiteral("_R1-AT1_1_ft1_2026-12-27T10:00:00_0,00"));
    const int size = qr.Rows() - 8;
    ASSERT_GT(size, 20);
    EXPECT_EQ(qr.Columns(), qr.Rows());
    qr.SetQuietZone(101);
    EXPECT_EQ(qr.QuietZone(), 4);
    qr.SetQuietZone(2);
    EXPECT_EQ(qr.Rows(), size + 4);
    // the finder pattern's corner module, nothing in the quiet zone
    EXPECT_TRUE(qr.IsBlack(2, 2));
    EXPECT_FALSE(qr.IsBlack(1, 2));
    EXPECT_FALSE(qr.IsBlack(2, qr.Columns() - 1));
    qr.SetEncoding(qrNumeric);
    EXPECT_EQ(qr.Rows(), 0) << "letters are no digits";
    qr.SetData(QStringLiteral("0123456789"));
    EXPECT_EQ(qr.Rows(), 21 + 4);
}

} // namespace
