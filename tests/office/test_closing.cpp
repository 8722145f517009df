// The Z closing against the private server with the software TSE: a day of receipts booked, cancelled, aborted
// and trained by the booking engine, a document paid with two payment kinds, cash-book bookings and an opening
// balance, closed once. Checked: the detail rows as a table, the German rows, the master data and TSE data, the
// cash-takings row, the marks, an immediate second closing, a TSE that cannot be reached and a failure in the
// middle of the chain that leaves nothing behind.
#include "tests/office/closingday.h"

#include "office/closing/kivoclosing.h"
#include "office/frmkassenabschluss.h"
#include "ui/vexabutton.h"

#include "core/dsfinvkvat.h"
#include "fiscal/tse/wormstore.h"

using namespace kivo;
using namespace kivo::test;

namespace {

// Takes the place of the real export and keeps what the closing hands over, so that a test can
// compare the id and the payment total afterwards. The count function has to be set before a
// closing runs, because ExportAfterClosing calls it without a check and an empty std::function
// throws.
class RecordingExport : public IClosingExport
{
public:
    // Returns true, so the closing sees a successful export. The number of header rows is read
    // while the call is still running: 1 means that the closing is already visible, 0 that it is
    // not.
    bool ExportAfterClosing(qint32 ClosingId, const TKasseTSE &TSE) override
    {
        closings << ClosingId;
        payments = TSE.Z_SE_Zahlungen;
        // the export runs after the commit: another session sees the closing
        committed = count(ClosingId);
        return true;
    }
    std::function<int(qint32)> count;
    QList<qint32> closings;
    double payments = 0;
    int committed = 0;
};

// Keeps the closing ids in the order of printing. An empty list shows that a failed run printed
// nothing, a list of one that the repeated run printed once.
class RecordingPrint : public IClosingPrint
{
public:
    void PrintClosing(qint32 ClosingId) override { printed << ClosingId; }
    QList<qint32> printed;
};

// Adds a readable form of the detail rows to the shared closing-day fixture. A whole closing then
// compares as one text, and a mismatch shows the differing row beside its neighbours.
class Closing : public ClosingDayTest
{
protected:
    // The detail rows of a closing, one text per row: QUELLE/SUB_QUELLE, ZAHLART, ZAEHLER, then cents of gross at
    // codes 1 and 2, the gross total, VAT total and payment sum, and the STEUER_CODE.
    static QStringList rows(qint32 closing, const QString &where = QStringLiteral("1=1"))
    {
        QSqlDatabase c = s_db->connection();
        QSqlQuery q(c);
        // The amounts become whole cents in the database, so 51.75 reads as 5175 and no binary
        // fraction enters the comparison. CONCAT gives NULL as soon as one column is NULL, which
        // would show here as an empty line. Sorting by REC_ID makes the order of insertion part of
        // what is compared. The where text goes into the SQL as it stands.
        EXPECT_TRUE(
            q.exec(QStringLiteral("SELECT CONCAT(QUELLE, '/', SUB_QUELLE, ' z', ZAHLART, ' n', ZAEHLER, ' b1 ', "
                                  "ROUND(BSUMME_1*100), ' b2 ', ROUND(BSUMME_2*100), ' b ', ROUND(BSUMME*100), "
                                  "' m ', ROUND(MSUMME*100), ' zs ', ROUND(ZAHLSUMME*100), ' k', STEUER_CODE) "
                                  "FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=%1 AND %2 ORDER BY REC_ID")
                       .arg(closing)
                       .arg(where)));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    static QString join(const QStringList &l) { return l.join(u'\n'); }
};

TEST_F(Closing, ADayIsClosedIntoItsRowsInTheirOrder)
{
    // In cash, A and C bring 27.95, C's cancellation takes 10.70, the document brings 60.00 and
    // the cash book 50.00, together 127.25. By card come 23.80 and 40.00. The totals expected
    // below are sums of these.
    const Day d = bookDay();
    // Booking the day may leave messages of its own. They are dropped here so that the later check
    // for an empty list speaks of the closing alone.
    m_dialog.texts.clear();
    RecordingExport exporter;
    exporter.count = [](qint32 id) {
        return count(QStringLiteral("SELECT COUNT(*) FROM KASSE_ABSCHLUSS WHERE REC_ID=%1").arg(id));
    };
    // Read before the closing, because the closing draws this number. The header has to carry it,
    // and the second closing has to carry the next one.
    const qint64 zNumber = nextNumber(1, "POS\\\\REPORTNUMBER");
    auto c = closing();
    c->Export = &exporter;
    ASSERT_TRUE(c->RunClosing()) << m_dialog.texts.join(u'\n').toStdString();
    EXPECT_TRUE(m_dialog.texts.isEmpty()) << m_dialog.texts.join(u'\n').toStdString();
    // This is the REC_ID of the header row, not the printed Z number. The detail rows refer to it
    // as ABSCHLUSS_ID, the TSE rows as Z_NR, payments as KA_ID and receipts as POS_TA_ID.
    const qint32 id = c->FLastInsertId;
    ASSERT_GT(id, 0);

    // the header
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', KASSEN_ID, MA_ID, LFD_NUMMER, ERSTELLT_NAME) FROM "
                                  "KASSE_ABSCHLUSS WHERE REC_ID=%1")
                       .arg(id)),
              QStringLiteral("1|1|%1|Klaus Becker").arg(zNumber));
    EXPECT_EQ(c->FRecordNumber, QString::number(zNumber));

    // every detail row in the fixed order
    const QStringList expected = {
        // sales (A, B, C), the document's sale, the cancelling receipt, abort, training
        u"1/0 z0 n3 b1 3570 b2 1605 b 5175 m 675 zs 5175 k0"_s,
        u"1/3 z0 n1 b1 10000 b2 0 b 10000 m 1597 zs 10000 k0"_s,
        u"2/0 z0 n1 b1 0 b2 -1070 b -1070 m -70 zs -1070 k0"_s,
        u"22/0 z0 n1 b1 500 b2 0 b 500 m 80 zs 500 k0"_s,
        u"23/0 z0 n1 b1 300 b2 0 b 300 m 48 zs 300 k0"_s,
        // payments of receipts, then of the document by kind
        u"3/0 z1 n2 b1 1190 b2 1605 b 2795 m 295 zs 2795 k0"_s,
        u"3/0 z6 n1 b1 2380 b2 0 b 2380 m 380 zs 2380 k0"_s,
        u"3/3 z1 n1 b1 10000 b2 0 b 10000 m 1597 zs 6000 k0"_s,
        u"3/3 z6 n1 b1 10000 b2 0 b 10000 m 1597 zs 4000 k0"_s,
        u"4/0 z1 n1 b1 0 b2 -1070 b -1070 m -70 zs -1070 k0"_s,
        // product groups, employees; the document's lines once although it was paid twice
        // A, C and C's cancellation
        u"6/0 z1 n2 b1 0 b2 0 b 1725 m 0 zs 0 k0"_s,
        u"6/0 z6 n1 b1 0 b2 0 b 2380 m 0 zs 0 k0"_s,
        u"6/3 z1 n1 b1 0 b2 0 b 10000 m 0 zs 0 k0"_s,
        u"7/0 z0 n4 b1 0 b2 0 b 5175 m 0 zs 0 k0"_s,
        u"7/0 z0 n-1 b1 0 b2 0 b -1070 m 0 zs 0 k0"_s,
        u"7/3 z0 n1 b1 0 b2 0 b 10000 m 0 zs 0 k0"_s,
        // cash book, opening balance
        u"11/0 z1 n0 b1 0 b2 0 b 5000 m 0 zs 5000 k0"_s,
        u"12/0 z1 n0 b1 0 b2 0 b 20000 m 0 zs 0 k0"_s,
        // German rows: turnover per key, receivables, the percentage discount, cash movements, payment totals
        u"30/0 z0 n0 b1 0 b2 0 b 3570 m 570 zs 0 k1"_s,
        u"30/0 z0 n0 b1 0 b2 0 b 535 m 35 zs 0 k2"_s,
        u"31/3 z0 n0 b1 10000 b2 0 b 10000 m 1597 zs 10000 k7"_s,
        u"32/1 z0 n0 b1 0 b2 0 b 119 m 19 zs 0 k1"_s,
        u"41/0 z1 n0 b1 0 b2 0 b -5000 m -798 zs -5000 k1"_s,
        u"44/3 z1 n0 b1 0 b2 0 b 10000 m 0 zs 10000 k5"_s,
        // (cash: the receipts, the document, the cash book and the opening balance of the closing's TSE rows)
        u"50/0 z1 n0 b1 0 b2 0 b 0 m 0 zs 32725 k0"_s,
        u"53/0 z6 n0 b1 0 b2 0 b 0 m 0 zs 6380 k0"_s,
        // totals of all kinds, cash totals, cash balance
        u"18/0 z0 n0 b1 -1070 b2 5000 b 19105 m 0 zs 0 k0"_s,
        u"19/0 z0 n0 b1 -1070 b2 5000 b 12725 m 0 zs 0 k0"_s,
    };
    // Row 18 holds 51.75 - 10.70 + 100.00 + 50.00 = 191.05 and row 19 its cash part, 127.25. Row
    // 50 adds the opening balance of 200.00 to that and gives 327.25, while row 53 holds the card
    // payments, 23.80 + 40.00 = 63.80. Row 99 is left out here and only counted in the next check.
    QStringList actual = rows(id, QStringLiteral("QUELLE<>99"));
    EXPECT_EQ(join(actual), join(expected));
    EXPECT_EQ(rows(id, QStringLiteral("QUELLE=99")).size(), 1);

    // numbers as text minimum and maximum, per-code net and VAT of the sales row
    const QString a = journal(d.a, "VRENUM"), b = journal(d.b, "VRENUM"), cc = journal(d.c, "VRENUM");
    QStringList numbers{a, b, cc};
    std::sort(numbers.begin(), numbers.end());
    // The net sums follow from the gross sums per code: 35.70 at 19 % is 30.00 net and 5.70 VAT,
    // 16.05 at 7 % is 15.00 net and 1.05 VAT. The cancellation is not subtracted here, as it has
    // its own row with QUELLE 2.
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', BELEG_VON, BELEG_BIS, ROUND(NSUMME_1*100), "
                                  "ROUND(NSUMME_2*100), ROUND(MSUMME_1*100), ROUND(MSUMME_2*100), MWST_1, MWST_2) FROM "
                                  "KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=%1 AND QUELLE=1 AND SUB_QUELLE=0")
                       .arg(id)),
              numbers.first() + u'|' + numbers.last() + QStringLiteral("|3000|1500|570|105|19|7"));
    // The document of 100.00 gives 100.00 / 1.19 = 84.03 net. The row carries the full amount
    // under the first payment kind, although only 60.00 of it was paid in cash.
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', ZAHLART_TEXT, WARENGRUPPE, ROUND(NSUMME*100)) FROM "
                                  "KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=%1 AND QUELLE=6 AND SUB_QUELLE=3")
                       .arg(id)),
              QStringLiteral("Bar|1|8403"));

    // the fiscal master data and the TSE's data
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', Z_KASSE_ID, ROUND(Z_SE_ZAHLUNGEN*100), "
                                  "ROUND(Z_SE_BARZAHLUNGEN*100), TAXONOMIE_VERSION, KASSE_SW_BRAND, "
                                  "KASSE_BASISWAEH_CODE, KEINE_UST_ZUORDNUNG, TSE_TA_FEHLER) FROM KASSE_ABSCHLUSS_TSE "
                                  "WHERE Z_NR=%1")
                       .arg(id)),
              QStringLiteral("1|39105|32725|2.2|KIVO-KASSE Pro|EUR|1|"));
    // The start id is the smallest id over two tables, so the lowest receipt or document is found
    // first and then compared with the lowest opening balance or cash-book row. Either table may
    // hold the smaller one.
    const qint32 lowest = count(QStringLiteral("SELECT MIN(REC_ID) FROM JOURNAL WHERE REC_ID IN (%1,%2,%3,%4,%5,%6,%7)")
                                    .arg(d.a)
                                    .arg(d.b)
                                    .arg(d.c)
                                    .arg(d.cancelling)
                                    .arg(d.abort)
                                    .arg(d.training)
                                    .arg(d.doc));
    EXPECT_EQ(text(QStringLiteral("SELECT Z_START_ID FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=%1").arg(id)).toInt(),
              std::min(lowest, count(QStringLiteral("SELECT MIN(REC_ID) FROM ZAHLUNGEN WHERE QUELLE IN (0,99)"))));
    {
        // The block ends this direct access to the TSE before the second closing starts further
        // down.
        WormStore tse(QStringLiteral("D"));
        const QString serial = tse.info().tseSerialNumber();
        EXPECT_EQ(text(QStringLiteral("SELECT TSE_SERIAL FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=%1").arg(id)), serial);
        // The TSE reports its public key as hexadecimal text, while the column holds the same
        // bytes in Base64. The key has to be decoded to bytes before it is encoded again; encoding
        // the hexadecimal text itself would give another value.
        EXPECT_EQ(text(QStringLiteral("SELECT TSE_PUBLIC_KEY FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=%1").arg(id)),
                  QString::fromLatin1(QByteArray::fromHex(tse.info().tsePublicKey().toLatin1()).toBase64()));
        // TSE_ID is the number the settings keep for this serial number, so the closing and the
        // settings have to agree on it.
        EXPECT_EQ(count(QStringLiteral("SELECT TSE_ID FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=%1").arg(id)),
                  m_settings->GetTSEIdentNummer(serial));
        EXPECT_FALSE(
            text(QStringLiteral("SELECT TSE_ZERTIFIKAT FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=%1").arg(id)).isEmpty());
    }

    // the cash takings in the cash book: A, C and C's cancellation, not the training receipt
    QStringList cash{a, cc, journal(d.cancelling, "VRENUM")};
    // The amount is 27.95 - 10.70 = 17.25, the receipts' cash alone. The document's 60.00 and the
    // cash-book bookings are not in it. The row carries the id of its own closing from the start,
    // so the next closing does not take it again.
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', FIBU_KTO, FIBU_GEGENKTO, JOURNAL_ID, BELEGNUM, "
                                  "ROUND(BETRAG*100), ERSTELLT_NAME, MA_ID, GEBUCHT, KASSEN_ID, KA_ID) FROM ZAHLUNGEN "
                                  "WHERE QUELLE=13")),
              QStringLiteral("1600|-1|-1|diverse|1725|chef|1|Y|1|%1").arg(id));
    const QString purpose = text(QStringLiteral("SELECT VERW_ZWECK FROM ZAHLUNGEN WHERE QUELLE=13"));
    EXPECT_TRUE(purpose.startsWith(QStringLiteral("Kassenabschluss Bareinnahmen Kasse 1\r\n3 Belege: ")))
        << purpose.toStdString();
    // The cancelling receipt has the last number of the three cash receipts, so the range in the
    // text ends with it. The lower end of the range is not compared here.
    EXPECT_TRUE(purpose.endsWith(QStringLiteral(" bis ") + journal(d.cancelling, "VRENUM"))) << purpose.toStdString();

    // the marks
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE QUELLE IN (3,4,5) AND POS_TA_ID<>%1").arg(id)),
              0);
    // Payments of receipts and documents and the cash-book rows carry the closing's id. A row
    // still at -1 would be taken a second time by the next closing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN WHERE QUELLE IN (3,99) AND KA_ID<>%1").arg(id)), 0);
    // This row keeps KA_ID -1, which is why the second closing below shows the same 200.00 again
    // in its row 12.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN WHERE QUELLE=0 AND KA_ID=-1")), 1)
        << "the opening balance stays open";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE Z_NR<>%1").arg(id)), 0);
    // Without this check the one before it would also pass on an empty log.
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG")), 0);

    // the export ran after the commit
    EXPECT_EQ(exporter.closings, QList<qint32>{id});
    EXPECT_EQ(exporter.committed, 1);
    EXPECT_EQ(cents(exporter.payments), 39105);

    // an immediate second closing takes none of the same rows
    auto second = closing();
    // With the marks set, only the opening balance is left to report. It appears in row 12 but not
    // in the totals of rows 18 and 19, which are written even when they are zero.
    ASSERT_TRUE(second->RunClosing()) << m_dialog.texts.join(u'\n').toStdString();
    EXPECT_EQ(second->FRecordNumber, QString::number(zNumber + 1));
    EXPECT_EQ(join(rows(second->FLastInsertId, QStringLiteral("QUELLE<>99"))),
              join({u"12/0 z1 n0 b1 0 b2 0 b 20000 m 0 zs 0 k0"_s, u"18/0 z0 n0 b1 0 b2 0 b 0 m 0 zs 0 k0"_s,
                    u"19/0 z0 n0 b1 0 b2 0 b 0 m 0 zs 0 k0"_s}));
    // A closing without new cash receipts adds no takings row to the cash book.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN WHERE QUELLE=13")), 1);
}

