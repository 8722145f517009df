// The report engine: the template format's round trip and its refusal of foreign blobs (also in REGISTRY, where
// such a row is never overwritten), and reports rendered to PDF and read back: groups with their sums, page
// breaks with page numbers, German formats, a roll of 80 mm, and a QR code decoded from the rendered page.
#include "platform/report/report.h"
#include "platform/report/templatestore.h"

#include "tests/support/pdftools.h"
#include "tests/support/testdb.h"

#include <QImage>
#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::report;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

TReportTemplate everyKind()
{
    TReportTemplate t;
    t.name = u"Alles"_s;
    t.page = TPageSpec::Roll80();
    t.title.height = 10;
    t.title.elements << TElement::makeLabel(u"Kassenbon"_s, {0, 0, 70, 6});
    t.title.elements.last().font = {u"DejaVu Sans"_s, 12, true, false};
    t.title.elements.last().align = HAlign::Center;
    t.pageFooter.height = 5;
    TElement page;
    page.kind = ElementKind::PageNumber;
    page.text = u"Seite %1 von %2"_s;
    page.rect = {0, 0, 40, 4};
    t.pageFooter.elements << page;
    TSection &s = t.sections.emplace_back();
    s.pipeline = u"Zeilen"_s;
    s.header.height = 5;
    s.header.elements << TElement::makeLabel(u"Artikel"_s, {0, 0, 30, 4});
    TGroup &g = s.groups.emplace_back();
    g.field = u"Gruppe"_s;
    g.header.height = 5;
    g.header.elements << TElement::makeField(u"Zeilen"_s, u"Gruppe"_s, {0, 0, 40, 4});
    g.footer.height = 5;
    TElement sum;
    sum.kind = ElementKind::Sum;
    sum.pipeline = u"Zeilen"_s;
    sum.field = u"Preis"_s;
    sum.format = u"#,##0.00 €"_s;
    sum.rect = {40, 0, 30, 4};
    sum.align = HAlign::Right;
    g.footer.elements << TElement::makeLabel(u"Summe"_s, {0, 0, 20, 4}) << sum;
    s.detail.height = 4;
    TElement memo;
    memo.kind = ElementKind::Memo;
    memo.pipeline = u"Zeilen"_s;
    memo.field = u"Text"_s;
    memo.stretch = true;
    memo.rect = {0, 0, 40, 4};
    TElement line;
    line.kind = ElementKind::Line;
    line.rect = {0, 3.8, 72, 0};
    line.lineWidth = 0.3;
    s.detail.elements << memo << TElement::makeField(u"Zeilen"_s, u"Preis"_s, {40, 0, 30, 4}, u"#,##0.00"_s) << line;
    TSection &child = s.children.emplace_back();
    child.pipeline = u"Nummern"_s;
    child.detail.height = 4;
    child.detail.elements << TElement::makeField(u"Nummern"_s, u"Seriennummer"_s, {4, 0, 60, 4});
    TElement qr;
    qr.kind = ElementKind::QRCode;
    qr.text = u"V0;Kasse"_s;
    qr.rect = {10, 0, 30, 30};
    TElement date;
    date.kind = ElementKind::Date;
    date.text = u"dd.mm.yyyy"_s;
    date.rect = {0, 30, 30, 4};
    TElement img;
    img.kind = ElementKind::Image;
    {
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkGray);
        QBuffer buffer(&img.image);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
    }
    img.rect = {40, 30, 10, 10};
    t.summary.height = 40;
    t.summary.elements << qr << date << img;
    return t;
}

