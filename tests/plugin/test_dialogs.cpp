// The extended article and address searches as the back office sees them through our test host: rows built in
// the dialog become the condition the host receives (and runs: each condition here is run on the private server),
// the page "Individuell", the clear button, the message boxes, the layout kept per user, and how both dialogs look.
#include "tests/plugin/host/kivofindhost.h"
#include "tests/plugin/host/searchdb.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

using kivo::test::TKivoFindHost;
using kivo::test::TSearchDatabase;

namespace {

const QString kLibrary = QStringLiteral(KIVOFIND_LIBRARY);
const QString kArtLayout = QStringLiteral("ARTIKEL\\SUCHE|DATA");
const QString kAdrLayout = QStringLiteral("ADRESSEN\\SUCHE|DATA");

// Catalogue entries used below.
constexpr int kArtNum = 1, kArtKurzname = 32, kArtMatchcode = 41, kArtInfo = 30, kArtErstellt = 19, kArtVK1 = 44,
              kArtLagerort = 34;
constexpr int kAdrName1 = 44, kAdrBrutto = 16, kAdrOrt = 48, kAdrEmail = 19;

TSearchDatabase *s_db = nullptr;

class DialogDb : public ::testing::Environment
{
public:
    void SetUp() override { s_db = new TSearchDatabase(QStringLiteral("finddlg")); }
    void TearDown() override
    {
        delete s_db;
        s_db = nullptr;
    }
};
const auto *const s_env = ::testing::AddGlobalTestEnvironment(new DialogDb);

QString OkName(QDialog *d)
{
    return d->findChild<QWidget *>(QStringLiteral("BitBtn1")) ? QStringLiteral("BitBtn1")
                                                              : QStringLiteral("KIVOToolbutton1");
}

void Confirm(QDialog *d)
{
    TKivoFindHost::Click(d, OkName(d));
}

void Cancel(QDialog *d)
{
    TKivoFindHost::Click(d, QStringLiteral("KIVOToolbutton2"));
}

template <typename T> T *Get(QDialog *d, const QString &name)
{
    T *w = d->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

class SearchDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<TKivoFindHost>(kLibrary);
        ASSERT_TRUE(host->Loaded()) << host->LoadError().toStdString();
        host->Init();
    }

    TKivoFindHost::Run Article(const TKivoFindHost::Driver &drive) { return host->Exec(100, 110, drive); }
    TKivoFindHost::Run Address(const TKivoFindHost::Driver &drive) { return host->Exec(200, 210, drive); }

    std::unique_ptr<TKivoFindHost> host;
};

// ---- rows into conditions ------------------------------------------------------------------------------------

struct DialogCase
{
    const char *name;
    bool articles;
    std::function<void(QDialog *)> rows;
    const char *text;
    int count;
    const char *message = "";
};

class DialogConditions : public SearchDialogs, public ::testing::WithParamInterface<DialogCase>
{
};

