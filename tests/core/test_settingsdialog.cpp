// The settings dialog's pages, the trade-group picker and the first start, on the offscreen platform against the
// private server: both trade-group trees, the enabling rules, cancelling after edits, the pads with their chained
// change log, the locations, and the registration of a workstation (also two at once). Set KIVO_SHOT_DIR to keep
// PNG pictures of every page and dialog.
#include "core/forms/frmeinstellungen.h"
#include "core/forms/frmeinstellungen_p.h"
#include "core/forms/frmfirststart.h"
#include "core/forms/frmtradegroups.h"
#include "core/forms/ikivosettingsdialogs.h"

#include "core/dm1.h"
#include "core/kivochain.h"
#include "core/kivoregistration.h"
#include "core/texts/plainmessage.h"
#include "output/defaulttemplates.h"
#include "platform/db/connection.h"
#include "tests/core/dm1fixture.h"
#include "ui/dbkivogrid.h"
#include "ui/vexabutton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QSqlQuery>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kivo;
using namespace kivo::test;

namespace {

// Plays the two dialogs the settings form asks for from outside. A test fills articles or hasSort
// beforehand, drives the form, and then reads from levels and sorted what the form passed in.
class FakeSettingsDialogs : public IKIVOSettingsDialogs
{
public:
    QList<qint32> articles; // taken over in the article dialog
    QList<qint32> levels;
    // Calls OnAddItem before it returns, once per listed id and in list order, so a test can check
    // the pad right after the button click. With articles = {1, 2, 999} the form gets three calls,
    // and it is the form that has to sort out which ids are acceptable.
    void ShowArticleDialog(qint32 PriceLevel, const std::function<void(qint32)> &OnAddItem) override
    {
        levels << PriceLevel;
        for (qint32 id : articles)
            OnAddItem(id);
    }
    // While this is false the form keeps its sort button disabled. The test that needs the button
    // sets it between two showings of the form.
    bool hasSort = false;
    QList<qint32> sorted; // tills the sort dialog was shown for
    bool HasSortTouchArticle() const override { return hasSort; }
    void ShowSortTouchArticle(qint32 CashRegisterId) override { sorted << CashRegisterId; }
};

// Answers task dialogs without opening a window, so no modal box can hold up a run. Info texts are
// kept because the first-start test reads the number of copied records from them; the questions
// return fixed answers.
class FakeTaskDialog : public IKIVOTaskDialog
{
public:
    QStringList infos;
    void Info(const QString &Content) override { infos << Content; }
    void Warning(const QString &) override {}
    void Error(const QString &) override {}
    int Question(const QString &) override { return 7; }
    int QuestionCancel(const QString &) override { return 2; }
    int ErrorQuestion(const QString &) override { return 7; }
    int WarningAsk(const QString &) override { return 7; }
};

// Renders a widget and fails the test if nothing could be drawn. The rendering happens in runs
// without KIVO_SHOT_DIR too, so painting code is exercised either way; the variable only decides
// whether a PNG is kept. The name becomes the file name, so two shots with the same name overwrite
// each other.
void shoot(QWidget *w, const QString &name)
{
    const QImage image = w->grab().toImage();
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
    // An unset variable and one set to an empty text both end here, before any folder is made.
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + u'/' + name + QStringLiteral(".png"));
}

// A tree as text: "a[b,c],d".
QString treeText(QTreeWidgetItem *item)
{
    QString s = item->text(0);
    // A leaf returns its bare text, which keeps empty brackets out of the expected strings:
    // "Saft", not "Saft[]".
    if (item->childCount() == 0)
        return s;
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << treeText(item->child(i));
    return s + u'[' + children.join(u',') + u']';
}

// Joins the top-level items with commas and no outer bracket. The picker, with its single root,
// reads "alle Warengruppen[...]", while the magazine tree, which has no such root, reads
// "Getränke[Saft],Haushalt,Lebensmittel". An empty tree gives an empty string.
QString treeText(QTreeWidget *tree)
{
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        top << treeText(tree->topLevelItem(i));
    return top.join(u',');
}

class SettingsDialogTest : public DataModuleRig
{
protected:
    void SetUp() override
    {
        // Has to run before the rest, which works with the data module m_dm of the base fixture.
        DataModuleRig::SetUp();
        // Tests count log rows exactly and expectChained takes the first row found as the start of
        // the chain, so rows left by an earlier test would break both.
        for (const char *t : {"ARTIKEL_SCHNELLZUGRIFF", "ARTIKEL_SCHNELLZUGRIFF_LOG"})
            s_db->exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
        // Groups 1 to 4 are the common stock the expected trees are built on: Getränke with Saft
        // below it, Lebensmittel and Haushalt. Tests add their own groups from ID 5 upwards.
        s_db->exec(QStringLiteral("DELETE FROM WARENGRUPPEN WHERE ID > 4"));
        m_dm->Clients->Settings.ActiveUserGroupId = 1; // every right
        m_dm->SetDialogs(&m_task, &m_dialog, nullptr);
        m_plain.clear();
        // The handler writes into this fixture object, so the one it replaces is remembered and
        // put back in TearDown.
        m_oldPlain = SetPlainMessageHandler([this](const QString &t) { m_plain << t; });
        m_form = std::make_unique<TfrmEinstellungen>(*m_dm->Clients, m_host);
        // Set ahead of Init so that the form is loaded as till 1. Tests rely on that number: a
        // saved setting lands under KASSE1 and a new pad button gets KASSEN_ID 1.
        m_form->Settings().CashRegisterNumber = QStringLiteral("1");
        m_form->Init();
        m_form->SetServices(m_dm.get(), &m_dialogs);
        // Answers the delete question with yes, since nobody is there to click it.
        m_form->ConfirmDelete = [] { return true; };
    }
    void TearDown() override
    {
        // The form goes first because it holds references to the data module, which belongs to the
        // base fixture and must still exist while the form is destroyed.
        m_form.reset();
        // From here on no message can reach the lambda that captured this fixture; left installed,
        // it would write into a destroyed object.
        SetPlainMessageHandler(m_oldPlain);
        DataModuleRig::TearDown();
    }
    // Showing only queues part of the work, so pending events are handled here before a test looks
    // at visibility or sends keys.
    void showForm()
    {
        m_form->show();
        QCoreApplication::processEvents();
    }
    // Answers the next modal dialog with f once it is shown.
    static void whenModal(const std::function<void(QWidget *)> &f)
    {
        // Must be called before the code that opens the dialog, because that code does not return
        // until the dialog closes. The zero timer waits in the queue and fires once the dialog's
        // own event loop runs.
        QTimer::singleShot(0, [f] {
            // If no modal widget is up when the timer fires, f is silently skipped. A test
            // therefore has to check something that f brings about, as stayedOpen does in the pad
            // test.
            if (QWidget *w = QApplication::activeModalWidget())
                f(w);
        });
    }
    // Reads one column of a registry entry as text, so numbers are compared as strings such as
    // "1".
    static QString reg(const QString &key, const QString &name, const QString &col)
    {
        // A backslash is an escape character in a MariaDB string literal, so each one in the key
        // is doubled: KASSE\REGISTRIERT goes out as KASSE\\REGISTRIERT and matches the stored
        // single backslash. Callers pass the key as it is stored.
        return scalar(QStringLiteral("SELECT %1 FROM REGISTRY WHERE MAINKEY='%2' AND NAME='%3'")
                          .arg(col, QString(key).replace(u'\\', QStringLiteral("\\\\")), name))
            .toString();
    }