TEST(ReportTemplate, ARoundTripKeepsEveryPartAndTheFileCarriesItsFormat)
{
    const TReportTemplate t = everyKind();
    const QByteArray bytes = WriteTemplate(t);
    EXPECT_TRUE(bytes.contains("\"kivoReport\": 1"));
    QString error;
    const auto back = ReadTemplate(bytes, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(*back == t);
    EXPECT_EQ(WriteTemplate(*back), bytes);
}

TEST(ReportTemplate, ForeignAndBrokenBlobsAreRefusedWithAMessage)
{
    const struct
    {
        QByteArray blob;
        const char *message;
    } cases[] = {
        {QByteArray("TPF0\x0bTppReport\x09RechReport", 25), "nicht im Format dieser Kasse"},
        {"{\"Report\": {}}", "nicht im Format dieser Kasse"},
        {"", "nicht im Format dieser Kasse"},
        {"{\"kivoReport\": 2}", "Formatversion 2"},
        {"{\"kivoReport\": 1, \"sections\": [{\"detail\": {\"height\": 4}}]}", "Bereich ohne Pipeline"},
        {"{\"kivoReport\": 1, \"sections\": [{\"pipeline\": \"A\", \"detail\": {\"height\": 4, \"elements\": "
         "[{\"type\": \"script\", \"rect\": [0,0,1,1]}]}}]}",
         "unbekanntes Element „script“"},
        {"{\"kivoReport\": 1, \"page\": {\"width\": 10, \"left\": 6, \"right\": 6}}", "Ränder"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(ReadTemplate(c.blob, &error)) << c.blob.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    }
}

// A pipeline of article lines in three groups (48 lines, so an A4 report takes more than one page) and one of
// serial numbers that follows the current line.
struct Data
{
    TListPipeline lines{u"Zeilen"_s, {{u"GRUPPE"_s, u"Gruppe"_s}, {u"PREIS"_s, u"Preis"_s}, {u"TEXT"_s, u"Text"_s}}};
    TListPipeline serials{u"Nummern"_s, {{u"SN"_s, u"Seriennummer"_s}}};
    QList<QVariantList> rows;
    Data(int perGroup)
    {
        for (const char *g : {"Obst", "Gemüse", "Brot"})
            for (int i = 0; i < perGroup; ++i)
                rows << QVariantList{QString::fromUtf8(g), 1000.25 + i, u"Artikel %1 %2"_s.arg(QString::fromUtf8(g)).arg(i)};
        lines.SetRows(rows);
        lines.OnRecordChange = [this] {
            const QString text = lines.FieldValue(u"Text"_s).toString();
            serials.SetRows(text.endsWith(u" 0"_s) ? QList<QVariantList>{{u"SN-"_s + text}} : QList<QVariantList>{});
        };
    }
};

TEST(Report, APdfShowsGroupsSumsPagesAndGermanNumbers)
{
    QTemporaryDir dir;
    TReportTemplate t = everyKind();
    t.page = TPageSpec::A4();
    t.sections[0].detail.height = 8;
    Data data(16);
    TReport r;
    r.SetTemplate(t);
    r.AddPipeline(&data.lines);
    r.AddPipeline(&data.serials);
    r.DocumentName = u"Kivo-Office Kassenbon Nr.: 17"_s;
    const QString pdf = qEnvironmentVariableIsSet("KIVO_KEEP_PDF") ? u"/tmp/a4.pdf"_s : dir.filePath(u"r.pdf"_s);
    QString error;
    ASSERT_TRUE(r.PrintToPdf(pdf, &error)) << error.toStdString();
    const QString text = pdfText(pdf);
    const int pages = pdfInfo(pdf, u"Pages"_s).toInt();
    EXPECT_GE(pages, 2);
    EXPECT_EQ(pdfInfo(pdf, u"Title"_s), r.DocumentName);
    EXPECT_TRUE(text.contains(u"Seite 1 von %1"_s.arg(pages))) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Seite %1 von %1"_s.arg(pages)));
    // a group's sum of 16 lines: 16 x 1000.25 + (0 + ... + 15) = 16124.00
    EXPECT_EQ(text.count(u"16.124,00 €"_s), 3) << text.toStdString();
    EXPECT_TRUE(text.contains(u"1.015,25"_s));
    // groups in their order, each header once, the serial number under its line only
    const qsizetype obst = text.indexOf(u"Obst\n"_s), gemuese = text.indexOf(u"Gemüse\n"_s), brot = text.indexOf(u"Brot\n"_s);
    EXPECT_TRUE(obst >= 0 && obst < gemuese && gemuese < brot) << text.toStdString();
    EXPECT_EQ(text.count(u"SN-Artikel"_s), 3);
    EXPECT_LT(text.indexOf(u"Artikel Obst 0"_s), text.indexOf(u"SN-Artikel Obst 0"_s));
    EXPECT_LT(text.indexOf(u"SN-Artikel Obst 0"_s), text.indexOf(u"Artikel Obst 1"_s));
    EXPECT_TRUE(text.contains(u"Kassenbon"_s));
}

TEST(Report, ARollIsOnePageAsLongAsItsContentAndItsQrCodeDecodes)
{
    QTemporaryDir dir;
    TReportTemplate t = everyKind();
    t.summary.elements[0].text = u"V0;KASSE1M1;Kassenbeleg-V1;Beleg^5.00_0.00_0.00_0.00_0.00^5.00:Bar;17;42;"
                                 "2026-12-27T10:15:30.000Z;2026-12-27T10:15:31.000Z;ecdsa-plain-SHA384;unixTime;"
                                 "MEUCIQ==;BPub=="_s;
    Data data(2);
    TReport r;
    r.SetTemplate(t);
    r.AddPipeline(&data.lines);
    r.AddPipeline(&data.serials);
    const QString pdf = qEnvironmentVariableIsSet("KIVO_KEEP_PDF") ? u"/tmp/roll.pdf"_s : dir.filePath(u"roll.pdf"_s);
    ASSERT_TRUE(r.PrintToPdf(pdf));
    EXPECT_EQ(pdfInfo(pdf, u"Pages"_s), u"1"_s);
    // 80 mm wide (226.77 pt); as long as title, 6 lines with their serials, sums, summary and footer
    const QString size = pdfInfo(pdf, u"Page size"_s);
    EXPECT_NEAR(size.section(u' ', 0, 0).toDouble() / 72 * 25.4, 80, 0.5) << size.toStdString();
    const double height = size.section(u' ', 2, 2).toDouble() / 72 * 25.4;
    EXPECT_GT(height, 100);
    EXPECT_LT(height, 200);
    EXPECT_EQ(pdfQrCodes(pdf), QStringList{t.summary.elements[0].text});
}

TEST(Report, ASectionOnAMissingPipelineIsAnErrorNotABlankPage)
{
    TReport r;
    r.SetTemplate(everyKind());
    QString error;
    EXPECT_FALSE(r.Layout(&error));
    EXPECT_TRUE(error.contains(u"„Zeilen“"_s)) << error.toStdString();
    EXPECT_TRUE(r.Pages().isEmpty());
}

TEST(Report, FieldsUseTheProgramsGermanFormats)
{
    const struct
    {
        QVariant value;
        const char *format;
        const char *shown;
    } cases[] = {
        {1234.5, "", "1234,5"},
        {1234.5, "#,##0.00", "1.234,50"},
        {-0.004, "0.00", "0,00"},
        {qint64(7), "", "7"},
        {u"12.5"_s, "0.00", "12,50"},
        {QDateTime(QDate(2026, 3, 1), QTime(0, 0)), "", "01.03.2026"},
        {QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7)), "", "01.03.2026 09:05:07"},
        {QDate(2026, 3, 1), "dddd, d. mmmm yyyy", "Sonntag, 1. März 2026"},
        {QVariant(), "0.00", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TReport::FormatValue(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.shown))
            << c.format;
}

// ---- REGISTRY ------------------------------------------------------------------------------------------------

TEST(TemplateStore, TemplatesAreStoredByKeyAndNameAndAForeignRowIsNeverOverwritten)
{
    TestDatabase tdb(u"report"_s);
    db::Connection c;
    c.SetParams(tdb.connectParams());
    c.Connect();
    TTemplateStore store(&c);
    const QString key = u"MAIN\\REPORT\\KASSENBON"_s;
    const QByteArray foreign("TPF0\x0bTppReport\x00\x01\x02", 17);
    {
        QSqlDatabase q = tdb.connection();
        QSqlQuery ins(q);
        ins.prepare(u"INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES (?, 'Alt', ?, 8)"_s);
        ins.addBindValue(key);
        ins.addBindValue(foreign);
        ASSERT_TRUE(ins.exec());
        tdb.exec(u"INSERT INTO REGISTRY (MAINKEY, NAME, VAL_TYP) VALUES ('MAIN\\\\REPORT\\\\KASSENBON', 'Ordner', 1)"_s);
    }
    QString error;
    ASSERT_TRUE(store.Save(key, u"Bon 80 mm"_s, everyKind(), &error)) << error.toStdString();
    EXPECT_EQ(store.Names(key), (QStringList{u"Alt"_s, u"Bon 80 mm"_s}));
    EXPECT_TRUE(store.Names(u"MAIN\\REPORT\\ZAHLBELEG"_s).isEmpty());
    const auto loaded = store.Load(key, u"Bon 80 mm"_s, &error);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(*loaded == everyKind());
    EXPECT_EQ(tdb.scalar(u"SELECT VAL_TYP FROM REGISTRY WHERE NAME='Bon 80 mm'"_s).toInt(), 8);

    EXPECT_FALSE(store.Load(key, u"Alt"_s, &error));
    EXPECT_TRUE(error.contains(u"nicht im Format"_s));
    EXPECT_FALSE(store.Save(key, u"Alt"_s, everyKind(), &error));
    EXPECT_TRUE(error.contains(u"neuen Namen"_s)) << error.toStdString();
    EXPECT_EQ(tdb.scalar(u"SELECT VAL_BLOB FROM REGISTRY WHERE NAME='Alt'"_s).toByteArray(), foreign);
    EXPECT_FALSE(store.Load(key, u"Fehlt"_s, &error));
    EXPECT_TRUE(error.contains(u"„Fehlt“ gibt es nicht"_s));
}

} // namespace
