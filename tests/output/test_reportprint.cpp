// Report prints against the private server with the software TSE: the demo's templates stored in REGISTRY, a
// booked receipt printed to PDF and read back (text, pages, title, the QR code decoded to its QRCODE text), the
// report data as a table of field values, the journal's computed tables, the Z closing, the cash book and the
// print form's choices (form list, cancelling key, user values, printer fallback, watermark, company, rights).
#include "tests/fiscal/kassefixture.h"

#include "output/forms/frmprint.h"
#include "output/reportdata.h"
#include "platform/report/print/reportdesigner.h"
#include "platform/report/templatestore.h"
#include "tests/support/pdftools.h"
#include "ui/vexabutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QTreeWidget>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QSpinBox>
#include <QTimeZone>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

QString grabsDir()
{
    const QString d = QStringLiteral(KIVO_SOURCE_DIR "/build/grabs");
    QDir().mkpath(d);
    return d;
}

class ReportPrint : public KasseTest
{
protected:
    static void SetUpTestSuite()
    {
        KasseTest::SetUpTestSuite();
        // the demo's template of every report key
        QSqlDatabase c = s_db->connection();
        runSqlFile(c, dbFile(u"demo/60_reports.sql"_s));
    }
    void SetUp() override
    {
        // every test prints its own documents
        exec(u"DELETE FROM JOURNALPOS WHERE JOURNAL_ID IN (SELECT REC_ID FROM JOURNAL WHERE QUELLE IN (3,4,5,13))"_s);
        for (const char *t : {"DELETE FROM JOURNAL WHERE QUELLE IN (3,4,5,13)", "DELETE FROM ZAHLUNGEN", "DELETE FROM TSE_LOG"})
            exec(QString::fromLatin1(t));
        KasseTest::SetUp();
        m_dm->Clients->Settings.ActiveUserGroupId = 1; // all rights
        m_settings->Init();
        m_settings->SetTSETimePin(QString::fromLatin1(kTseTimePin));
        m_form = std::make_unique<TfrmPrint>(*m_dm);
        m_form->ExecDialog = [this](QDialog &d) {
            shown << d.objectName();
            if (onShown)
                onShown(d);
            return int(QDialog::Rejected);
        };
        m_pdf = m_dir.filePath(u"out.pdf"_s);
        m_form->PrintToFile = m_pdf;
    }
    void TearDown() override
    {
        m_form.reset();
        KasseTest::TearDown();
    }
    qint32 bookedReceipt(qint32 payment = 6)
    {
        const qint32 id = makeReceipt({{.price = 11.90, .code = 1, .text = "Tee"}, {.price = 5.35, .code = 2, .text = "Brezel"}});
        EXPECT_FALSE(book(id, payment, 20).isEmpty()) << m_dialog.texts.join(u'\n').toStdString();
        return id;
    }
    QString printed() const { return QFile::exists(m_pdf) ? pdfText(m_pdf) : QString(); }

    std::unique_ptr<TfrmPrint> m_form;
    QTemporaryDir m_dir;
    QString m_pdf;
    QStringList shown;
    std::function<void(QDialog &)> onShown;
};

TEST_F(ReportPrint, ABookedReceiptPrintsThroughItsTemplateWithTheQrCodeOfItsTseData)
{
    const qint32 id = bookedReceipt();
    const QString number = journal(id, "VRENUM");
    m_form->printReceipt(id, false, QString(), QString(), true, 1, false);
    ASSERT_TRUE(m_form->LastError.isEmpty()) << m_form->LastError.toStdString();
    const QString text = printed();
    for (const QString &s : {u"KIVO Test GmbH"_s, u"Tee"_s, u"Brezel"_s, u"11,90"_s, u"17,25 €"_s, u"EC-Karte"_s,
                             u"Bezahlt mit EC-Karte am"_s})
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(pdfInfo(m_pdf, u"Pages"_s), u"1"_s);
    EXPECT_EQ(pdfInfo(m_pdf, u"Title"_s), u"Kivo-Office Kassenbon Nr.: "_s + number);
    // the QR code holds the QRCODE text of the receipt's TSE data
    TKIVOReportData data(*m_dm);
    ASSERT_TRUE(data.OpenReceipt(id, false));
    const QString qr = data.qryTSE.FieldByName(u"QRCODE"_s).AsString();
    EXPECT_TRUE(qr.startsWith(u"V0;KASSE1M1;Kassenbeleg-V1;"_s)) << qr.toStdString();
    EXPECT_EQ(pdfQrCodes(m_pdf), QStringList{qr});
    // the company is back on the current one
    EXPECT_TRUE(m_dm->qryCompany.Active());
}

