// Cash balances on a fixture of receipts, cancellations, document payments with a reversal, manual bookings and
// the secondary cash box; periods across month boundaries, period texts and the date of the last closing.
#include "tests/fiscal/kassefixture.h"

using namespace kivo;
using namespace kivo::test;

namespace {

class Balances : public KasseTest
{
protected:
    static constexpr int kYear = 2021; // a past year no other test books in

    static void receipt(int till, int zahlart, double gross, int stadium, const QString &when, int posTa = -1)
    {
        exec(QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, KASSEN_ID, ZAHLART, BSUMME, STADIUM, KBDATUM, "
                            "RDATUM, POS_TA_ID) VALUES (3, 2, %1, %2, %3, %4, '%5', '%5', %6)")
                 .arg(till)
                 .arg(zahlart)
                 .arg(gross)
                 .arg(stadium)
                 .arg(when)
                 .arg(posTa));
    }
    static qint32 pay(int till, int account, int quelle, double amount, const QString &when, int storno = 0,
                      int journal = -1, int zahlart = 1, int ka = -1)
    {
        return insertId(QStringLiteral("INSERT INTO ZAHLUNGEN (QUELLE, KASSEN_ID, FIBU_KTO, BETRAG, DATUM, STORNO, "
                                       "JOURNAL_ID, ZAHLART, KA_ID, GEBUCHT) VALUES (%1, %2, %3, %4, '%5', %6, %7, %8, "
                                       "%9, 'Y')")
                            .arg(quelle)
                            .arg(till)
                            .arg(account)
                            .arg(amount)
                            .arg(when)
                            .arg(storno)
                            .arg(journal)
                            .arg(zahlart)
                            .arg(ka));
    }
    static qint32 paidDocument(int quelle)
    {
        return insertId(
            QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, BSUMME, BEZAHLT_KASSE, STADIUM) VALUES "
                           "(%1, 0, 100, 'Y', 2)")
                .arg(quelle));
    }
    static QString d(int month, int day, const char *time = "10:00:00")
    {
        return QStringLiteral("%1-%2-%3 %4")
            .arg(kYear)
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(day, 2, 10, QLatin1Char('0'))
            .arg(QString::fromLatin1(time));
    }
    static QDateTime at(int month, int day) { return QDateTime(QDate(kYear, month, day), QTime(12, 0)); }
};

