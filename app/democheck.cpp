// kivo_demo_check: the demo's self-check (scripts/demo --check). On the demo tenant that scripts/demo has set up,
// it starts the sales window without showing it on a screen (Qt's offscreen platform), logs the demo cashier in,
// registers till 1 at the first start as a person would, sells a Mineralwasser and 1,5 kg Bananen lose, pays cash
// at the payment dialog and books the receipt, which the till prints on its receipt printer. It prints the
// receipt's number as "receipt=<number>" and answers 0 only when every step went as at the counter and no message
// came up; what reached the display and the printer the script finds in their logs.
//
//   KIVO_DEMO_USER=<login> KIVO_DEMO_PASSWORD=<password> kivo_demo_check
#include "core/dm1.h"
#include "core/idialogs.h"
#include "sales/frmmain.h"
#include "sales/frmzahlung.h"
#include "ui/vexabutton.h"
#include "ui/vexaedit.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace kivo;

namespace {

QStringList g_messages;

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Every message the till would show is a failure of the check: it is written out and answered "no".
class CheckMessageDialog : public IKIVOMessageDialog
{
public:
    void SetErrorTyp(TKIVOPosDialogErrorTyp) override {}
    void SetDialogTyp(TKIVOPosDialogType) override {}
    void Show(const QString &Content) override { g_messages << Content; }
    TKIVOPosDialogResult BtnResult() const override { return prBtnCancel; }
};

class CheckTaskDialog : public IKIVOTaskDialog
{
public:
    void Info(const QString &Content) override { g_messages << Content; }
    void Warning(const QString &Content) override { g_messages << Content; }
    void Error(const QString &Content) override { g_messages << Content; }
    int Question(const QString &Content) override
    {
        g_messages << Content;
        return 7;
    }
    int QuestionCancel(const QString &Content) override { return Question(Content); }
    int ErrorQuestion(const QString &Content) override { return Question(Content); }
    int WarningAsk(const QString &Content) override { return Question(Content); }
};

void scan(TfrmMain &window, const QString &code)
{
    window.edInput->setFocus();
    QTest::keyClicks(window.edInput, code);
    QTest::keyClick(window.edInput, Qt::Key_Return);
}

qint64 millionths(double v)
{
    return std::llround(v * 1e6);
}

int check(TDM1 &dmRef)
{
    TDM1 *dm = &dmRef;
    const QString user = qEnvironmentVariable("KIVO_DEMO_USER");
    const QString password = qEnvironmentVariable("KIVO_DEMO_PASSWORD");
    if (user.isEmpty()) {
        say(QStringLiteral("KIVO_DEMO_USER ist nicht gesetzt."));
        return 1;
    }
    CheckTaskDialog task;
    CheckMessageDialog message;
    dm->SetDialogs(&task, &message, nullptr);
    if (dm->Clients->ClientCount() == 0) {
        say(dm->Clients->LastError());
        return 1;
    }

    TfrmMain window(*dm);
    window.Login = [&](bool, QString &client) {
        if (!dm->Clients->SetConnect(0) || !dm->Clients->Connect()) {
            g_messages << dm->Clients->LastError();
            return false;
        }
        client = dm->Clients->ActiveClient().sName;
        return dm->Clients->Login(user, password, false);
    };
    // the first start: this workstation becomes till 1
    window.FirstStart = [&](const QString &) {
        const QString till = QStringLiteral("1");
        if (dm->IsPosInUse(till)) {
            g_messages << QStringLiteral("Die Kassennummer 1 ist bereits vergeben.");
            return QString();
        }
        const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        dm->RegisterCash(till, guid, false);
        return guid;
    };
    QStringList prompts;
    window.AskQuantity = [&](const QString &suffix, QString &text) {
        prompts << suffix;
        text = QStringLiteral("1,5");
        return true;
    };
    // the payment dialog: 10 EUR given, booked with F12
    bool paymentShown = false;
    window.OnPaymentShown = [&](TfrmZahlung &f) {
        paymentShown = true;
        QTest::keyClicks(f.edPayed, QStringLiteral("10"));
        QTest::keyClick(&f, Qt::Key_F12);
        if (f.isVisible())
            f.btnAbort->click();
    };
    // any other modal window would wait for a person: it is closed and counts as a failure
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &guard, [] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (d && !qobject_cast<TfrmZahlung *>(d)) {
            g_messages << QStringLiteral("Unerwartetes Fenster: ") + d->windowTitle();
            d->reject();
        }
    });
    guard.start(50);

    int failures = 0;
    const auto expect = [&](bool ok, const QString &what) {
        if (!ok) {
            say(QStringLiteral("FEHLER: ") + what);
            ++failures;
        }
    };

    window.FormCreate();
    if (dm->InClose() || window.Logout()) {
        say(QStringLiteral("FEHLER: Die Kasse ist nicht gestartet."));
        for (const QString &m : g_messages)
            say(QStringLiteral("  Meldung: ") + m);
        return 1;
    }
    window.show();
    QCoreApplication::processEvents();

    db::Query &lines = dm->qryItems;
    scan(window, QStringLiteral("4099999000012")); // Mineralwasser still
    expect(lines.Active() && lines.RecordCount() == 1, QStringLiteral("Mineralwasser ist nicht auf dem Bon."));
    scan(window, QStringLiteral("100022")); // Bananen lose, by article number; the till asks for the weight
    expect(prompts.size() == 1, QStringLiteral("Die Kasse hat nicht nach der Menge der Bananen gefragt."));
    expect(lines.Active() && lines.RecordCount() == 2, QStringLiteral("Die Bananen sind nicht auf dem Bon."));
    if (lines.Active() && lines.RecordCount() == 2) {
        expect(lines.FieldByName(QStringLiteral("ARTNUM")).AsString() == u"100022",
               QStringLiteral("Die letzte Zeile ist nicht die der Bananen."));
        expect(millionths(lines.FieldByName(QStringLiteral("MENGE")).AsFloat()) == 1500000,
               QStringLiteral("Die Bananen stehen mit %1 kg auf dem Bon statt mit 1,5 kg.")
                   .arg(lines.FieldByName(QStringLiteral("MENGE")).AsFloat()));
    }
    const qint32 receipt = dm->JournalID();
    guard.stop(); // the payment dialog is the modal window expected now
    window.btnPayClick();
    guard.start(50);
    expect(paymentShown, QStringLiteral("Der Zahlungsdialog ist nicht erschienen."));
    expect(window.Gebucht(), QStringLiteral("Der Bon wurde nicht gebucht."));

    // the receipt as booked
    const std::unique_ptr<db::Query> q = dm->GetQuery();
    q->SQL().SetText(QStringLiteral("SELECT VRENUM, QUELLE, BSUMME FROM JOURNAL WHERE REC_ID=:ID"));
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(receipt);
    q->Open();
    const QString number = q->IsEmpty() ? QString() : q->FieldByName(QStringLiteral("VRENUM")).AsString();
    expect(!number.isEmpty(), QStringLiteral("Der gebuchte Bon hat keine Nummer."));
    expect(!q->IsEmpty() && q->FieldByName(QStringLiteral("QUELLE")).AsInteger() == 3,
           QStringLiteral("Der Bon steht nicht als gebucht im Journal."));
    // 0,49 + 1,5 × 1,69 = 0,49 + 2,54
    expect(!q->IsEmpty() && std::llround(q->FieldByName(QStringLiteral("BSUMME")).AsFloat() * 100) == 303,
           QStringLiteral("Die Bonsumme ist nicht 3,03 EUR."));
    q->Close();
    q->SQL().SetText(QStringLiteral("SELECT MENGE FROM JOURNALPOS WHERE JOURNAL_ID=:ID AND ARTIKEL_ID=22"));
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(receipt);
    q->Open();
    expect(!q->IsEmpty() && millionths(q->FieldByName(QStringLiteral("MENGE")).AsFloat()) == 1500000,
           QStringLiteral("Die Bananen sind nicht mit 1,5 kg gebucht."));
    q->Close();

    // the printer and the display get what was sent before the check ends
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (const QString &m : g_messages) {
        say(QStringLiteral("FEHLER: Meldung der Kasse: ") + m);
        ++failures;
    }
    std::printf("receipt=%s\n", qPrintable(number));
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KIVO-Kasse"));
    auto dataModule = std::make_unique<TDM1>();
    DM1 = dataModule.get();
    const int rc = check(*dataModule);
    DM1 = nullptr;
    dataModule.reset();
    return rc;
}