TEST_F(ReportPrint, FieldValuesAsTheTemplatesSeeThem)
{
    const qint32 id = bookedReceipt(6);
    // a line with three serial numbers
    exec(u"UPDATE JOURNALPOS SET SN_FLAG='Y' WHERE JOURNAL_ID=%1 AND BEZEICHNUNG='Tee'"_s.arg(id));
    const qint32 line = value(u"SELECT REC_ID FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND BEZEICHNUNG='Tee'"_s.arg(id)).toInt();
    for (const char *sn : {"A", "B", "C"}) {
        const qint32 s = newSerial(1, QString::fromLatin1(sn));
        exec(u"INSERT INTO JOURNALPOS_SERNUM (QUELLE, JOURNAL_ID, JOURNALPOS_ID, ARTIKEL_ID, SNUM_ID) VALUES (3, %1, %2, 1, %3)"_s
                 .arg(id).arg(line).arg(s));
    }
    exec(u"UPDATE JOURNALPOS SET ARTIKEL_ID=1 WHERE REC_ID=%1"_s.arg(line));
    exec(u"UPDATE JOURNAL SET AUTOZAHLDAT='2026-03-01 10:15:00' WHERE REC_ID=%1"_s.arg(id));
    TKIVOReportData data(*m_dm);
    ASSERT_TRUE(data.OpenReceipt(id, false));
    report::TReportPipeline &lines = *data.Pipeline(u"BonPositionen"_s);
    report::TReportPipeline &head = *data.Pipeline(u"BonKopf"_s);
    report::TReportPipeline &serials = *data.Pipeline(u"Seriennummern"_s);
    report::TReportPipeline &tse = *data.Pipeline(u"TSEDaten"_s);
    lines.First();
    EXPECT_EQ(lines.FieldValue(u"BEZEICHNUNG"_s).toString(), u"Tee"_s);
    EXPECT_EQ(lines.FieldValue(u"MWSTPROZ"_s).toDouble(), 19);
    EXPECT_EQ(lines.FieldValue(u"SERIENNUMMERN"_s).toString(), u"A, B, C"_s);
    serials.First();
    EXPECT_FALSE(serials.Eof());
    EXPECT_EQ(serials.FieldValue(u"Seriennummer"_s).toString(), u"A, B, C"_s);
    lines.Next();
    EXPECT_EQ(lines.FieldValue(u"MWSTPROZ"_s).toDouble(), 7);
    serials.First();
    EXPECT_TRUE(serials.Eof()); // a line without serial numbers: an empty band
    EXPECT_EQ(head.FieldValue(u"ZAHLART_LANG"_s).toString(), u"Bezahlt mit EC-Karte am 01.03.2026 um 10:15 Uhr."_s);
    EXPECT_EQ(head.FieldValue(u"ZAHLART_NAME"_s).toString(), u"EC-Karte"_s);
    EXPECT_DOUBLE_EQ(head.FieldValue(u"ZURUECK"_s).toDouble(), 20 - 17.25);
    // TSE times: Unix seconds as UTC in the German form with a colon before the milliseconds
    const qint64 start = value(u"SELECT TSE_TA_START FROM TSE_LOG WHERE JOURNAL_ID=%1 AND TYP_FLAG='E'"_s.arg(id)).toLongLong();
    ASSERT_GT(start, 0);
    tse.First();
    EXPECT_EQ(tse.FieldValue(u"Bon-Startzeit"_s).toString(),
              QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc()).toString(u"yyyy-MM-dd'T'HH:mm:ss:zzz"_s));
    EXPECT_EQ(tse.FieldValue(u"Kasse Client"_s).toString(), u"KASSE1M1"_s);
    const QString sigHex = value(u"SELECT TSE_TA_SIG FROM TSE_LOG WHERE JOURNAL_ID=%1 AND TYP_FLAG='E'"_s.arg(id)).toString();
    EXPECT_EQ(tse.FieldValue(u"SignaturBase64"_s).toString(),
              QString::fromLatin1(QByteArray::fromHex(sigHex.toLatin1()).toBase64()));
    // without TSE time the till's own local start time, in the QR code as UTC
    exec(u"UPDATE TSE_LOG SET TSE_TA_START=0, TSE_TA_ENDE=0, BON_START='2026-07-01 12:00:00' WHERE JOURNAL_ID=%1"_s.arg(id));
    data.OpenReceipt(id, false);
    EXPECT_EQ(tse.FieldValue(u"Bon-Startzeit"_s).toString(), u"2026-07-01T12:00:00:000"_s);
    const QString utc = QDateTime(QDate(2026, 7, 1), QTime(12, 0)).toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"_s);
    EXPECT_EQ(tse.FieldValue(u"QRCode"_s).toString().section(u';', 6, 6), utc);
}

