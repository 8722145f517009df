// The data module's services on a tenant database: company and location, the company's history rows, opening
// balance and closing checks with their TSE transaction, till registration, the four log writers with their chain
// texts, VAT keys and the rate check, customer conditions, currency and payment captions, extra document data,
// the reference-data imports and the receipt journal's controls.
#include "tests/core/dm1fixture.h"

#include "core/kivochain.h"
#include "platform/rtl/datetime.h"

#include <QFile>

using namespace kivo;
using namespace kivo::test;

namespace {

// Calls the data module's services on a tenant database and checks the rows, chain texts, dialogs
// and button states they produce. Clock, dialog, wait window, main window and TSE are replaced by
// the rig's own objects, so times can be fixed and output can be compared. Results are mostly read
// with plain SQL and not through the service that wrote them. The tests that break or empty tables
// restore them, because others build on the same data. Switching the fiscal country to AT shows in
// several places which checks apply to Germany alone.
class Services : public DataModuleRig
{
public:
    // Stops the module's clock at the given moment, by default ten in the morning. The lambda
    // holds its own copy of the time, so it stays valid after the helper returns.
    void at(int y, int m, int d, int h = 10, int min = 0, int s = 0)
    {
        const QDateTime t(QDate(y, m, d), QTime(h, min, s));
        m_dm->Clock = [t] { return t; };
    }
    // Fetches a single stored hash value and returns the readable chain text behind it, so a test
    // can compare the fields that went into it.
    static QString chain(const QString &sql) { return ChainDecrypt(scalar(sql).toString()); }
};

TEST_F(Services, CompanyAndLocationAreCheckedInGermanyOnly)
{
    EXPECT_EQ(m_dm->CheckCompanyLocation(), QString());
    EXPECT_FALSE(m_dm->NoCompany());
    EXPECT_FALSE(m_dm->NoLocation());

    // The rows are kept in a side table while the original is empty, and copied back at the end
    // for the other tests.
    s_db->exec(QStringLiteral("CREATE TABLE KS_SAVE AS SELECT * FROM KASSE_STANDORT"));
    s_db->exec(QStringLiteral("DELETE FROM KASSE_STANDORT"));
    EXPECT_EQ(m_dm->CheckCompanyLocation(),
              QStringLiteral("Es sind keine Standortdaten vorhanden!\r\nDaten in den Einstellungen anlegen."));
    EXPECT_FALSE(m_dm->NoCompany());
    EXPECT_TRUE(m_dm->NoLocation());

    s_db->exec(QStringLiteral("CREATE TABLE F_SAVE AS SELECT * FROM FIRMA"));
    s_db->exec(QStringLiteral("DELETE FROM FIRMA"));
    EXPECT_EQ(m_dm->CheckCompanyLocation(),
              QStringLiteral(
                  "Es sind keine Firmendaten und Standortdaten vorhanden!\r\nDaten in den Einstellungen anlegen."));
    // With no company row the id is -1, not 0 and not an exception.
    EXPECT_EQ(m_dm->GetCompanyId(), -1);
    // Both tables are still empty here. Changing the country alone removes the message and turns
    // both flags false.
    m_dm->SetFiscalCountry(QStringLiteral("AT"));
    EXPECT_EQ(m_dm->CheckCompanyLocation(), QString());
    EXPECT_FALSE(m_dm->NoCompany());
    EXPECT_FALSE(m_dm->NoLocation());

    // Rows are inserted into the original tables, which kept their keys and defaults; CREATE TABLE
    // ... AS SELECT would not have carried over the indexes.
    s_db->exec(QStringLiteral("INSERT INTO FIRMA SELECT * FROM F_SAVE"));
    s_db->exec(QStringLiteral("INSERT INTO KASSE_STANDORT SELECT * FROM KS_SAVE"));
    s_db->exec(QStringLiteral("DROP TABLE F_SAVE"));
    s_db->exec(QStringLiteral("DROP TABLE KS_SAVE"));
}

TEST_F(Services, SavingTheCompanyAddsARowEachTime)
{
    m_dm->Clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
    db::Query &c = m_dm->qryCompany;
    c.Open();
    EXPECT_EQ(c.FieldByName(QStringLiteral("USER_AKT")).AsString(), QStringLiteral("Anna Schmidt"));
    EXPECT_EQ(c.FieldByName(QStringLiteral("LEITWAEHRUNG")).AsString(), QStringLiteral("€"));
    for (const char *name : {"KIVO Neu GmbH", "KIVO Neuer GmbH"}) {
        ASSERT_TRUE(c.Edit());
        c.FieldByName(QStringLiteral("NAME1")).SetAsString(QString::fromUtf8(name));
        // Post returns false although the save worked: the edit of the old row is dropped and a
        // new row is inserted in its place. A caller must not take this false for an error.
        EXPECT_FALSE(c.Post()) << "the post is abandoned";
        EXPECT_EQ(c.State(), db::DataSetState::Browse);
        EXPECT_EQ(c.FieldByName(QStringLiteral("NAME1")).AsString(), QString::fromUtf8(name)) << "the newest row shows";
    }
    c.Close();
    // One original row plus one for each of the two saves.
    EXPECT_EQ(count(QStringLiteral("FIRMA")), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME1 FROM FIRMA WHERE REC_ID=1")).toString(),
              QStringLiteral("KIVO Test GmbH"))
        << "the old row keeps its values";
    const int newest = scalar(QStringLiteral("SELECT MAX(REC_ID) FROM FIRMA")).toInt();
    EXPECT_EQ(m_dm->GetCompanyId(), newest);
    // The tax number was not edited, so its presence in the newest row shows that the unchanged
    // columns are carried over.
    EXPECT_EQ(scalar(QStringLiteral("SELECT STEUERNUMMER FROM FIRMA WHERE REC_ID=%1").arg(newest)).toString(),
              QStringLiteral("27/999/00001"));
    // Removes the added rows so that later tests find the original company again.
    s_db->exec(QStringLiteral("DELETE FROM FIRMA WHERE REC_ID>1"));
}

TEST_F(Services, TheOpeningBalanceIsDueInJanuaryAndFebruaryOnly)
{
    // Starts at -1 so that the 0 expected below must have been written by the call.
    double saldo = -1;
    // In March the answer is true with a balance of 0, although no opening balance was ever
    // booked: true also means that none is needed.
    at(2026, 3, 2);
    EXPECT_TRUE(m_dm->AnfangsbestandVorhanden(saldo));
    EXPECT_EQ(saldo, 0);
    at(2020, 1, 2);
    EXPECT_TRUE(m_dm->AnfangsbestandVorhanden(saldo));

    at(2027, 1, 2);
    // Two of the four rows count for till 1: 1000 + 234.50 = 1234.50. The 99 is cancelled and the
    // 50 belongs to till 2.
    s_db->exec(QStringLiteral("INSERT INTO ZAHLUNGEN (QUELLE, FIBU_KTO, KASSEN_ID, DATUM, BETRAG, STORNO) VALUES "
                              "(13, 0, 1, '2026-05-01', 1000, 0), (13, 0, 1, '2026-12-30', 234.50, 0), "
                              "(13, 0, 1, '2026-12-30', 99, 1), (13, 0, 2, '2026-12-30', 50, 0)"));
    // False means the booking is due, and the reference parameter then carries last year's balance
    // as the amount to book.
    EXPECT_FALSE(m_dm->AnfangsbestandVorhanden(saldo));
    EXPECT_DOUBLE_EQ(saldo, 1234.50);

    m_dm->SetFiscalCountry(QStringLiteral("AT"));
    EXPECT_TRUE(m_dm->AnfangsbestandVorhanden(saldo));
    EXPECT_EQ(saldo, 0);
    m_dm->SetFiscalCountry(QStringLiteral("DE"));

    // booking it: the row, its TSE transaction, and from then on it is there
    m_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    m_dm->AnfangsbestandTSE(1234.50);
    EXPECT_TRUE(m_dialog.shown.isEmpty()) << m_dialog.shown.join(u'\n').toStdString();
    const int id = scalar(QStringLiteral("SELECT REC_ID FROM ZAHLUNGEN WHERE QUELLE=0")).toInt();
    // Joins the row into one string so that a single comparison covers it. CONCAT_WS skips NULL,
    // so a column that was not filled would shorten the text and fail the test.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT_WS('|', FIBU_GEGENKTO, JOURNAL_ID, BELEGNUM, DATUM, BETRAG, "
                                    "VERW_ZWECK, ERSTELLT_NAME, WAEHRUNG, MA_ID, GEBUCHT, KASSEN_ID, LFD_NUMMMER, "
                                    "GV_TYP, SUB_QUELLE, MWST) FROM ZAHLUNGEN WHERE REC_ID=%1")
                         .arg(id))
                  .toString(),
              QStringLiteral("-1|-1|1|2027-01-02 00:00:00|1234.5|Anfangsbestand 02.01.2027|Anna Schmidt|€|2|Y|1|1|"
                             "Anfangsbestand|8|0"));
    // One transaction leaves two log rows, its start and its end.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TSE_LOG WHERE JOURNAL_ID=%1 AND QUELLE=0").arg(id)).toInt(),
              2);
    // The whole amount stands in the last of the five tax positions, as an opening balance carries
    // no tax, and again as the cash payment.
    EXPECT_EQ(scalar(QStringLiteral("SELECT TSE_TA_VORGANGSDATEN FROM TSE_LOG WHERE TYP_FLAG='E'")).toString(),
              QStringLiteral("Beleg^0.00_0.00_0.00_0.00_1234.50^1234.50:Bar"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TSE_TANR FROM TSE_LOG WHERE TYP_FLAG='E'")).toInt(), 1);
    EXPECT_TRUE(m_dm->AnfangsbestandVorhanden(saldo));
}

TEST_F(Services, AFailedOpeningBalanceIsShownAndStartsNoTransaction)
{
    // Renaming the table makes the insert fail. The name is put back before the checks, because
    // ASSERT would leave the test early.
    s_db->exec(QStringLiteral("ALTER TABLE ZAHLUNGEN RENAME TO ZAHLUNGEN_X"));
    m_dm->AnfangsbestandTSE(10);
    s_db->exec(QStringLiteral("ALTER TABLE ZAHLUNGEN_X RENAME TO ZAHLUNGEN"));
    ASSERT_EQ(m_dialog.shown.size(), 1);
    EXPECT_TRUE(
        m_dialog.shown.first().startsWith(QStringLiteral("Der Anfangsbestand konnte nicht geschrieben werden!\r")));
    // The payment row is written before the TSE is used, so a failed insert must not leave a log
    // entry for a booking that does not exist.
    EXPECT_EQ(count(QStringLiteral("TSE_LOG")), 0);
}

TEST_F(Services, TheFirstTseBookingIsThisTillsAndAClosingIsDueAfterIt)
{
    // Without a booking the date is invalid, and callers have to test for that before using it.
    EXPECT_FALSE(m_dm->DatumErstBuchungTSE().isValid());
    EXPECT_FALSE(m_dm->KassenabschlussFaellig());
    // Till 2 booked earlier, on 1 March, but the answer for till 1 is its own earliest row, 7
    // April.
    s_db->exec(
        QStringLiteral("INSERT INTO TSE_LOG (KASSEN_ID, TYP_FLAG, BON_START) VALUES (2, 'S', '2026-03-01 10:00:00'), "
                       "(1, 'S', '2026-04-07 09:00:00'), (1, 'E', '2026-04-07 09:01:00'), "
                       "(1, 'S', '2026-05-01 09:00:00')"));
    EXPECT_EQ(m_dm->DatumErstBuchungTSE(), QDate(2026, 4, 7)) << "the till's own first booking";
    // The first lookup stores the date in the registry as a day number. Emptying the log
    // afterwards therefore changes nothing: the stored value is used from then on.
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT VAL_DOUBLE FROM REGISTRY WHERE MAINKEY='KASSE_X' AND NAME='ERST_BUCHUNG'"))
            .toDouble(),
        rtl::EncodeDate(2026, 4, 7));
    s_db->exec(QStringLiteral("DELETE FROM TSE_LOG"));
    EXPECT_EQ(m_dm->DatumErstBuchungTSE(), QDate(2026, 4, 7)) << "read from then on";

    EXPECT_FALSE(m_dm->KassenabschlussFaellig());
    // An open payment row of 1 April lies before the first TSE booking and does not count. The one
    // of 8 April, inserted below, does and makes the closing due.
    s_db->exec(QStringLiteral(
        "INSERT INTO ZAHLUNGEN (QUELLE, KASSEN_ID, DATUM, KA_ID, STORNO) VALUES (99, 1, '2026-04-01', -1, 0)"));
    EXPECT_FALSE(m_dm->KassenabschlussFaellig()) << "before the first TSE booking";
    s_db->exec(QStringLiteral(
        "INSERT INTO ZAHLUNGEN (QUELLE, KASSEN_ID, DATUM, KA_ID, STORNO) VALUES (99, 1, '2026-04-08', -1, 0)"));
    EXPECT_TRUE(m_dm->KassenabschlussFaellig());
    m_dm->SetFiscalCountry(QStringLiteral("AT"));
    EXPECT_FALSE(m_dm->KassenabschlussFaellig());
}

