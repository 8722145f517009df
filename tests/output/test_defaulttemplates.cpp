// The default layout templates and the blank customer form, byte for byte against the expected files in
// tests/output/defaulttemplates/ (one file per template name).
#include "output/defaulttemplates.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <string>

using namespace kivo;

namespace {

QString goldenDir()
{
    return QStringLiteral(KIVO_SOURCE_DIR "/tests/output/defaulttemplates");
}

QByteArray readGolden(const QString &fileName)
{
    QFile f(goldenDir() + QLatin1Char('/') + fileName);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing expected file " << fileName.toStdString();
    return f.readAll();
}

// Name, memo and number of lines of each template, in the order the settings object keeps them.
struct Expected
{
    const char *name;
    const char *memo;
    int lines;
};

const Expected kExpected[] = {
    {"BON_TEMPLATE", "memoReceipt", 31},
    {"BON_STORNO_TEMPLATE", "memoCancelReceipt", 31},
    {"BON_ZAHLBELEG_TEMPLATE", "memeoVoucherReceipt", 21},
    {"BON_TEMPLATE_KUNDEN", "memoReceiptCustomer", 7},
    {"BON_POSZEILE_M1", "memoItemQty1", 2},
    {"BON_POSZEILE_MX", "memoItemQtyNot1", 2},
    {"BON_POSZEILE_SN", "memoSerialNumber", 1},
    {"BON_TSE", "memoTSE", 17},
    {"BON_FIRMA", "memoFirma", 11},
    {"BON_PROTOKOLL_KOPF", "memoProtocolHead", 6},
    {"BON_PROTOKOLL_FUSS", "memoProtocolFeet", 8},
    {"BON_PROTOKOLL_TRANSFER", "memoProtocolAccounting", 13},
    {"BON_PROTOKOLL_KASSENSTURZ", "memoProtocolCashCheck", 16},
    {"BON_JOURNAL", "memoJournal", 21},
    {"BON_JOURNAL_GEBUCHT", "memoJournalBooked", 19},
    {"BON_JOURNAL_KASSENSUMME", "memoJournalPosSum", 18},
    {"BON_JOURNAL_ZAHLSUMME", "memoJournalPaySum", 18},
    {"BON_JOURNAL_WARENGRUPPE", "memoJournalPartGroup", 4},
    {"BON_JOURNAL_MITARBEITER", "memoJournalAgent", 4},
    {"BON_ABSCHLUSS", "memoFinished", 39},
    {"BON_ABSCHLUSS_GEBUCHT", "memoFinishedBooked", 23},
    {"BON_ABSCHLUSS_ZAHLART", "memoFinishedPayd", 23},
    {"BON_ABSCHLUSS_WARENGRUPPE", "memoFinishedPartGroup", 7},
    {"BON_ABSCHLUSS_MITARBEITER", "memoFinishedAgent", 6},
    {"BON_ABSCHLUSS_MANUELL", "memoFinishedManual", 2},
    {"BON_ABSCHLUSS_KASSENSTURZ", "memoFinishedCheckCash", 5},
    {"BON_ABSCHLUSS_SUMMEN", "memoFinishedSum", 4},
    {"KASSENBUCH", "memoAccountingBook", 7},
    {"KASSENBUCH_POSITION", "memoAccountingPosition", 7},
};

class DefaultTemplateBytes : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(DefaultTemplateBytes, MatchesExpectedFile)
{
    const Expected &e = kExpected[GetParam()];
    const TDefaultTemplate &t = DefaultTemplates[static_cast<size_t>(GetParam())];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(t.Name, e.name);
    EXPECT_STREQ(t.Memo, e.memo);

    const QByteArray text(t.Text);
    EXPECT_EQ(text.toStdString(), readGolden(QString::fromLatin1(e.name) + QStringLiteral(".txt")).toStdString());

    // CR LF between lines only: no bare CR or LF, none after the last line.
    EXPECT_EQ(text.count("\r\n") + 1, e.lines);
    EXPECT_EQ(text.count('\r'), text.count("\r\n"));
    EXPECT_EQ(text.count('\n'), text.count("\r\n"));
    EXPECT_FALSE(text.endsWith('\n'));

    // The lookups hand out the same text as a QString.
    EXPECT_EQ(DefaultTemplateText(QString::fromLatin1(e.name)).toUtf8(), text);
    EXPECT_EQ(FindDefaultTemplateByMemo(QString::fromLatin1(e.memo)), &t);
}

INSTANTIATE_TEST_SUITE_P(AllTemplates, DefaultTemplateBytes, ::testing::Range(0, 29),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(kExpected[info.param].name);
                         });

TEST(DefaultTemplates, EveryExpectedFileBelongsToOneEntry)
{
    QSet<QString> names;
    for (const TDefaultTemplate &t : DefaultTemplates)
        names.insert(QString::fromLatin1(t.Name) + QStringLiteral(".txt"));
    names.insert(QStringLiteral("blank_customer_form.txt"));
    EXPECT_EQ(names.size(), 30) << "template names are not unique";

    const QStringList files = QDir(goldenDir()).entryList({QStringLiteral("*.txt")}, QDir::Files);
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()), names);
}

TEST(DefaultTemplates, BlankCustomerFormBeginsAndEndsWithALineBreak)
{
    EXPECT_EQ(QByteArray(BlankCustomerFormText).toStdString(),
              readGolden(QStringLiteral("blank_customer_form.txt")).toStdString());
    EXPECT_EQ(BlankCustomerForm().toUtf8(), QByteArray(BlankCustomerFormText));
}

TEST(DefaultTemplates, UnknownNamesHaveNoDefault)
{
    // Names are matched exactly: the REGISTRY names are upper case.
    EXPECT_TRUE(DefaultTemplateText(u"bon_template").isNull());
    EXPECT_TRUE(DefaultTemplateText(u"BON_UEBERSCHRIFT1").isNull());
    EXPECT_TRUE(DefaultTemplateText(u"").isNull());
    EXPECT_EQ(FindDefaultTemplateByMemo(u"memoUnknown"), nullptr);
}

TEST(DefaultTemplates, ReceiptAndVoucherEndWithCodeTseAndFoot)
{
    // The machine-readable code lines come before the TSE block and the foot.
    for (const char *name : {"BON_TEMPLATE", "BON_STORNO_TEMPLATE", "BON_ZAHLBELEG_TEMPLATE"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(DefaultTemplateText(QString::fromLatin1(name)).endsWith(u"\r\n@OCR@\r\n@TSE@\r\n@FUSS@"));
    }
    EXPECT_EQ(DefaultTemplateText(u"BON_POSZEILE_M1"), DefaultTemplateText(u"BON_POSZEILE_MX"));
}