TEST_F(Closing, AFailureInTheMiddleLeavesNothing)
{
    const Day d = bookDay();
    Q_UNUSED(d);
    m_dialog.texts.clear();
    // The trigger refuses only the row with QUELLE 19. In the fixed order that row comes after the
    // sales, payments and German rows, so a good part of the closing is already written when the
    // error arrives and has to be rolled back.
    exec(QStringLiteral("CREATE TRIGGER CLOSING_FAULT BEFORE INSERT ON KASSE_ABSCHLUSS_POS FOR EACH ROW BEGIN IF "
                        "NEW.QUELLE=19 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='Platte voll'; END IF; END"));
    const qint64 zNumber = nextNumber(1, "POS\\\\REPORTNUMBER");
    RecordingExport exporter;
    // The function has to exist for the repeated run further down; its result is not looked at in
    // this test.
    exporter.count = [](qint32) { return 0; };
    TfrmKassenabschluss form(*m_dm);
    // The end of the period is taken after bookDay, so the bookings of the day lie before it.
    form.Closing.FToDate = QDateTime::currentDateTime();
    form.Closing.Export = &exporter;
    RecordingPrint printer;
    form.Printer = &printer;
    form.show();
    form.ProtocolReport(); // the count is done: "Kasse abschließen" is offered
    form.RunClosing();

    // One message only: the first failure ends the chain, and no later step reports an error of
    // its own.
    ASSERT_EQ(m_dialog.texts.size(), 1);
    EXPECT_TRUE(m_dialog.texts[0].startsWith(QStringLiteral("Fehler beim Anlegen der Bar-Kassensummen:")))
        << m_dialog.texts[0].toStdString();
    EXPECT_TRUE(m_dialog.texts[0].contains(QStringLiteral("Platte voll")));
    EXPECT_EQ(m_dialog.types.last(), peError);
    EXPECT_TRUE(form.btnLockCashier->isVisible()) << "the closing can be run again";
    EXPECT_TRUE(printer.printed.isEmpty());
    EXPECT_TRUE(exporter.closings.isEmpty());
    // The header row had an id before the failure. It has to be back at -1, or the form would
    // point to a closing that no longer exists.
    EXPECT_EQ(form.Closing.FLastInsertId, -1);
    for (const char *t : {"KASSE_ABSCHLUSS", "KASSE_ABSCHLUSS_POS", "KASSE_ABSCHLUSS_TSE"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(t))), 0) << t;
    // The marks on receipts, payments and log rows belong to the same transaction as the closing
    // rows. If they stayed, the next closing would pass over the whole day.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE POS_TA_ID<>-1")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN WHERE KA_ID<>-1")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZAHLUNGEN WHERE QUELLE=13")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE Z_NR<>-1")), 0);
    // The number range is rolled back as well, so the Z numbers stay without a gap.
    EXPECT_EQ(nextNumber(1, "POS\\\\REPORTNUMBER"), zNumber) << "no Z number drawn";

    // mended, the same button closes the day and prints it
    exec(QStringLiteral("DROP TRIGGER CLOSING_FAULT"));
    form.RunClosing();
    EXPECT_FALSE(form.btnLockCashier->isVisible());
    ASSERT_EQ(printer.printed.size(), 1);
    EXPECT_EQ(printer.printed[0], form.Closing.FLastInsertId);
    // The repeated run gets the number that the failed run had to give back.
    EXPECT_EQ(form.Closing.FRecordNumber, QString::number(zNumber));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE QUELLE IN (3,4,5) AND POS_TA_ID=-1")), 0);
}

