// The DSFinV-K export with the software TSE: a transaction recorded by the data module is exported in
// transactions_tse.csv under its receipt's BON_ID, and the after-closing export and the dialog's transaction export
// write TAR files that tar lists.
#include "office/dsfinvk/dsfinvkjobs.h"
#include "office/dsfinvk/dsfinvktse.h"
#include "tests/core/dm1fixture.h"

#include <QFile>
#include <QProcess>

using namespace kivo;
using namespace kivo::office::dsfinvk;
using namespace kivo::test;

namespace {

// Runs the export with the software TSE instead of a fake. recordReceipt() has the data module
// sign a receipt and then adds the closing and journal rows that tie it to closing 8. The tests
// export from there, once through ExportAfterClosing and once through the TSE adapter alone, and
// let the tar program judge the result. Both also check that the data module holds no open TSE
// afterwards.
struct Screen : IDSFinVKScreen
{
    void ShowWait(const QString &) override {}
    void CloseWait() override {}
    void Error(const QString &Text) override { errors << Text; }
    void SetTSEStatus(const QString &Markup) override { errors << Markup; }
    QStringList errors;
};

// Returns an empty string when tar rejects the file, so a non-empty listing means a readable
// archive.
QString tarList(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("tar"), {QStringLiteral("-tvf"), file});
    p.waitForFinished();
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

class DsfinvkTse : public DataModuleRig
{
protected:
    void recordReceipt()
    {
        m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
        TTSEProzessDaten d;
        // Rates and gross amounts share their index: 11.90 at 19 percent and 5.35 at 7 percent.
        // The last amount is their sum, 17.25, which the journal row repeats as BSUMME.
        d.MwStSatz = {0, 19, 7, 0};
        d.Brutto = {0, 11.90, 5.35, 0, 17.25};
        m_dm->StartTransaction(32, 77);
        m_dm->FinishTransaction(77, 32, 1, d, QString(), ptBeleg, -1);
        s_db->exec(QStringLiteral("DELETE FROM KASSE_ABSCHLUSS"));
        s_db->exec(QStringLiteral("INSERT INTO KASSE_ABSCHLUSS (REC_ID, KASSEN_ID, LFD_NUMMER, DATUM) VALUES "
                                  "(8, 1, '3', NOW())"));
        // The TSE rows were written before the closing existed, so they are assigned to closing 8
        // afterwards.
        s_db->exec(QStringLiteral("UPDATE TSE_LOG SET Z_NR=8"));
        s_db->exec(QStringLiteral("INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, VRENUM, POS_TA_ID, KASSEN_ID, "
                                  "BSUMME, ZAHLART) VALUES (77, 3, 2, '1077', 8, 1, 17.25, 1)"));
    }
};

TEST_F(DsfinvkTse, AfterClosingWritesTheFilesAndTheTseTar)
{
    recordReceipt();
    AfterClosingSettings s;
    s.UseTSE = s.TSEDoExport = true;
    s.TSEMount = QStringLiteral("D");
    s.TSEExportVerzeichnis = s_dirs->path() + QStringLiteral("/tseexport");
    TDM1DSFinVKTse tse(*m_dm);
    Screen screen;
    QString folder;
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(ExportAfterClosing(m_dm->Connection, s, 8, 3, 1, screen, &tse, folder, now));
    EXPECT_TRUE(screen.errors.isEmpty()) << screen.errors.join(u'\n').toStdString();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 23) << files.join(u' ').toStdString(); // 22 DSFinV-K files and the TAR
    const QString tar =
        folder + QStringLiteral("/tse_export_") + now.toString(QStringLiteral("yyyy_MM_dd_hh_mm")) + u".tar"_qs;
    const QString listing = tarList(tar);
    EXPECT_TRUE(listing.contains(u".log"_qs)) << listing.toStdString();
    EXPECT_EQ(m_dm->TSE(), nullptr);

    // The TSE transaction appears under the receipt's BON_ID with its number, counter and signature.
    QFile f(folder + QStringLiteral("/transactions_tse.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Splitting at LF gives an empty last element after the final line end, so one transaction
    // makes three elements.
    ASSERT_EQ(lines.size(), 3); // header, one transaction, nothing after the last CR LF
    const QList<QByteArray> fields = lines[1].trimmed().split(';');
    EXPECT_EQ(fields[3], "\"77\"");
    const QByteArray hexSig = scalar(QStringLiteral("SELECT TSE_TA_SIG FROM TSE_LOG WHERE TYP_FLAG='E'")).toByteArray();
    // Field 10 is quoted Base64 and the database keeps hexadecimal text, so both are decoded and
    // compared as bytes.
    EXPECT_EQ(QByteArray::fromBase64(fields[10].mid(1, fields[10].size() - 2)), QByteArray::fromHex(hexSig));
    EXPECT_FALSE(hexSig.isEmpty());
}

TEST_F(DsfinvkTse, TheDialogsTransactionExportAndAnUnreachableTse)
{
    recordReceipt();
    // The closing id selects the transactions here, so the two dates stay empty.
    const TSERange r = ReadTSERange(m_dm->Connection, m_dm->GetKassenId(), true, 8, QDate(), QDate());
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.ClientId, u"KASSE1M1"_qs);
    TDM1DSFinVKTse tse(*m_dm);
    int code = 0;
    QString message;
    const QString file = s_dirs->path() + QStringLiteral("/tse_export_transaction.tar");
    ASSERT_TRUE(tse.ExportTransactions(u"D"_qs, r.ClientId, r.Von, r.Bis, file, code, message))
        << message.toStdString();
    EXPECT_FALSE(tarList(file).isEmpty());
    // recordReceipt() sets up a TSE at D, not at Q, so the export must fail with a code and a
    // message.
    EXPECT_FALSE(tse.ExportAll(u"Q"_qs, file + u"2"_qs, code, message));
    EXPECT_NE(code, 0);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(m_dm->TSE(), nullptr);
}

} // namespace