TEST_F(Balances, TheTillsMoneyByKind)
{
    // till 7: opening balance and a manual booking in the cash book, receipts by kind
    pay(7, 1600, 0, 200, d(1, 1, "08:00:00"));
    pay(7, 1600, 99, -30, d(3, 10));
    pay(7, 1600, 99, 15, d(3, 11), 0, -1, 1, 4) /* taken by a Z closing */;
    pay(7, 1600, 99, 999, d(3, 12), 1) /* cancelled in the cash book */;
    pay(7, 1600, 99, 40, d(4, 1, "23:59:58")) /* within 0.99999 of a day after 31 March */;
    pay(7, 1600, 99, 50, d(4, 2, "00:00:01"));
    pay(7, 1400, 99, 77, d(3, 1)) /* another account */;
    receipt(7, 1, 10, 9, d(3, 1));
    receipt(7, 1, 5.50, 125, d(3, 1)) /* cancelled ... */;
    receipt(7, 1, -5.50, 126, d(3, 1)) /* ... and its cancelling receipt */;
    receipt(7, 1, 99, 127, d(3, 1)) /* aborted */;
    receipt(7, 1, 99, 120, d(3, 1)) /* training */;
    receipt(7, 1, 99, 9, d(3, 1), 4) /* closed */;
    receipt(7, 6, 20, 9, d(3, 2));
    receipt(7, -6, 12, 9, d(3, 2));
    receipt(7, 5, 8, 9, d(3, 2));
    receipt(7, 66, 33, 2, d(3, 2)) /* external card payment counts nowhere */;
    receipt(8, 1, 1000, 9, d(3, 2)) /* another till */;
    // document payments taken at till 7
    const qint32 invoice = paidDocument(3), credit = paidDocument(4), purchase = paidDocument(5);
    pay(7, 1600, 3, 25, d(3, 3), 0, invoice, 1);
    pay(7, 1460, 3, 11, d(3, 3), 0, invoice, 6);
    pay(7, 1600, 4, -20, d(3, 3), 0, credit, 1);
    pay(7, 1600, 5, -7, d(3, 3), 0, purchase, 1);
    pay(7, 1600, 3, 9, d(3, 4), 2, invoice, 1) /* reversed ... */;
    pay(7, 1600, 3, -9, d(3, 4), 2, invoice, 1) /* ... and its reversing row */;
    pay(7, 1600, 5, -3, d(3, 4), 2, purchase, 1);

    TKIVOKasse k(m_dm.get());
    k.GetBalance(1600, 7, QDateTime(QDate(kYear, 3, 31), QTime(9, 0)));
    // the cash book: every unreversed row of the account and till (document payments too) up to the bound
    EXPECT_EQ(cents(k.Saldo()), cents(200 - 30 + 15 + 40 + 25 - 20 - 7));
    EXPECT_EQ(cents(k.SaldoManuell()), cents(-30 + 40));
    EXPECT_EQ(cents(k.BarKasse()), 1000);
    EXPECT_EQ(cents(k.ECKarte()), 2000);
    EXPECT_EQ(cents(k.KreditKarte()), 1200);
    EXPECT_EQ(cents(k.BarScheck()), 800);
    EXPECT_EQ(cents(k.BarBestand()), cents(k.Saldo()) + 1000);
    EXPECT_EQ(cents(k.RechnungBar()), 2500);
    EXPECT_EQ(cents(k.RechnungECKarte()), 1100);
    EXPECT_EQ(cents(k.Auszahlung()), -2700);
    EXPECT_EQ(cents(k.StornoRechnungBar()), 0) << "a reversal and its reversing row cancel each other";
    EXPECT_EQ(cents(k.StornoAuszahlung()), -300);
    EXPECT_EQ(cents(k.Kassenbestand()), 1000 + 2000 + 1200 + 2500 + 1100 + 800 - 2700);

    // a second call for another till keeps nothing of the first
    k.GetBalance(1600, 8, QDateTime(QDate(kYear, 3, 31), QTime(9, 0)));
    EXPECT_EQ(cents(k.BarKasse()), 100000);
    EXPECT_EQ(cents(k.Saldo()), 0);
    EXPECT_EQ(cents(k.ECKarte()), 0);
    EXPECT_EQ(cents(k.RechnungBar()), 0);
    EXPECT_EQ(cents(k.Kassenbestand()), 100000);
}

TEST_F(Balances, PeriodsStartAndEnd)
{
    pay(9, 1600, 0, 100, d(1, 1, "07:00:00"));
    pay(9, 1600, 99, 10, d(1, 15));
    pay(9, 1600, 99, 20, d(2, 1));
    pay(9, 1600, 99, 40, d(2, 20));
    pay(9, 1600, 99, 80, d(3, 5));
    receipt(9, 1, 12.5, 9, d(2, 10));
    receipt(9, 6, 99, 9, d(2, 10));

    TKIVOKasse k(m_dm.get());
    k.GetBalancePerDate(1600, 9, at(1, 1), at(1, 31));
    EXPECT_EQ(cents(k.StartSaldo()), 10000) << "in January the first day belongs to the start";
    EXPECT_EQ(cents(k.EndSaldo()), 11000);
    EXPECT_EQ(k.LastBookDate(), QDateTime(QDate(kYear, 1, 15), QTime(0, 0)));

    k.GetBalancePerDate(1600, 9, at(2, 1), at(2, 28));
    EXPECT_EQ(cents(k.StartSaldo()), 11000) << "in other months the first day does not";
    EXPECT_EQ(cents(k.EndSaldo()), 17000);
    EXPECT_EQ(cents(k.EndSaldoBar()), 17000 + 1250);
    EXPECT_EQ(k.LastBookDate(), QDateTime(QDate(kYear, 2, 20), QTime(0, 0)));

    // a period without bookings keeps its first day (the newest booking before it lies earlier)
    TKIVOKasse other(m_dm.get());
    other.GetBalancePerDate(1600, 9, at(6, 1), at(6, 30));
    EXPECT_EQ(other.LastBookDate(), at(6, 1));

    // the secondary cash box
    pay(0, 1610, 88, 60, d(1, 10));
    pay(0, 1610, 88, -25, d(2, 10));
    pay(0, 1610, 88, 500, d(2, 11), 2);
    EXPECT_EQ(cents(k.GetSaldoNebenkasse(1610)), 3500);
    k.GetSaldoNebenkasseNachDatum(at(2, 1), at(2, 28));
    EXPECT_EQ(cents(k.StartSaldo()), 6000);
    EXPECT_EQ(cents(k.EndSaldo()), 3500);
    EXPECT_EQ(cents(k.EndSaldoBar()), 3500);
}

