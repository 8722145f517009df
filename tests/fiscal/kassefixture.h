#pragma once
// Shared fixture of the booking-engine tests: a tenant database on the private server (schema and base fixture),
// a data module connected to it as till 1 ("KASSE1") in Germany with user 1 logged in and the software TSE at
// drive D (client "KASSE1M1"), dialogs that record what they are shown, and helpers that write open receipts and
// read rows back.
#include "core/dm1.h"
#include "core/idialogs.h"
#include "core/ikivorksv.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasse.h"
#include "tests/support/fakemainwindow.h"
#include "tests/support/testdb.h"
#include "tests/support/tillrig.h"
#include "tests/support/tserig.h"
#include "ui/tools/kivo_tools.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kivo::test {

using namespace Qt::StringLiterals;

// Amounts in whole cents.
inline qint64 cents(double v)
{
    return tools::RoundAwayFromZero(v * 100.0);
}

class RecordingDialog : public IKIVOMessageDialog
{
public:
    void SetErrorTyp(TKIVOPosDialogErrorTyp Value) override { types << Value; }
    void SetDialogTyp(TKIVOPosDialogType) override {}
    void Show(const QString &Content) override { texts << Content; }
    TKIVOPosDialogResult BtnResult() const override { return prBtnOk; }
    QStringList texts;
    QList<TKIVOPosDialogErrorTyp> types;
};

class RecordingBoxes : public IKIVOMessageBoxes
{
public:
    void ErrorBox(const QString &Text) override { errors << Text; }
    void WarningBox(const QString &Text) override { errors << Text; }
    void InfoBox(const QString &Text) override { errors << Text; }
    QStringList errors;
};

// An RKSV signing object that records what it is asked to sign; UpdateUmsatzzaehler and Proceed answer as set.
class FakeRksv : public IKIVORKSV
{
public:
    bool SigFail() const override { return sigFail; }
    void SetStorno(bool Value) override { storno = Value; }
    void SetQuelle(qint32 Value) override { quelle = Value; }
    void SetFremdId(qint32 Value) override { fremdId = Value; }
    void SetBelegnummer(const QByteArray &Value) override { belegnummer = Value; }
    void SetBelegDatum(const QDateTime &Value) override { belegDatum = Value; }
    void SetSummeNormal(double Value) override { normal = Value; }
    void SetSummeErmaessigt1(double Value) override { ermaessigt1 = Value; }
    void SetSummeErmaessigt2(double Value) override { ermaessigt2 = Value; }
    void SetSummeNull(double Value) override { null = Value; }
    void SetSummeBesonders(double Value) override { besonders = Value; }
    void SetSummeBeleg(double Value) override { beleg = Value; }
    void SetDepReceiptType(TKIVOPosReceiptType Value) override { type = Value; }
    bool UpdateUmsatzzaehler(double Sum) override
    {
        counted << Sum;
        return counterOk;
    }
    bool Proceed() override
    {
        ++proceeded;
        return proceedOk;
    }
    void RollBack(qint32 Id) override { rolledBack << Id; }
    qint32 LastInsertId() const override { return 4711; }

    bool sigFail = false, counterOk = true, proceedOk = true;
    bool storno = false;
    qint32 quelle = 0, fremdId = 0, proceeded = 0;
    QByteArray belegnummer;
    QDateTime belegDatum;
    double normal = 0, ermaessigt1 = 0, ermaessigt2 = 0, null = 0, besonders = -1, beleg = 0;
    TKIVOPosReceiptType type = ntNull;
    QList<double> counted;
    QList<qint32> rolledBack;
};

// One line of a receipt written by makeReceipt. parent is the index of an earlier line (-1: top level).
struct Line
{
    const char *type = "N";
    int article = -1;
    double quantity = 1;
    double price = 0; // unit price EPREIS; GPREIS = quantity x price
    int code = 1;
    int parent = -1;
    const char *text = "Artikel";
    const char *serial = "N";
    const char *booked = "N";
    double weight = 0;
    double usedPart = 0; // ALTTEIL_PROZ (> 0 marks a used-part line)
};

struct Header
{
    const char *gross = "Y";  // BRUTTO_FLAG
    const char *exempt = "N"; // MWST_FREI_FLAG
    double skonto = 0;
    qint64 till = 1;
    int customer = -2;
    int quelle = 13;
};

class KasseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dirs = makeSuiteFolders();
        s_db = new TestDatabase(QStringLiteral("kasse"));
        s_tse = new TseRig;
        s_tse->make(QStringLiteral("D"), {QStringLiteral("KASSE1M1")});
    }
    static void TearDownTestSuite()
    {
        delete s_tse;
        delete s_db;
        delete s_dirs;
    }
    void SetUp() override
    {
        m_dm = std::make_unique<TDM1>();
        connectModule(*m_dm);
        m_dm->SetDialogs(nullptr, &m_dialog, &m_boxes);
        m_dm->MainWindow = &m_window;
        m_settings = std::make_unique<TTillSettings>(*m_dm->Clients, m_host);
        ASSERT_NO_FATAL_FAILURE(setUpTillOne(*m_settings));
        m_dm->frmSettings = m_settings.get();
        DM1 = m_dm.get();
    }
    void TearDown() override
    {
        DM1 = nullptr;
        m_dm->frmSettings = nullptr;
        m_settings.reset();
        m_dm.reset();
    }

    static void connectModule(TDM1 &dm)
    {
        dm.Connection.SetParams(s_db->connectParams());
        dm.Connection.Connect();
        dm.Clients->LoadBaseSettings();
        dm.Clients->Settings.ActiveUserName = QStringLiteral("Klaus Becker");
        dm.Clients->Settings.ActiveUserId = 1;
        dm.Clients->Settings.ActiveUser = QStringLiteral("chef");
        dm.SetFiscalCountry(QStringLiteral("DE"));
    }

    static void exec(const QString &sql) { s_db->exec(sql); }
    static QVariant value(const QString &sql) { return s_db->scalar(sql); }
    static qint32 insertId(const QString &insert)
    {
        QSqlDatabase c = s_db->connection();
        QSqlQuery q(c);
        if (!q.exec(insert))
            ADD_FAILURE() << insert.toStdString() << ": " << q.lastError().text().toStdString();
        return q.lastInsertId().toInt();
    }
    static double number(const QString &sql) { return value(sql).toDouble(); }
    static QString text(const QString &sql) { return value(sql).toString(); }

    // The next number of a range of "MAIN\NUMBERS".
    static qint64 nextNumber(int source, const char *mainKey = "MAIN\\\\NUMBERS")
    {
        return value(QStringLiteral("SELECT VAL_INT2 FROM REGISTRY WHERE MAINKEY='%1' AND VAL_INT=%2")
                         .arg(QString::fromLatin1(mainKey))
                         .arg(source))
            .toLongLong();
    }
    static double stock(int article)
    {
        return number(QStringLiteral("SELECT MENGE_AKT FROM ARTIKEL WHERE REC_ID=%1").arg(article));
    }

    // An open till receipt with the given lines; the ids of the lines in lineIds.
    static qint32 makeReceipt(const QList<Line> &lines, const Header &h = {}, QList<qint32> *lineIds = nullptr)
    {
        const qint32 id = insertId(
            QStringLiteral("INSERT INTO JOURNAL (QUELLE, QUELLE_SUB, TERM_ID, KASSEN_ID, ADDR_ID, BRUTTO_FLAG, "
                           "MWST_FREI_FLAG, SOLL_SKONTO, MWST_0, MWST_1, MWST_2, MWST_3, KUN_NAME1, ERSTELLT) VALUES "
                           "(%1, 2, %2, %2, %3, '%4', '%5', %6, 0, 19, 7, 0, %7, NOW())")
                .arg(h.quelle)
                .arg(h.till)
                .arg(h.customer)
                .arg(QString::fromLatin1(h.gross), QString::fromLatin1(h.exempt))
                .arg(h.skonto)
                .arg(h.customer > 0 ? QStringLiteral("'Max Mustermann'") : QStringLiteral("'Barverkauf'")));
        QList<qint32> ids;
        int pos = 0;
        for (const Line &l : lines) {
            const double gross = double(cents(l.quantity * l.price)) / 100.0;
            ids << insertId(
                QStringLiteral(
                    "INSERT INTO JOURNALPOS (JOURNAL_ID, QUELLE, QUELLE_SUB, POSITION, TOP_POS_ID, ARTIKELTYP, "
                    "ARTIKEL_ID, MENGE, EPREIS, GPREIS, STEUER_CODE, BEZEICHNUNG, SN_FLAG, GEBUCHT, GEWICHT, "
                    "ALTTEIL_FLAG, ALTTEIL_PROZ, BRUTTO_FLAG, G_RGEWINN) VALUES (%1, 13, 2, %2, %3, '%4', %5, %6, "
                    "%7, %8, %9, '%10', '%11', '%12', %13, '%14', %15, '%16', %17)")
                    .arg(id)
                    .arg(++pos)
                    .arg(l.parent >= 0 ? ids.at(l.parent) : -1)
                    .arg(QString::fromLatin1(l.type))
                    .arg(l.article)
                    .arg(l.quantity)
                    .arg(l.price)
                    .arg(gross)
                    .arg(l.code)
                    .arg(QString::fromUtf8(l.text), QString::fromLatin1(l.serial), QString::fromLatin1(l.booked))
                    .arg(l.weight)
                    .arg(QString::fromLatin1(l.usedPart > 0 ? "Y" : "N"))
                    .arg(l.usedPart)
                    .arg(QString::fromLatin1(h.gross))
                    .arg(gross / 10.0));
        }
        if (lineIds)
            *lineIds = ids;
        return id;
    }
    // Puts serial number snum of article on a receipt line (as the open receipt holds it: QUELLE 13).
    static void assignSerial(qint32 receipt, qint32 line, int article, int snum)
    {
        exec(QStringLiteral("INSERT INTO JOURNALPOS_SERNUM (QUELLE, JOURNAL_ID, JOURNALPOS_ID, ARTIKEL_ID, SNUM_ID) "
                            "VALUES (13, %1, %2, %3, %4)")
                 .arg(receipt)
                 .arg(line)
                 .arg(article)
                 .arg(snum));
    }
    static qint32 newSerial(int article, const QString &number)
    {
        return insertId(QStringLiteral("INSERT INTO ARTIKEL_SERNUM (ARTIKEL_ID, SERNUMMER, STATUS) VALUES (%1, '%2', "
                                       "'LAGER')")
                            .arg(article)
                            .arg(number));
    }

    // The header of a receipt as the sales screen hands it to the booking.
    std::unique_ptr<db::Query> header(qint32 id)
    {
        auto q = m_dm->GetQuery();
        q->SQL().SetText(QStringLiteral("SELECT * FROM JOURNAL WHERE REC_ID=:ID"));
        q->ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        q->Open();
        return q;
    }
    // Books receipt id as the sales screen does: its TSE transaction was started with its first line.
    QString book(qint32 id, qint32 payment = 1, double payed = 0, TKIVOKasse *engine = nullptr)
    {
        TKIVOKasse own(m_dm.get());
        TKIVOKasse &k = engine ? *engine : own;
        m_dm->StartTransaction(32, id);
        auto h = header(id);
        return k.BookReceipt(*h, payment, payed, m_till, ntNormal, false);
    }
    static QString journal(qint32 id, const char *column)
    {
        return text(QStringLiteral("SELECT %1 FROM JOURNAL WHERE REC_ID=%2").arg(QString::fromLatin1(column)).arg(id));
    }
    static double journalF(qint32 id, const char *column)
    {
        return number(
            QStringLiteral("SELECT %1 FROM JOURNAL WHERE REC_ID=%2").arg(QString::fromLatin1(column)).arg(id));
    }
    // The newest TSE_LOG row of a kind for a journal id: column of it.
    static QString tseEnd(qint32 journalId, const char *column)
    {
        return text(QStringLiteral("SELECT %1 FROM TSE_LOG WHERE JOURNAL_ID=%2 AND TYP_FLAG='E' ORDER BY REC_ID DESC "
                                   "LIMIT 1")
                        .arg(QString::fromLatin1(column))
                        .arg(journalId));
    }
    static int count(const QString &sql) { return value(sql).toInt(); }

    static QTemporaryDir *s_dirs;
    static TestDatabase *s_db;
    static TseRig *s_tse;
    std::unique_ptr<TDM1> m_dm;
    SettingsHost m_host;
    std::unique_ptr<TTillSettings> m_settings;
    FakeMainWindow m_window;
    RecordingDialog m_dialog;
    RecordingBoxes m_boxes;
    qint32 m_till = 1; // the till that book() books at
};

inline QTemporaryDir *KasseTest::s_dirs = nullptr;
inline TestDatabase *KasseTest::s_db = nullptr;
inline TseRig *KasseTest::s_tse = nullptr;

} // namespace kivo::test
