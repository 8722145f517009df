// Manual cash-book bookings against the private server and the software TSE: the rows of the eight kinds with
// their accounts, signs, numbers and business cases, the TSE process data of the till's row, the outflow limit at
// the cent, and a failure between the two rows of a transfer that leaves no row and no number drawn.
#include "tests/fiscal/kassefixture.h"

#include "office/cashbook/kivocashbooking.h"

using namespace kivo;
using namespace kivo::test;

namespace {

class CashBookingTest : public KasseTest
{
protected:
    void SetUp() override
    {
        exec(QStringLiteral("DELETE FROM ZAHLUNGEN"));
        exec(QStringLiteral("DELETE FROM TSE_LOG"));
        KasseTest::SetUp();
    }
    static qint64 reportNumber() { return nextNumber(-99, "POS\\\\REPORTNUMBER"); }
    static QString row(qint32 id, const char *column)
    {
        return text(QStringLiteral("SELECT %1 FROM ZAHLUNGEN WHERE REC_ID=%2").arg(QString::fromLatin1(column)).arg(id));
    }
};

struct KindCase
{
    TKassenbuchArt kind;
    qint32 counter;
    qint32 vatCode;
    // the till's row: account, counter account, sign, GV_TYP, MWST; the secondary row (0: none)
    qint32 account, rowCounter;
    double betrag;
    const char *gvTyp;
    double mwst;
    qint32 secondaryAccount;
    double secondaryBetrag;
    const char *tseGross; // the process data's amounts as the TSE signed them
};

} // namespace