// The periods are ranges of moments: each row sits on the first or last second of a day, a month or a year.
TEST_F(Balances, RowsOnTheEdgesOfDaysMonthsAndYears)
{
    const int till = 6;
    const struct
    {
        const char *when;
        double amount;
    } rows[] = {{"2020-12-31 23:59:59", 1}, {"2021-01-01 00:00:00", 2},  {"2021-02-28 23:59:59", 4},
                {"2021-03-01 00:00:00", 8}, {"2021-03-15 00:00:00", 16}, {"2021-03-15 23:59:59", 32},
                {"2021-12-31 23:59:59", 64}, {"2022-01-01 00:00:00", 128}};
    for (const auto &r : rows)
        pay(till, 1600, 99, r.amount, QString::fromLatin1(r.when));
    receipt(till, 1, 0.25, 9, QStringLiteral("2020-12-31 23:59:59"));
    receipt(till, 1, 0.5, 9, QStringLiteral("2021-01-01 00:00:00"));
    receipt(till, 1, 1, 9, QStringLiteral("2021-12-31 23:59:59"));
    receipt(till, 1, 2, 9, QStringLiteral("2022-01-01 00:00:00"));

    struct Case
    {
        QDate from, to;
        double start, end, endBar;
    };
    const Case periods[] = {
        {QDate(2021, 1, 1), QDate(2021, 1, 31), 2, 2, 2.5},       // January: its first day belongs to the start
        {QDate(2021, 2, 1), QDate(2021, 2, 28), 2, 6, 6},         // the last second of February
        {QDate(2021, 3, 1), QDate(2021, 3, 31), 6, 62, 62},       // the first second of March is not before it
        {QDate(2021, 3, 15), QDate(2021, 3, 15), 14, 62, 62},     // one day, both its edges
        {QDate(2021, 3, 16), QDate(2021, 12, 31), 62, 126, 127},  // the last second of the year
        {QDate(2022, 1, 1), QDate(2022, 1, 31), 128, 128, 130},   // the new year starts from nothing
        {QDate(2021, 12, 1), QDate(2022, 1, 31), 62, 128, 131},   // across the turn of the year
    };
    TKIVOKasse k(m_dm.get());
    for (const Case &c : periods) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        k.GetBalancePerDate(1600, till, QDateTime(c.from, QTime(0, 0)), QDateTime(c.to, QTime(23, 59, 59)));
        EXPECT_EQ(cents(k.StartSaldo()), cents(c.start));
        EXPECT_EQ(cents(k.EndSaldo()), cents(c.end));
        EXPECT_EQ(cents(k.EndSaldoBar()), cents(c.endBar));
    }
    // the expected cash: the booking month (and the day after it), never past the year
    k.GetBalance(1600, till, at(2, 10));
    EXPECT_EQ(cents(k.Saldo()), 1400);
    k.GetBalance(1600, till, at(12, 10));
    EXPECT_EQ(cents(k.Saldo()), 12600);
    EXPECT_EQ(cents(k.BarKasse()), 150) << "the year's receipts, from its first to its last second";
}

TEST_F(Balances, PeriodTextsAndTheLastClosing)
{
    TKIVOKasse k(m_dm.get());
    EXPECT_EQ(k.GetPeriode(at(3, 1), at(3, 31)), QString::fromUtf8("März 2021"));
    EXPECT_EQ(k.GetPeriode(at(3, 15), QDateTime(QDate(2022, 4, 2), QTime())),
              QString::fromUtf8("März 2021 bis April 2022"));

    EXPECT_EQ(k.GetLastClosingCashDate(55), QDateTime(QDate(1899, 12, 30), QTime(0, 0))) << "the empty date";
    exec(QStringLiteral("INSERT INTO KASSE_ABSCHLUSS (KASSEN_ID, DATUM) VALUES (55, '2031-05-04 18:30:00'), (55, "
                        "'2031-05-05 19:00:00'), (56, '2031-06-01 10:00:00')"));
    EXPECT_EQ(k.GetLastClosingCashDate(55), QDateTime(QDate(2031, 5, 5), QTime(19, 0)));
}

} // namespace