TEST_F(Services, TillRegistration)
{
    EXPECT_FALSE(m_dm->IsPosInUse(QStringLiteral("4")));
    // With false as the last argument a new number is registered; true takes over an existing one.
    m_dm->RegisterCash(QStringLiteral("4"), QStringLiteral("{GUID-4}"), false);
    EXPECT_TRUE(m_dm->IsPosInUse(QStringLiteral("4")));
    // Setting VAL_INT to 0 releases the number but keeps its row. The four backslashes become two
    // in the SQL text and a single one in the key.
    s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_INT=0 WHERE MAINKEY='KASSE\\\\REGISTRIERT' AND NAME='4'"));
    EXPECT_FALSE(m_dm->IsPosInUse(QStringLiteral("4"))) << "a released number";
    // Taking over works here because the row exists and is released. It replaces the stored GUID
    // and marks the number as used again.
    m_dm->RegisterCash(QStringLiteral("4"), QStringLiteral("{GUID-5}"), true);
    EXPECT_TRUE(m_dm->IsPosInUse(QStringLiteral("4")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT VAL_CHAR FROM REGISTRY WHERE MAINKEY='KASSE\\\\REGISTRIERT' AND NAME='4'"))
                  .toString(),
              QStringLiteral("{GUID-5}"));
    EXPECT_THROW(m_dm->RegisterCash(QStringLiteral("4"), QStringLiteral("{GUID-6}"), false), db::DbError)
        << "a number is registered once";
    // A takeover must change an existing released row. If there is none, or the number is still in
    // use, the call throws and does not quietly register nothing.
    EXPECT_THROW(m_dm->RegisterCash(QStringLiteral("9"), QStringLiteral("{GUID-9}"), true), db::DbError)
        << "taking over a number that has no row";
    EXPECT_THROW(m_dm->RegisterCash(QStringLiteral("4"), QStringLiteral("{GUID-7}"), true), db::DbError)
        << "taking over a number in use";
    EXPECT_EQ(count(QStringLiteral("REGISTRY_LOG")), 0);
}

TEST_F(Services, LoginAndLogoutRowsCarryTheirChainTexts)
{
    at(2026, 12, 15, 11, 32, 42);
    // A login fills the first time and leaves the second as a zero date; a logout does the
    // opposite.
    m_dm->WriteLoginLog(3, 2, QStringLiteral("Filiale"), ltLogin);
    at(2026, 12, 15, 18, 0, 1);
    m_dm->WriteLoginLog(3, 2, QStringLiteral("Filiale"), ltLogout);
    // The first row has no predecessor and ends in $$. In later rows the last field holds
    // something else, which ties each row to the one before it.
    EXPECT_EQ(
        chain(QStringLiteral("SELECT HASHSUM FROM LOGIN ORDER BY REC_ID LIMIT 1")),
        QStringLiteral("V1|3|2|15.12.2026 11:32:42|0000-00-00 00:00:00|Filiale|Benutzer angemeldet|Anna Schmidt|$$"));
    const QString second = chain(QStringLiteral("SELECT HASHSUM FROM LOGIN ORDER BY REC_ID DESC LIMIT 1"));
    EXPECT_TRUE(second.startsWith(
        QStringLiteral("V1|3|2|0000-00-00 00:00:00|15.12.2026 18:00:01|Filiale|Benutzer abgemeldet|Anna Schmidt|")))
        << second.toStdString();
    EXPECT_FALSE(second.endsWith(QStringLiteral("|$$")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT_WS('|', MA_ID, KASSEN_ID, LOGIN, IFNULL(LOGOUT,'-'), STANDORT, "
                                    "BEMERKUNG, MA_NAME) FROM LOGIN ORDER BY REC_ID LIMIT 1"))
                  .toString(),
              QStringLiteral("3|2|2026-12-15 11:32:42|-|Filiale|Benutzer angemeldet|Anna Schmidt"));
    // With the display name empty, the login name is written in its place, so the row still says
    // who acted.
    m_dm->Clients->Settings.ActiveUserName.clear();
    m_dm->WriteLoginLog(3, 2, QStringLiteral("Filiale"), ltNew);
    EXPECT_TRUE(chain(QStringLiteral("SELECT HASHSUM FROM LOGIN ORDER BY REC_ID DESC LIMIT 1"))
                    .startsWith(QStringLiteral("V1|3|2|0000-00-00 00:00:00|0000-00-00 00:00:00|Filiale||kasse|")))
        << "another kind has neither time; the login name stands in for an empty display name";
}

TEST_F(Services, TillEventsAreChainedInTheEnvelopeForm)
{
    at(2026, 6, 1, 9, 15, 0);
    // The clock stands still, so both rows have the same time and differ in record number, event
    // number and text.
    m_dm->LogKasse(1, QStringLiteral("Kassenlade über Bondrucker geöffnet"));
    m_dm->LogKasse(2, QStringLiteral("Kassenlade manuell geöffnet"));
    const int first = scalar(QStringLiteral("SELECT MIN(REC_ID) FROM KASSE_LOG")).toInt();
    const QString own1 =
        QStringLiteral("@#1@|%1|1|1|01.06.2026 09:15:00|Kassenlade über Bondrucker geöffnet|2|Anna Schmidt").arg(first);
    const QString own2 =
        QStringLiteral("@#1@|%1|1|2|01.06.2026 09:15:00|Kassenlade manuell geöffnet|2|Anna Schmidt").arg(first + 1);
    EXPECT_EQ(chain(QStringLiteral("SELECT HASHSUM FROM KASSE_LOG WHERE REC_ID=%1").arg(first)), own1);
    // The second text holds its own fields, then the marker @#2@ and the fields of the first row.
    // mid(5) cuts the five characters "@#1@|" from the front of the first text, as the marker is
    // replaced.
    EXPECT_EQ(chain(QStringLiteral("SELECT HASHSUM FROM KASSE_LOG WHERE REC_ID=%1").arg(first + 1)),
              own2 + QStringLiteral("|@#2@|") + own1.mid(5));
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATUM FROM KASSE_LOG WHERE REC_ID=%1").arg(first)).toDateTime(),
              QDateTime(QDate(2026, 6, 1), QTime(9, 15, 0)));
    // Returns the stored value of the newest row as it stands in the table, still encrypted.
    EXPECT_EQ(m_dm->GetLastLogHash(1),
              scalar(QStringLiteral("SELECT HASHSUM FROM KASSE_LOG WHERE REC_ID=%1").arg(first + 1)).toString());
}