    // The order of the fields is the order of the columns selected in padLog, which fills the
    // struct by position. A column added or moved in one place must be added or moved in the
    // other.
    struct PadLogRow
    {
        QString info;
        qint64 color = 0;
        QString caption, artnum, group, user, hashsum;
        QString storedText; // the logged button's V1 text, rebuilt from the log row
        QString ownText;    // the log row's own V1 text (the next row's previous row)
    };
    // Reads the log in chain order and lets the database rebuild the two texts the hashes are made
    // from. CONCAT_WS drops a NULL argument together with its separator, so the nullable names are
    // turned into '-' to hold their place. The column order is part of the hashed text: it must
    // match what the pad writes, or every comparison in expectChained fails.
    static QList<PadLogRow> padLog()
    {
        QSqlQuery q(s_db->connection());
        // An ASSERT cannot be used in a function that returns a value. After a failed query next()
        // yields nothing and the list comes back empty, which the callers notice by checking its
        // size.
        EXPECT_TRUE(q.exec(QStringLiteral(
            "SELECT INFO, FARBE, KURZNAME, ARTNUM, WG_NAME, GEAEND_NAME, HASHSUM, "
            "CONCAT_WS('|','V1',ID,KASSEN_ID,ARTIKEL_ID,WG_ID,FARBE,FONT_FARBE,FONT_GROESSE,FONT_FETT,PREIS_ANZEIGEN,"
            "SORT,IFNULL(KATEGORIE_NAME,'-'),IFNULL(KURZNAME,'-'),BUTTON_BREITE,BUTTON_HOEHE,ARTNUM,WG_NAME), "
            "CONCAT_WS('|','V1',REC_ID,ID,KASSEN_ID,ARTIKEL_ID,WG_ID,FARBE,FONT_FARBE,FONT_GROESSE,FONT_FETT,"
            "PREIS_ANZEIGEN,SORT,IFNULL(KATEGORIE_NAME,'-'),IFNULL(KURZNAME,'-'),BUTTON_BREITE,BUTTON_HOEHE,ARTNUM,INFO,"
            "GEAEND,GEAEND_NAME) FROM ARTIKEL_SCHNELLZUGRIFF_LOG ORDER BY REC_ID")));
        QList<PadLogRow> rows;
        while (q.next())
            rows.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).toString(), q.value(5).toString(), q.value(6).toString(), q.value(7).toString(),
                         q.value(8).toString()});
        return rows;
    }
    // Each row's HASHSUM is E(its button's text + "|" + E(the previous log row's text)), the first with "$$".
    static void expectChained(const QList<PadLogRow> &Rows)
    {
        // Stands in for the hash of a row before the first one, which does not exist. An empty
        // list passes this function without a check, so callers compare the number of rows as
        // well.
        QString previous = QString::fromLatin1(kChainFirstRow);
        for (int i = 0; i < Rows.size(); ++i) {
            // Row 0 must hold the hash of its button text, "|" and the start mark. Row 1 must hold
            // the hash of its own button text, "|" and the encrypted text of log row 0, and so on
            // down the list.
            EXPECT_EQ(Rows[i].hashsum, ChainEncrypt(Rows[i].storedText + u'|' + previous)) << "row " << i;
            // The link is made from the log row's own text, which includes REC_ID, INFO and the
            // user. Changing one of those columns in row 0, or removing the row, shows up as a
            // wrong hash in row 1.
            previous = ChainEncrypt(Rows[i].ownText);
        }
    }

    FakeSettingsDialogs m_dialogs;
    FakeTaskDialog m_task;
    QStringList m_plain;
    PlainMessageHandler m_oldPlain;
    // Declared last and so destroyed first should TearDown not have released it; the fakes above
    // are still alive then.
    std::unique_ptr<TfrmEinstellungen> m_form;
};

} // namespace