TEST_P(DialogConditions, HandsTheHostACondition)
{
    const DialogCase &c = GetParam();
    const auto drive = [&](QDialog *d) {
        c.rows(d);
        Confirm(d);
    };
    const TKivoFindHost::Run run = c.articles ? Article(drive) : Address(drive);
    ASSERT_TRUE(run.Result);
    EXPECT_EQ(run.Text, QString::fromUtf8(c.text));
    EXPECT_EQ(run.Messages, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    if (!run.Text.isEmpty()) {
        try {
            EXPECT_EQ(c.articles ? s_db->CountArticles(run.Text) : s_db->CountAddresses(run.Text), c.count);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

using H = TKivoFindHost;
const QString E;

const DialogCase kDialogCases[] = {
    {"RangeThenLikeWithAnd", true,
     [](QDialog *d) {
         H::SetRow(d, 1, kArtNum, QStringLiteral("2000"), QStringLiteral("3000"));
         H::SetRow(d, 2, kArtKurzname, QStringLiteral("A*"), E, -1, 0);
     },
     "(ARTIKEL.ARTNUM>='2000' AND ARTIKEL.ARTNUM<='3000')\r\n AND (ARTIKEL.KURZNAME LIKE'A%')", 1},
    {"OrAndPrecedenceOfTheDatabase", true,
     [](QDialog *d) {
         H::SetRow(d, 1, kArtKurzname, QStringLiteral("A*"));
         H::SetRow(d, 2, kArtVK1, QStringLiteral("10"), E, -1, 1);
         H::SetRow(d, 3, kArtLagerort, QStringLiteral("Regal*"), E, -1, 0);
     },
     "(ARTIKEL.KURZNAME LIKE'A%')\r\n OR (ARTIKEL.VK1=10)\r\n AND (ARTIKEL.LAGERORT LIKE'Regal%')", 3},
    {"IncludesGroupedBeforeExclude", true,
     [](QDialog *d) {
         H::SetRow(d, 1, kArtKurzname, QStringLiteral("A*"));
         H::SetRow(d, 2, kArtVK1, QStringLiteral("10"), E, -1, 1);
         H::SetExcludeRow(d, 1, kArtMatchcode, QStringLiteral("MEIER*"));
     },
     "((ARTIKEL.KURZNAME LIKE'A%')\r\n OR (ARTIKEL.VK1=10))\r\n AND NOT (ARTIKEL.MATCHCODE LIKE'MEIER%')", 1},
    {"ExcludeAlone", true, [](QDialog *d) { H::SetExcludeRow(d, 3, kArtMatchcode, QStringLiteral("MEIER*")); },
     " NOT (ARTIKEL.MATCHCODE LIKE'MEIER%')", 4},
    {"BlankFieldSkippedAndLaterRowFirst", true,
     [](QDialog *d) {
         H::SetRow(d, 1, 0, QStringLiteral("1000"), QStringLiteral("2000"));
         H::SetRow(d, 2, kArtNum, QStringLiteral("A,C,F,Z"), E, -1, 1);
     },
     "(ARTIKEL.ARTNUM IN ('A','C','F','Z'))", 3},
    {"NumberTypeOnTextField", true, [](QDialog *d) { H::SetRow(d, 1, kArtNum, QStringLiteral("1000"), E, 1); },
     "(ARTIKEL.ARTNUM=1000)", 1},
    {"DateInGermanForm", true, [](QDialog *d) { H::SetRow(d, 1, kArtErstellt, QStringLiteral("01.03.2024")); },
     "(ARTIKEL.ERSTELLT='2024-03-01')", 1},
    {"InvalidDateIsReported", true,
     [](QDialog *d) {
         H::SetRow(d, 1, kArtErstellt, QStringLiteral("30.02.2024"));
         H::SetRow(d, 2, kArtNum, QStringLiteral("1000"));
     },
     "(ARTIKEL.ARTNUM LIKE'1000')", 1, "Von: Ungültiges Datum im Feld \"ARTIKEL.ERSTELLT\""},
    {"ToOnTextFieldIsReported", true,
     [](QDialog *d) { H::SetRow(d, 1, kArtInfo, QStringLiteral("a"), QStringLiteral("b")); }, "", 0,
     "Für Textfelder wie (ARTIKEL.INFO) sind Bis-Angaben ungültig"},
    {"BackslashAsTyped", true, [](QDialog *d) { H::SetRow(d, 1, 4, QStringLiteral("C:\\temp")); },
     "(ARTIKEL.USERFELD_01 LIKE'C:\\\\\\\\temp')", 2},
    {"AddressQuoteAndFlag", false,
     [](QDialog *d) {
         H::SetRow(d, 1, kAdrName1, QStringLiteral("O'Brien"));
         H::SetRow(d, 2, kAdrBrutto, QStringLiteral("j"), E, -1, 0);
     },
     "(ADRESSEN.NAME1 LIKE'O''Brien')\r\n AND (ADRESSEN.BRUTTO_FLAG LIKE'Y')", 1},
    {"AddressExampleRangeAndMails", false,
     [](QDialog *d) {
         H::SetRow(d, 1, kAdrOrt, QStringLiteral("A*"), QStringLiteral("F?*"));
         H::SetExcludeRow(d, 1, kAdrEmail, QStringLiteral("*GMX*"));
     },
     "(ADRESSEN.ORT>='A%' AND ADRESSEN.ORT<='F_%')\r\n AND NOT (ADRESSEN.EMAIL LIKE'%GMX%')", 1},
};

INSTANTIATE_TEST_SUITE_P(Rows, DialogConditions, ::testing::ValuesIn(kDialogCases),
                         [](const ::testing::TestParamInfo<DialogCase> &info) { return std::string(info.param.name); });

// ---- the dialog's own behaviour ------------------------------------------------------------------------------

TEST_F(SearchDialogs, FieldChangeFillsTheTypeList)
{
    QStringList types;
    Article([&](QDialog *d) {
        auto *typ = Get<QComboBox>(d, QStringLiteral("JvCB2Typ"));
        H::Choose(d, QStringLiteral("JvCB2"), kArtNum);
        for (int i = 0; i < typ->count(); ++i)
            types << typ->itemText(i);
        types << QString::number(typ->currentIndex());
        H::Choose(d, QStringLiteral("JvCB2"), kArtVK1);
        types << typ->itemText(0) << QString::number(typ->count());
        H::Choose(d, QStringLiteral("JvCB2"), 0);
        types << QString::number(typ->count());
        Cancel(d);
    });
    EXPECT_EQ(types, (QStringList{QStringLiteral("A"), QStringLiteral("N"), QStringLiteral("0"), QStringLiteral("N"),
                                  QStringLiteral("1"), QStringLiteral("0")}));
}

TEST_F(SearchDialogs, SqlDisplayShowsTheCondition)
{
    const TKivoFindHost::Run run = Article([](QDialog *d) {
        Get<QCheckBox>(d, QStringLiteral("cbSQLAnzeige"))->setChecked(true);
        H::SetRow(d, 1, kArtNum, QStringLiteral("1000"));
        Confirm(d);
    });
    EXPECT_EQ(run.Messages, QStringList{QStringLiteral("(ARTIKEL.ARTNUM LIKE'1000')")});

    // Nothing to show when no row yields a condition (the rows came back with the layout: cleared first).
    const TKivoFindHost::Run empty = Article([](QDialog *d) {
        H::Click(d, QStringLiteral("BtnClear"));
        Confirm(d);
    });
    EXPECT_TRUE(empty.Messages.isEmpty());
    EXPECT_EQ(empty.Text, QString());
}

TEST_F(SearchDialogs, IndividualPageHandsOverTheTypedText)
{
    QStringList captions;
    const TKivoFindHost::Run run = Address([&](QDialog *d) {
        auto *memo = Get<QPlainTextEdit>(d, QStringLiteral("Memo1"));
        auto *page = Get<QAbstractButton>(d, QStringLiteral("btnPage"));
        captions << memo->toPlainText() << page->text();
        H::SetRow(d, 1, kAdrName1, QStringLiteral("Meier"));
        page->click();
        captions << page->text();
        memo->setPlainText(QStringLiteral("(ADRESSEN.ORT = 'Bonn'\nOR ADRESSEN.ORT = 'Aachen')"));
        Confirm(d);
    });
    EXPECT_EQ(captions, (QStringList{QStringLiteral("(KUNNUM1 > 1 AND KUNNUM1 < 1000)"), QStringLiteral("Individuell"),
                                     QStringLiteral("Von/Bis")}));
    ASSERT_TRUE(run.Result);
    EXPECT_EQ(run.Text, QStringLiteral("(ADRESSEN.ORT = 'Bonn'\r\nOR ADRESSEN.ORT = 'Aachen')"));
    EXPECT_EQ(s_db->CountAddresses(run.Text), 2);

    // The page is not part of the layout: the next search opens on "Von-Bis" again.
    bool onVonBis = false;
    QString caption;
    Address([&](QDialog *d) {
        auto *pc = Get<QTabWidget>(d, QStringLiteral("PC"));
        onVonBis = pc->currentWidget() == Get<QWidget>(d, QStringLiteral("tsVonBis"));
        caption = Get<QAbstractButton>(d, QStringLiteral("btnPage"))->text();
        Get<QAbstractButton>(d, QStringLiteral("btnPage"))->click();
        Get<QAbstractButton>(d, QStringLiteral("btnPage"))->click();
        caption += QLatin1Char('|') + Get<QAbstractButton>(d, QStringLiteral("btnPage"))->text();
        Cancel(d);
    });
    EXPECT_TRUE(onVonBis);
    EXPECT_EQ(caption, QStringLiteral("Individuell|Individuell"));
}

TEST_F(SearchDialogs, ClearEmptiesRowsAndMemoButKeepsPageAndDisplay)
{
    struct
    {
        int op = -2, field = -2, types = -2, exField = -2, exTypes = -2;
        QString from, to, exFrom, memo;
        bool display = false, onIndividual = false;
    } s;
    Article([&](QDialog *d) {
        H::SetRow(d, 2, kArtNum, QStringLiteral("1"), QStringLiteral("2"), 1, 1);
        H::SetExcludeRow(d, 5, kArtNum, QStringLiteral("x"), QStringLiteral("y"));
        Get<QCheckBox>(d, QStringLiteral("cbSQLAnzeige"))->setChecked(true);
        H::Click(d, QStringLiteral("btnPage"));
        H::Click(d, QStringLiteral("BtnClear"));
        s.op = Get<QComboBox>(d, QStringLiteral("JvCB2op"))->currentIndex();
        s.field = Get<QComboBox>(d, QStringLiteral("JvCB2"))->currentIndex();
        s.types = Get<QComboBox>(d, QStringLiteral("JvCB2Typ"))->count();
        s.from = Get<QLineEdit>(d, QStringLiteral("JvCB2VON"))->text();
        s.to = Get<QLineEdit>(d, QStringLiteral("JvCB2BIS"))->text();
        s.exField = Get<QComboBox>(d, QStringLiteral("JvNoCB5"))->currentIndex();
        s.exTypes = Get<QComboBox>(d, QStringLiteral("JvNoCB5Typ"))->count();
        s.exFrom = Get<QLineEdit>(d, QStringLiteral("JvNoCB5VON"))->text();
        s.memo = Get<QPlainTextEdit>(d, QStringLiteral("Memo1"))->toPlainText();
        s.display = Get<QCheckBox>(d, QStringLiteral("cbSQLAnzeige"))->isChecked();
        s.onIndividual = Get<QTabWidget>(d, QStringLiteral("PC"))->currentWidget() ==
                         Get<QWidget>(d, QStringLiteral("tsIndividuell"));
        Cancel(d);
    });
    EXPECT_EQ(s.op, 0);
    EXPECT_EQ(s.field, 0);
    EXPECT_EQ(s.types, 0);
    EXPECT_EQ(s.exField, 0);
    EXPECT_EQ(s.exTypes, 0);
    EXPECT_TRUE(s.from.isEmpty() && s.to.isEmpty() && s.exFrom.isEmpty() && s.memo.isEmpty());
    EXPECT_TRUE(s.display);
    EXPECT_TRUE(s.onIndividual);
}

TEST_F(SearchDialogs, TwinsDifferAsListed)
{
    struct Seen
    {
        QString title, okName, clear, memo, typHint;
        int fields = 0;
    };
    const auto look = [](QDialog *d, Seen &s) {
        s.title = d->windowTitle();
        s.okName = OkName(d);
        auto *clear = d->findChild<QAbstractButton *>(QStringLiteral("BtnClear"));
        if (!clear)
            clear = d->findChild<QAbstractButton *>(QStringLiteral("KIVOToolbutton3"));
        s.clear = clear ? clear->objectName() + QLatin1Char('=') + clear->text() : QString();
        s.memo = Get<QPlainTextEdit>(d, QStringLiteral("Memo1"))->toPlainText();
        s.typHint = Get<QComboBox>(d, QStringLiteral("JvCB1Typ"))->toolTip();
        s.fields = Get<QComboBox>(d, QStringLiteral("JvNoCB1"))->count();
        Cancel(d);
    };
    Seen art, adr;
    Article([&](QDialog *d) { look(d, art); });
    Address([&](QDialog *d) { look(d, adr); });
    EXPECT_EQ(art.title, QStringLiteral("erweiterte Artikelsuche (aus einer DLL)"));
    EXPECT_EQ(adr.title, QStringLiteral("erweiterte Suche (aus einer DLL)"));
    EXPECT_EQ(art.okName, QStringLiteral("BitBtn1"));
    EXPECT_EQ(adr.okName, QStringLiteral("KIVOToolbutton1"));
    EXPECT_EQ(art.clear, QStringLiteral("BtnClear=Felder &löschen"));
    EXPECT_EQ(adr.clear, QStringLiteral("KIVOToolbutton3=Felder löschen"));
    EXPECT_EQ(art.memo, QStringLiteral("(ARTNUM > 1 AND ARTNUM < 1000)"));
    EXPECT_EQ(adr.memo, QStringLiteral("(KUNNUM1 > 1 AND KUNNUM1 < 1000)"));
    EXPECT_EQ(art.typHint, QStringLiteral("(A)lphanumerisch\n(D)atum\n(J)a/Nein\n(N)umerisch\n(T)ext"));
    EXPECT_EQ(adr.typHint, QString());
    EXPECT_EQ(art.fields, 55);
    EXPECT_EQ(adr.fields, 75);
    EXPECT_TRUE(host->UserValues.contains(kArtLayout));
    EXPECT_TRUE(host->UserValues.contains(kAdrLayout));
}

// ---- layout per user ---------------------------------------------------------------------------------------

struct ControlState
{
    QStringList values;
    bool operator==(const ControlState &) const = default;
};

ControlState ReadControls(QDialog *d)
{
    ControlState s;
    for (QComboBox *b : d->findChildren<QComboBox *>())
        if (b->objectName().startsWith(QLatin1String("JvCB")) || b->objectName().startsWith(QLatin1String("JvNoCB")))
            s.values << b->objectName() + QLatin1Char('=') + QString::number(b->currentIndex()) + QLatin1Char('/') +
                            QString::number(b->count());
    for (QLineEdit *e : d->findChildren<QLineEdit *>())
        if (e->objectName().startsWith(QLatin1String("Jv")))
            s.values << e->objectName() + QLatin1Char('=') + e->text();
    s.values << QStringLiteral("cbSQLAnzeige=") +
                    QString::number(d->findChild<QCheckBox *>(QStringLiteral("cbSQLAnzeige"))->isChecked());
    s.values.sort();
    return s;
}

TEST_F(SearchDialogs, LayoutIsStoredOnCancelAndRestoredExactly)
{
    ControlState before, after;
    Article([&](QDialog *d) {
        H::SetRow(d, 1, kArtNum, QStringLiteral("  2000 "), QStringLiteral("3000"), 1);
        H::SetRow(d, 2, kArtKurzname, QStringLiteral("Kid's \"Set\", groß"), E, -1, 1);
        H::SetRow(d, 10, kArtErstellt, QStringLiteral("01.03.2024"), QStringLiteral("31.03.2024"), -1, 0);
        H::SetExcludeRow(d, 5, kArtInfo, QStringLiteral("C:\\temp=x"));
        Get<QCheckBox>(d, QStringLiteral("cbSQLAnzeige"))->setChecked(true);
        Get<QLineEdit>(d, QStringLiteral("JvCB1VON"))->setText(QStringLiteral("2000"));
        before = ReadControls(d);
        Cancel(d);
    });
    const QString stored = host->UserValues.value(kArtLayout);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("SQLAnzeige,SQLAnzeige=1,JvCBxOP,JvCBxOP=1|-1|-1|-1|-1|-1|-1|-1|0,"
                                                 "JvCBx,JvCBx=1|32|-1|-1|-1|-1|-1|-1|-1|19,JvNoCBx,")))
        << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("\"JvCBxVON=2000|Kid's \"\"Set\"\", groß||||||||01.03.2024\"")))
        << stored.toStdString();

    Article([&](QDialog *d) {
        after = ReadControls(d);
        Cancel(d);
    });
    EXPECT_EQ(after.values, before.values);
    EXPECT_EQ(host->UserValues.value(kArtLayout), stored);
}