TEST_F(Services, RksvEventsAreLoggedAndShownOnceWhenAnError)
{
    at(2026, 2, 3, 8, 0, 0);
    // The last argument marks an error. Both events are written to the log, but just the one
    // marked true is shown to the user.
    m_dm->WriteRKSVLog(1, 5, 1, QStringLiteral("AT0-1"), QStringLiteral("Signaturkarte entfernt"), true);
    m_dm->WriteRKSVLog(3, 6, 1, QStringLiteral("AT0-2"), QStringLiteral("Umsatzzähler gesetzt"), false);
    EXPECT_EQ(m_dialog.shown, QStringList{QStringLiteral("Signaturkarte entfernt")});
    // The chain text holds the date without a time, while the ANGELEGT column checked below keeps
    // both.
    EXPECT_EQ(chain(QStringLiteral("SELECT HASHSUM FROM RKSV_LOG ORDER BY REC_ID LIMIT 1")),
              QStringLiteral("V1|1|5|1|AT0-1|Signaturkarte entfernt|03.02.2026|Anna Schmidt|$$"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT_WS('|', QUELLE, ID, KASSEN_ID, NUMMER, ANGELEGT, ANGELEGT_NAME) "
                                    "FROM RKSV_LOG ORDER BY REC_ID DESC LIMIT 1"))
                  .toString(),
              QStringLiteral("3|6|1|AT0-2|2026-02-03 08:00:00|Anna Schmidt"));
}