// ---- the trade-group trees ---------------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, TradeGroupTreesShowEachReachableGroupOnceBelowItsParent)
{
    // Each case is run against both trees. The picker follows the numbering and sorting settings,
    // while the expected magazine tree stays sorted by name and without numbers. In the
    // missing-parent case group 5 points to 99, which does not exist, so it and its child 6
    // vanish, but 7 still appears below Saft.
    const struct
    {
        const char *what;
        // Value tuples of ID, TOP_ID and NAME: (7, 2, 'Bio') puts Bio below group 2, Saft.
        const char *extraRows; // more WARENGRUPPEN rows
        bool numbered;
        // With 0 the picker lists groups by ID, so Lebensmittel (3) comes before Haushalt (4);
        // with 1 it lists them by name, which swaps the two.
        int sort;
        const char *picker;
        const char *magazine;
    } cases[] = {
        {"by number", "", false, 0, "alle Warengruppen[Getränke[Saft],Lebensmittel,Haushalt]",
         "Getränke[Saft],Haushalt,Lebensmittel"},
        {"by name", "", false, 1, "alle Warengruppen[Getränke[Saft],Haushalt,Lebensmittel]",
         "Getränke[Saft],Haushalt,Lebensmittel"},
        {"with numbers", "", true, 0,
         "alle Warengruppen[001 - Getränke[002 - Saft],003 - Lebensmittel,004 - Haushalt]",
         "Getränke[Saft],Haushalt,Lebensmittel"},
        {"a missing parent hides only its own branch", "(5, 99, 'Waise'), (6, 5, 'Waisenkind'), (7, 2, 'Bio')",
         false, 0, "alle Warengruppen[Getränke[Saft[Bio]],Lebensmittel,Haushalt]",
         "Getränke[Saft[Bio]],Haushalt,Lebensmittel"},
        {"a TOP_ID below -1 sorts first and hides nothing", "(5, -5, 'Alt'), (6, 5, 'Altkind'), (7, 1, 'Wasser')",
         false, 0, "alle Warengruppen[Getränke[Saft,Wasser],Lebensmittel,Haushalt]",
         "Getränke[Saft,Wasser],Haushalt,Lebensmittel"},
    };
    showForm();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        // Takes away the groups of the case before, whose IDs would otherwise collide with the new
        // ones.
        s_db->exec(QStringLiteral("DELETE FROM WARENGRUPPEN WHERE ID > 4"));
        // A case without extra rows must skip the statement, as an INSERT that ends after VALUES
        // is a syntax error.
        if (*k.extraRows)
            s_db->exec(QStringLiteral("INSERT INTO WARENGRUPPEN (ID, TOP_ID, NAME) VALUES ") +
                       QString::fromUtf8(k.extraRows));
        ASSERT_TRUE(m_dm->Clients->setRegValue(QStringLiteral("MAIN\\ARTIKEL"), QStringLiteral("WGR_MIT_NR"),
                                               k.numbered, false));
        ASSERT_TRUE(m_dm->Clients->setRegValue(QStringLiteral("MAIN\\ARTIKEL"), QStringLiteral("WGR_SORT"),
                                               qint32(k.sort), false));
        TfrmTradeGroups *picker = m_form->frmTradeGroups();
        // Rows and both settings have to be in place by now, because this call builds the tree
        // from them. The same picker object is filled again in every round, so leftovers of the
        // last tree would show up too.
        picker->INIT(0);
        EXPECT_EQ(treeText(picker->tvTradeGroups), QString::fromUtf8(k.picker));
        EXPECT_EQ(picker->SelectedGroup(), -1) << "the root is selected";
        m_form->FillMagazineTradeGroups();
        EXPECT_EQ(treeText(m_form->cbTradeGroups), QString::fromUtf8(k.magazine));
    }
}

TEST_F(SettingsDialogTest, DiscountTradeGroupIsWrittenAtOnceAndStaysAfterCancel)
{
    // Numbering is switched on so that the label the form stores can be told from the plain group
    // name: "002 - Saft" instead of "Saft".
    ASSERT_TRUE(m_dm->Clients->setRegValue(QStringLiteral("MAIN\\ARTIKEL"), QStringLiteral("WGR_MIT_NR"), true, false));
    showForm();
    // Prepared ahead of the click further down, which blocks until the picker has closed.
    whenModal([](QWidget *w) {
        auto *picker = qobject_cast<TfrmTradeGroups *>(w);
        ASSERT_NE(picker, nullptr);
        shoot(picker, QStringLiteral("frmTradeGroups"));
        picker->AddItem(); // the root: nothing happens
        ASSERT_TRUE(picker->isVisible());
        // The path is root, then Getränke, then Saft, which is group 2.
        QTreeWidgetItem *saft = picker->tvTradeGroups->topLevelItem(0)->child(0)->child(0);
        picker->tvTradeGroups->setCurrentItem(saft);
        QTest::keyClick(picker, Qt::Key_F12);
    });
    m_form->btnDiscountTradeGroupClick();
    EXPECT_EQ(m_form->edDiscountTradeGroup->text(), QStringLiteral("002 - Saft"));
    // The choice is stored in two columns of one entry, the label in VAL_CHAR and the group ID in
    // VAL_INT. It sits under KASSE_X, not under the till's own KASSE1.
    EXPECT_EQ(reg(QStringLiteral("KASSE_X"), QStringLiteral("DISCOUNT_TRADEGROUP"), QStringLiteral("VAL_CHAR")),
              QStringLiteral("002 - Saft"));
    EXPECT_EQ(reg(QStringLiteral("KASSE_X"), QStringLiteral("DISCOUNT_TRADEGROUP"), QStringLiteral("VAL_INT")),
              QStringLiteral("2"));
    EXPECT_EQ(count(QStringLiteral("REGISTRY_LOG")), 0);
    // Cancelling puts back the loaded state of the form. The discount group is already in the
    // registry by now, so it must not be reset along with the rest.
    m_form->reject();
    EXPECT_EQ(m_form->Settings().DiscountTradeGroup(), 2) << "written at once, so kept";
    EXPECT_EQ(m_form->Controls().edDiscountTradeGroup, QStringLiteral("002 - Saft"));
}

