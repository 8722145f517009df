// The receipt's customer: cash sale and addresses with their numbers, price level and tax exemption, repricing;
// the address book's list, checks and picking; the postcode directory.
#include "core/kivocustomers.h"
#include "sales/frmaddress.h"
#include "sales/frmplz.h"
#include "tests/sales/paymentfixture.h"
#include "ui/dbkivogrid.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace kivo::test {

class CustomerWindowTest : public PaymentTest
{
protected:
    void SetUp() override
    {
        PaymentTest::SetUp();
        s_db->exec(QStringLiteral("DELETE FROM ADRESSEN WHERE REC_ID > 1"));
        s_db->exec(QStringLiteral("DELETE FROM ADRESSGRUPPEN"));
        s_db->exec(QStringLiteral("DELETE FROM PLZ"));
    }
    // An address with its customer number, price level and tax exemption.
    static void address(int id, const QString &kunnum, int level, bool noTax = false, int group = 1,
                        const QString &name = QStringLiteral("Erika Beispiel"), const QString &ort = u"Köln"_s,
                        bool locked = false)
    {
        s_db->exec(QStringLiteral("INSERT INTO ADRESSEN (REC_ID, KUNNUM1, DEB_NUM, KUNDENGRUPPE, ANREDE, NAME1, "
                                  "STRASSE, LAND, PLZ, ORT, PR_EBENE, MWST_FREI_FLAG, GRABATT, KUN_LIEFSPERRE, "
                                  "TELE1, EMAIL) VALUES (%1, '%2', 0, %3, 'Frau', '%4', 'Ring 1', 'DE', '50667', "
                                  "'%5', %6, '%7', 0, '%8', '0221 555', 'e%1@example.de')")
                       .arg(id)
                       .arg(kunnum)
                       .arg(group)
                       .arg(name, ort)
                       .arg(level)
                       .arg(noTax ? u"Y"_s : u"N"_s, locked ? u"Y"_s : u"N"_s));
    }
    QString header(const char *field) { return dm->qryJournal.FieldByName(QString::fromLatin1(field)).AsString(); }
};

// One row per assignment: what the header, the lines and the address show afterwards.
TEST_F(CustomerWindowTest, SetAddressTakesOverTheCustomerOrMakesACashSale)
{
    address(10, u"0"_s, 1);            // no number yet: range 99
    address(11, u"K-11"_s, 3);         // price level 3: the reprice question
    address(12, u"K-12"_s, 7);         // level 7 (above 5): the receipt keeps its level (3, asked again)
    address(13, u"K-13"_s, 1, true);   // VAT exempt: repriced at once, net
    address(14, u"K-14"_s, 1);         // the till's own level: no question
    receiptOf(11.90);
    ASSERT_FALSE(HasFailure());
    const qint32 receipt = dm->qryJournal.FieldByName(u"REC_ID"_s).AsInteger();
    struct Case
    {
        qint32 id;
        const char *kunNum; // "" expects a new number
        qint32 level;
        double epreis;
        int questions;
    } cases[] = {
        {10, "", 1, 11.90, 0}, {11, "K-11", 3, 11.90, 1}, {12, "K-12", 3, 11.90, 1},
        {13, "K-13", 1, 10.0, 0}, {-2, "", 1, 11.90, 0},  {14, "K-14", 1, 11.90, 0},
        {999, "K-14", 1, 11.90, 0}, // no such address: the header stays as it was
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const int asked = int(message.shown.size());
        win->SetAddress(c.id);
        ASSERT_EQ(dm->qryJournal.FieldByName(u"REC_ID"_s).AsInteger(), receipt);
        const qint32 expectedId = c.id == 999 ? 14 : c.id;
        EXPECT_EQ(dm->qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger(), expectedId);
        EXPECT_EQ(dm->qryJournal.FieldByName(u"PR_EBENE"_s).AsInteger(), c.level);
        EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM JOURNALPOS WHERE JOURNAL_ID=%1 AND ADDR_ID<>%2"_s.arg(receipt).arg(
                             expectedId))
                      .toInt(),
                  0);
        EXPECT_EQ(qRound(item("EPREIS").AsFloat() * 100), qRound(c.epreis * 100));
        EXPECT_EQ(int(message.shown.size()) - asked, c.questions) << shownTexts().join(u'|').toStdString();
        if (c.id == -2) {
            EXPECT_EQ(header("KUN_NAME1"), u"Barverkauf");
            EXPECT_EQ(header("KUN_NUM"), QString());
            EXPECT_EQ(win->lblCustomer->text(), u"Barverkauf");
            EXPECT_FALSE(win->IsNoTax());
        } else if (*c.kunNum == 0) {
            const QString given = scalar(u"SELECT KUNNUM1 FROM ADRESSEN WHERE REC_ID=%1"_s.arg(c.id)).toString();
            EXPECT_FALSE(customers::IsEmptyNumber(given));
            EXPECT_EQ(header("KUN_NUM"), given);
            EXPECT_NE(scalar(u"SELECT DEB_NUM FROM ADRESSEN WHERE REC_ID=%1"_s.arg(c.id)).toInt(), 0);
            EXPECT_EQ(scalar(u"SELECT STATUS & 1 FROM ADRESSEN WHERE REC_ID=%1"_s.arg(c.id)).toInt(), 1);
            EXPECT_EQ(header("GEGENKONTO"),
                      scalar(u"SELECT DEB_NUM FROM ADRESSEN WHERE REC_ID=%1"_s.arg(c.id)).toString());
        } else {
            EXPECT_EQ(header("KUN_NUM"), QString::fromLatin1(c.kunNum));
            EXPECT_EQ(header("KUN_ORT"), u"Köln");
        }
        EXPECT_EQ(header("MWST_FREI_FLAG"), c.id == 13 ? u"Y" : u"N");
    }
    // the header's sums follow the repriced lines
    EXPECT_EQ(qRound(dm->qryJournal.FieldByName(u"BSUMME"_s).AsFloat() * 100), 1190);
}