TEST_F(Services, ArticleChangesAreLoggedWithTheirTaxRate)
{
    m_dm->WriteArticleLog(2, ltEdit);
    // No article has this number. The call must neither fail nor leave a row without an article
    // behind it.
    m_dm->WriteArticleLog(4711, ltEdit);
    ASSERT_EQ(count(QStringLiteral("ARTIKEL_LOG")), 1) << "an article that does not exist writes nothing";
    // The tax rate is written beside the tax code, so the log entry still shows the 19 % if the
    // rate table changes later. AKTION_VON is compared with the start date of the article's price
    // row.
    EXPECT_EQ(
        scalar(QStringLiteral(
                   "SELECT CONCAT_WS('|', ARTIKEL_ID, ARTNUM, STEUER_CODE, STEUER_SATZ, ME, INFO, "
                   "GEAND_NAME, AKTION_VK1, STAFEL_MENGE2, STAFEL_PROZ4, IFNULL(AKTION_VON,'-')) FROM ARTIKEL_LOG"))
            .toString(),
        QStringLiteral("2|100002|1|19|Stück|Artikel verändert|kasse|1|6|25|%1")
            .arg(scalar(QStringLiteral("SELECT GUELTIG_VON FROM ARTIKEL_PREIS WHERE REC_ID=1")).toString()));
    const QString t = chain(QStringLiteral("SELECT HASHSUM FROM ARTIKEL_LOG"));
    EXPECT_TRUE(t.startsWith(QStringLiteral("V1|2|100002|"))) << t.toStdString();
    // The text ends with the rate and $$, as this is the first row of the log.
    EXPECT_TRUE(t.endsWith(QStringLiteral("|19|$$"))) << t.toStdString();
    m_dm->WriteArticleLog(1, ltNew);
    // An article without a special price leaves the date NULL; the IFNULL in the query above is
    // there for the same case.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT AKTION_VON FROM ARTIKEL_LOG WHERE ARTIKEL_ID=1")).isNull())
        << "no special price: no dates";
}