// ---- the enabling rules -------------------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, EnablingRules)
{
    showForm();
    TfrmEinstellungen &f = *m_form;
    // One row per rule: set works the switch, dependent names the widget it governs, and
    // enabledWhenOn tells which way round the rule goes. It is false for widgets that are needed
    // only when the receipt printer, or printing protocols on it, is switched off.
    const struct
    {
        const char *what;
        std::function<void(bool)> set; // the switch on or off
        std::function<QWidget *()> dependent;
        bool enabledWhenOn;
    } cases[] = {
        {"automatic logout", [&](bool on) { f.cbAutoLogoff->setChecked(on); },
         [&] { return static_cast<QWidget *>(f.edAutoLogoff); }, true},
        {"load parked receipt", [&](bool on) { f.cbParkReceipt->setChecked(on); },
         [&] { return static_cast<QWidget *>(f.cbLoadkReceipt); }, true},
        {"open drawer", [&](bool on) { f.cbLadeVorhanden->setChecked(on); },
         [&] { return static_cast<QWidget *>(f.cbOeffneLade); }, true},
        {"five digits (weight)", [&](bool on) { f.cbUseWeightEAN->setChecked(on); },
         [&] { return static_cast<QWidget *>(f.cbIbnhouse5Digits); }, true},
        {"five digits (price)", [&](bool on) { f.cbUsePriceEAN->setChecked(on); },
         [&] { return static_cast<QWidget *>(f.cbIbnhouse5DigitsP); }, true},
        {"normal articles only", [&](bool on) { f.cbSumDuplicate->setChecked(on); },
         [&] { return static_cast<QWidget *>(f.cbOnlyNormalArticle); }, true},
        {"weight summing needs both",
         [&](bool on) {
             // The first condition is held on and only the second one is toggled, so the result
             // can be put down to the weight setting alone.
             f.cbSumDuplicate->setChecked(true);
             f.cbUseWeightEAN->setChecked(on);
         },
         [&] { return static_cast<QWidget *>(f.cbWeightSumDuplicate); }, true},
        {"discount text only for a discount line", [&](bool on) { f.rgDiscount->Button(on ? 2 : 1)->click(); },
         [&] { return static_cast<QWidget *>(f.edDiscounttext); }, true},
        {"discount group button", [&](bool on) { f.rgDiscount->Button(on ? 2 : 1)->click(); },
         [&] { return static_cast<QWidget *>(f.btnDiscountTradeGroup); }, true},
        {"display port", [&](bool on) { f.cbUseDisplay->setChecked(on); },
         [&] { return static_cast<QWidget *>(f.cboDisplayPort); }, true},
        {"receipt printer port", [&](bool on) { f.cbUseReceiptPrinter->setChecked(on); },
         [&] { return static_cast<QWidget *>(f.cboPrinterPort); }, true},
        {"report template without receipt printer", [&](bool on) { f.cbUseReceiptPrinter->setChecked(on); },
         [&] { return static_cast<QWidget *>(f.cboPrintForm); }, false},
        {"receipt print dialog without receipt printer", [&](bool on) { f.cbUseReceiptPrinter->setChecked(on); },
         [&] { return static_cast<QWidget *>(f.cbShowPrintDialog); }, false},
        {"protocol printer", [&](bool on) {
             // Protocols can go to the receipt printer only while there is one; switching it off
             // clears the protocol box, so it has to be on before that box is set.
             f.cbUseReceiptPrinter->setChecked(true);
             f.cbPrintProtocolOnReceipt->setChecked(on);
         },
         [&] { return static_cast<QWidget *>(f.cboProtocolPrinterType); }, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        // The round through on, off and on again forces real changes. setChecked sends no signal
        // when the value stays the same, so the first "on" might only confirm the loaded state,
        // while the last one has to enable or disable anew.
        for (bool on : {true, false, true}) {
            k.set(on);
            // Enabled is expected when the switch state equals enabledWhenOn. For the report
            // template, which has false there, "off" gives false == false, so the widget must be
            // enabled.
            EXPECT_EQ(k.dependent()->isEnabled(), on == k.enabledWhenOn) << (on ? "on" : "off");
        }
    }
    // the mirrored boxes and what they switch
    f.cbUseWeightEAN->setChecked(true);
    f.cbUsePriceEAN->setChecked(true);
    // The weight and price pages each have a box for the same setting. Checking one must check the
    // other and change the format labels; the lines below then uncheck the second box to prove
    // that it works in the other direction too.
    f.cbIbnhouse5Digits->setChecked(true);
    EXPECT_TRUE(f.cbIbnhouse5DigitsP->isChecked());
    EXPECT_TRUE(f.Settings().UseInhouse5Digits());
    EXPECT_EQ(f.lblWeightEANFormat->text(), QStringLiteral("XX AAAAA GGGGGZ"));
    f.cbIbnhouse5DigitsP->setChecked(false);
    EXPECT_FALSE(f.cbIbnhouse5Digits->isChecked());
    // Without five digits the middle block ends in Z, AAAAZ instead of AAAAA, so the overall
    // length stays the same.
    EXPECT_EQ(f.lblPriceEANFormat->text(), QStringLiteral("XX AAAAZ PPPPPZ"));
    f.cbPrinterUseDisplay->setChecked(true);
    EXPECT_TRUE(f.cbPrinterUseDisplayPrt->isChecked());
    EXPECT_TRUE(f.Controls().cbPrinterUseDisplayPrt);
    // the receipt printer off: the four receipt pages go and protocols leave the receipt printer
    f.cbUseReceiptPrinter->setChecked(true);
    // Both boxes are on before the click, so there is something for switching off the printer to
    // clear.
    f.cbPrintProtocolOnReceipt->setChecked(true);
    f.cbUseReceiptPrinter->click();
    // The controls record and the widget are separate copies of the state; a save that used a
    // stale record would bring the protocol setting back, so both are checked.
    EXPECT_FALSE(f.Controls().cbPrintProtocolOnReceipt);
    EXPECT_FALSE(f.cbPrintProtocolOnReceipt->isChecked());
    for (QWidget *p : {f.pageReceipt, f.pageReceiptLayout, f.pageReceiptLayoutDetail, f.pageProtocolLayoutDetail})
        EXPECT_FALSE(f.Pager->isTabVisible(f.Pager->indexOf(p))) << p->objectName().toStdString();
}

// ---- cancelling and saving -------------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, CancelPutsTheLoadedStateBackAndWritesNothing)
{
    // A copy on purpose: the form's record changes with every edit, and a reference would compare
    // the edited state with itself.
    const TTillSettingsControls loaded = m_form->Controls();
    // The second round opens the same form again after a cancel, so it also shows that the first
    // cancel left it usable.
    for (const char *how : {"Abbrechen", "Esc"}) {
        SCOPED_TRACE(how);
        showForm();
        // Counted after the form is shown, so that only rows added by the edits or the cancel can
        // make a difference.
        const int rows = scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY")).toInt();
        m_form->cbSumDuplicate->setChecked(!loaded.cbSumDuplicate);
        m_form->cboPriceLevel->setCurrentIndex(0);
        m_form->MemoEdit(TTemplateMemo::memoFirma)->setPlainText(QStringLiteral("@FIRMA_NAME@"));
        m_form->cboDisplayPort->setEditText(QStringLiteral("COM9"));
        m_form->rgSound->Button(0)->click();
        // The price level counts from 1 while the combo box counts from 0, so item 0 gives level
        // 1.
        ASSERT_TRUE(m_form->Settings().PriceLevel() == 1) << "getters see the edit at once";
        // Wrapped in QByteArray to compare the characters; comparing the two pointers would prove
        // nothing.
        if (QByteArray(how) == "Esc")
            QTest::keyClick(m_form.get(), Qt::Key_Escape);
        else
            m_form->btnCancel->click();
        EXPECT_FALSE(m_form->isVisible());
        const TTillSettingsControls &c = m_form->Controls();
        EXPECT_EQ(c.cbSumDuplicate, loaded.cbSumDuplicate);
        EXPECT_EQ(c.cboPriceLevel.ItemIndex, loaded.cboPriceLevel.ItemIndex);
        EXPECT_EQ(c.Memo(TTemplateMemo::memoFirma), loaded.Memo(TTemplateMemo::memoFirma));
        EXPECT_EQ(c.cboDisplayPort.Text, loaded.cboDisplayPort.Text);
        EXPECT_EQ(c.rgSound.ItemIndex, loaded.rgSound.ItemIndex);
        EXPECT_EQ(m_form->cbSumDuplicate->isChecked(), loaded.cbSumDuplicate) << "and the widgets with them";
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY")).toInt(), rows);
        EXPECT_EQ(count(QStringLiteral("REGISTRY_LOG")), 0);
    }
}

TEST_F(SettingsDialogTest, CtrlSSavesFromEveryPageAndStandardLoadFillsTheMemo)
{
    showForm();
    // Text of its own goes in first, otherwise the memo might already hold the standard template
    // and the button would have nothing to prove.
    m_form->MemoEdit(TTemplateMemo::memoTSE)->setPlainText(QStringLiteral("eigen"));
    m_form->findChild<TVEXAButton *>(QStringLiteral("btnLoadTSETemplate"))->click();
    // The template table is indexed by the enum value, so its entries have to stay in the order of
    // TTemplateMemo.
    EXPECT_EQ(m_form->Controls().Memo(TTemplateMemo::memoTSE),
              QString::fromUtf8(DefaultTemplates[size_t(TTemplateMemo::memoTSE)].Text));
    m_form->cbSearchTimer->setChecked(true);
    // This page hides the save button, which makes it the hardest case for the shortcut: Ctrl+S
    // must save the change made on another page all the same.
    m_form->Pager->setCurrentWidget(m_form->pageLocation);
    EXPECT_FALSE(m_form->btnSave->isVisible()) << "hidden on the location page";
    QTest::keyClick(m_form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(m_form->result(), int(QDialog::Accepted));
    EXPECT_EQ(reg(QStringLiteral("KASSE1"), QStringLiteral("SUCHE_TIMER"), QStringLiteral("VAL_INT")),
              QStringLiteral("1"));
}

// ---- the pads ----------------------------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, AnArticleOnAnotherTillsPadIsRefused)
{
    // With this setting at 0 an article that is on one till's pad may not be put on another's. The
    // statement works whether or not the entry already exists.
    s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT) VALUES ('KASSE_X', 'SAME_ARTICLE', 0) "
                              "ON DUPLICATE KEY UPDATE VAL_INT=0"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_SCHNELLZUGRIFF (KASSEN_ID, ARTIKEL_ID, KURZNAME) VALUES "
                              "(2, 1, 'Wasser von Kasse 2')"));
    // The fixture ran Init before these rows were written, so the form has to load again to see
    // them.
    m_form->Init();
    showForm();
    TKIVOQuickAccessQuery &pad = *m_form->qryTouchArticle();
    EXPECT_EQ(pad.RecordCount(), 0) << "till 1 sees only its own buttons";
    // One id for each outcome: 1 is on till 2's pad and is refused with a message, 2 is free and
    // gets added, 999 is no article and is passed over without a message. A refusal in the middle
    // of a selection must not stop the ids after it.
    m_dialogs.articles = {1, 2, 999};
    m_form->btnNewArticleClick();
    EXPECT_EQ(m_plain, QStringList{QStringLiteral("Artikel bereits vorhanden!")});
    EXPECT_EQ(m_dialogs.levels, QList<qint32>{m_form->Settings().PriceLevel()});
    ASSERT_EQ(pad.RecordCount(), 1) << "article 2 added, the missing 999 silently not";
    EXPECT_EQ(pad.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger(), 2);
    EXPECT_EQ(pad.FieldByName(QStringLiteral("KURZNAME")).AsString(), QStringLiteral("Apfelsaft 1,0 l"));
    EXPECT_EQ(pad.FieldByName(QStringLiteral("KATEGORIE_NAME")).AsString(), QStringLiteral("Saft"));
    EXPECT_EQ(pad.FieldByName(QStringLiteral("FARBE")).AsInteger(), 0xC0C0C0);
    EXPECT_EQ(pad.FieldByName(QStringLiteral("KASSEN_ID")).AsInteger(), 1);
    EXPECT_EQ(count(QStringLiteral("ARTIKEL_SCHNELLZUGRIFF_LOG")), 0) << "a new button is not logged";
}