TEST_F(Closing, ATseThatCannotBeReachedStillCompletesTheClosing)
{
    receipt({{.price = 11.90, .code = 1}}, 1);
    // The drive is changed only after the receipt is booked, so the receipt still has its TSE data
    // and the closing alone meets the missing TSE.
    ASSERT_TRUE(m_settings->SetTSEMount(QStringLiteral("Q"))); // no TSE behind drive Q
    m_dialog.texts.clear();
    auto c = closing();
    ASSERT_TRUE(c->RunClosing());
    const QString message = u"Laufwerk Q nicht verfügbar/keine TSE im Laufwerk Q vorhanden!"_s;
    EXPECT_EQ(m_dialog.texts, QStringList{message});
    EXPECT_EQ(m_window.tseStatus, u"<FONT color=\"clRed\">TSE nicht verfügbar!</FONT>"_s);
    // -1 stands for no TSE. The three text columns checked next stay NULL and are not filled with
    // empty texts.
    EXPECT_EQ(count(QStringLiteral("SELECT TSE_ID FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=%1").arg(c->FLastInsertId)), -1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=%1 AND TSE_SERIAL IS NULL AND "
                                   "TSE_PUBLIC_KEY IS NULL AND TSE_ZERTIFIKAT IS NULL")
                        .arg(c->FLastInsertId)),
              1);
    // The error text is kept with the closing in the database and not only shown to the user, so
    // the reason for the missing TSE data can be read later.
    EXPECT_EQ(text(QStringLiteral("SELECT TSE_TA_FEHLER FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=%1").arg(c->FLastInsertId)),
              EWormException(3).Message());
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE QUELLE=3 AND POS_TA_ID=%1").arg(c->FLastInsertId)), 1);
    EXPECT_EQ(m_dm->TSE(), nullptr) << "the TSE session is closed";
}

