// Login and rights against the private server: the order of the refusals, staff cards, what a refusal leaves,
// the password kept out of the SQL monitor, and the rights words of group and user rows.
#include "core/kivoclients.h"
#include "platform/db/connection.h"
#include "platform/db/monitor.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Texts in failure messages as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kivo;
using kivo::test::TestDatabase;

namespace {

const QString kNoUser = QStringLiteral("Es existiert kein Benutzerkonto mit diesem Namen");
const QString kNoCard = QStringLiteral("Es existiert kein Konto für diese Mitarbeiterkarte");
const QString kNoPassword = QStringLiteral("Kennwort ist Leer!");
const QString kWrongPassword = QStringLiteral("Kennwort falsch!");
const QString kDenied = QStringLiteral("Der Zugang wurde verweigert!");
const QString kNoGroup = QStringLiteral("Der Benutzer ist keiner Gruppe zugeordnet.\n\rOrdnen Sie im KIVO-Admin den "
                                        "Benutzer einer Gruppe zu und starten Sie Kivo-Office anschließend erneut.");

class LoginTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dirs = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dirs->path() + QStringLiteral("/documents")).toUtf8());
        qputenv("KIVO_COMMON_APPDATA", (s_dirs->path() + QStringLiteral("/appdata")).toUtf8());
        qputenv("XDG_DATA_HOME", (s_dirs->path() + QStringLiteral("/data")).toUtf8());
        s_db = new TestDatabase(QStringLiteral("login"));
        // Users for the refusals (ids from 10): no password, an empty one, access ending today or tomorrow, no
        // group, two groups; a card on two employees.
        s_db->exec(QStringLiteral(
            "INSERT INTO MITARBEITER (MA_ID, LOGIN_NAME, ANZEIGE_NAME, USER_PASSWORD, GUELTIG_BIS) VALUES "
            "(10, 'ohnepw', 'Ohne Kennwort', NULL, NULL), "
            "(11, 'leerpw', 'Leeres Kennwort', '', NULL), "
            "(12, 'heute', 'Bis heute', MD5('heute'), CURDATE()), "
            "(13, 'morgen', '', MD5('morgen'), CURDATE() + INTERVAL 1 DAY), "
            "(14, 'ohnegruppe', 'Ohne Gruppe', MD5('ohnegruppe'), NULL), "
            "(15, 'zweigruppen', 'Zwei Gruppen', MD5('zweigruppen'), NULL), "
            "(16, 'heuteleer', 'Bis heute ohne Kennwort', NULL, CURDATE() - INTERVAL 1 DAY), "
            "(17, 'geheim', 'Geheim', MD5('Sesam-7391-öffne'), NULL), "
            "(18, 'doppelkarte', 'Doppelkarte', MD5('x'), NULL)"));
        s_db->exec(
            QStringLiteral("INSERT INTO BENUTZERRECHTE (GRUPPEN_ID, USER_ID, MODUL_ID, SUBMODUL_ID, RECHTE) VALUES "
                           "(2, 12, 0, 0, 0), (2, 13, 0, 0, 0), (1, 15, 0, 0, 0), (2, 15, 0, 0, 0), "
                           "(2, 16, 0, 0, 0), (2, 17, 0, 0, 0), (2, 18, 0, 0, 0), "
                           // chef (group 1) with his own row for 10500: open only
                           "(-1, 1, 10500, 0, 1), "
                           // kasse (group 2) with her own rows: 10100/5 edit, 10200 nothing
                           "(-1, 2, 10100, 5, 2), (-1, 2, 10200, 0, 0), "
                           "(2, -1, 10100, 5, 8)"));
        s_db->exec(QStringLiteral("INSERT INTO KARTEN (ID, TYP, GUID) VALUES (17, 'M', 'MK00000099'), "
                                  "(18, 'M', 'MK00000099'), (14, 'K', 'KK00000014'), (13, 'M', ''), "
                                  "(12, 'M', 'MK00000012'), (15, 'M', 'MK00000015')"));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dirs;
    }
    void SetUp() override
    {
        m_conn = std::make_unique<db::Connection>();
        db::ConnectParams p;
        p.server = s_db->params().host;
        p.port = s_db->params().port;
        p.userName = s_db->params().user;
        p.password = s_db->params().password;
        p.database = s_db->name();
        m_conn->SetParams(p);
        m_clients = std::make_unique<TKIVOClients>(m_conn.get());
        m_conn->Connect();
    }
    void TearDown() override
    {
        m_clients.reset();
        m_conn.reset();
    }
    bool login(const QString &user, const QString &password)
    {
        m_clients->Settings.LoginFromCard = false;
        return m_clients->Login(user, password, false);
    }
    bool cardLogin(const QString &code)
    {
        m_clients->Settings.LoginFromCard = true;
        m_clients->Settings.CardGUID = code;
        return m_clients->Login(QString(), QString(), false);
    }
    void expectNobodyIn()
    {
        EXPECT_FALSE(m_clients->ClientActive());
        EXPECT_TRUE(m_clients->Settings.ActiveUser.isEmpty());
        EXPECT_TRUE(m_clients->Settings.ActiveUserName.isEmpty());
        EXPECT_EQ(m_clients->Settings.ActiveUserId, 0);
        EXPECT_EQ(m_clients->Settings.ActiveUserGroupId, -1);
        EXPECT_FALSE(m_clients->CanOpenModul(10010, 0));
    }

    static TestDatabase *s_db;
    static QTemporaryDir *s_dirs;
    std::unique_ptr<db::Connection> m_conn;
    std::unique_ptr<TKIVOClients> m_clients;
};