TEST_F(ReportPrint, TheCashBookTakesItsDaysHalfOpenAndNamesItsSources)
{
    const QDate today = QDate::currentDate();
    exec(u"INSERT INTO ZAHLUNGEN (QUELLE, FIBU_KTO, KASSEN_ID, DATUM, BETRAG, STORNO, VERW_ZWECK) VALUES "
         "(99, 1600, 1, '%1 23:59:59', -50, 0, 'Einkauf Büro'), (0, 1600, 1, '%1 08:00:00', 200, 0, 'Start'), "
         "(99, 1600, 1, '%2 00:00:00', 7, 0, 'morgen'), (13, 1600, 2, '%1 09:00:00', 9, 0, 'andere Kasse')"_s
             .arg(today.toString(Qt::ISODate), today.addDays(1).toString(Qt::ISODate)));
    TKIVOReportData data(*m_dm);
    data.OpenCashBook(today, today, today, 100, 250, u"heute"_s);
    report::TReportPipeline &book = *data.Pipeline(u"Kassenbuch"_s);
    QStringList rows;
    for (book.First(); !book.Eof(); book.Next())
        rows << book.FieldValue(u"Quelle"_s).toString() + u' ' + book.FieldValue(u"Kasse"_s).toString();
    EXPECT_EQ(rows, (QStringList{u"Anfangsbestand Kasse 1"_s, u"man. Buchung Kasse 1"_s}));
    report::TReportPipeline &head = *data.Pipeline(u"KassenbuchKopf"_s);
    EXPECT_EQ(head.FieldValue(u"startsaldo"_s).toDouble(), 100);
    EXPECT_EQ(head.FieldValue(u"Zeitraum"_s).toString(), u"heute"_s);
    EXPECT_EQ(head.FieldValue(u"letzte Buchung"_s).toDate(), today);
}

TEST_F(ReportPrint, JournalTablesGiveOneRowPerKeyAndCountADocumentOnce)
{
    // two till receipts (cash, card), one document paid with two payments, one training receipt
    bookedReceipt(1);
    bookedReceipt(6);
    const qint32 doc = insertId(u"INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, VRENUM, RDATUM, KBDATUM, STADIUM, KASSEN_ID, "
                                "BRUTTO_FLAG, BSUMME, BSUMME_1, NSUMME, NSUMME_1, MSUMME, MSUMME_1, MWST_1, BEZAHLT_KASSE, "
                                "WAEHRUNG, MA_ID) VALUES (3, 0, 'RE-9', NOW(), NOW(), 2, 1, 'Y', 100, 100, 84.03, 84.03, 15.97, "
                                "15.97, 19, 'Y', '€', 2)"_s);
    exec(u"INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, POSITION, TOP_POS_ID, ARTIKELTYP, ARTIKEL_ID, MENGE, EPREIS, "
         "GPREIS, STEUER_CODE, WARENGRUPPE) VALUES (%1, 3, 1, -1, 'N', 1, 2, 50, 100, 1, 1)"_s.arg(doc));
    exec(u"INSERT INTO ZAHLUNGEN (QUELLE, JOURNAL_ID, KASSEN_ID, ZAHLART, DATUM, BETRAG, STORNO) VALUES "
         "(3, %1, 1, 1, NOW(), 60, 0), (3, %1, 1, 1, NOW(), 40, 0)"_s.arg(doc));
    m_dm->SetTrainingsmodus(true);
    bookedReceipt(1);
    m_dm->SetTrainingsmodus(false);

    TKIVOReportData data(*m_dm);
    data.OpenJournal(QDate::currentDate(), QDate::currentDate());
    EXPECT_EQ(data.FPeriode, QDate::currentDate().toString(u"dd.MM.yyyy"_s));
    // receipt numbers are compared as numbers when both are numbers
    EXPECT_TRUE(ReceiptNumberLess(u"9"_s, u"10"_s));
    EXPECT_FALSE(ReceiptNumberLess(u"10"_s, u"9"_s));
    EXPECT_TRUE(ReceiptNumberLess(u"A10"_s, u"A9"_s));
    auto rows = [](report::TReportPipeline &p, const QStringList &cols) {
        QStringList out;
        for (p.First(); !p.Eof(); p.Next()) {
            QStringList r;
            for (const QString &c : cols)
                r << p.FieldValue(c).toString();
            out << r.join(u' ');
        }
        return out;
    };
    EXPECT_EQ(rows(*data.Pipeline(u"Tagessummen"_s), {u"QUELLE_STR"_s, u"ANZAHL"_s, u"ZSUMME_BAR"_s, u"ZSUMME_EC"_s, u"BSUMME"_s}),
              (QStringList{u"Kasse 2 17.25 17.25 34.5"_s, u"Verkauf 1 100 0 100"_s}));
    EXPECT_EQ(rows(*data.Pipeline(u"Kassensummen"_s), {u"KASSE"_s, u"QUELLE"_s, u"ANZAHL"_s, u"BSUMME"_s}),
              (QStringList{u"1 32 2 34.5"_s, u"1 31 1 100"_s}));
    EXPECT_EQ(rows(*data.Pipeline(u"Training"_s), {u"BSUMME"_s}), QStringList{u"17.25"_s});
    EXPECT_EQ(rows(*data.Pipeline(u"Tagesdetails"_s), {u"QUELLE_STR"_s, u"BSUMME"_s, u"ZSUMME_BAR"_s}).size(), 3);
    const QStringList groups = rows(*data.Pipeline(u"Mitarbeitersummen"_s), {u"MA_ID"_s, u"QUELLE"_s, u"ANZAHL_ARTIKEL"_s, u"UMSATZ_NETTO"_s});
    EXPECT_EQ(groups.size(), 2) << groups.join(u" | "_s).toStdString();
    EXPECT_TRUE(groups.contains(u"2 31 2 84.03"_s)) << groups.join(u" | "_s).toStdString();
}