TEST_F(SettingsDialogTest, PadChangesAreLoggedAsAChainAndAFailedPostLogsNothing)
{
    showForm();
    TKIVOQuickAccessQuery &articles = *m_form->qryTouchArticle();
    TKIVOQuickAccessQuery &groups = *m_form->qryTradeGroups();
    m_dialogs.articles = {1};
    m_form->btnNewArticleClick();
    ASSERT_EQ(articles.RecordCount(), 1);

    // the picker in its add mode stays open after each group; a group with a button is refused
    bool stayedOpen = false;
    // Adds Getränke, selects it again and adds it a second time, so the second attempt meets the
    // button made by the first.
    whenModal([&](QWidget *w) {
        auto *picker = qobject_cast<TfrmTradeGroups *>(w);
        ASSERT_NE(picker, nullptr);
        picker->tvTradeGroups->setCurrentItem(picker->tvTradeGroups->topLevelItem(0)->child(0));
        picker->AddItem();
        picker->tvTradeGroups->setCurrentItem(picker->tvTradeGroups->topLevelItem(0)->child(0));
        picker->AddItem();
        // Has to be read before the picker is closed. It starts as false, so the test also fails
        // if this lambda never ran.
        stayedOpen = picker->isVisible();
        picker->btnCloseClick();
    });
    m_form->AdvGlowButton1Click();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_plain, QStringList{QStringLiteral("Warengruppe bereits vorhanden!")});
    ASSERT_EQ(groups.RecordCount(), 1);
    EXPECT_EQ(groups.FieldByName(QStringLiteral("KURZNAME")).AsString(), QStringLiteral("Getränke"));
    EXPECT_EQ(count(QStringLiteral("ARTIKEL_SCHNELLZUGRIFF_LOG")), 0) << "new buttons are not logged";

    // One complete edit of the current button. The ASSERT leaves only this lambda, not the test,
    // but a change that did not happen is then caught by the row count below.
    const auto change = [](TKIVOQuickAccessQuery &pad, const char *field, const QVariant &value) {
        ASSERT_TRUE(pad.Edit());
        pad.FieldByName(QString::fromLatin1(field)).SetValue(value);
        pad.Post();
    };
    change(articles, "FARBE", 255);
    change(groups, "KURZNAME", QStringLiteral("Getränke kalt"));
    // a change the database refuses (a caption longer than the column) writes no log row either
    ASSERT_TRUE(articles.Edit());
    // Far longer than the column allows, so the database itself refuses the update. The log row
    // must disappear with it: a log entry without its change would claim something that never
    // happened.
    articles.FieldByName(QStringLiteral("KURZNAME")).SetAsString(QString(300, u'x'));
    EXPECT_THROW(articles.Post(), db::DbError);
    // The failed Post leaves the row in edit; this drops the long caption so that the delete below
    // works on the stored button.
    articles.Cancel();
    EXPECT_EQ(count(QStringLiteral("ARTIKEL_SCHNELLZUGRIFF_LOG")), 2);
    articles.Delete();

    // Each log row shows the button as it was before the change. The first still has the default
    // colour 0xC0C0C0 although 255 was being set; the deletion then shows 255, and the old caption
    // because the long one was refused. A dash takes the place of an article number or group name
    // the button does not have.
    const struct
    {
        const char *info;
        qint64 color;
        const char *caption, *artnum, *group;
    } expected[] = {{"Einstellung verändert", 0xC0C0C0, "Mineralwasser still 1,0 l", "100001", "-"},
                    {"Einstellung verändert", 0xC0C0C0, "Getränke", "-", "Getränke"},
                    {"Einstellung gelöscht", 255, "Mineralwasser still 1,0 l", "100001", "-"}};
    const QList<PadLogRow> log = padLog();
    // Must stop the test on a mismatch, because the loop below reads three rows by index.
    ASSERT_EQ(log.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto &e = expected[i];
        SCOPED_TRACE(e.info);
        EXPECT_EQ(log[i].info, QString::fromUtf8(e.info));
        EXPECT_EQ(log[i].color, e.color) << "the state before the change";
        EXPECT_EQ(log[i].caption, QString::fromUtf8(e.caption));
        EXPECT_EQ(log[i].artnum, QString::fromUtf8(e.artnum));
        EXPECT_EQ(log[i].group, QString::fromUtf8(e.group));
        EXPECT_EQ(log[i].user, QStringLiteral("Anna Schmidt"));
    }
    expectChained(log);
}