TEST_F(CashBookingTest, EveryKindWritesItsRowsAndTheTillsRowItsTseRecord)
{
    // the secondary cash holds 100 for kind 7
    exec(QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, BETRAG, KASSEN_ID, DATUM, GEBUCHT) "
                        "VALUES (1610, 88, 100, 2, NOW(), 'Y')"));
    const KindCase cases[] = {
        {kaEntnahme, 4900, 1, 1600, 4900, -10, "Auszahlung", 19, 0, 0, "Beleg^-10.00_0.00_0.00_0.00_0.00^-10.00:Bar"},
        {kaEinlage, 4900, 2, 1600, 4900, 10, "Einzahlung", 7, 0, 0, "Beleg^0.00_10.00_0.00_0.00_0.00^10.00:Bar"},
        {kaPrivatentnahme, 2100, -1, 1600, 2100, -10, "Privatentnahme", 0, 0, 0, ""},
        {kaPrivateinlage, 2180, -1, 1600, 2180, 10, "Privateinlage", 0, 0, 0, ""},
        {kaKasseBank, 1200, -1, 1600, 1200, -10, "Geldtransit", 0, 0, 0, ""},
        {kaBankKasse, 1600, -1, 1600, 1600, 10, "Geldtransit", 0, 0, 0, ""},
        {kaKasseNebenkasse, 1610, -1, 1600, 1610, -10, "Geldtransit", 0, 1610, 10, ""},
        {kaNebenkasseKasse, 1600, -1, 1600, 1610, 10, "Geldtransit", 0, 1610, -10, ""},
    };
    TKIVOCashBooking booking(*m_dm, 1, TCashBookAccounts{});
    for (const KindCase &c : cases) {
        SCOPED_TRACE(TKIVOCashBooking::KindText(c.kind).toStdString());
        const qint64 number = reportNumber();
        const int rowsBefore = count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN"));
        TCashBookEntry e;
        e.Kind = c.kind;
        e.CounterAccount = c.counter;
        e.Amount = 10;
        e.BookDate = QDateTime::currentDateTime();
        e.Text = TKIVOCashBooking::KindText(c.kind);
        e.VatCode = c.vatCode;
        const TCashBookResult r = booking.Book(e, 50);
        ASSERT_TRUE(r.Booked) << r.Message.toStdString();
        EXPECT_TRUE(r.Message.isEmpty()) << r.Message.toStdString();
        EXPECT_EQ(qint64(std::llround(r.SignedAmount * 100)), qint64(std::llround(c.betrag * 100)));
        const bool transfer = c.secondaryAccount != 0;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN")) - rowsBefore, transfer ? 2 : 1);
        EXPECT_EQ(reportNumber(), number + (transfer ? 2 : 1));
        EXPECT_EQ(row(r.CashRowId, "QUELLE").toInt(), 99);
        EXPECT_EQ(row(r.CashRowId, "FIBU_KTO").toInt(), c.account);
        EXPECT_EQ(row(r.CashRowId, "FIBU_GEGENKTO").toInt(), c.rowCounter);
        EXPECT_DOUBLE_EQ(row(r.CashRowId, "BETRAG").toDouble(), c.betrag);
        EXPECT_EQ(row(r.CashRowId, "GV_TYP"), QString::fromLatin1(c.gvTyp));
        EXPECT_EQ(row(r.CashRowId, "SUB_QUELLE").toInt(), qint32(c.kind));
        EXPECT_DOUBLE_EQ(row(r.CashRowId, "MWST").toDouble(), c.mwst);
        EXPECT_EQ(row(r.CashRowId, "ERSTELLT_NAME"), QStringLiteral("Klaus Becker"));
        EXPECT_EQ(row(r.CashRowId, "KASSEN_ID").toInt(), 1);
        // a single row without a typed number carries its running number; a transfer keeps the field empty
        EXPECT_EQ(row(r.CashRowId, "BELEGNUM"), transfer ? QString() : row(r.CashRowId, "LFD_NUMMMER"));
        if (transfer) {
            const qint32 other = value(QStringLiteral("SELECT MAX(REC_ID) FROM ZAHLUNGEN WHERE QUELLE=88 AND "
                                                      "KASSEN_ID=1"))
                                     .toInt();
            EXPECT_DOUBLE_EQ(row(other, "BETRAG").toDouble(), c.secondaryBetrag);
            EXPECT_NE(row(other, "LFD_NUMMMER"), row(r.CashRowId, "LFD_NUMMMER"));
            // the till's row first when money leaves the till, the secondary row first when it comes back
            EXPECT_EQ(other > r.CashRowId, c.kind == kaKasseNebenkasse);
        }
        // the till's row, and only it, is a TSE transaction with start and end
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE QUELLE=99 AND JOURNAL_ID=%1")
                            .arg(r.CashRowId)),
                  2);
        const QString signedData =
            text(QStringLiteral("SELECT TSE_TA_VORGANGSDATEN FROM TSE_LOG WHERE QUELLE=99 AND JOURNAL_ID=%1 AND "
                                "TYP_FLAG='E'")
                     .arg(r.CashRowId));
        if (*c.tseGross) {
            EXPECT_EQ(signedData, QString::fromLatin1(c.tseGross));
        } else {
            EXPECT_FALSE(signedData.isEmpty());
        }
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE QUELLE=88")), 0);
}