// The journal's tables over documents written directly: a purchase paid at the till counts negative, an employee
// with only a receipt discount gets a row with count 0, and keys that alternate in the query's order (product
// groups 1, 2, 1 of one document) still give one row per key.
TEST_F(ReportPrint, JournalTablesOfPurchasesDiscountsAndAlternatingKeys)
{
    auto document = [](int quelle, int sub, const char *number, int employee, double gross) {
        return insertId(u"INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, VRENUM, RDATUM, KBDATUM, STADIUM, KASSEN_ID, "
                        "BRUTTO_FLAG, ZAHLART, BSUMME, BSUMME_1, NSUMME, NSUMME_1, MSUMME, MSUMME_1, MWST_1, "
                        "BEZAHLT_KASSE, WAEHRUNG, MA_ID) VALUES (%1, %2, '%3', NOW(), NOW(), 8, 1, 'Y', 1, %5, %5, "
                        "%5 / 1.19, %5 / 1.19, %5 - %5 / 1.19, %5 - %5 / 1.19, 19, 'Y', '€', %4)"_s.arg(quelle)
                            .arg(sub)
                            .arg(QString::fromLatin1(number))
                            .arg(employee)
                            .arg(gross));
    };
    auto line = [](qint32 doc, int group, int article, double gross) {
        exec(u"INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, POSITION, TOP_POS_ID, ARTIKELTYP, ARTIKEL_ID, MENGE, EPREIS, "
             "GPREIS, STEUER_CODE, WARENGRUPPE) VALUES (%1, 3, 1, -1, 'N', %3, 1, %4, %4, 1, %2)"_s.arg(doc)
                 .arg(group)
                 .arg(article)
                 .arg(gross));
    };
    const qint32 a = document(3, 2, "9", 1, 35.70);
    line(a, 1, 1, 11.90);
    line(a, 2, 2, 11.90);
    line(a, 1, 1, 11.90);
    const qint32 b = document(3, 2, "10", 2, -1.19); // only the receipt discount
    line(b, 1, -100, -1.19);
    const qint32 purchase = document(5, 0, "EK-1", 1, 23.80);
    line(purchase, 2, 2, 23.80);
    exec(u"INSERT INTO ZAHLUNGEN (QUELLE, JOURNAL_ID, KASSEN_ID, ZAHLART, DATUM, BETRAG, STORNO) VALUES "
         "(5, %1, 1, 1, NOW(), -23.80, 0)"_s.arg(purchase));

    TKIVOReportData data(*m_dm);
    const QDate today = QDate::currentDate();
    data.OpenJournal(today.addDays(-1), today);
    EXPECT_EQ(data.FPeriode, u"von "_s + today.addDays(-1).toString(u"dd.MM.yyyy"_s) + u" bis "_s +
                                 today.toString(u"dd.MM.yyyy"_s));
    auto rows = [](report::TReportPipeline &p, const QStringList &cols) {
        QStringList out;
        for (p.First(); !p.Eof(); p.Next()) {
            QStringList r;
            for (const QString &c : cols)
                r << p.FieldValue(c).toString();
            out << r.join(u' ');
        }
        return out;
    };
    EXPECT_EQ(rows(*data.Pipeline(u"Warengruppensummen"_s),
                   {u"WARENGRUPPE"_s, u"QUELLE"_s, u"ANZAHL_ARTIKEL"_s, u"UMSATZ_NETTO"_s, u"UMSATZ_BRUTTO"_s}),
              (QStringList{u"1 32 3 19 22.61"_s, u"2 32 1 10 11.9"_s, u"2 5 1 -20 -23.8"_s}));
    EXPECT_EQ(rows(*data.Pipeline(u"Mitarbeitersummen"_s), {u"MA_ID"_s, u"QUELLE"_s, u"ANZAHL_ARTIKEL"_s, u"UMSATZ_NETTO"_s}),
              (QStringList{u"1 32 3 30"_s, u"2 32 0 -1"_s, u"1 5 1 -20"_s}));
    // receipt numbers 9 and 10 in number order
    EXPECT_EQ(rows(*data.Pipeline(u"Kassensummen"_s), {u"QUELLE"_s, u"RN_VON"_s, u"RN_BIS"_s, u"BSUMME"_s}),
              (QStringList{u"32 9 10 34.51"_s, u"5 EK-1 EK-1 -23.8"_s}));
}