TEST_F(Services, VatKeysAndTheRateCheck)
{
    // Rates are matched exactly: 19 gives key 1, but 19.0001 falls through to 7, as does a rate
    // with no key of its own such as 20. Two rates, 10.7 and 9, share key 3.
    const struct
    {
        double rate;
        int key;
    } keys[] = {{19, 1},  {7, 2},  {10.7, 3}, {9, 3},  {5.5, 4},    {0, 6},
                {16, 21}, {5, 22}, {9.5, 23}, {20, 7}, {19.0001, 7}};
    for (const auto &k : keys)
        EXPECT_EQ(TDM1::GetUStSchluessel(k.rate), k.key) << k.rate;

    // The second argument says what the first one is: true for an article number, whose tax code
    // is looked up, false for the tax code itself.
    EXPECT_TRUE(m_dm->CheckMwStSatz(1, true));
    EXPECT_TRUE(m_dm->CheckMwStSatz(4, true)) << "code 0";
    EXPECT_FALSE(m_dm->CheckMwStSatz(4711, true)) << "no such article";
    // The position in the table is the tax code: code 1 now means 20 %, code 2 means 7 %. Code 7
    // lies behind the four entries and is rejected.
    m_dm->Clients->Settings.VatTable = {0, 20, 7, 0};
    EXPECT_FALSE(m_dm->CheckMwStSatz(1, true)) << "20 % has no key";
    EXPECT_FALSE(m_dm->CheckMwStSatz(1, false));
    EXPECT_TRUE(m_dm->CheckMwStSatz(2, false));
    EXPECT_FALSE(m_dm->CheckMwStSatz(7, false)) << "no such code";
    m_dm->SetFiscalCountry(QStringLiteral("AT"));
    // The same 20 % that fails in Germany is accepted for Austria.
    EXPECT_TRUE(m_dm->CheckMwStSatz(1, true));
}