TEST_F(SearchDialogs, ClosingTheWindowStoresTheLayoutAndAnswersFalse)
{
    const TKivoFindHost::Run run = Address([](QDialog *d) {
        H::SetRow(d, 1, kAdrName1, QStringLiteral("Meier"));
        d->close();
    });
    EXPECT_FALSE(run.Result);
    EXPECT_FALSE(run.TextWritten);
    EXPECT_TRUE(host->UserValues.value(kAdrLayout).contains(QStringLiteral("JvCBxVON=Meier|")));
}

TEST_F(SearchDialogs, BarInAValueSplitsOnTheNextOpening)
{
    QString from1, from2;
    Address([](QDialog *d) {
        H::SetRow(d, 1, kAdrName1, QStringLiteral("A|B"));
        Cancel(d);
    });
    Address([&](QDialog *d) {
        from1 = Get<QLineEdit>(d, QStringLiteral("JvCB1VON"))->text();
        from2 = Get<QLineEdit>(d, QStringLiteral("JvCB2VON"))->text();
        Cancel(d);
    });
    EXPECT_EQ(from1, QStringLiteral("A"));
    EXPECT_EQ(from2, QStringLiteral("B"));
}

TEST_F(SearchDialogs, DamagedLayoutOpensWithNoSelection)
{
    host->UserValues[kArtLayout] = QStringLiteral(
        "JvCBx=1|x||99|-1|$1F|2,\"JvCBxTyp=0|1|1|1|1|1|1\",JvCBxOP=a|1,JvNoCBx=,SQLAnzeige=yes,JvCBxVON=a|b");
    QStringList seen;
    const TKivoFindHost::Run run = Article([&](QDialog *d) {
        for (int r = 1; r <= 7; ++r)
            seen << QString::number(Get<QComboBox>(d, QStringLiteral("JvCB%1").arg(r))->currentIndex());
        seen << QString::number(Get<QComboBox>(d, QStringLiteral("JvCB1Typ"))->currentIndex());
        seen << QString::number(Get<QComboBox>(d, QStringLiteral("JvCB7Typ"))->currentIndex());
        seen << QString::number(Get<QComboBox>(d, QStringLiteral("JvCB2op"))->currentIndex());
        seen << QString::number(Get<QComboBox>(d, QStringLiteral("JvCB3op"))->currentIndex());
        seen << QString::number(Get<QCheckBox>(d, QStringLiteral("cbSQLAnzeige"))->isChecked());
        Confirm(d);
    });
    // Rows 1 and 7 keep their fields; "x", an empty part, 99 (no such entry), "$1F" and missing parts select
    // nothing. Row 1's type is "A", row 7's the second item "N"; operator part "a" selects nothing, "1" is "O".
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("-1"), QStringLiteral("-1"),
                                 QStringLiteral("-1"), QStringLiteral("-1"), QStringLiteral("2"), QStringLiteral("0"),
                                 QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("0")}));
    ASSERT_TRUE(run.Result);
    EXPECT_EQ(run.Text, QStringLiteral("(ARTIKEL.ARTNUM LIKE'a')"));
}