TEST_F(ReportPrint, TheFormChoosesKeysFormsAndPrintersAndKeepsTheUsersChoicesOnlyWithTheCheckBox)
{
    const qint32 id = bookedReceipt(1);
    TKIVOKasse k(m_dm.get());
    k.SetRecordId(id);
    const qint32 cancelling = k.CancelReceipt(false);
    ASSERT_GT(cancelling, 0);
    onShown = [this](QDialog &d) {
        if (&d != m_form.get())
            return;
        EXPECT_EQ(m_form->FMainKey, u"MAIN\\REPORT\\KASSENBON_STORNO"_s);
        EXPECT_EQ(m_form->cbForm->currentText(), u"Stornobon 80 mm"_s);
        EXPECT_EQ(m_form->cbPrinter->currentText(), u"Default"_s); // an unknown printer falls back
        EXPECT_EQ(m_form->cbPrinter->findText(u"Screen"_s), -1);
        EXPECT_TRUE(m_form->btnEdit->isEnabled());
        m_form->cbUserSettings->setChecked(true);
        m_form->edCopyCount->setValue(3);
        d.grab().save(grabsDir() + u"/frmprint.png"_s);
        m_form->done(QDialog::Rejected);
    };
    m_form->printReceipt(cancelling, true, QString(), u"Kein Drucker"_s, true, 1, false);
    EXPECT_EQ(shown, QStringList{u"frmPrint"_s});
    EXPECT_FALSE(QFile::exists(m_pdf)); // a shown receipt dialog is not followed by a direct print
    const QString ini = m_dm->Clients->GetUserValueLong(u"BONDRUCKER"_s, u"STORNOEINSTELLUNGEN"_s, QString());
    EXPECT_TRUE(ini.contains(u"FORMULAR=Stornobon 80 mm"_s)) << ini.toStdString();
    EXPECT_TRUE(ini.contains(u"COPYS=3"_s));
    EXPECT_TRUE(m_dm->Clients->GetUserValue(u"KASSE"_s, u"BENUTZER_EINSTELLUNG"_s, false));

    // the choices come back with the check box; without it nothing is read or written
    onShown = [this](QDialog &d) {
        if (&d != m_form.get())
            return;
        EXPECT_TRUE(m_form->cbUserSettings->isChecked());
        EXPECT_EQ(m_form->edCopyCount->value(), 3);
        m_form->cbUserSettings->setChecked(false);
        m_form->done(QDialog::Rejected);
    };
    m_form->printReceipt(cancelling, true, QString(), QString(), false, 1, false);
    m_dm->Clients->setUserValueLong(u"BONDRUCKER"_s, u"EINSTELLUNGEN"_s, QString());
    onShown = [this](QDialog &d) {
        if (&d == m_form.get())
            m_form->done(QDialog::Rejected);
    };
    m_form->printReceipt(id, true, u"Kassenbon 80 mm"_s, QString(), false, 1, false);
    EXPECT_EQ(m_form->FMainKey, u"MAIN\\REPORT\\KASSENBON"_s);
    EXPECT_TRUE(m_dm->Clients->GetUserValueLong(u"BONDRUCKER"_s, u"EINSTELLUNGEN"_s, QString()).isEmpty());

    // the right to edit print forms (module 10010) enables the designer
    m_dm->Clients->Settings.ActiveUserId = 2;
    m_dm->Clients->Settings.ActiveUserGroupId = 2;
    m_form->printReceipt(id, false, QString(), QString(), false, 1, false);
    EXPECT_FALSE(m_form->btnEdit->isEnabled());
}