TEST_F(Services, CustomerConditionsCurrencyAndPaymentCaptions)
{
    s_db->exec(QStringLiteral("INSERT INTO ZAHLUNGSARTEN (REC_ID, NAME) VALUES (3, 'Überweisung')"));
    // The text is put together from the payment type's name, 10 days with 2 % discount and 30 days
    // without. The percentage is printed with one decimal and a comma.
    s_db->exec(
        QStringLiteral("UPDATE ADRESSEN SET KUN_ZAHLART=3, NET_TAGE=10, NET_SKONTO=2, BRT_TAGE=30 WHERE REC_ID=1"));
    EXPECT_EQ(m_dm->GetCustomerConditions(1),
              QStringLiteral("Zahlungskonditionen: (Überweisung) 10 Tage 2,0% Skonto, 30 Tage ohne Abzug"));
    // A negative number and an unknown customer both give an empty text and no exception.
    EXPECT_EQ(m_dm->GetCustomerConditions(-2), QString());
    EXPECT_EQ(m_dm->GetCustomerConditions(999), QString());
    s_db->exec(QStringLiteral("DELETE FROM ZAHLUNGSARTEN WHERE REC_ID=3"));

    // The euro sign is translated to the three-letter code; a value such as CHF is returned as it
    // is stored.
    EXPECT_EQ(m_dm->LeitWaehrung(), QStringLiteral("EUR")) << "the fixture's €";
    s_db->exec(QStringLiteral("UPDATE REGISTRY SET VAL_CHAR='CHF' WHERE MAINKEY='MAIN' AND NAME='LEITWAEHRUNG'"));
    EXPECT_EQ(m_dm->LeitWaehrung(), QStringLiteral("CHF"));

    m_dm->LogChangePayCaption(true);
    // Ordered by number, record -6 comes first: it is the one named Visa, and record 5 is
    // Mastercard.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT GROUP_CONCAT(NAME ORDER BY REC_ID) FROM ZAHLUNGSARTEN WHERE REC_ID IN (5,-6)"))
            .toString(),
        QStringLiteral("Visa,Mastercard"));
    // The trigger raises an error for an updated row, so the second call with the same flag passes
    // only if it sends no update that reaches one.
    s_db->exec(QStringLiteral("CREATE TRIGGER ZA_NOCHANGE BEFORE UPDATE ON ZAHLUNGSARTEN FOR EACH ROW "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='no update'"));
    EXPECT_NO_THROW(m_dm->LogChangePayCaption(true)) << "the same flag again changes nothing";
    s_db->exec(QStringLiteral("DROP TRIGGER ZA_NOCHANGE"));
    // The other flag value brings back the general captions, Kreditkarte for -6 and Scheck for 5.
    m_dm->LogChangePayCaption(false);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT GROUP_CONCAT(NAME ORDER BY REC_ID) FROM ZAHLUNGSARTEN WHERE REC_ID IN (5,-6)"))
            .toString(),
        QStringLiteral("Kreditkarte,Scheck"));
}