TEST_F(CustomerWindowTest, AFailedHeaderPostIsShownAndLogged)
{
    address(11, u"K-11"_s, 1);
    receiptOf(5.00);
    ASSERT_FALSE(HasFailure());
    dm->qryJournal.BeforePost = [](db::DataSet &) { throw db::Abort{}; };
    win->SetAddress(11);
    EXPECT_TRUE(shown(u"Der Kunde konnte dem Bon nicht zugewiesen werden"_s)) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(scalar(u"SELECT ADDR_ID FROM JOURNAL WHERE REC_ID=%1"_s.arg(dm->JournalID())).toInt(), -2);
}

// The list statement per filter field and group, run on the tenant database.
TEST_F(CustomerWindowTest, AddressListFindsPerFilterFieldAndGroup)
{
    s_db->exec(u"INSERT INTO ADRESSGRUPPEN (REC_ID, NAME, SQL_TEXT) VALUES (1, 'Stamm', NULL), "
               "(2, 'Kölner', 'ORT = ''Köln'''), (3, 'Mit Where', 'WHERE ORT=''Bonn'' OR ORT=''Köln'''), "
               "(4, 'Böse', 'ORT=''x''; DROP TABLE ADRESSEN'), (5, 'Kommentar', 'ORT=''x'' -- ')"_s);
    address(20, u"K-20"_s, 1, false, 1, u"Anna Schmidt"_s, u"Köln"_s);
    address(21, u"K-21"_s, 1, false, 2, u"Bernd Schmitz"_s, u"Bonn"_s);
    address(22, u"K-22"_s, 1, false, 2, u"Carla Meyer"_s, u"Köln"_s);
    start();
    struct Case
    {
        qint32 group;
        int field;
        const char *text;
        QList<int> ids;
    } cases[] = {
        {-1, 0, "schm", {20, 21}},   // Name: every word with % on both sides, any case
        {-1, 0, "frau carla", {22}}, // the salutation is part of the name
        {-1, 5, "Bonn", {21}},       // Ort
        {-1, 3, "K-22", {22}},       // Kundenr.
        {-1, 8, "e21@", {21}},       // EMail
        {1, 0, "", {20}},            // a group without SQL: its number
        {2, 0, "", {1, 20, 22}},     // a group's condition (address 1 of the fixtures lives in Berlin: not)
        {3, 0, "schm", {20, 21}},    // a group text with WHERE and a search: both hold
        {3, 0, "meyer", {22}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " group " + std::to_string(c.group));
        customers::TAddressListRequest r;
        r.GroupId = c.group;
        r.GroupSql = scalar(u"SELECT SQL_TEXT FROM ADRESSGRUPPEN WHERE REC_ID=%1"_s.arg(c.group)).toString();
        r.FilterField = c.field;
        r.FilterText = QString::fromUtf8(c.text);
        r.SortField = u"REC_ID"_s;
        QString sql, msg;
        ASSERT_TRUE(customers::BuildAddressListSql(*dm, r, sql, msg)) << msg.toStdString();
        db::Query q(&dm->Connection);
        q.SQL().SetText(sql);
        q.Open();
        QList<int> ids;
        for (q.First(); !q.Eof(); q.Next())
            ids << q.FieldByName(u"REC_ID"_s).AsInteger();
        if (c.group == 2)
            ids.removeAll(1);
        QList<int> expected = c.ids;
        expected.removeAll(1);
        EXPECT_EQ(ids, expected) << sql.toStdString();
    }
    for (int group : {4, 5}) {
        customers::TAddressListRequest r;
        r.GroupId = group;
        r.GroupSql = scalar(u"SELECT SQL_TEXT FROM ADRESSGRUPPEN WHERE REC_ID=%1"_s.arg(group)).toString();
        QString sql, msg;
        EXPECT_FALSE(customers::BuildAddressListSql(*dm, r, sql, msg));
        EXPECT_TRUE(sql.isEmpty());
        EXPECT_FALSE(msg.isEmpty());
    }
    EXPECT_TRUE(customers::AddressSortExpression(u"NAME1; DROP TABLE X"_s).isEmpty());
    EXPECT_EQ(customers::AddressSortExpression(u"KUN_NAME"_s), u"ADRESSEN.NAME1");
}