// ---- how they look -----------------------------------------------------------------------------------------

TEST_F(SearchDialogs, GrabsOfBothDialogs)
{
    QDir().mkpath(QStringLiteral(KIVOFIND_GRABS));
    QImage art, artMemo, adr;
    Article([&](QDialog *d) {
        H::SetRow(d, 1, kArtNum, QStringLiteral("2000"), QStringLiteral("3000"));
        H::SetRow(d, 2, kArtKurzname, QStringLiteral("A*"), E, -1, 0);
        H::SetRow(d, 3, kArtVK1, QStringLiteral("10"), QStringLiteral("20"), -1, 1);
        H::SetExcludeRow(d, 1, kArtMatchcode, QStringLiteral("MEIER*"));
        art = d->grab().toImage();
        H::Click(d, QStringLiteral("btnPage"));
        artMemo = d->grab().toImage();
        Cancel(d);
    });
    Address([&](QDialog *d) {
        H::SetRow(d, 1, kAdrOrt, QStringLiteral("A*"), QStringLiteral("F?*"));
        H::SetRow(d, 2, kAdrBrutto, QStringLiteral("j"), E, -1, 0);
        adr = d->grab().toImage();
        Cancel(d);
    });
    ASSERT_FALSE(art.isNull());
    ASSERT_FALSE(adr.isNull());
    EXPECT_TRUE(art.save(QStringLiteral(KIVOFIND_GRABS "/kivofind_artsuche.png")));
    EXPECT_TRUE(artMemo.save(QStringLiteral(KIVOFIND_GRABS "/kivofind_artsuche_individuell.png")));
    EXPECT_TRUE(adr.save(QStringLiteral(KIVOFIND_GRABS "/kivofind_adrsuche.png")));
    // The caption bar is white and the tool bar has its own grey, whatever the application's style.
    EXPECT_EQ(art.pixelColor(art.width() - 10, 20), QColor(255, 255, 255));
    EXPECT_EQ(art.pixelColor(art.width() / 2, art.height() - 3), QColor(0xE6, 0xE6, 0xE6));
}

} // namespace
