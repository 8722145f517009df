// The DSFinV-K export of a real Z closing: receipts booked, cancelled, aborted and trained by the booking engine
// with the software TSE, cash-book bookings and the opening balance, closed by the closing chain, whose
// after-closing export writes the closing's folder. The files are read back and checked against each other.
#include "tests/fiscal/kassefixture.h"

#include "office/closing/kivoclosing.h"
#include "office/dsfinvk/dsfinvkclosingexport.h"
#include "office/dsfinvk/dsfinvktables.h"

#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QSet>

using namespace kivo;
using namespace kivo::test;

namespace {

QList<QList<QByteArray>> csvRows(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QList<QList<QByteArray>> out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            out << lines[i].chopped(1).split(';');
    return out;
}
QByteArray unq(const QByteArray &f)
{
    return f.startsWith('"') ? f.mid(1, f.size() - 2) : f;
}
qint64 cents(const QByteArray &f)
{
    return qRound64(QByteArray(f).replace(',', '.').toDouble() * 100);
}

class DsfinvkClosing : public KasseTest
{
protected:
    void SetUp() override
    {
        QDir(s_tse->folder(QStringLiteral("D"))).removeRecursively();
        s_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
        for (const char *t : {"KASSE_ABSCHLUSS", "KASSE_ABSCHLUSS_POS", "KASSE_ABSCHLUSS_TSE", "TSE_LOG", "ZAHLUNGEN"})
            exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        exec(QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID IN (SELECT REC_ID FROM JOURNAL WHERE "
                            "QUELLE IN (3,4,5,13))"));
        exec(QStringLiteral("DELETE FROM JOURNAL WHERE QUELLE IN (3,4,5,13)"));
        KasseTest::SetUp();
        m_settings->Init();
        m_settings->SetTSETimePin(QString::fromLatin1(kTseTimePin));
        m_settings->SetUseTSE(true);
        ASSERT_TRUE(m_settings->SetTSEDoExport(true));
        ASSERT_TRUE(m_settings->SetTSEExportVerzeichnis(s_dirs->path() + QStringLiteral("/dsfinvk")));
    }
};

TEST_F(DsfinvkClosing, AClosedDayIsExportedWithItsTseTar)
{
    // a day: cash and card receipts at both rates, one cancelled, one aborted, a training receipt, cash-book
    // bookings and the opening balance
    m_dm->AnfangsbestandTSE(200);
    const qint32 a = makeReceipt({{.price = 11.90, .code = 1}, {.price = 5.35, .code = 2}});
    ASSERT_FALSE(book(a, 1, 20).isEmpty()) << m_dialog.texts.join(u'\n').toStdString();
    const qint32 b = makeReceipt({{.price = 23.80, .code = 1}});
    ASSERT_FALSE(book(b, 6).isEmpty());
    const qint32 c = makeReceipt({{.price = 10.70, .code = 2}});
    ASSERT_FALSE(book(c, 1).isEmpty());
    qint32 cancelling = 0;
    {
        TKIVOKasse k(m_dm.get());
        k.SetRecordId(c);
        cancelling = k.CancelReceipt(false);
        ASSERT_GT(cancelling, 0);
    }
    const qint32 abort = makeReceipt({{.price = 5.00, .code = 1}});
    m_dm->StartTransaction(32, abort);
    {
        TKIVOKasse k(m_dm.get());
        k.StornoReceipt(abort, 1, QStringLiteral("Abbruch"));
    }
    exec(QStringLiteral("INSERT INTO ZAHLUNGEN (QUELLE, SUB_QUELLE, FIBU_KTO, KASSEN_ID, DATUM, ERSTELLT_AM, BETRAG, "
                        "MWST, STORNO, KA_ID, VERW_ZWECK) VALUES (99, 0, 1600, 1, NOW(), NOW(), -50, 19, 0, -1, "
                        "'Porto')"));

    office::dsfinvk::TDSFinVKClosingExport exporter(*m_dm);
    TKIVOClosing closing(*m_dm);
    closing.FFromDate = QDateTime(QDate::currentDate(), QTime(0, 0));
    closing.FToDate = QDateTime::currentDateTime();
    closing.FBookDate = closing.FToDate;
    closing.Export = &exporter;
    m_dialog.texts.clear();
    ASSERT_TRUE(closing.RunClosing()) << m_dialog.texts.join(u'\n').toStdString();
    EXPECT_TRUE(m_dialog.texts.isEmpty()) << m_dialog.texts.join(u'\n').toStdString();

    const QString folder = exporter.ExportDirectory;
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 23) << folder.toStdString() << ": " << files.join(u' ').toStdString();
    const QString tar = QDir(folder).filePath(files.filter(u".tar"_qs).value(0));
    QProcess p;
    p.start(u"tar"_qs, {u"-tvf"_qs, tar});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().contains(".log"));
    QProcess x;
    x.start(u"xmllint"_qs, {u"--valid"_qs, u"--noout"_qs, folder + u"/index.xml"_qs});
    ASSERT_TRUE(x.waitForFinished());
    EXPECT_EQ(x.exitCode(), 0) << x.readAllStandardError().toStdString();

    auto rows = [&folder](const char *name) { return csvRows(folder + u'/' + QLatin1String(name)); };
    // every BON_ID of the child files is a transaction; every transaction has its TSE row under the same id
    QSet<QByteArray> bons, tseBons;
    for (const auto &r : rows("transactions.csv"))
        bons << unq(r[3]);
    for (const auto &r : rows("transactions_tse.csv"))
        tseBons << unq(r[3]);
    for (const qint32 id : {a, b, c, cancelling, abort})
        EXPECT_TRUE(bons.contains(QByteArray::number(id))) << id;
    for (const char *child :
         {"lines.csv", "lines_vat.csv", "itemamounts.csv", "transactions_vat.csv", "datapayment.csv", "references.csv"})
        for (const auto &r : rows(child))
            EXPECT_TRUE(bons.contains(unq(r[3]))) << child << " " << r[3].toStdString();
    for (const qint32 id : {a, b, c, cancelling, abort})
        EXPECT_TRUE(tseBons.contains(QByteArray::number(id))) << id;
    // the cash-book booking made without a TSE transaction still has its header
    const QByteArray booking =
        'Z' + value(QStringLiteral("SELECT REC_ID FROM ZAHLUNGEN WHERE QUELLE=99")).toByteArray();
    EXPECT_TRUE(bons.contains(booking));
    // line VAT per receipt equals the receipt's VAT lines
    QMap<QByteArray, qint64> perLine, perHead;
    for (const auto &r : rows("lines_vat.csv"))
        perLine[unq(r[3])] += cents(r[6]);
    for (const auto &r : rows("transactions_vat.csv"))
        perHead[unq(r[3])] += cents(r[5]);
    for (const qint32 id : {a, b, c, cancelling})
        EXPECT_EQ(perLine.value(QByteArray::number(id)), perHead.value(QByteArray::number(id))) << id;
    // the payment kinds add up to the closing's payments and the cash kind to its cash payments, the cash-book
    // booking included
    const auto master = rows("cashpointclosing.csv");
    ASSERT_EQ(master.size(), 1);
    qint64 paid = 0, cash = 0;
    for (const auto &r : rows("payment.csv")) {
        paid += cents(r[5]);
        if (unq(r[3]) == "Bar")
            cash += cents(r[5]);
    }
    EXPECT_EQ(paid, cents(master[0][14]));
    EXPECT_EQ(cash, cents(master[0][15]));
    // the cancelling receipt names the receipt it cancels
    bool referenced = false;
    for (const auto &r : rows("references.csv"))
        referenced |= unq(r[3]) == QByteArray::number(cancelling) && unq(r[10]) == QByteArray::number(c);
    EXPECT_TRUE(referenced);
    // the TSE's signature of receipt a, Base64 of the bytes the TSE_LOG row keeps as hexadecimal text
    const QByteArray hex =
        value(
            QStringLiteral("SELECT TSE_TA_SIG FROM TSE_LOG WHERE TYP_FLAG='E' AND JOURNAL_ID=%1 AND QUELLE=32").arg(a))
            .toByteArray();
    bool signatureFound = false;
    for (const auto &r : rows("transactions_tse.csv"))
        if (unq(r[3]) == QByteArray::number(a))
            signatureFound = QByteArray::fromBase64(unq(r[10])) == QByteArray::fromHex(hex) && !hex.isEmpty();
    EXPECT_TRUE(signatureFound);
}

} // namespace
