#pragma once
// Fixture of the closing and export tests: a clean till 1 with a fresh software TSE, and one business day booked
// by the booking engine: receipts in cash and by card at both rates, one cancelled, an abort, a training receipt,
// a back-office invoice paid at the till in cash and by card, cash-book bookings and the opening balance.
#include "tests/fiscal/kassefixture.h"

#include "office/closing/kivoclosing.h"

#include <memory>

namespace kivo::test {

class ClosingDayTest : public KasseTest
{
protected:
    void SetUp() override
    {
        // every test closes its own day from a clean till and a fresh TSE
        QDir(s_tse->folder(QStringLiteral("D"))).removeRecursively();
        s_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
        for (const char *t : {"KASSE_ABSCHLUSS", "KASSE_ABSCHLUSS_POS", "KASSE_ABSCHLUSS_TSE", "TSE_LOG"})
            exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        exec(QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID IN (SELECT REC_ID FROM JOURNAL WHERE "
                            "QUELLE IN (3,4,5,13))"));
        exec(QStringLiteral("DELETE FROM JOURNAL WHERE QUELLE IN (3,4,5,13)"));
        exec(QStringLiteral("DELETE FROM ZAHLUNGEN"));
        exec(QStringLiteral("DROP TRIGGER IF EXISTS CLOSING_FAULT"));
        KasseTest::SetUp();
        // the till's settings as the main window loads them (cash account, till serial number)
        m_settings->Init();
        m_settings->SetTSETimePin(QString::fromLatin1(kTseTimePin));
    }

    // Books one till receipt of gross lines, paid by kind payment.
    qint32 receipt(const QList<Line> &lines, qint32 payment, double payed = 0)
    {
        const qint32 id = makeReceipt(lines);
        EXPECT_FALSE(book(id, payment, payed).isEmpty()) << m_dialog.texts.join(u'\n').toStdString();
        return id;
    }
    // A back-office invoice of 100.00 at 19 % with one line, paid at the till as the sales screen pays it: 60.00
    // in cash, 40.00 by card. The ids of the two payments in payments.
    qint32 invoice(QList<qint32> *payments = nullptr)
    {
        const qint32 doc = insertId(QStringLiteral(
            "INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, ADDR_ID, VRENUM, RDATUM, KBDATUM, STADIUM, KASSEN_ID, "
            "BRUTTO_FLAG, BSUMME, BSUMME_1, NSUMME, NSUMME_1, MSUMME, MSUMME_1, MWST_1, MWST_2, GEGENKONTO, "
            "KUN_NAME1, WAEHRUNG, MA_ID) VALUES (3, 0, 1, 'RE-500', NOW(), NOW(), 2, 1, 'Y', 100, 100, 84.03, 84.03, "
            "15.97, 15.97, 19, 7, 8400, 'Max Mustermann', '€', 2)"));
        exec(QStringLiteral(
                 "INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, POSITION, TOP_POS_ID, ARTIKELTYP, ARTIKEL_ID, "
                 "MENGE, EPREIS, GPREIS, STEUER_CODE, WARENGRUPPE, BRUTTO_FLAG) VALUES (%1, 3, 1, -1, 'N', 1, "
                 "1, 100, 100, 1, 1, 'Y')")
                 .arg(doc));
        TKIVOKasse k(m_dm.get());
        k.UpdateOpenInvoice();
        for (const auto &[kind, amount] : {std::pair{1, 60.0}, std::pair{6, 40.0}}) {
            m_dm->StartTransaction(3, doc);
            EXPECT_TRUE(k.PayInvoice(doc, kind, 1, amount, amount, 0, false)) << k.ErrorInfo().toStdString();
            if (payments)
                *payments << k.LastInsertId();
        }
        // what the sales screen marks on a document it was paid for
        exec(QStringLiteral("UPDATE JOURNAL SET BEZAHLT_KASSE='Y', KASSEN_ID=1, KBDATUM=NOW() WHERE REC_ID=%1")
                 .arg(doc));
        return doc;
    }
    // A manual cash-book booking of the till's cash account.
    static void cashBook(int kind, double amount, double rate)
    {
        exec(QStringLiteral("INSERT INTO ZAHLUNGEN (QUELLE, SUB_QUELLE, FIBU_KTO, KASSEN_ID, DATUM, ERSTELLT_AM, "
                            "BETRAG, MWST, STORNO, KA_ID) VALUES (99, %1, 1600, 1, NOW(), NOW(), %2, %3, 0, -1)")
                 .arg(kind)
                 .arg(amount)
                 .arg(rate));
    }

    // The day of every test that needs one.
    struct Day
    {
        qint32 a, b, c, cancelling, abort, training, doc;
        QList<qint32> docPayments; // cash, card
    };
    Day bookDay()
    {
        Day d{};
        // A: cash, lines at both rates, the 19 % line with a 10 % discount of 1.19
        QList<qint32> lines;
        d.a = makeReceipt({{.price = 11.90, .code = 1}, {.price = 5.35, .code = 2}}, {}, &lines);
        exec(QStringLiteral("UPDATE JOURNALPOS SET RABATT=10, G_RABATT_BETRAG=1.19 WHERE REC_ID=%1").arg(lines[0]));
        EXPECT_FALSE(book(d.a, 1, 20).isEmpty());
        d.b = receipt({{.price = 23.80, .code = 1}}, 6);
        d.c = receipt({{.price = 10.70, .code = 2}}, 1);
        {
            TKIVOKasse k(m_dm.get());
            k.SetRecordId(d.c);
            d.cancelling = k.CancelReceipt(false);
            EXPECT_GT(d.cancelling, 0);
        }
        d.abort = makeReceipt({{.price = 5.00, .code = 1}});
        m_dm->StartTransaction(32, d.abort);
        {
            TKIVOKasse k(m_dm.get());
            k.StornoReceipt(d.abort, 1, QStringLiteral("Abbruch"));
        }
        m_dm->SetTrainingsmodus(true);
        d.training = receipt({{.price = 3.00, .code = 1}}, 1);
        m_dm->SetTrainingsmodus(false);
        d.doc = invoice(&d.docPayments);
        cashBook(0, -50, 19); // withdrawal
        cashBook(3, 100, 0);  // private deposit
        m_dm->AnfangsbestandTSE(200);
        return d;
    }

    std::unique_ptr<TKIVOClosing> closing()
    {
        auto c = std::make_unique<TKIVOClosing>(*m_dm);
        c->FFromDate = QDateTime(QDate::currentDate(), QTime(0, 0));
        c->FToDate = QDateTime::currentDateTime();
        c->FBookDate = c->FToDate;
        return c;
    }
};

} // namespace kivo::test