TEST_F(ReportPrint, AMissingOrForeignTemplatePrintsNothingAndSaysSo)
{
    const qint32 id = bookedReceipt();
    m_form->printReceipt(id, false, u"Gibt es nicht"_s, QString(), true, 1, false);
    EXPECT_FALSE(QFile::exists(m_pdf));
    EXPECT_TRUE(m_boxes.errors.last().contains(u"Keine Druckvorlage ausgewählt"_s)) << m_boxes.errors.last().toStdString();
    exec(u"INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('MAIN\\\\REPORT\\\\KASSENBON', 'Alt', 'TPF0', 8)"_s);
    m_form->printReceipt(id, false, u"Alt"_s, QString(), true, 1, false);
    EXPECT_FALSE(QFile::exists(m_pdf));
    EXPECT_TRUE(m_boxes.errors.last().contains(u"nicht im Format dieser Kasse"_s));
    exec(u"DELETE FROM REGISTRY WHERE NAME='Alt'"_s);
}

TEST_F(ReportPrint, DraftsAndTrainingReceiptsAreStampedAndOtherPrintsAreNot)
{
    m_dm->SetTrainingsmodus(true);
    const qint32 training = bookedReceipt(1);
    m_dm->SetTrainingsmodus(false);
    m_form->printReceipt(training, false, QString(), QString(), true, 1, false);
    EXPECT_TRUE(m_form->FTraining);
    EXPECT_TRUE(printed().contains(u"** Trainingsbuchung"_s)) << printed().toStdString();
    QFile::remove(m_pdf);
    const qint32 open = makeReceipt({{.price = 2.50, .code = 1, .text = "Wasser"}});
    m_form->printReceipt(open, false, QString(), QString(), true, 1, true);
    EXPECT_TRUE(printed().contains(u"** Druckvorschau"_s));
    EXPECT_TRUE(printed().contains(u"Wasser"_s));
    QFile::remove(m_pdf);
    // a cash check right after it has no stamp
    const qint32 count = insertId(u"INSERT INTO KASSE_PROTOKOLL (KASSEN_ID, ANFANG_BESTAND, END_BESTAND, END_DATUM, END_NAME) "
                                  "VALUES (1, 100, 98.5, NOW(), 'Klaus Becker')"_s);
    m_form->printProtocol(count, ptCheckCash, false, QString(), QString(), true, 1);
    const QString text = printed();
    EXPECT_FALSE(text.contains(u"**"_s));
    EXPECT_TRUE(text.contains(u"-1,50"_s)) << text.toStdString();
}

TEST_F(ReportPrint, AReceiptWithoutItsCompanyRowShowsTheCurrentCompany)
{
    const qint32 id = bookedReceipt();
    exec(u"UPDATE JOURNAL SET FIRMA_ID=999 WHERE REC_ID=%1"_s.arg(id));
    m_form->printReceipt(id, false, QString(), QString(), true, 1, false);
    EXPECT_TRUE(printed().contains(u"KIVO Test GmbH"_s));
}