// Both tills append to one log, and each new row needs the hash of the row before it. If two posts
// read the same last row, both would be linked to it and expectChained would fail at the second of
// them.
TEST_F(SettingsDialogTest, TwoTillsChangingPadsAtOnceKeepOneChain)
{
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_SCHNELLZUGRIFF (REC_ID, KASSEN_ID, ARTIKEL_ID, KURZNAME) VALUES "
                              "(1, 1, 1, 'Wasser'), (2, 2, 2, 'Saft')"));
    constexpr int kChanges = 6;
    std::atomic<int> ready{0};
    // One slot per thread, so no lock is needed; the texts are read after both threads have been
    // joined.
    std::vector<std::string> failures(2);
    std::vector<std::thread> tills;
    for (int till = 1; till <= 2; ++till)
        tills.emplace_back([&, till] {
            // An exception that leaves a std::thread ends the whole program, so it is caught here
            // and reported through the thread's slot.
            try {
                // Each thread opens its own connection, since a Qt SQL connection may be used only
                // in the thread that created it.
                db::Connection conn;
                conn.SetParams(s_db->connectParams());
                conn.Connect();
                TKIVOQuickAccessQuery pad(&conn, TKIVOPadKind::Article);
                pad.Shared = false;
                // The till number and user are set before the pad is opened, and each till has one
                // button of its own. What the two threads compete for is the end of the log, not
                // the same button.
                pad.CashRegisterId = till;
                pad.UserName = [till] { return QStringLiteral("Kasse %1").arg(till); };
                pad.OpenPad();
                ++ready;
                // Holds the first thread back until the second has its pad open as well; otherwise
                // one could finish all its posts before the other begins.
                while (ready.load() < 2)
                    std::this_thread::yield();
                // The colour runs from 1 to 6, so each post carries a real change. Two tills with
                // six posts each make the 12 log rows expected below.
                for (int i = 1; i <= kChanges; ++i) {
                    pad.Edit();
                    pad.FieldByName(QStringLiteral("FARBE")).SetAsInteger(i);
                    pad.Post();
                }
            } catch (const std::exception &e) {
                failures[size_t(till - 1)] = e.what();
            }
        });
    for (auto &t : tills)
        t.join();
    EXPECT_EQ(failures, std::vector<std::string>(2));
    const QList<PadLogRow> log = padLog();
    EXPECT_EQ(log.size(), 2 * kChanges);
    expectChained(log);
}

TEST_F(SettingsDialogTest, PadListSortsByTheClickedHeaderAscendingThenDescending)
{
    // Position and caption order differ on purpose: by SORT the captions read BAC, by name ABC.
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_SCHNELLZUGRIFF (KASSEN_ID, ARTIKEL_ID, KURZNAME, SORT) VALUES "
                              "(1, 1, 'B', 1), (1, 2, 'A', 2), (1, 3, 'C', 3)"));
    showForm();
    TKIVOQuickAccessQuery &pad = *m_form->qryTouchArticle();
    // Reads the captions in the order the query currently holds its rows, joined into one word
    // that is easy to compare.
    const auto captions = [&] {
        QStringList c;
        for (int r = 0; r < pad.RecordCount(); ++r)
            c << pad.valueAt(r, pad.FieldByName(QStringLiteral("KURZNAME")).Index()).toString();
        return c.join(QString());
    };
    EXPECT_EQ(captions(), QStringLiteral("BAC")) << "by position";
    TDBKIVOGrid *grid = m_form->grdKasseSchnellzugriff;
    const int col = grid->ColumnByFieldName(QStringLiteral("KURZNAME"));
    // Starts as true, so a false afterwards must come from the handler. The handler reorders the
    // query itself and forbids the grid its own sort, which would otherwise run on top of it.
    bool canSort = true;
    grid->DoCanSort(col, canSort);
    EXPECT_FALSE(canSort) << "the grid never sorts itself";
    EXPECT_EQ(captions(), QStringLiteral("ABC"));
    EXPECT_EQ(grid->SortColumn(), col);
    EXPECT_FALSE(grid->SortDescending());
    // A second click on the same column turns the direction round.
    grid->DoCanSort(col, canSort);
    EXPECT_EQ(captions(), QStringLiteral("CBA"));
    EXPECT_TRUE(grid->SortDescending());
}

TEST_F(SettingsDialogTest, SortButtonOnlyWithTheSortDialog)
{
    showForm();
    m_form->Pager->setCurrentWidget(m_form->pageTouchArticle);
    EXPECT_TRUE(m_form->btnSortTouchArticle->isVisible());
    EXPECT_FALSE(m_form->btnSortTouchArticle->isEnabled()) << "this till has no sort dialog";
    m_form->Pager->setCurrentWidget(m_form->pageGeneral);
    EXPECT_FALSE(m_form->btnSortTouchArticle->isVisible());
    // The form is closed and shown again after the sort dialog becomes available, and the button
    // is judged on that second showing.
    m_form->reject();
    m_dialogs.hasSort = true;
    showForm();
    m_form->Pager->setCurrentWidget(m_form->pageTouchArticle);
    ASSERT_TRUE(m_form->btnSortTouchArticle->isEnabled());
    m_form->btnSortTouchArticle->click();
    EXPECT_EQ(m_dialogs.sorted, QList<qint32>{1});
}