TEST_F(Services, ExtraDataOfADocument)
{
    // The arguments are document, source, employee, representative and contact person. A -1 means
    // nobody, and those columns stay NULL; IFNULL makes that visible, since CONCAT_WS would drop
    // them.
    m_dm->SchreibeZusatzdaten(55, 2, 2, -1, -1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT_WS('|', FREMD_ID, FREMD_QUELLE, MA_NAME, MA_NUMMER, "
                                    "IFNULL(VERTR_NAME,'-'), IFNULL(ASP_NAME,'-')) FROM ZUSATZDATEN"))
                  .toString(),
              QStringLiteral("55|2|Anna Schmidt|2|-|-"));
    s_db->exec(QStringLiteral("INSERT INTO VERTRETER (VERTRETER_ID, VERTR_NUMMER, VNAME, NAME, ORT) VALUES "
                              "(5, 'V5', 'Vera', 'Vogt', 'Köln')"));
    s_db->exec(QStringLiteral("INSERT INTO ADRESSEN_ASP (REC_ID, ADDR_ID, VORNAME, NAME, FUNKTION, EMAIL2) VALUES "
                              "(9, 1, 'Paul', 'Ansprech', 'Einkauf', 'p2@example.org')"));
    // With real numbers for all three, the names and details are copied into the row, and first
    // and last names are joined by a space.
    m_dm->SchreibeZusatzdaten(57, 2, 1, 5, 9);
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT_WS('|', MA_NAME, VERTR_NAME, VERTR_NUMMER, VERTR_ORT, ASP_NAME, "
                                    "ASP_FUNKTION, ASP_EMAIL2) FROM ZUSATZDATEN WHERE FREMD_ID=57"))
                  .toString(),
              QStringLiteral("Klaus Becker|Vera Vogt|V5|Köln|Paul Ansprech|Einkauf|p2@example.org"));
    s_db->exec(QStringLiteral("DELETE FROM VERTRETER"));
    s_db->exec(QStringLiteral("DELETE FROM ADRESSEN_ASP"));
    // An unknown employee does not stop the write: the row is stored with the name left NULL.
    m_dm->SchreibeZusatzdaten(56, 3, 999, -1, -1);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT MA_NAME FROM ZUSATZDATEN WHERE FREMD_ID=56")).isNull()) << "no such user";
}

TEST_F(Services, ReferenceDataIsImportedWhileTheTableIsNearlyEmpty)
{
    QTemporaryDir dir;
    // Points the import at a temporary folder, so the test decides which files exist.
    m_dm->ReferenceDataFolder = dir.path();
    QFile plz(dir.filePath(QStringLiteral("plz.kivo")));
    ASSERT_TRUE(plz.open(QIODevice::WriteOnly));
    plz.write("INSERT INTO PLZ (LAND, PLZ, NAME) VALUES ('DE', '10115', 'Berlin');\n"
              "INSERT INTO PLZ (LAND, PLZ, NAME) VALUES ('DE', '80331', 'München');\n");
    plz.close();
    s_db->exec(QStringLiteral("DELETE FROM PLZ"));
    // Three rows are below the limit of ten. The import deletes them first, so the result holds
    // the two towns of the file and nothing else.
    s_db->exec(QStringLiteral("INSERT INTO PLZ (LAND, PLZ, NAME) VALUES ('DE','1','a'),('DE','2','b'),('DE','3','c')"));
    m_dm->ImportPostleitzahl();
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(NAME ORDER BY PLZ) FROM PLZ")).toString(),
              QStringLiteral("Berlin,München"))
        << "the three rows are replaced";
    // The wait window is opened once with its text and closed again when the import is done.
    EXPECT_EQ(m_wait.calls,
              (QStringList{QStringLiteral("show:Einen Moment bitte.\r\nPostleitzahlen werden importiert!"),
                           QStringLiteral("close")}));
    // Two imported rows plus eight make exactly ten, the lowest count at which the import leaves
    // the table alone.
    for (int i = 0; i < 8; ++i)
        s_db->exec(QStringLiteral("INSERT INTO PLZ (LAND, PLZ, NAME) VALUES ('DE','9%1','x')").arg(i));
    m_dm->ImportPostleitzahl();
    EXPECT_EQ(count(QStringLiteral("PLZ")), 10) << "ten rows or more: nothing is imported";

    m_dm->ImportBankleitzahl(); // no file: nothing
    QFile land(dir.filePath(QStringLiteral("land.kivo")));
    ASSERT_TRUE(land.open(QIODevice::WriteOnly));
    // The first statement is valid, the second names a table that does not exist. The statements
    // take effect one by one, so the country inserted first remains after the error.
    land.write("INSERT INTO LAND (ID, NAME) VALUES ('CH', 'Schweiz');\nINSERT INTO NOPE VALUES (1);\n");
    land.close();
    m_dm->ImportLand();
    ASSERT_EQ(m_dialog.shown.size(), 1);
    EXPECT_TRUE(m_dialog.shown.first().startsWith(QStringLiteral("Fehler beim importieren der Länder:")));
    EXPECT_EQ(m_dialog.types.first(), peError);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME FROM LAND WHERE ID='CH'")).toString(), QStringLiteral("Schweiz"))
        << "what ran before the failure stays";
    // The wait window has to be closed on the failure path too, or it would stay open over the
    // error message.
    EXPECT_EQ(m_wait.calls.last(), QStringLiteral("close"));
    s_db->exec(QStringLiteral("DELETE FROM LAND WHERE ID='CH'"));
}