TEST_F(ReportPrint, PreviewAndDesignerShowTheReportAndTheLockClosesThem)
{
    const qint32 id = bookedReceipt();
    onShown = [this](QDialog &d) {
        if (&d == m_form.get()) {
            m_form->btnPreviewClick();
            m_form->btnEditClick();
            return;
        }
        d.resize(900, 700);
        d.show();
        QCoreApplication::processEvents();
        d.grab().save(grabsDir() + u"/"_s + d.objectName() + u".png"_s);
        if (auto *designer = qobject_cast<report::TReportDesigner *>(&d)) {
            // the designer offers the receipt's pipelines and the company, and saves under a new name
            QStringList offered;
            for (int i = 0; i < designer->tvFields->topLevelItemCount(); ++i)
                offered << designer->tvFields->topLevelItem(i)->text(0);
            EXPECT_EQ(offered, (QStringList{u"BonKopf"_s, u"BonPositionen"_s, u"Seriennummern"_s,
                                            u"Erweitert_Artikel"_s, u"TSEDaten"_s, u"Firmendaten"_s}));
            designer->AddLabel(u"Danke für Ihren Einkauf"_s);
            QString error;
            EXPECT_TRUE(designer->Save(u"Mein Bon"_s, &error)) << error.toStdString();
            // the automatic lock closes the designer and the form
            m_form->CloseWindow();
            EXPECT_FALSE(d.isVisible());
            EXPECT_FALSE(m_form->isVisible());
            EXPECT_TRUE(QFile::exists(TfrmPrint::DesignerSettingsFile()));
        }
        d.hide();
    };
    m_form->printReceipt(id, true, QString(), QString(), false, 1, false);
    EXPECT_EQ(shown, (QStringList{u"frmPrint"_s, u"ppPreview"_s, u"ReportDesigner"_s}));
    report::TTemplateStore store(&m_dm->Connection);
    EXPECT_TRUE(store.Names(u"MAIN\\REPORT\\KASSENBON"_s).contains(u"Mein Bon"_s));
}

// Every other print type through its template to PDF: what a person reads on it, its pages and its title.
TEST_F(ReportPrint, EveryPrintTypePrintsItsDataThroughItsTemplate)
{
    const QDate today = QDate::currentDate();
    // a back-office invoice paid at the till: its voucher
    const qint32 doc = insertId(u"INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, ADDR_ID, VRENUM, RDATUM, KBDATUM, STADIUM, "
                                "KASSEN_ID, BRUTTO_FLAG, BSUMME, BSUMME_1, NSUMME, NSUMME_1, MSUMME, MSUMME_1, MWST_1, "
                                "KUN_NAME1, WAEHRUNG, MA_ID) VALUES (3, 0, 1, 'RE-500', NOW(), NOW(), 2, 1, 'Y', 100, 100, "
                                "84.03, 84.03, 15.97, 15.97, 19, 'Max Mustermann', '€', 2)"_s);
    const qint32 pay = insertId(u"INSERT INTO ZAHLUNGEN (QUELLE, JOURNAL_ID, KASSEN_ID, ZAHLART, DATUM, BETRAG, GEGEBEN, "
                                "ZAHLBELEG, STORNO, ERSTELLT_NAME) VALUES (3, %1, 1, 1, NOW(), 60, 60, 'ZB-7', 0, "
                                "'Klaus Becker')"_s.arg(doc));
    // a manual cash booking, a receipt for the journal, a delivery note
    const qint32 manual = insertId(u"INSERT INTO ZAHLUNGEN (QUELLE, FIBU_KTO, KASSEN_ID, DATUM, BETRAG, MWST, STORNO, "
                                   "VERW_ZWECK, LFD_NUMMMER, ERSTELLT_NAME) VALUES (99, 1600, 1, NOW(), -12.5, 19, 0, "
                                   "'Porto', 4, 'Klaus Becker')"_s);
    bookedReceipt(1);
    const qint32 note = insertId(u"INSERT INTO LIEFERSCHEIN (ADDR_ID, VLSNUM, LDATUM, KUN_NAME1, KUN_STRASSE, KUN_ORT, "
                                 "KUN_LAND, FIRMA_ID) VALUES (1, 'LS-42', NOW(), 'Max Mustermann', 'Musterweg 5', "
                                 "'Berlin', 'DE', 1)"_s);
    exec(u"INSERT INTO LIEFERSCHEIN_POS (LIEFERSCHEIN_ID, POSITION, TOP_POS_ID, ARTIKELTYP, ARTNUM, BEZEICHNUNG, MENGE, "
         "GEWICHT, VPE) VALUES (%1, 1, -1, 'N', 'A-100', 'Schraube M4', 12, 0.01, 0)"_s.arg(note));

    const struct
    {
        const char *name;
        std::function<void()> print;
        QStringList shows;
        const char *title;
    } cases[] = {
        {"voucher", [&] { m_form->printVoucher(doc, pay, false, QString(), QString(), true, 1); },
         {u"Zahlbeleg"_s, u"ZB-7"_s, u"RE-500"_s, u"Max Mustermann"_s, u"100,00"_s, u"60,00"_s},
         "Kivo-Office Zahlbeleg"},
        {"manual booking", [&] { m_form->printProtocol(manual, ptAccounting, false, QString(), QString(), true, 1); },
         {u"Manuelle Buchung"_s, u"Porto"_s, u"-12,50"_s, u"19 %"_s}, "Kivo-Office manuelle Buchung"},
        {"journal", [&] { m_form->printJournal(today, today, ptJournal, false, QString(), QString(), true, 1); },
         {u"Kassenjournal"_s, u"Tagessummen"_s, u"17,25"_s, u"Seite 1 von"_s}, "Kivo-Office Kassenjournal"},
        {"cash book",
         [&] { m_form->printCashBook(today, today, today, 50, 37.5, u"Dezember"_s, ptAccountingBook, false, QString(), QString(), true, 1); },
         {u"Kassenbuch"_s, u"Dezember"_s, u"man. Buchung"_s, u"Porto"_s, u"50,00"_s, u"37,50"_s}, "Kivo-Office Kassenbuch"},
        {"delivery note", [&] { m_form->printLieferschein(note, false, QString(), QString(), true, 1); },
         {u"Lieferschein"_s, u"LS-42"_s, u"Schraube M4"_s, u"Max Mustermann"_s}, "Lieferschein"},
    };
    for (const auto &c : cases) {
        QFile::remove(m_pdf);
        c.print();
        EXPECT_TRUE(m_form->LastError.isEmpty()) << c.name << ": " << m_form->LastError.toStdString();
        const QString text = printed();
        for (const QString &s : c.shows)
            EXPECT_TRUE(text.contains(s)) << c.name << ": " << s.toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(pdfInfo(m_pdf, u"Title"_s), QString::fromUtf8(c.title)) << c.name;
        EXPECT_FALSE(text.contains(u"**"_s)) << c.name;
    }
}