TEST_F(SettingsDialogTest, LocationWithoutNameIsRefused)
{
    showForm();
    db::Query &locations = m_form->qryStandorte();
    m_form->Pager->setCurrentWidget(m_form->pageLocation);
    // Found by its object name, so renaming the button in the form makes this lookup return null.
    m_form->findChild<TVEXAButton *>(QStringLiteral("btnStandortNew"))->click();
    ASSERT_EQ(locations.State(), db::DataSetState::Insert);
    m_form->findChild<TVEXAButton *>(QStringLiteral("btnStandortPost"))->click();
    EXPECT_EQ(m_dialog.shown, QStringList{QStringLiteral("Der Standortname muss angegeben werden!")});
    EXPECT_EQ(locations.State(), db::DataSetState::Insert) << "the row stays in edit";
    // The check is for an empty text and does not trim, so two blanks are enough to pass it.
    QTest::keyClicks(m_form->edStandortName, QStringLiteral("  "));
    m_form->findChild<TVEXAButton *>(QStringLiteral("btnStandortPost"))->click();
    EXPECT_EQ(locations.State(), db::DataSetState::Browse) << "a name of blanks is accepted";
    // The count is one location that was there before plus the new one, which also shows that the
    // refused attempt left no row behind.
    EXPECT_EQ(count(QStringLiteral("KASSE_STANDORT")), 2);
}

TEST_F(SettingsDialogTest, EveryPageAndDialogLooksRight)
{
    // One article button with colours of its own and one group button with the defaults, so the
    // pictures show both kinds on the pads.
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_SCHNELLZUGRIFF (KASSEN_ID, ARTIKEL_ID, KURZNAME, FARBE, FONT_FARBE) "
                              "VALUES (1, 1, 'Wasser', 16711680, 16777215)"));
    s_db->exec(QStringLiteral("INSERT INTO ARTIKEL_SCHNELLZUGRIFF (KASSEN_ID, WG_ID, KURZNAME) VALUES (1, 1, 'Getränke')"));
    // Written into the controls record before the form is shown: without a receipt printer the
    // four receipt pages are hidden and would be missing from the pictures.
    m_form->Controls().cbUseReceiptPrinter = true; // every page shows
    showForm();
    for (int i = 0; i < m_form->Pager->count(); ++i) {
        m_form->Pager->setCurrentIndex(i);
        // Lets the new page lay itself out before it is drawn.
        QCoreApplication::processEvents();
        shoot(m_form.get(), m_form->Pager->widget(i)->objectName());
    }
    // Called with the preview while it is on screen, which is the moment a picture can be taken of
    // it.
    m_form->PreviewShown = [](QDialog &d) { shoot(&d, QStringLiteral("frmPreview")); };
    m_form->Pager->setCurrentWidget(m_form->pageTouchArticle);
    m_form->btnDemoClick();
    EXPECT_EQ(m_form->btnDemo->text(), QStringLiteral("Wasser"));
    m_form->reject();
}

// ---- first start ----------------------------------------------------------------------------------------------------

namespace {

// Adds the first-start dialog and two known registrations to the settings fixture: number 1 is in
// use (VAL_INT 1) and number 2 has been released (VAL_INT 0). Numbers from 3 upwards are free.
class FirstStartTest : public SettingsDialogTest
{
protected:
    void SetUp() override
    {
        SettingsDialogTest::SetUp();
        // Four backslashes in the source become two in the statement and one in the table, so the
        // stored key is KASSE\REGISTRIERT.
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT) VALUES "
                                  "('KASSE\\\\REGISTRIERT', '1', '{OLD-1}', 1), ('KASSE\\\\REGISTRIERT', '2', '{OLD-2}', 0)"));
        m_first = std::make_unique<TfrmFirstStart>(*m_dm, nullptr);
        m_first->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Released before the base fixture takes down the data module the dialog refers to.
        m_first.reset();
        SettingsDialogTest::TearDown();
    }
    QString registration(const char *number, const char *col)
    {
        return reg(QStringLiteral("KASSE\\REGISTRIERT"), QString::fromLatin1(number), QString::fromLatin1(col));
    }
    // Enters a number and presses the test button. This is more than a test: a free number is
    // registered by this click, before OK is pressed.
    void check(int number)
    {
        m_first->seCashRegisterNumber->setValue(number);
        m_first->btnTestCashRegisterNumber->click();
    }
    std::unique_ptr<TfrmFirstStart> m_first;
};

} // namespace

