// The data module's TSE recording on a tenant database with the software TSE: start and end rows with their
// chain, the process data as signed, failures by code writing their row with -1s and the message, the self test
// and time steps of InitTSE, the client id fallback, the drive scan; and the process-data forms as a table.
#include "tests/core/dm1fixture.h"

#include "core/kivochain.h"
#include "core/tseprocessdata.h"
#include "platform/db/dberror.h"
#include "platform/rtl/datetime.h"
#include "platform/worm/worm.h"

#include <QFile>

using namespace kivo;
using namespace kivo::test;

namespace {

class TseRecording : public DataModuleRig
{
public:
    static TTSEProzessDaten receiptData()
    {
        TTSEProzessDaten d;
        d.MwStSatz = {0, 19, 7, 0};
        d.Brutto = {0, 11.90, 5.35, 0, 17.25};
        return d;
    }
    QString green() const { return QStringLiteral("<FONT color=\"clGreen\">TSE in Laufwerk: D</FONT>"); }
    static QString red(const QString &t)
    {
        return QStringLiteral("<FONT color=\"clRed\">") + t + QStringLiteral("</FONT>");
    }
    // The text a chain value deciphers to.
    static QString chainText(int recId) { return ChainDecrypt(logColumn(recId, QStringLiteral("HASHSUM")).toString()); }
};

TEST_F(TseRecording, WithoutUseTSENothingHappens)
{
    m_settings->SetUseTSE(false);
    m_dm->StartTransaction(32, 5);
    m_dm->FinishTransaction(5, 32, 1, receiptData(), QString(), ptBeleg, -1);
    EXPECT_EQ(count(QStringLiteral("TSE_LOG")), 0);
    EXPECT_TRUE(m_dialog.shown.isEmpty());
    EXPECT_TRUE(m_window.calls.isEmpty());
}

TEST_F(TseRecording, AReceiptGetsItsStartAndEndRowsChained)
{
    m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    m_dm->StartTransaction(32, 77);
    ASSERT_EQ(count(QStringLiteral("TSE_LOG")), 1);
    EXPECT_TRUE(m_dialog.shown.isEmpty()) << m_dialog.shown.join(u'\n').toStdString();
    EXPECT_EQ(m_window.tseStatus, green());

    const int s = scalar(QStringLiteral("SELECT MIN(REC_ID) FROM TSE_LOG")).toInt();
    EXPECT_EQ(logColumn(s, QStringLiteral("TYP_FLAG")).toString(), QStringLiteral("S"));
    EXPECT_EQ(logColumn(s, QStringLiteral("KASSEN_ID")).toInt(), 1);
    EXPECT_EQ(logColumn(s, QStringLiteral("KASSEN_SERNUM")).toString(), QStringLiteral("KASSE1M1"));
    EXPECT_EQ(logColumn(s, QStringLiteral("JOURNAL_ID")).toInt(), 77);
    EXPECT_EQ(logColumn(s, QStringLiteral("QUELLE")).toInt(), 32);
    EXPECT_EQ(logColumn(s, QStringLiteral("ZAHLUNG_ID")).toInt(), -1);
    EXPECT_EQ(logColumn(s, QStringLiteral("TSE_TANR")).toInt(), 1);
    EXPECT_EQ(logColumn(s, QStringLiteral("TSE_ID")).toInt(), 1) << "the first ident number of range -9";
    EXPECT_EQ(logColumn(s, QStringLiteral("TSE_SERIAL")).toString().size(), 64);
    EXPECT_TRUE(logColumn(s, QStringLiteral("BON_ENDE")).isNull());
    EXPECT_TRUE(logColumn(s, QStringLiteral("TSE_TA_ENDE")).isNull());
    EXPECT_EQ(logColumn(s, QStringLiteral("TSE_TA_SIGZ")).toInt(), -1);
    EXPECT_EQ(logColumn(s, QStringLiteral("TSE_TA_FEHLER")).toString(), QString());
    EXPECT_EQ(logColumn(s, QStringLiteral("BEDIENER_NAME")).toString(), QStringLiteral("Anna Schmidt"));
    const qint64 started = logColumn(s, QStringLiteral("TSE_TA_START")).toLongLong();
    EXPECT_LE(std::abs(started - QDateTime::currentSecsSinceEpoch()), 5) << "the TSE counts true UTC";

    m_dm->FinishTransaction(77, 32, 1, receiptData(), QString(), ptBeleg, 12);
    ASSERT_EQ(count(QStringLiteral("TSE_LOG")), 2);
    const int e = s + 1;
    const QString data = QStringLiteral("Beleg^11.90_5.35_0.00_0.00_0.00^17.25:Bar");
    EXPECT_EQ(logColumn(e, QStringLiteral("TYP_FLAG")).toString(), QStringLiteral("E"));
    EXPECT_EQ(logColumn(e, QStringLiteral("TSE_TANR")).toInt(), 1);
    EXPECT_EQ(logColumn(e, QStringLiteral("TSE_TA_START")).toLongLong(), started);
    EXPECT_EQ(logColumn(e, QStringLiteral("BON_START")), logColumn(s, QStringLiteral("BON_START")));
    EXPECT_FALSE(logColumn(e, QStringLiteral("BON_ENDE")).isNull());
    EXPECT_EQ(logColumn(e, QStringLiteral("ZAHLUNG_ID")).toInt(), 12);
    EXPECT_EQ(logColumn(e, QStringLiteral("BON_TYP")).toString(), QStringLiteral("Beleg"));
    EXPECT_EQ(logColumn(e, QStringLiteral("TSE_TA_VORGANGSART")).toString(), QStringLiteral("Kassenbeleg-V1"));
    EXPECT_EQ(logColumn(e, QStringLiteral("TSE_TA_VORGANGSDATEN")).toString(), data);
    EXPECT_EQ(logColumn(e, QStringLiteral("TSE_TA_SIGZ")).toInt(), 5) << "after the system logs of set-up, client and time";
    EXPECT_EQ(logColumn(e, QStringLiteral("TSE_TA_SIG")).toString().size(), 192);
    EXPECT_EQ(logColumn(e, QStringLiteral("TSE_SIG_ALGO")).toString(), QStringLiteral("ecdsa-plain-SHA384"));
    EXPECT_EQ(logColumn(e, QStringLiteral("TSE_ZEITFORMAT")).toString(), QStringLiteral("unixTime"));
    EXPECT_TRUE(logColumn(e, QStringLiteral("TSE_PUBLIC_KEY")).toString().startsWith(QStringLiteral("04")));
    EXPECT_GE(logColumn(e, QStringLiteral("TSE_TA_ENDE")).toLongLong(), started);

    // what the TSE signed is what the row keeps
    const QStringList finish = m_tse->logs(QStringLiteral("D")).filter(QStringLiteral("_Finish_"));
    ASSERT_EQ(finish.size(), 1);
    QFile f(m_tse->folder(QStringLiteral("D")) + QStringLiteral("/log/") + finish.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(data.toLatin1()));

    // the chain: the first row chains to nothing, the second to the first's own fields
    const QString first = chainText(s);
    const QString bonStart = rtl::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"),
                                                 logColumn(s, QStringLiteral("BON_START")).toDateTime());
    EXPECT_TRUE(first.startsWith(
        QStringLiteral("@#1@|%1|1|KASSE1M1|77|-1|32|S|%2|-||1|1|%3|-1|").arg(s).arg(bonStart).arg(started)))
        << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("|@#2@|")));
    EXPECT_TRUE(first.endsWith(QStringLiteral("|2|Anna Schmidt"))) << first.toStdString();
    const QString second = chainText(e);
    EXPECT_TRUE(second.startsWith(QStringLiteral("@#1@|%1|1|KASSE1M1|77|12|32|E|-|").arg(e))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("|") + data + QStringLiteral("|2|Anna Schmidt|@#2@|")));
    EXPECT_TRUE(second.endsWith(QStringLiteral("|@#2@|") + first.mid(5))) << second.toStdString();
}