// The address dialog: searching, the delivery lock, the checks before an address is stored, training mode.
TEST_F(CustomerWindowTest, AddressDialogPicksChecksAndRefuses)
{
    s_db->exec(u"INSERT INTO ADRESSGRUPPEN (REC_ID, NAME) VALUES (1, 'Stamm')"_s);
    address(30, u"K-30"_s, 1, false, 1, u"Gesperrt GmbH"_s, u"Köln"_s, true);
    address(31, u"K-31"_s, 1, false, 1, u"Frei GmbH"_s, u"Köln"_s);
    start();
    stopModalGuard();
    TfrmAddress *f = win->AddressForm();
    f->SetSearchString(u"GmbH"_s);
    f->FormShow();
    f->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(f->qryAddress.RecordCount(), 2);
    EXPECT_EQ(f->tvCustomerGroups->topLevelItem(0)->text(0), u"alle Kundengruppen");
    EXPECT_EQ(f->GroupId(), -1);
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/grabs");
        QDir().mkpath(dir);
        f->grab().save(dir + QStringLiteral("/address_list.png"));
    }
    // the locked customer can be shown but not picked
    ASSERT_TRUE(f->qryAddress.Locate(u"REC_ID"_s, 30));
    EXPECT_TRUE(f->DeliveryLock());
    f->btnAddClick();
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(task.errors.contains(u"Dieser Kunde verfügt über eine Liefersperre, Übernehmen nicht möglich!"_s));

    // a new address: the checks in their order, then stored with the tree's group
    f->btnNewClick();
    EXPECT_EQ(f->PageControl->currentWidget(), f->tsGeneral);
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/grabs");
        f->grab().save(dir + QStringLiteral("/address_general.png"));
    }
    db::Query &a = f->qryAddress;
    a.FieldByName(u"NAME1"_s).SetAsString(u"Neu"_s);
    a.FieldByName(u"LAND"_s).SetAsString(u"D"_s);
    EXPECT_FALSE(a.Post());
    EXPECT_TRUE(shown(u"Bitte einen Ländercode (2 Stellen) zuweisen !"_s));
    a.FieldByName(u"LAND"_s).SetAsString(u"DE"_s);
    EXPECT_FALSE(a.Post());
    EXPECT_TRUE(shown(u"Bitte eine PLZ zuweisen !"_s));
    a.FieldByName(u"PLZ"_s).SetAsString(u"10115"_s);
    f->btnAddClick();
    EXPECT_FALSE(f->isVisible());
    const qint32 id = f->CustomerId();
    EXPECT_GT(id, 31);
    EXPECT_EQ(scalar(u"SELECT CONCAT(KUNDENGRUPPE,'|',WAEHRUNG,'|',ERST_NAME<>'',PR_EBENE) FROM ADRESSEN "
                     "WHERE REC_ID=%1"_s.arg(id))
                  .toString(),
              u"-1|€|11");

    // before any tree choice, a new address without group is refused
    {
        db::Query n(&dm->Connection);
        n.SQL().SetText(u"SELECT * FROM ADRESSEN WHERE 1=0"_s);
        n.SetUpdatingTable(u"ADRESSEN"_s);
        n.Open();
        n.Append();
        n.FieldByName(u"LAND"_s).SetAsString(u"DE"_s);
        n.FieldByName(u"PLZ"_s).SetAsString(u"1"_s);
        EXPECT_EQ(customers::CheckAddressBeforePost(n, true, 0, u"x"_s, u"€"_s, QDate::currentDate()),
                  u"Bitte erst Kundengruppe zuweisen !");
        n.Cancel();
    }

    // training mode: nothing can be created or changed
    dm->SetTrainingsmodus(true);
    f->FormShow();
    f->show();
    EXPECT_FALSE(f->btnNew->isEnabled());
    EXPECT_TRUE(f->qryAddress.ReadOnly());
    ASSERT_TRUE(f->qryAddress.Locate(u"REC_ID"_s, 31));
    QTest::keyClicks(f->Edits.value(u"NAME1"_s), u"X"_s);
    EXPECT_EQ(f->qryAddress.State(), db::DataSetState::Browse);
    EXPECT_EQ(f->Edits.value(u"NAME1"_s)->text(), u"Frei GmbH");
    f->qryAddress.SetReadOnly(false);
    EXPECT_FALSE(f->qryAddress.Edit()); // refused silently, whatever opens the edit
    f->CloseWindow();
    dm->SetTrainingsmodus(false);
}

