/*
 * Every test gets a new data module wired to recording doubles, while one database serves the
 * whole suite. Suite setup keeps a copy of the untouched registry, and SetUp empties the booking
 * and log tables and refills the registry from that copy. It then builds the TSE rig, the data
 * module and the settings object in that order. The data module holds plain pointers to the
 * doubles and the settings object, which stay owned by the fixture, and TearDown releases
 * everything in reverse.
 */
#pragma once
// A data module on a test tenant with the till's settings object, fake dialogs, a fake sales window and the
// software TSE: till 1 ("KASSE1", client id "KASSE1M1") with its TSE at drive D.

#include "core/dm1.h"
#include "core/iwaitwindow.h"
#include "core/tillsettings.h"
#include "tests/support/fakemainwindow.h"
#include "tests/support/testdb.h"
#include "tests/support/tillrig.h"
#include "tests/support/tserig.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kivo::test {

class RecordingDialog : public IKIVOMessageDialog
{
public:
    QStringList shown;
    QList<TKIVOPosDialogErrorTyp> types;
    TKIVOPosDialogErrorTyp type = peInfo;
    void SetErrorTyp(TKIVOPosDialogErrorTyp Value) override { type = Value; }
    void SetDialogTyp(TKIVOPosDialogType) override {}
    void Show(const QString &Content) override
    {
        // The two lists grow together, so types[i] is the error type that was in force for
        // shown[i]. A type once set stays for later messages until it is set again.
        shown << Content;
        types << type;
    }
    TKIVOPosDialogResult BtnResult() const override { return prBtnOk; }
};

class RecordingWait : public IKIVOWaitWindow
{
public:
    QStringList calls;
    void ShowWait(const QString &Text) override { calls << QStringLiteral("show:") + Text; }
    void CloseWait() override { calls << QStringLiteral("close"); }
};

class DataModuleRig : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_dirs = makeSuiteFolders();
        s_db = new TestDatabase(QStringLiteral("dm1tse"));
        s_db->exec(QStringLiteral("CREATE TABLE REGISTRY_BASE AS SELECT * FROM REGISTRY"));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dirs;
    }

    void SetUp() override
    {
        for (const char *t : {"TSE_LOG", "KASSE_LOG", "LOGIN", "RKSV_LOG", "ARTIKEL_LOG", "NUMMERN_LOG", "REGISTRY_LOG",
                              "ZAHLUNGEN", "JOURNAL", "JOURNALPOS", "ZUSATZDATEN", "REGISTRY"})
            s_db->exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY SELECT * FROM REGISTRY_BASE"));
        m_dialog = RecordingDialog();
        m_wait = RecordingWait();
        m_window = FakeMainWindow();
        m_tse = std::make_unique<TseRig>();
        m_dm = std::make_unique<TDM1>();
        // The parameters must be in place before Connect, and the settings object further down
        // needs the connected Clients.
        m_dm->Connection.SetParams(s_db->connectParams());
        m_dm->Connection.Connect();
        m_dm->Clients->Settings.ActiveUser = QStringLiteral("kasse");
        m_dm->Clients->Settings.ActiveUserName = QStringLiteral("Anna Schmidt");
        m_dm->Clients->Settings.ActiveUserId = 2;
        m_dm->Clients->Settings.AnchorCurrency = QStringLiteral("€");
        m_dm->SetDialogs(nullptr, &m_dialog, nullptr);
        m_dm->MainWindow = &m_window;
        m_dm->frmWarten = &m_wait;
        m_settings = std::make_unique<TTillSettings>(*m_dm->Clients, m_host);
        // A fatal assertion inside a helper only leaves that helper, so the macro is needed to
        // stop SetUp here as well.
        ASSERT_NO_FATAL_FAILURE(setUpTillOne(*m_settings));
        m_dm->frmSettings = m_settings.get();
    }
    void TearDown() override
    {
        // The settings object was built on a reference to the data module's Clients, so it has to
        // go first.
        m_settings.reset();
        m_dm.reset();
        m_tse.reset();
    }

    static QVariant scalar(const QString &sql) { return s_db->scalar(sql); }
    // One column of the TSE_LOG row with this REC_ID.
    static QVariant logColumn(int recId, const QString &column)
    {
        // The column name becomes part of the SQL text, so pass plain column names only.
        return scalar(QStringLiteral("SELECT %1 FROM TSE_LOG WHERE REC_ID=%2").arg(column).arg(recId));
    }
    static int count(const QString &table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }

    static QTemporaryDir *s_dirs;
    static TestDatabase *s_db;
    std::unique_ptr<TseRig> m_tse;
    std::unique_ptr<TDM1> m_dm;
    SettingsHost m_host;
    std::unique_ptr<TTillSettings> m_settings;
    RecordingDialog m_dialog;
    RecordingWait m_wait;
    FakeMainWindow m_window;
};

inline QTemporaryDir *DataModuleRig::s_dirs = nullptr;
inline TestDatabase *DataModuleRig::s_db = nullptr;

} // namespace kivo::test