TestDatabase *LoginTest::s_db = nullptr;
QTemporaryDir *LoginTest::s_dirs = nullptr;

TEST_F(LoginTest, RefusalsComeInTheirOrderAndLeaveNobodyLoggedIn)
{
    struct Case
    {
        const char *user;
        const char *password;
        QString error;
    };
    const QList<Case> cases{
        {"niemand", "x", kNoUser},
        {"ohnepw", "", kNoPassword}, // no digest stored: whatever is typed
        {"ohnepw", "irgendwas", kNoPassword},
        {"leerpw", "", kNoPassword},
        {"chef", "kasse", kWrongPassword},
        {"chef", "", kWrongPassword},
        {"heute", "falsch", kWrongPassword}, // the password is checked before the access limit
        {"heuteleer", "x", kNoPassword},
        {"heute", "heute", kDenied}, // access ends at the start of its day
        {"ohnegruppe", "ohnegruppe", kNoGroup},
        {"zweigruppen", "zweigruppen", kNoGroup}, // exactly one membership is required
    };
    for (const Case &c : cases) {
        // A refusal after a successful login leaves nobody logged in either.
        ASSERT_TRUE(login(QStringLiteral("kasse"), QStringLiteral("kasse")));
        EXPECT_FALSE(login(QString::fromUtf8(c.user), QString::fromUtf8(c.password))) << c.user;
        EXPECT_EQ(m_clients->LastError(), c.error) << c.user;
        expectNobodyIn();
    }
}

TEST_F(LoginTest, APasswordLoginFillsTheUserAndRemembersTheLoginName)
{
    ASSERT_TRUE(login(QStringLiteral("morgen"), QStringLiteral("morgen"))) << m_clients->LastError().toStdString();
    EXPECT_TRUE(m_clients->ClientActive());
    EXPECT_EQ(m_clients->Settings.ActiveUser, QStringLiteral("morgen"));
    EXPECT_EQ(m_clients->Settings.ActiveUserId, 13);
    EXPECT_EQ(m_clients->Settings.ActiveUserGroupId, 2);
    EXPECT_EQ(m_clients->GetUserName(), QStringLiteral("morgen")); // no display name: the login name
    EXPECT_EQ(m_clients->Settings.RegUser, QStringLiteral("morgen"));

    ASSERT_TRUE(login(QStringLiteral("kasse"), QStringLiteral("kasse")));
    EXPECT_EQ(m_clients->Settings.ActiveUserName, QStringLiteral("Anna Schmidt"));
    EXPECT_EQ(m_clients->Settings.UserMaxDiscount, 10);
    EXPECT_EQ(m_clients->GetUserName(), QStringLiteral("Anna Schmidt"));
}

TEST_F(LoginTest, StaffCardsMustNameExactlyOneEmployee)
{
    struct Case
    {
        const char *code;
        QString error;
    };
    const QList<Case> cases{
        {"", kNoCard}, // an empty code is no card (employee 13 has a card with an empty code)
        {"   ", kNoCard},
        {"MK00009999", kNoCard},  // unknown
        {"KK00000014", kNoCard},  // a card, but no employee card
        {"MK00000012", kDenied},  // the access limit holds for a card too
        {"MK00000015", kNoGroup}, // and so does the membership
        {"MK00000099", QStringLiteral("Diese Mitarbeiterkarte ist mehreren Konten zugeordnet. Die Anmeldung mit der "
                                      "Karte ist nicht möglich.")},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(cardLogin(QString::fromUtf8(c.code))) << c.code;
        EXPECT_EQ(m_clients->LastError(), c.error) << c.code;
        expectNobodyIn();
    }
    ASSERT_TRUE(cardLogin(QStringLiteral("MK00000002"))) << m_clients->LastError().toStdString();
    EXPECT_EQ(m_clients->Settings.ActiveUser, QStringLiteral("kasse"));
    EXPECT_EQ(m_clients->Settings.ActiveUserId, 2);
    EXPECT_TRUE(m_clients->Settings.CardGUID.isEmpty()); // used up by the login
}