TEST_F(Closing, ARateChangeKeepsTheRatesApartAndAnExternalTerminalIsACardPayment)
{
    const qint32 before = receipt({{.price = 11.90, .code = 1}}, 1);
    // booked after a rate change: code 1 at 16 %, paid at the external card terminal
    const qint32 changed = makeReceipt({{.price = 11.60, .code = 1}});
    // The rate is changed between making and booking the receipt, so the booking already works
    // with 16 %: 11.60 / 1.16 = 10.00 net and 1.60 VAT.
    exec(QStringLiteral("UPDATE JOURNAL SET MWST_1=16 WHERE REC_ID=%1").arg(changed));
    ASSERT_FALSE(book(changed, 66).isEmpty());
    // the rate combinations follow each other by booking time: the old rate's receipt is the earlier one, also when
    // both were booked within the same second
    exec(QStringLiteral("UPDATE JOURNAL SET KBDATUM=KBDATUM - INTERVAL 2 SECOND WHERE REC_ID=%1").arg(before));
    // the cash count made for this closing (the counting dialog comes with a later change)
    const qint32 count = insertId(QStringLiteral(
        "INSERT INTO KASSE_PROTOKOLL (KASSEN_ID, ANFANG_BESTAND, ANFANG_DATUM, END_BESTAND, END_DATUM, END_MA_ID, "
        "END_NAME) VALUES (1, 11.90, NOW(), 11.50, NOW(), 1, 'Klaus Becker')"));
    auto c = closing();
    // With this id the closing writes the rows of the count and marks the count row as its own.
    // The expected stock of 11.90 lands in NSUMME and the counted 11.50 in BSUMME.
    c->FProtocolId = count;
    ASSERT_TRUE(c->RunClosing()) << m_dialog.texts.join(u'\n').toStdString();
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', ROUND(NSUMME*100), ROUND(BSUMME*100), MA_ID, MA_TEXT) FROM "
                                  "KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=%1 AND QUELLE=17")
                       .arg(c->FLastInsertId)),
              QStringLiteral("1190|1150|1|Klaus Becker"));
    EXPECT_EQ(text(QStringLiteral("SELECT CONCAT_WS('|', ROUND(NSUMME_0*100), ROUND(NSUMME_1*100)) FROM "
                                  "KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=%1 AND QUELLE=19")
                       .arg(c->FLastInsertId)),
              QStringLiteral("1190|1150"));
    EXPECT_EQ(number(QStringLiteral("SELECT KA_ID FROM KASSE_PROTOKOLL WHERE REC_ID=%1").arg(count)), c->FLastInsertId);
    const QString rates = QStringLiteral("QUELLE IN (1,30,50,53)");
    // Two rates under the same code give two sales rows and two turnover rows instead of one sum.
    // The sales rows stand in booking order, 19 % first, while the turnover rows stand the other
    // way round, with key 21 for 16 % before key 1.
    EXPECT_EQ(join(rows(c->FLastInsertId, rates)),
              join({u"1/0 z0 n1 b1 1190 b2 0 b 1190 m 190 zs 1190 k0"_s,
                    u"1/0 z0 n1 b1 1160 b2 0 b 1160 m 160 zs 1160 k0"_s,
                    u"30/0 z0 n0 b1 0 b2 0 b 1160 m 160 zs 0 k21"_s, u"30/0 z0 n0 b1 0 b2 0 b 1190 m 190 zs 0 k1"_s,
                    u"50/0 z1 n0 b1 0 b2 0 b 0 m 0 zs 1190 k0"_s, u"53/0 z66 n0 b1 0 b2 0 b 0 m 0 zs 1160 k0"_s}));
    EXPECT_EQ(text(QStringLiteral("SELECT GROUP_CONCAT(MWST_1 ORDER BY REC_ID) FROM KASSE_ABSCHLUSS_POS WHERE "
                                  "ABSCHLUSS_ID=%1 AND QUELLE=30")
                       .arg(c->FLastInsertId)),
              QStringLiteral("16,19"));
    // The external terminal counts as a payment like cash: 11.90 + 11.60 = 23.50.
    EXPECT_EQ(text(QStringLiteral("SELECT ROUND(Z_SE_ZAHLUNGEN*100) FROM KASSE_ABSCHLUSS_TSE WHERE Z_NR=%1")
                       .arg(c->FLastInsertId)),
              QStringLiteral("2350"));
}

