#pragma once
// The sales window on a fresh tenant with the software TSE: till 1 registered for this workstation (TSE at drive
// D, client "KASSE1M1", price level 1, its location), logged in as "chef" (every right), dialogs that record what
// they show and answer from a queue (empty: No / Cancel). start() creates and shows the window.
#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivolocalregistry.h"
#include "core/scrambler.h"
#include "output/serial.h"
#include "sales/frmarticle.h"
#include "sales/frmmain.h"
#include "tests/core/receiptfixture.h"
#include "tests/support/ptypair.h"
#include "tests/support/tenantconfig.h"
#include "tests/support/testdb.h"
#include "tests/support/tserig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace kivo::test {

inline const QString kTillGuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

// Records the commands of the window's later parts that keys and adding call (the customer, the variant dialog).
class RecordingCommands : public TSalesCommands
{
public:
    using TSalesCommands::TSalesCommands;
    QStringList calls;
    void SetAddress(qint32 Id) override
    {
        calls << QStringLiteral("SetAddress(%1)").arg(Id);
        TSalesCommands::SetAddress(Id);
    }
    void SelectCustomer() override { calls << QStringLiteral("SelectCustomer()"); }
    // The variant dialog answers from the queue (empty: nothing chosen).
    QList<qint32> variants;
    qint32 ShowVariants(qint32 ArticleId, qint32 PriceLevel, bool Gross) override
    {
        calls << QStringLiteral("ShowVariants(%1,%2,%3)").arg(ArticleId).arg(PriceLevel).arg(Gross);
        return variants.isEmpty() ? -1 : variants.takeFirst();
    }
};

class SalesWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        qputenv("KIVO_COMMON_DOCUMENTS", (s_dir->path() + QStringLiteral("/documents")).toLocal8Bit());
        qputenv("KIVO_COMMON_APPDATA", (s_dir->path() + QStringLiteral("/appdata")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (s_dir->path() + QStringLiteral("/local")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (s_dir->path() + QStringLiteral("/config")).toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("KIVO_INSTALL_SETTINGS"))
            qputenv("KIVO_INSTALL_SETTINGS", KIVO_SOURCE_DIR "/app/kivotill.ini");
        s_db = new TestDatabase(QStringLiteral("sales"), s_fixtures);
        s_db->exec(QStringLiteral("CREATE TABLE REGISTRY_BASE AS SELECT * FROM REGISTRY"));
        s_db->exec(QStringLiteral("CREATE TABLE ARTIKEL_BASE AS SELECT * FROM ARTIKEL"));
        test::writeTenantConfig(s_dir->path() + QStringLiteral("/local"), *s_db, QStringLiteral("Test"));
        s_tse = new TseRig;
        s_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    }
    static void TearDownTestSuite()
    {
        delete s_tse;
        delete s_db;
        delete s_dir;
        s_tse = nullptr;
        s_db = nullptr;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        for (const char *t : {"TSE_LOG", "KASSE_LOG", "LOGIN", "JOURNAL", "JOURNALPOS", "ZAHLUNGEN", "REGISTRY_LOG",
                              "REGISTRY", "ARTIKEL"})
            s_db->exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY SELECT * FROM REGISTRY_BASE"));
        s_db->exec(QStringLiteral("INSERT INTO ARTIKEL SELECT * FROM ARTIKEL_BASE"));
        registerTill(kTillGuid, 1);
        setTillText("TSE_MOUNT", QStringLiteral("D"));
        setTillText("TSE_CLIENTID", QStringLiteral("KASSE1M1"));
        setTill("PREISEBENE", 1);
        setTill("KASSENSTANDORT", 1);
        TKIVOLocalRegistry store;
        store.Delete(QStringLiteral("POS_GUID"), QStringLiteral("Test"));
        store.Write(QStringLiteral("POS_GUID"), QStringLiteral("Test"), kTillGuid);
        dm = std::make_unique<TDM1>();
        dm->SetDialogs(&task, &message, nullptr);
    }
    void TearDown() override
    {
        modalGuard.reset();
        win.reset();
        dm.reset();
    }

    static void registerTill(const QString &guid, int valInt)
    {
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_TYP) VALUES "
                                  "('KASSE\\\\REGISTRIERT', '1', '%1', %2, 3)")
                       .arg(guid)
                       .arg(valInt));
    }
    static void setTill(const char *name, int value, const char *key = "KASSE1")
    {
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='%1' AND NAME='%2'")
                       .arg(QString::fromLatin1(key), QString::fromLatin1(name)));
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_TYP) VALUES ('%1', '%2', %3, 3)")
                       .arg(QString::fromLatin1(key), QString::fromLatin1(name))
                       .arg(value));
    }
    static void setTillText(const char *name, const QString &value, const char *key = "KASSE1")
    {
        s_db->exec(QStringLiteral("DELETE FROM REGISTRY WHERE MAINKEY='%1' AND NAME='%2'")
                       .arg(QString::fromLatin1(key), QString::fromLatin1(name)));
        s_db->exec(
            QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_TYP) VALUES ('%1', '%2', '%3', 1)")
                .arg(QString::fromLatin1(key), QString::fromLatin1(name), value));
    }

    // Puts serial ports on pseudo-terminals for the test (a port map in Folder) and takes them away again.
    static void usePorts(const QString &Folder, const QList<QPair<int, QString>> &Ports)
    {
        const QString map = QDir(Folder).filePath(QStringLiteral("ports.ini"));
        writePortMap(map, Ports);
        qputenv("KIVO_PORTS_MAP", map.toLocal8Bit());
        COMManager().RecheckPorts();
    }
    static void releasePorts()
    {
        qunsetenv("KIVO_PORTS_MAP");
        COMManager().RecheckPorts();
    }

    // The sales window's article search, shown (its activation runs the search).
    TfrmArticle *showSearch()
    {
        TfrmArticle *f = win->ArticleForm();
        f->show();
        QCoreApplication::processEvents();
        return f;
    }

    // Creates the window, logs "chef" in and shows it (FormCreate, FormShow, FormActivate).
    void start(const QString &user = QStringLiteral("chef"))
    {
        win = std::make_unique<TfrmMain>(*dm);
        win->Login = [this, user](bool, QString &client) {
            if (!dm->Clients->SetConnect(0) || !dm->Clients->Connect())
                return false;
            client = QStringLiteral("Test");
            return dm->Clients->Login(user, user, false);
        };
        win->FirstStart = [this](const QString &) {
            ++firstStarts;
            if (firstStartGuid.isEmpty())
                return QString();
            registerTill(firstStartGuid, 1);
            return firstStartGuid;
        };
        win->AskQuantity = [this](const QString &suffix, QString &text) {
            quantityPrompts << suffix;
            text = quantityAnswer;
            return !quantityAnswer.isEmpty();
        };
        // a modal window nobody expected would stop the test: it is closed and counted
        modalGuard = std::make_unique<QTimer>();
        QObject::connect(modalGuard.get(), &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                if (guardLeaves && guardLeaves(d))
                    return;
                ++modalsClosed;
                d->reject();
            }
        });
        modalGuard->start(20);
        if (beforeCreate)
            beforeCreate(*win);
        win->FormCreate();
        if (!dm->InClose()) {
            win->show();
            QCoreApplication::processEvents();
        }
    }

    // Types the text into the input line and presses Enter, as a scanner does.
    void scan(const QString &code)
    {
        win->edInput->setFocus();
        QTest::keyClicks(win->edInput, code);
        QTest::keyClick(win->edInput, Qt::Key_Return);
    }
    db::Field &item(const char *name) { return dm->qryItems.FieldByName(QString::fromLatin1(name)); }
    int lines() const { return dm->qryItems.Active() ? dm->qryItems.RecordCount() : 0; }
    static QVariant scalar(const QString &sql) { return s_db->scalar(sql); }
    QStringList shownTexts() const
    {
        QStringList out;
        for (const auto &s : message.shown)
            out << s.text;
        return out;
    }
    bool shown(const QString &part) const
    {
        for (const QString &t : shownTexts())
            if (t.contains(part))
                return true;
        return false;
    }

    static inline QStringList s_fixtures{QStringLiteral("fixtures/base.sql")};
    static QTemporaryDir *s_dir;
    static TestDatabase *s_db;
    static TseRig *s_tse;
    RecordingMessageDialog message;
    RecordingTaskDialog task;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<TfrmMain> win;
    std::unique_ptr<QTimer> modalGuard;
    int modalsClosed = 0;
    // Dialogs the test itself answers, which the guard leaves alone.
    std::function<bool(QDialog *)> guardLeaves;
    int firstStarts = 0;
    QString firstStartGuid;
    QStringList quantityPrompts;
    QString quantityAnswer;
    // Runs on the new window just before its FormCreate (factories of later parts).
    std::function<void(TfrmMain &)> beforeCreate;
};

inline QTemporaryDir *SalesWindowTest::s_dir = nullptr;
inline TestDatabase *SalesWindowTest::s_db = nullptr;
inline TseRig *SalesWindowTest::s_tse = nullptr;

} // namespace kivo::test