TEST_F(LoginTest, ThePasswordNeverReachesTheSqlMonitor)
{
    QTemporaryDir dir;
    db::SqlMonitor monitor;
    monitor.setFileName(dir.filePath(QStringLiteral("monitor.txt")));
    monitor.setActive(true);
    m_conn->SetMonitor(&monitor);
    EXPECT_TRUE(login(QStringLiteral("geheim"), QStringLiteral("Sesam-7391-öffne")));
    EXPECT_FALSE(login(QStringLiteral("geheim"), QStringLiteral("Sesam-7391-falsch")));
    // a card code is the whole credential of a card login: neither a good nor an unknown one is traced
    EXPECT_TRUE(cardLogin(QStringLiteral("MK00000002")));
    EXPECT_FALSE(cardLogin(QStringLiteral("MK00009999")));
    m_conn->SetMonitor(nullptr);
    monitor.setActive(false);
    QFile f(monitor.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString trace = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(trace.contains(QStringLiteral("FROM MITARBEITER"))); // the statement itself is traced
    EXPECT_FALSE(trace.contains(QStringLiteral("Sesam-7391")));
    EXPECT_TRUE(trace.contains(QStringLiteral("GUID = :KARTE")));
    EXPECT_FALSE(trace.contains(QStringLiteral("MK0000")));
}

TEST_F(LoginTest, RightsWordsOfGroupAndUserRows)
{
    using Check = bool (TKIVOClients::*)(qint32, qint32) const;
    struct Case
    {
        const char *user;
        qint32 module;
        qint32 submodule;
        Check check;
        bool expected;
    };
    const QList<Case> cases{
        // group 1: every right, except where the user's own row says otherwise
        {"chef", 10999, 0, &TKIVOClients::CanDelete, true},
        {"chef", 10999, 3, &TKIVOClients::CanAssign, true},
        {"chef", 10500, 0, &TKIVOClients::CanOpenModul, true},
        {"chef", 10500, 0, &TKIVOClients::CanEdit, false},
        {"chef", 10500, 0, &TKIVOClients::CanDelete, false},
        {"chef", 10500, 0, &TKIVOClients::CanPrint, false},
        // group 2: the group's words
        {"kasse", 10010, 0, &TKIVOClients::CanOpenModul, true},
        {"kasse", 10010, 0, &TKIVOClients::CanFinish, true},
        {"kasse", 10010, 0, &TKIVOClients::CanPrint, true},
        {"kasse", 10010, 0, &TKIVOClients::CanEdit, false},
        {"kasse", 10300, 0, &TKIVOClients::CanOpenModul, true},
        {"kasse", 10300, 0, &TKIVOClients::CanExport, false},
        {"kasse", 12345, 0, &TKIVOClients::CanOpenModul, false}, // no row: no right
        // the user's row replaces the group's word
        {"kasse", 10200, 0, &TKIVOClients::CanOpenModul, false},
        {"kasse", 10100, 5, &TKIVOClients::CanEdit, true},
        {"kasse", 10100, 5, &TKIVOClients::CanDelete, false},
        // opening always asks submodule 0
        {"kasse", 10100, 5, &TKIVOClients::CanOpenModul, true},
        {"kasse", 10100, 7, &TKIVOClients::CanOpenModul, true},
    };
    QString current;
    for (const Case &c : cases) {
        const QString user = QString::fromUtf8(c.user);
        if (user != current) {
            ASSERT_TRUE(login(user, user));
            current = user;
        }
        EXPECT_EQ((m_clients.get()->*c.check)(c.module, c.submodule), c.expected)
            << c.user << " " << c.module << "/" << c.submodule;
    }
    EXPECT_EQ(m_clients->GetPermissions(10010, 0), 0x3001);
    EXPECT_EQ(m_clients->CanOpenModul(10100, 5), m_clients->CanOpenModul(10100, 0));
}

} // namespace