TEST_F(TseRecording, ATseFailureWritesItsRowAndTheBusinessGoesOn)
{
    struct Case
    {
        const char *name;
        std::function<void(TseRecording &)> arrange;
        bool finish; // finish without a start row instead of a start
        int code;
        QString dialog;
        QString status;
    };
    const QList<Case> cases = {
        {"no TSE at the drive", [](TseRecording &t) { ASSERT_TRUE(t.m_settings->SetTSEMount(QStringLiteral("Q"))); },
         false, 3, QStringLiteral("Laufwerk Q nicht verfügbar/keine TSE im Laufwerk Q vorhanden!"),
         QStringLiteral("TSE nicht verfügbar!")},
        {"not set up", [](TseRecording &t) { t.m_tse->make(QStringLiteral("D")); }, false, 4351,
         QStringLiteral("Die TSE ist nicht eingerichtet. Bitte führen Sie ein Setup durch!"),
         QStringLiteral("TSE nicht eingerichtet!")},
        {"till not registered",
         [](TseRecording &t) { t.m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE2M1")}); }, false, 4113,
         QStringLiteral("Die Kasse ist in der TSE nicht registriert. Bitte führen Sie ein Setup durch!"),
         QStringLiteral("Kasse nicht in der TSE registriert!")},
        {"certificate expired at a start",
         [](TseRecording &t) {
             t.m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
             ASSERT_EQ(worm_dev_setCertificateExpiration("D:", 1000), 0);
         },
         false, 4106, QStringLiteral("Das Zertifikat der TSE ist abgelaufen!"),
         QStringLiteral("Zertifikat der TSE abgelaufen!")},
        {"certificate expired at a finish",
         [](TseRecording &t) {
             t.m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
             ASSERT_EQ(worm_dev_setCertificateExpiration("D:", 1000), 0);
         },
         true, 4106, QStringLiteral("TSE Fehler (4106) TSE Fehler: Certificate expired."),
         QStringLiteral("Fehler (4106) TSE Fehler: Certificate expired.")},
        {"a finish without a start",
         [](TseRecording &t) { t.m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")}); }, true, 4104,
         QStringLiteral("Die Transaktionsnummer (-1) wurde in der TSE nicht gefunden!"),
         QStringLiteral("Transaktionsnummer (-1) nicht in der TSE vorhanden!")},
        {"an injected IO error at the start",
         [](TseRecording &t) {
             t.m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
             ASSERT_EQ(worm_dev_injectError("D:", "worm_transaction_start", 3, 1), 0);
         },
         false, 3, QStringLiteral("Laufwerk D nicht verfügbar/keine TSE im Laufwerk D vorhanden!"),
         QStringLiteral("TSE nicht verfügbar!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        if (c.finish)
            m_dm->FinishTransaction(9, 32, 6, receiptData(), QStringLiteral("Buchungsfehler"), ptBeleg, -1);
        else
            m_dm->StartTransaction(32, 9);
        ASSERT_EQ(m_dialog.shown, QStringList{c.dialog});
        EXPECT_EQ(m_dialog.types, QList<TKIVOPosDialogErrorTyp>{peError});
        EXPECT_EQ(m_window.tseStatus, red(c.status));
        EXPECT_EQ(m_dm->TSE(), nullptr) << "the store is freed";
        ASSERT_EQ(count(QStringLiteral("TSE_LOG")), 1) << "the row is written all the same";
        const int r = scalar(QStringLiteral("SELECT REC_ID FROM TSE_LOG")).toInt();
        EXPECT_EQ(logColumn(r, QStringLiteral("TSE_TANR")).toInt(), -1);
        EXPECT_EQ(logColumn(r, QStringLiteral("TSE_ID")).toInt(), -1);
        EXPECT_EQ(logColumn(r, QStringLiteral("TSE_TA_SIGZ")).toInt(), -1);
        EXPECT_EQ(logColumn(r, QStringLiteral("TSE_SERIAL")).toString(), QString());
        EXPECT_EQ(logColumn(r, QStringLiteral("TSE_TA_FEHLER")).toString(), EWormException(c.code).Message());
        EXPECT_FALSE(logColumn(r, QStringLiteral("HASHSUM")).toString().isEmpty());
        if (c.finish) {
            EXPECT_EQ(logColumn(r, QStringLiteral("BON_START")).toDateTime(),
                      QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
            EXPECT_EQ(logColumn(r, QStringLiteral("TSE_TA_START")).toLongLong(), -1);
            EXPECT_EQ(logColumn(r, QStringLiteral("TSE_TA_ENDE")).toLongLong(), -1);
            EXPECT_EQ(logColumn(r, QStringLiteral("TSE_TA_VORGANGSDATEN")).toString(),
                      QStringLiteral("Beleg^11.90_5.35_0.00_0.00_0.00^17.25:Unbar"));
        } else {
            EXPECT_EQ(logColumn(r, QStringLiteral("TSE_TA_START")).toLongLong(), -1);
        }
    }
}

TEST_F(TseRecording, ARowWhoseChainValueCannotBeWrittenIsTakenBackAndWrittenLater)
{
    m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    m_dm->StartTransaction(32, 1);
    s_db->exec(QStringLiteral("CREATE TRIGGER TSE_LOG_NOHASH BEFORE UPDATE ON TSE_LOG FOR EACH ROW "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='no update'"));
    // the finish never fails the event it records: the TSE's answer stays on the workstation
    EXPECT_NO_THROW(m_dm->FinishTransaction(1, 32, 1, receiptData(), QString(), ptBeleg, -1));
    s_db->exec(QStringLiteral("DROP TRIGGER TSE_LOG_NOHASH"));
    EXPECT_EQ(count(QStringLiteral("TSE_LOG")), 1) << "no row is left without its chain value";
    EXPECT_EQ(m_dm->KeptRowCount(), 1);
    EXPECT_TRUE(m_dm->WriteKeptRows());
    EXPECT_EQ(count(QStringLiteral("TSE_LOG")), 2);
    const QString second =
        ChainDecrypt(scalar(QStringLiteral("SELECT HASHSUM FROM TSE_LOG WHERE TYP_FLAG='E'")).toString());
    EXPECT_TRUE(second.contains(QStringLiteral("|@#2@|"))) << "the chain goes on from the start row";
}

TEST_F(TseRecording, TheCallersErrorTextIsKeptWhenTheTseSucceeds)
{
    m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    m_dm->StartTransaction(32, 4);
    m_dm->FinishTransaction(4, 32, 1, receiptData(), QStringLiteral("Fehler beim Buchen des Bons: x"), ptBeleg, -1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TSE_TA_FEHLER FROM TSE_LOG WHERE TYP_FLAG='E'")).toString(),
              QStringLiteral("Fehler beim Buchen des Bons: x"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TSE_TANR FROM TSE_LOG WHERE TYP_FLAG='E'")).toInt(), 1);
}

TEST_F(TseRecording, AfterAPowerCycleTheSelfTestRunsAndTheTimeIsSet)
{
    m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    ASSERT_EQ(worm_dev_powerCycle("D:"), 0);
    m_dm->StartTransaction(32, 3);
    EXPECT_TRUE(m_dialog.shown.isEmpty()) << m_dialog.shown.join(u'\n').toStdString();
    EXPECT_EQ(m_wait.calls,
              (QStringList{QStringLiteral("show:Einen Moment bitte.\r\nSelbsttest der TSE wird durchgeführt!"),
                           QStringLiteral("close")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TSE_TANR FROM TSE_LOG")).toInt(), 1);
    {
        WormStore store(QStringLiteral("D"));
        EXPECT_TRUE(store.info().hasValidTime());
        EXPECT_TRUE(store.info().hasPassedSelftest());
    }

    // the TSE asks for the self test before the time: the step runs and the time is set on the second try
    ASSERT_EQ(worm_dev_powerCycle("D:"), 0);
    {
        WormStore store(QStringLiteral("D"));
        store.tse_runSelfTest("KASSE1M1");
    }
    ASSERT_EQ(worm_dev_injectError("D:", "worm_tse_updateTime", 4180, 1), 0);
    m_wait.calls.clear();
    m_dm->FinishTransaction(3, 32, 1, receiptData(), QString(), ptBeleg, -1);
    EXPECT_TRUE(m_dialog.shown.isEmpty()) << m_dialog.shown.join(u'\n').toStdString();
    EXPECT_EQ(m_wait.calls.size(), 2) << "one self-test step";
    EXPECT_EQ(scalar(QStringLiteral("SELECT TSE_TA_SIGZ FROM TSE_LOG WHERE TYP_FLAG='E'")).toInt(), 7)
        << "set-up, client, time, time, start, time, finish";
    EXPECT_EQ(m_window.tseStatus, green());
}

TEST_F(TseRecording, AWrongTimePinIsShownAndTheStartFailsWithoutTime)
{
    m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    ASSERT_EQ(worm_dev_powerCycle("D:"), 0);
    m_settings->SetTSETimePin(QStringLiteral("11111"));
    m_dm->StartTransaction(32, 3);
    EXPECT_TRUE(m_window.calls.contains(
        QStringLiteral("TSEStatus(") +
        red(QStringLiteral("Fehler beim Anmelden in TSE: TSE Fehler: Authentication failed.")) + u')'))
        << m_window.calls.join(u'\n').toStdString();
    EXPECT_EQ(m_dialog.shown,
              QStringList{QStringLiteral("TSE Fehler (4610) TSE Fehler: Given user is not authenticated.")});
    EXPECT_EQ(scalar(QStringLiteral("SELECT TSE_TANR FROM TSE_LOG")).toInt(), -1);
}

TEST_F(TseRecording, WithoutAClientIdTheTillsFallbackIdNeverSigns)
{
    ASSERT_TRUE(m_settings->SetTSEClientId(QString()));
    EXPECT_EQ(m_dm->GetKassenId(), QStringLiteral("KASSE1_UNREGISTER"));
    m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    {
        // "_" is no character of a client id the TSE signs
        WormStore store(QStringLiteral("D"));
        store.user_login(kivo::WormUserId::Admin, kTseAdminPin);
        try {
            store.tse_registerClient("KASSE1_UNREGISTER");
            FAIL();
        } catch (const EWormException &e) {
            EXPECT_EQ(e.ErrorCode, 1);
        }
    }
    m_dm->StartTransaction(32, 8);
    EXPECT_EQ(m_dialog.shown,
              QStringList{QStringLiteral("Die Kasse ist in der TSE nicht registriert. Bitte führen Sie ein Setup durch!")});
    EXPECT_EQ(m_window.tseStatus, red(QStringLiteral("Kasse nicht in der TSE registriert!")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT KASSEN_SERNUM FROM TSE_LOG")).toString(),
              QStringLiteral("KASSE1_UNREGISTER"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TSE_TANR FROM TSE_LOG")).toInt(), -1);
    EXPECT_TRUE(m_tse->logs(QStringLiteral("D")).filter(QStringLiteral("UNREGISTER")).isEmpty());
    // the chain text keeps the raw setting
    EXPECT_TRUE(ChainDecrypt(scalar(QStringLiteral("SELECT HASHSUM FROM TSE_LOG")).toString())
                    .contains(QStringLiteral("|1||8|-1|32|S|")));
}

TEST_F(TseRecording, AParkedReceiptSignsItsLinesWithUmlautsAsQuestionMarks)
{
    m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    s_db->exec(QStringLiteral("INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, TERM_ID) VALUES (40, 13, 2, 1)"));
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, POSITION, TOP_POS_ID, MENGE, BEZEICHNUNG, EPREIS) "
                              "VALUES (40, 2, -1, 1.5, 'Käse \"alt\"', 3.2), (40, 1, -1, 2, 'Brot', 2.29), "
                              "(40, 3, 7, 1, 'Unterzeile', 1)"));
    m_dm->StartTransaction(32, 40);
    m_dm->FinishTransaction(40, 32, 1, TTSEProzessDaten(), QString(), ptParken, -1);
    const QString expected = QStringLiteral("2;\"Brot\";2.29\r1.5;\"K?se \"\"alt\"\"\";3.20\r");
    EXPECT_EQ(scalar(QStringLiteral("SELECT TSE_TA_VORGANGSDATEN FROM TSE_LOG WHERE TYP_FLAG='E'")).toString(),
              expected);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TSE_TA_VORGANGSART FROM TSE_LOG WHERE TYP_FLAG='E'")).toString(),
              QStringLiteral("Bestellung-V1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT BON_TYP FROM TSE_LOG WHERE TYP_FLAG='E'")).toString(),
              QStringLiteral("Bestellung"));
    const QStringList finish = m_tse->logs(QStringLiteral("D")).filter(QStringLiteral("_Finish_"));
    ASSERT_EQ(finish.size(), 1);
    QFile f(m_tse->folder(QStringLiteral("D")) + QStringLiteral("/log/") + finish.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(expected.toLatin1())) << "stored and signed data agree";
}

TEST_F(TseRecording, TheDriveScanAndTheFolderCheck)
{
    EXPECT_EQ(m_dm->TSEVorhanden(), QString());
    m_tse->make(QStringLiteral("F"));
    m_tse->make(QStringLiteral("K"));
    EXPECT_EQ(m_dm->TSEVorhanden(), QStringLiteral("F")) << "the first letter with a TSE";
    EXPECT_EQ(m_dm->TSE(), nullptr);
    // a TSE that answers with another code also counts, and the scan goes on to a working one
    ASSERT_EQ(worm_dev_injectError("F:", "worm_info_read", 9, 0), 0);
    EXPECT_EQ(m_dm->TSEVorhanden(), QStringLiteral("K"));
    ASSERT_EQ(worm_dev_injectError("K:", "worm_info_read", 9, 0), 0);
    EXPECT_EQ(m_dm->TSEVorhanden(), QStringLiteral("K")) << "the last that answered";

    QTemporaryDir dir;
    EXPECT_TRUE(TDM1::VerzeichnisBeschreibbar(dir.path()));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "the probe is deleted again";
    EXPECT_FALSE(TDM1::VerzeichnisBeschreibbar(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(TDM1::VerzeichnisBeschreibbar(QString()));
}

TEST_F(TseRecording, TheLastLogHashOfBothEnvelopeTables)
{
    EXPECT_EQ(m_dm->GetLastLogHash(0), QString());
    EXPECT_EQ(m_dm->GetLastLogHash(1), QString());
    m_settings->SetTSEMount(QStringLiteral("Q"));
    m_dm->StartTransaction(32, 1);
    m_dm->LogKasse(2, QStringLiteral("Kassenlade manuell geöffnet"));
    EXPECT_EQ(m_dm->GetLastLogHash(0), scalar(QStringLiteral("SELECT HASHSUM FROM TSE_LOG")).toString());
    EXPECT_EQ(m_dm->GetLastLogHash(1), scalar(QStringLiteral("SELECT HASHSUM FROM KASSE_LOG")).toString());
    EXPECT_NE(m_dm->GetLastLogHash(0), m_dm->GetLastLogHash(1));
}

// ---- the process-data forms ---------------------------------------------------------------------------------------

TEST(TseProcessData, TheFormsOfEachKind)
{
    struct Case
    {
        TTSEVorgang kind;
        std::array<double, 4> rates;
        std::array<double, 5> gross;
        qint32 payment;
        const char *expected;
    };
    const Case cases[] = {
        {ptBeleg, {0, 19, 7, 0}, {0, 11.90, 5.35, 0, 17.25}, 1, "Beleg^11.90_5.35_0.00_0.00_0.00^17.25:Bar"},
        {ptBeleg, {0, 19, 7, 0}, {0, 11.90, 5.35, 0, 17.25}, 6, "Beleg^11.90_5.35_0.00_0.00_0.00^17.25:Unbar"},
        // the four VAT-key sums: keys 1, 2, 3 and 4 from rates 19, 7, 10.7 and 5.5 (code 0 carries its own gross)
        {ptBeleg, {5.5, 10.7, 7, 19}, {4.00, 3.00, 2.00, 1.00, 10.00}, 1, "Beleg^1.00_2.00_3.00_0.00_4.00^10.00:Bar"},
        {ptBeleg, {0, 5.5, 16, 5}, {1.25, 2.00, 3.00, 4.00, 10.25}, -6, "Beleg^3.00_4.00_0.00_2.00_1.25^10.25:Unbar"},
        // a rate without a key adds nothing
        {ptBeleg, {0, 20, 7, 0}, {0, 12.00, 1.07, 0, 13.07}, 1, "Beleg^0.00_1.07_0.00_0.00_0.00^13.07:Bar"},
        {ptBeleg, {0, 19, 7, 0}, {0, 0, 0, 0, 0}, 1, "Beleg^0.00_0.00_0.00_0.00_0.00"},
        {ptBeleg, {0, 19, 7, 0}, {0, -11.90, 0, 0, -11.90}, 1, "Beleg^-11.90_0.00_0.00_0.00_0.00^-11.90:Bar"},
        {ptAbbruch, {0, 19, 7, 0}, {0, 11.90, 5.35, 0, 17.25}, 1, "AVBelegabbruch^11.90_5.35_0.00_0.00_0.00"},
        {ptTraining, {0, 19, 7, 0}, {0, 11.90, 0, 0, 11.90}, 1, "AVTraining^11.90_0.00_0.00_0.00_0.00"},
        {ptTransfer, {0, 19, 7, 0}, {0.95, 11.90, 0, 0, 12.85}, 6, "AVTransfer^11.90_0.00_0.00_0.00_0.95"},
    };
    for (const Case &c : cases) {
        TTSEProzessDaten d;
        d.MwStSatz = c.rates;
        d.Brutto = c.gross;
        EXPECT_EQ(TTSEProcessData::ReceiptForm(d, c.payment, c.kind), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(
        TTSEProcessData::OrderForm({{1, QStringLiteral("Saft \"rot\""), 1.49}, {0.333, QStringLiteral("Käse"), 12}}),
        QStringLiteral("1;\"Saft \"\"rot\"\"\";1.49\r0.333;\"Käse\";12.00\r"));
    EXPECT_EQ(TTSEProcessData::OrderForm({}), QString());
    EXPECT_EQ(TTSEProcessData::ProcessType(ptBeleg), QStringLiteral("Kassenbeleg-V1"));
    EXPECT_EQ(TTSEProcessData::ProcessType(ptParken), QStringLiteral("Bestellung-V1"));
    EXPECT_EQ(TTSEProcessData::ProcessType(ptTransfer), QStringLiteral("SonstigerVorgang"));
    EXPECT_EQ(TTSEProcessData::BonTyp(ptTraining), QStringLiteral("AVTraining"));
}

} // namespace