TEST_F(Services, TheReceiptJournalSetsTheCancelAndCopyButtons)
{
    // Four receipts of today: 60 is a normal sale, 61 becomes a null receipt through its -150
    // line, 62 is a cancellation with a negative total, and 63 was passed on to a delivery note.
    s_db->exec(QStringLiteral("INSERT INTO JOURNAL (REC_ID, QUELLE, QUELLE_SUB, STADIUM, POS_TA_ID, KASSEN_ID, VRENUM, "
                              "KBDATUM, ZAHLART, BSUMME) VALUES (60, 3, 2, 9, -1, 1, '100', NOW(), 1, 5), "
                              "(61, 3, 2, 9, -1, 1, '101', NOW(), 1, 0), (62, 3, 2, 126, -1, 1, '102', NOW(), 1, -5), "
                              "(63, 3, 2, 121, -1, 1, '103', NOW(), 1, 5)"));
    s_db->exec(QStringLiteral("UPDATE JOURNAL SET FOLGENR=17 WHERE REC_ID=63"));
    s_db->exec(QStringLiteral("INSERT INTO JOURNALPOS (JOURNAL_ID, ARTIKEL_ID, TOP_POS_ID) VALUES (61, -150, -1)"));
    db::Query &j = m_dm->qryReceiptJournal;
    // The rows were inserted with the server's NOW(), so the range uses the real current date and
    // not the module's replaced clock.
    j.ParamByName(QStringLiteral("VON")).SetAsDate(QDate::currentDate());
    j.ParamByName(QStringLiteral("BIS")).SetAsDate(QDate::currentDate());
    j.Open();
    ASSERT_EQ(j.RecordCount(), 4);
    struct Row
    {
        int id;
        bool cancel, copy, cancelling;
        const char *print;
    };
    // The normal sale can be cancelled and copied, the null receipt and the cancellation neither.
    // The transferred receipt can just be copied, and its print button is relabelled for the
    // delivery note.
    for (const Row &r : {Row{60, true, true, false, "Bon drucken"}, Row{61, false, false, false, "Bon drucken"},
                         Row{62, false, false, true, "Bon drucken"}, Row{63, false, true, false, "LS drucken"}}) {
        SCOPED_TRACE(r.id);
        // Moving to the row is what updates the buttons; the test calls no update method itself.
        ASSERT_TRUE(j.Locate(QStringLiteral("REC_ID"), r.id));
        EXPECT_EQ(m_window.enabled.value(TMainControl::btnCancelReceipt), r.cancel);
        EXPECT_EQ(m_window.enabled.value(TMainControl::btnCopyReceipt), r.copy);
        EXPECT_EQ(m_window.isCancelReceipt, r.cancelling);
        EXPECT_TRUE(m_window.enabled.value(TMainControl::btnPrintJournalReceipt));
        EXPECT_EQ(m_window.texts.value(TMainControl::btnPrintJournalReceipt), QString::fromLatin1(r.print));
    }
    m_dm->SetTrainingsmodus(true);
    ASSERT_TRUE(j.Locate(QStringLiteral("REC_ID"), 60));
    // Leaving the row and coming back makes the buttons be set again for receipt 60, which could
    // be cancelled before training mode was switched on.
    j.Next();
    j.Prior();
    EXPECT_FALSE(m_window.enabled.value(TMainControl::btnCancelReceipt)) << "never in training mode";
    j.Close();
}

} // namespace