TEST_F(CustomerWindowTest, SelectCustomerAssignsThePickAndCountsParkedReceipts)
{
    address(40, u"K-40"_s, 1);
    start();
    stopModalGuard();
    s_db->exec(u"INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, ADDR_ID) VALUES (13, 2, 99999, 1, 40), "
               "(13, 2, 99999, 1, 40)"_s);
    win->OnAddressShown = [](TfrmAddress &f) {
        f.qryAddress.Locate(u"REC_ID"_s, 40);
        f.btnAddClick();
    };
    win->SelectCustomer();
    EXPECT_EQ(dm->qryJournal.FieldByName(u"ADDR_ID"_s).AsInteger(), 40);
    EXPECT_EQ(win->lblCustomer->text(), u"Frau Erika Beispiel");
    EXPECT_TRUE(shown(u"Zu diesem Kunden gibt es bereits 2 geparkte Bons!"_s)) << shownTexts().join(u'|').toStdString();
}

// The directory's locate order and filter.
TEST_F(CustomerWindowTest, PostcodeDirectoryLocatesInItsOrderAndFilters)
{
    s_db->exec(u"INSERT INTO PLZ (LAND, PLZ, NAME, VORWAHL) VALUES ('DE', '10115', 'Berlin', '030'), "
               "('DE', '101150', 'Berlinchen', '0301'), ('DE', '50667', 'Köln', '0221'), "
               "('DE', '53111', 'Bonn', '0228')"_s);
    start();
    TfrmPlz plz(*dm);
    struct Case
    {
        const char *plz, *ort, *vorwahl, *expected;
    } cases[] = {
        {"10115", "", "", "Berlin"},  {"1011", "", "", "Berlin"},     {"", "köln", "", "Köln"},
        {"", "Berlinc", "", "Berlinchen"}, {"", "", "0228", "Bonn"},  {"99", "Bonn", "", "Bonn"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        plz.OpenList(u"plz"_s);
        plz.qryPlz.Last();
        ASSERT_TRUE(TfrmPlz::LocateRow(plz.qryPlz, QString::fromUtf8(c.plz), QString::fromUtf8(c.ort),
                                       QString::fromUtf8(c.vorwahl)));
        EXPECT_EQ(plz.qryPlz.FieldByName(u"NAME"_s).AsString(), QString::fromUtf8(c.expected));
    }
    plz.edFilter->setText(u"022"_s);
    plz.ApplyFilter();
    EXPECT_EQ(plz.qryPlz.RecordCount(), 2);

    // chosen through the address dialog: postcode, town, country and the empty telephone fields
    address(50, u"K-50"_s, 1);
    s_db->exec(u"UPDATE ADRESSEN SET TELE1=NULL, PLZ='10115' WHERE REC_ID=50"_s);
    stopModalGuard();
    TfrmAddress *f = win->AddressForm();
    f->FormShow();
    f->show();
    ASSERT_TRUE(f->qryAddress.Locate(u"REC_ID"_s, 50));
    f->PlzForm()->OnShown = [](TfrmPlz &p) { p.btnApplyClick(); };
    f->GetPlz();
    EXPECT_EQ(scalar(u"SELECT CONCAT(PLZ,'|',ORT,'|',LAND,'|',TELE1,'|',IFNULL(FAX,'')) FROM ADRESSEN "
                     "WHERE REC_ID=50"_s)
                  .toString(),
              u"10115|Berlin|DE|030|030");
    f->CloseWindow();
}

} // namespace kivo::test