TEST_F(FirstStartTest, FreeNumberIsRegisteredAndMayCopyAnotherTillLessItsOwnNames)
{
    m_first->close();
    EXPECT_TRUE(m_first->isVisible()) << "the close box does nothing";
    // till 1's settings: some of its own, some to copy; KASSE3 still holds a name from an earlier life
    for (const char *row : {"('KASSE1', 'SOUND', 2)", "('KASSE1', 'TSE_MOUNT', NULL)", "('KASSE1', 'KASSENSTANDORT', 1)",
                            "('KASSE1', 'PROTOKOLL_KASSE_1', 5)", "('KASSE1', 'TSE_TIMEPIN', NULL)",
                            "('KASSE3', 'SOUND', 0)"})
        s_db->exec(QStringLiteral("INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT) VALUES ") + QString::fromLatin1(row) +
                   QStringLiteral(" ON DUPLICATE KEY UPDATE VAL_INT=VALUES(VAL_INT)"));
    // Counted from the table because KASSE1 may hold further settings besides those above. The
    // excluded names repeat the rule of the copy, so a name added to that rule must be added here
    // too.
    const int copyable = scalar(QStringLiteral(
        "SELECT COUNT(*) FROM REGISTRY WHERE MAINKEY='KASSE1' AND NAME NOT IN ('KARTENLESER_NAME','RKSV_AESKEY',"
        "'RKSV_CERTI','RKSV_CERTISERIAL','RKSV_PINNUMBER','SIG_FAIL','START_ID','KASSE_SERIENNUMER','KASSENSTANDORT',"
        "'TSE_DOEXPORT','TSE_MOUNT','TSE_CLIENTID','TSE_EXPORT') AND NAME NOT LIKE 'PROTOKOLL_KASSE%'")).toInt();

    check(3);
    EXPECT_EQ(m_first->RegisterNumber, 3);
    // A GUID has 36 characters, and the braces around it make 38.
    EXPECT_EQ(m_first->sGuid.size(), 38);
    EXPECT_EQ(m_first->sGuid, m_first->sGuid.toUpper());
    EXPECT_EQ(registration("3", "VAL_CHAR"), m_first->sGuid);
    EXPECT_EQ(registration("3", "VAL_INT"), QStringLiteral("1"));
    EXPECT_TRUE(m_first->btnOk->isEnabled());
    // After a successful registration the number can no longer be changed, so one dialog cannot
    // claim two.
    EXPECT_FALSE(m_first->btnTestCashRegisterNumber->isEnabled());
    ASSERT_TRUE(m_first->gbCopySettings->isVisible());
    QStringList offered;
    for (int i = 0; i < m_first->cboCashRegister->count(); ++i)
        offered << m_first->cboCashRegister->itemText(i);
    // The newly registered till 3 is not offered as a source for itself.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("KIVO Default"), QStringLiteral("KASSE1"), QStringLiteral("KASSE2")}));
    shoot(m_first.get(), QStringLiteral("frmFirstStart"));

    // Entry 1 is KASSE1; entry 0 is the default set.
    m_first->cboCashRegister->setCurrentIndex(1);
    m_first->btnCopySettings->click();
    EXPECT_EQ(m_task.infos, QStringList{QStringLiteral("Es wurden %1 Datensätze Kopiert").arg(copyable)});
    EXPECT_FALSE(m_first->gbCopySettings->isEnabled()) << "one copy per dialog";
    EXPECT_EQ(reg(QStringLiteral("KASSE3"), QStringLiteral("SOUND"), QStringLiteral("VAL_INT")), QStringLiteral("2"))
        << "a name the new till still held is replaced";
    // The excluded TSE names are matched in full, not by their beginning, so TSE_TIMEPIN is copied
    // although TSE_MOUNT is not. Its VAL_INT is NULL, and such an entry must be carried over as
    // well.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE MAINKEY='KASSE3' AND NAME='TSE_TIMEPIN'"))
                  .toInt(),
              1);
    for (const char *own : {"TSE_MOUNT", "TSE_CLIENTID", "KASSENSTANDORT", "PROTOKOLL_KASSE_1", "SIG_FAIL"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM REGISTRY WHERE MAINKEY='KASSE3' AND NAME='%1'")
                             .arg(QString::fromLatin1(own)))
                      .toInt(),
                  0)
            << own;
    EXPECT_EQ(count(QStringLiteral("REGISTRY_LOG")), 0);
    QTest::keyClick(m_first.get(), Qt::Key_F12);
    EXPECT_EQ(m_first->result(), int(QDialog::Accepted));
}

TEST_F(FirstStartTest, NumberInUseIsRefusedAndAReleasedOneReplacedOnlyWhenAsked)
{
    const QString taken = QStringLiteral("Diese Kassennummer ist bereits belegt!\n\r\n\rNutzen Sie eine andere Kassennummer!");
    check(1);
    EXPECT_EQ(m_dialog.shown, QStringList{taken});
    // The refusal must leave the registration of the other till as it was, GUID included.
    EXPECT_EQ(registration("1", "VAL_CHAR"), QStringLiteral("{OLD-1}"));
    EXPECT_FALSE(m_first->btnOk->isEnabled());
    EXPECT_TRUE(m_first->btnTestCashRegisterNumber->isEnabled());

    // Saying no to the question must keep the released entry at 0 and the dialog waiting for
    // another number.
    m_first->AskReplace = [] { return false; };
    check(2);
    EXPECT_EQ(registration("2", "VAL_INT"), QStringLiteral("0"));
    EXPECT_FALSE(m_first->btnOk->isEnabled());

    m_first->AskReplace = [] { return true; };
    check(2);
    EXPECT_EQ(registration("2", "VAL_INT"), QStringLiteral("1"));
    EXPECT_EQ(registration("2", "VAL_CHAR"), m_first->sGuid);
    EXPECT_EQ(m_first->RegisterNumber, 2);
    EXPECT_TRUE(m_first->btnOk->isEnabled());
    EXPECT_FALSE(m_first->gbCopySettings->isVisible()) << "a replaced till keeps its own settings";
    // The registration was written when the number was checked, so leaving with Esc rejects the
    // dialog but does not take it back.
    QTest::keyClick(m_first.get(), Qt::Key_Escape);
    EXPECT_EQ(m_first->result(), int(QDialog::Rejected));
    EXPECT_EQ(registration("2", "VAL_CHAR"), m_first->sGuid) << "the registration stays";
}

// The decision has to be made by the database in one step. If a workstation first looked and then
// wrote, both could find the number available and both would believe they own it.
TEST_F(FirstStartTest, TwoWorkstationsClaimingOneNumberAtOnceGetItOnce)
{
    // a free number and a released one, each asked for by two workstations at the same moment
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released" : "free");
        const QString number = released ? QStringLiteral("2") : QStringLiteral("7");
        // Created anew for each round, so that waiting and counting start from zero again.
        std::atomic<int> ready{0};
        std::atomic<int> won{0};
        QStringList guids{QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}"),
                          QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000002}")};
        std::vector<std::thread> threads;
        std::vector<std::string> failures(2);
        for (int w = 0; w < 2; ++w)
            threads.emplace_back([&, w] {
                try {
                    db::Connection conn;
                    conn.SetParams(s_db->connectParams());
                    conn.Connect();
                    TKIVORegistration registration(conn);
                    ++ready;
                    while (ready.load() < 2)
                        std::this_thread::yield();
                    // A free number goes through Claim and a released one through Replace; both
                    // return true only to the workstation that got it. The GUIDs are read with
                    // at(), which never detaches the list the two threads share.
                    if (released ? registration.Replace(number, guids.at(w)) : registration.Claim(number, guids.at(w)))
                        ++won;
                } catch (const std::exception &e) {
                    failures[size_t(w)] = e.what();
                }
            });
        for (auto &t : threads)
            t.join();
        EXPECT_EQ(failures, std::vector<std::string>(2));
        EXPECT_EQ(won.load(), 1);
        // Which of the two wins is left open, but the stored GUID must be one of theirs and the
        // number must be marked as in use.
        EXPECT_TRUE(guids.contains(reg(QStringLiteral("KASSE\\REGISTRIERT"), number, QStringLiteral("VAL_CHAR"))));
        EXPECT_EQ(reg(QStringLiteral("KASSE\\REGISTRIERT"), number, QStringLiteral("VAL_INT")), QStringLiteral("1"));
    }
}