TEST_F(CashBookingTest, RefusalsAtTheCentAndMissingVatWriteNothing)
{
    exec(QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, BETRAG, KASSEN_ID, DATUM, GEBUCHT) "
                        "VALUES (1610, 88, 20.00, 2, NOW(), 'Y')"));
    struct Case
    {
        const char *name;
        TKassenbuchArt kind;
        double amount, expected;
        qint32 vat;
        bool booked;
        const char *message;
    };
    const QString cash = QStringLiteral("Der Kassenbestand ist <b>niedriger</b> als die Entnahme.\r<b>Buchung nicht möglich!</b>");
    const Case cases[] = {
        {"an outflow equal to the cash", kaPrivatentnahme, 30.07, 30.07, -1, true, ""},
        {"one cent more", kaPrivatentnahme, 30.08, 30.07, -1, false, "cash"},
        {"a transfer to the bank one cent more", kaKasseBank, 0.11, 0.10, -1, false, "cash"},
        {"a deposit needs no cash", kaEinlage, 1000, 0, 1, true, ""},
        {"a withdrawal without its VAT rate", kaEntnahme, 1, 50, -1, false, "vat"},
        {"back from the secondary cash above its balance", kaNebenkasseKasse, 20.01, 0, -1, false, "secondary"},
        {"back from the secondary cash at its balance, the till empty", kaNebenkasseKasse, 20.00, 0, -1, true, ""},
    };
    TKIVOCashBooking booking(*m_dm, 1, TCashBookAccounts{});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN"));
        const qint64 number = reportNumber();
        TCashBookEntry e;
        e.Kind = c.kind;
        e.CounterAccount = c.kind == kaNebenkasseKasse ? 1600 : 4900;
        e.Amount = c.amount;
        e.BookDate = QDateTime::currentDateTime();
        e.VatCode = c.vat;
        const TCashBookResult r = booking.Book(e, c.expected);
        EXPECT_EQ(r.Booked, c.booked) << r.Message.toStdString();
        const QString m = QString::fromLatin1(c.message);
        if (m == u"cash") {
            EXPECT_EQ(r.Message, cash);
        } else if (m == u"vat") {
            EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Bei der Buchungsart <b>Entnahme</b>")));
        } else if (m == u"secondary") {
            EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Der Bestand der Nebenkasse ist <b>niedriger</b>")));
        }
        if (!c.booked) {
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN")), before);
            EXPECT_EQ(reportNumber(), number);
        }
    }
}

TEST_F(CashBookingTest, AFailureBetweenTheRowsOfATransferLeavesNoRowAndNoNumber)
{
    TKIVOCashBooking booking(*m_dm, 1, TCashBookAccounts{});
    booking.BetweenTransferRows = [] { throw db::DbError(QStringLiteral("Verbindung weg"), QStringLiteral("INSERT")); };
    const qint64 number = reportNumber();
    TCashBookEntry e;
    e.Kind = kaKasseNebenkasse;
    e.CounterAccount = 1610;
    e.Amount = 5;
    const TCashBookResult r = booking.Book(e, 50);
    EXPECT_FALSE(r.Booked);
    EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Manuelle Buchung konnte nicht durchgeführt werden!\r")))
        << r.Message.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG")), 0);
    EXPECT_EQ(reportNumber(), number);
}

TEST_F(CashBookingTest, TheListHoldsTheTillsDaysFromFirstToLastWithCancelledRows)
{
    struct Row
    {
        const char *datum;
        qint32 till, account, storno;
        bool listed;
    };
    const Row rows[] = {
        {"2025-05-31 23:59:59", 1, 1600, 0, false}, {"2025-06-01 00:00:00", 1, 1600, 0, true},
        {"2025-06-15 12:00:00", 1, 1600, 1, true},  {"2025-06-30 23:59:59", 1, 1600, 0, true},
        {"2025-07-01 00:00:00", 1, 1600, 0, false}, {"2025-06-10 10:00:00", 2, 1600, 0, false},
        {"2025-06-10 10:00:00", 1, 1610, 0, false},
    };
    QStringList expected;
    for (const Row &r : rows) {
        const qint32 id = insertId(QStringLiteral("INSERT INTO ZAHLUNGEN (FIBU_KTO, QUELLE, BETRAG, KASSEN_ID, DATUM, "
                                                  "GEBUCHT, STORNO) VALUES (%1, 99, 1, %2, '%3', 'Y', %4)")
                                       .arg(r.account)
                                       .arg(r.till)
                                       .arg(QString::fromLatin1(r.datum))
                                       .arg(r.storno));
        if (r.listed)
            expected << QString::number(id);
    }
    TKIVOCashBooking booking(*m_dm, 1, TCashBookAccounts{});
    db::Query list(&m_dm->Connection);
    booking.OpenCashBook(list, QDate(2025, 6, 1), QDate(2025, 6, 30));
    QStringList listed;
    for (list.First(); !list.Eof(); list.Next()) {
        listed << QString::number(list.FieldByName(QStringLiteral("REC_ID")).AsInteger());
        EXPECT_EQ(list.FieldByName(QStringLiteral("STORNOGRUND")).AsString(), QStringLiteral("-"));
    }
    EXPECT_EQ(listed, expected);
}