TEST_F(Closing, APurchaseInvoicePaidInCashShowsNegativeSums)
{
    // The invoice is stored with positive sums, 25.21 + 4.79 = 30.00. The minus sign in the
    // closing rows comes from the closing, which treats QUELLE 5 as money going out.
    const qint32 doc = insertId(QStringLiteral(
        "INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, ADDR_ID, VRENUM, RDATUM, STADIUM, BRUTTO_FLAG, BSUMME, BSUMME_1, "
        "NSUMME, NSUMME_1, MSUMME, MSUMME_1, MWST_1, MWST_2, GEGENKONTO, KUN_NAME1, WAEHRUNG) VALUES (5, 0, 1, "
        "'EK-7', NOW(), 2, 'Y', 30, 30, 25.21, 25.21, 4.79, 4.79, 19, 7, 3400, 'Großhandel', '€')"));
    TKIVOKasse k(m_dm.get());
    k.UpdateOpenPurchase();
    m_dm->StartTransaction(5, doc);
    // The invoice is paid in full with a discount of 0.60. That discount returns below as row 32/6
    // with -0.60 and the VAT in it, 0.60 * 19 / 119 = 0.10.
    ASSERT_TRUE(k.PayInvoice(doc, 1, 1, 30, 30, 0.60, false)) << k.ErrorInfo().toStdString();
    // The closing takes documents by these columns, so the invoice has to be marked as paid at
    // till 1 with a booking time.
    exec(QStringLiteral("UPDATE JOURNAL SET BEZAHLT_KASSE='Y', KASSEN_ID=1, KBDATUM=NOW() WHERE REC_ID=%1").arg(doc));
    auto c = closing();
    ASSERT_TRUE(c->RunClosing()) << m_dialog.texts.join(u'\n').toStdString();
    EXPECT_EQ(join(rows(c->FLastInsertId, QStringLiteral("QUELLE IN (1,3,31,32)"))),
              join({u"1/5 z0 n1 b1 -3000 b2 0 b -3000 m -479 zs -3000 k0"_s,
                    u"3/5 z1 n1 b1 -3000 b2 0 b -3000 m -479 zs -3000 k0"_s,
                    u"31/5 z0 n0 b1 -3000 b2 0 b -3000 m -479 zs -3000 k7"_s,
                    u"32/6 z0 n0 b1 0 b2 0 b -60 m -10 zs 0 k1"_s}));
    EXPECT_EQ(number(QStringLiteral("SELECT KA_ID FROM ZAHLUNGEN WHERE JOURNAL_ID=%1").arg(doc)), c->FLastInsertId);
}