TEST_F(ReportPrint, AClosingPrintsItsRowsAsTheClosingWroteThem)
{
    const qint32 closing = insertId(u"INSERT INTO KASSE_ABSCHLUSS (KASSEN_ID, LFD_NUMMER, DATUM, ERSTELLT_NAME) VALUES "
                                    "(1, 17, NOW(), 'Klaus Becker')"_s);
    exec(u"INSERT INTO KASSE_ABSCHLUSS_POS (ABSCHLUSS_ID, QUELLE, SUB_QUELLE, ZAHLART_TEXT, ZAEHLER, NSUMME, MSUMME, BSUMME, "
         "ZAHLSUMME) VALUES (%1, 3, 0, 'Bar', 4, 100, 19, 119, 0), (%1, 18, 0, NULL, 0, 200, 38, 238, 0), "
         "(%1, 6, 3, 'Bar', 2, 10, 1.9, 11.9, 0)"_s.arg(closing));
    TKIVOReportData data(*m_dm);
    ASSERT_TRUE(data.OpenFinish(closing));
    report::TReportPipeline &payed = *data.Pipeline(u"Abschluss_Zahlarten"_s);
    payed.First();
    EXPECT_EQ(payed.FieldValue(u"ZAHLSUMME"_s).toDouble(), 119); // the gross sum where no payment sum is stored
    EXPECT_EQ(payed.FieldValue(u"QUELLE_STR"_s).toString(), u"Kasse"_s);
    report::TReportPipeline &groups = *data.Pipeline(u"Abschluss_Warengruppe"_s);
    groups.First();
    EXPECT_EQ(groups.FieldValue(u"QUELLE_STR"_s).toString(), u"Verkauf"_s);
    EXPECT_EQ(data.PipelinesOf(ptXZReceipt).size(), 13);
    data.Close();
    EXPECT_EQ(data.Pipeline(u"Abschluss_Kopf"_s), nullptr);

    m_form->printFinish(closing, false, QString(), QString(), true, 1);
    ASSERT_TRUE(m_form->LastError.isEmpty()) << m_form->LastError.toStdString();
    const QString text = printed();
    EXPECT_TRUE(text.contains(u"Kassenabschluss (Z-Bon)"_s));
    EXPECT_TRUE(text.contains(u"238,00"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Seite 1 von 1"_s));
    EXPECT_EQ(pdfInfo(m_pdf, u"Title"_s), u"Kivo-Office Kassenabschluss"_s);
}

} // namespace