TEST_F(Closing, AClosingOfTheOldYearTakesOnlyThatYear)
{
    const qint32 old = receipt({{.price = 11.90, .code = 1}}, 1);
    const int lastYear = QDate::currentDate().year() - 1;
    // a day of last year that was not closed before New Year
    exec(QStringLiteral("UPDATE JOURNAL SET KBDATUM='%1-12-30 18:00:00', RDATUM=KBDATUM WHERE REC_ID=%2")
             .arg(lastYear)
             .arg(old));
    const qint32 current = receipt({{.price = 5.35, .code = 2}}, 1);
    auto c = closing();
    // These three values are what the closing page otherwise takes from the period it reads. The
    // flag limits the closing to the old year, so the receipt booked today has to stay open.
    c->FHasBookInOldYear = true;
    c->FFromDate = QDateTime(QDate(lastYear, 12, 30), QTime(0, 0));
    c->FToDate = QDateTime(QDate(lastYear, 12, 31), QTime(23, 59, 59));
    ASSERT_TRUE(c->RunClosing()) << m_dialog.texts.join(u'\n').toStdString();
    EXPECT_EQ(join(rows(c->FLastInsertId, QStringLiteral("QUELLE=1"))),
              u"1/0 z0 n1 b1 1190 b2 0 b 1190 m 190 zs 1190 k0"_s);
    EXPECT_EQ(number(QStringLiteral("SELECT POS_TA_ID FROM JOURNAL WHERE REC_ID=%1").arg(old)), c->FLastInsertId);
    EXPECT_EQ(number(QStringLiteral("SELECT POS_TA_ID FROM JOURNAL WHERE REC_ID=%1").arg(current)), -1);
    // The takings are dated at the end of the period and not at the time of the run, so they fall
    // into the year they belong to. The milliseconds come from the way Qt turns a date value into
    // text.
    EXPECT_EQ(text(QStringLiteral("SELECT DATUM FROM ZAHLUNGEN WHERE QUELLE=13")),
              QStringLiteral("%1-12-31T23:59:59.000").arg(lastYear));
    EXPECT_EQ(text(QStringLiteral("SELECT DATUM_BIS FROM KASSE_ABSCHLUSS_POS WHERE QUELLE=99")),
              QStringLiteral("%1-12-31T23:59:59.000").arg(lastYear));
}

TEST_F(Closing, AmountsAndRatesAreStoredAsDoubles)
{
    // a rate of 10.7 reads back as 10.7, not as a rounded float
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                                   "TABLE_NAME IN ('KASSE_ABSCHLUSS_POS','KASSE_ABSCHLUSS_TSE') AND (COLUMN_NAME LIKE "
                                   "'%SUMME%' OR COLUMN_NAME LIKE '%MWST%' OR COLUMN_NAME LIKE 'Z_SE_%') AND "
                                   "DATA_TYPE<>'double'")),
              0);
    // The negative closing id cannot meet a row of a real closing.
    exec(QStringLiteral("INSERT INTO KASSE_ABSCHLUSS_POS (ABSCHLUSS_ID, QUELLE, MWST_3) VALUES (-5, 30, 10.7)"));
    EXPECT_EQ(number(QStringLiteral("SELECT MWST_3 FROM KASSE_ABSCHLUSS_POS WHERE ABSCHLUSS_ID=-5")), 10.7);
}

TEST_F(Closing, NetFromGrossAndTheVatKeys)
{
    EXPECT_EQ(cents(NetFromGross(19, 119)), 10000);
    EXPECT_EQ(cents(NetFromGross(7, 10.70)), 1000);
    // Rates of zero and below give the gross amount back unchanged. As nothing is calculated, the
    // values can be compared exactly.
    EXPECT_EQ(NetFromGross(0, 12.34), 12.34);
    EXPECT_EQ(NetFromGross(-1, 5), 5);
    // the lookup walks one constant table, with no window shown: its 14 till rows, the first row of a rate wins
    EXPECT_EQ(std::count_if(UStSaetze.begin(), UStSaetze.end(), [](const TKIVOUst &k) { return k.InTillTable; }), 14);
    // The loop also visits rows outside the till table. For those the expected key is that of the
    // first till row with the same rate, or 7 if no till row has it.
    for (const TKIVOUst &k : UStSaetze) {
        const auto first = std::find_if(UStSaetze.begin(), UStSaetze.end(),
                                        [&](const TKIVOUst &o) { return o.InTillTable && o.Satz == k.Satz; });
        EXPECT_EQ(TDM1::GetUStSchluessel(k.Satz), first == UStSaetze.end() ? 7 : first->Schluessel) << k.Satz;
    }
    EXPECT_EQ(TDM1::GetUStSchluessel(8), 7);
}

} // namespace
