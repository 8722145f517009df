// The input line edInput, the quantity edAmount, the function keys and the numeric pad of the sales window.
#include "sales/frmarticle.h"
#include "sales/frmmain.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "platform/db/query.h"
#include "platform/rtl/convert.h"
#include "sales/saleslog.h"
#include "ui/dbkivogrid.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
const QString kNoRights = QStringLiteral("Für diese Funktion fehlen Ihnen die Rechte.");
} // namespace

bool TfrmMain::edInputKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    LastKey = Key;
    TransShiftState = Shift;
    const bool keypad = Shift.testFlag(Qt::KeypadModifier);
    const Qt::KeyboardModifiers mods = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool onSales = PageMain->currentWidget() == pMain;
    if (mods == Qt::NoModifier) {
        switch (Key) {
        case Qt::Key_Pause:
            FCommands->miChangeClientClick();
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (PageMain->currentWidget() == pJournal)
                return JournalKey(Key);
            if (!onSales || !DM.qryItems.Active() || DM.qryItems.IsEmpty())
                return true;
            GridKey(DM.qryItems, *grdItems, Key);
            UpdateDisplayItem();
            return true;
        }
        case Qt::Key_Plus:
            if (!keypad)
                return false;
            QuantityUp();
            return true;
        case Qt::Key_Minus:
            if (!keypad)
                return false;
            return QuantityDown();
        default:
            return false;
        }
    }
    if (FIsInvoice)
        return false;
    if (mods == Qt::AltModifier) {
        if (Key == Qt::Key_K) {
            AltK();
            return true;
        }
        if (Key == Qt::Key_P) {
            AltP();
            return true;
        }
        return false;
    }
    if (mods == Qt::ControlModifier) {
        if (Key == Qt::Key_A || Key == Qt::Key_B || Key == Qt::Key_M) {
            LookupWithField(Key == Qt::Key_A ? u"ARTNUM"_s : Key == Qt::Key_B ? u"BARCODE"_s : u"MATCHCODE"_s);
            return true;
        }
        if (Key >= Qt::Key_F1 && Key <= Qt::Key_F10) {
            TradeGroupKey(Key - Qt::Key_F1 + 1);
            return true;
        }
        return false;
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && Key >= Qt::Key_F1 && Key <= Qt::Key_F10) {
        TradeGroupKey(Key - Qt::Key_F1 + 11);
        return true;
    }
    return false;
}

void TfrmMain::GridPage(const QTableView &Grid, int Current, int &RowCount, int &Row)
{
    const int records = Grid.model() ? Grid.model()->rowCount() : 0;
    const int top = std::max(0, Grid.rowAt(0));
    const QHeaderView *rowsHeader = Grid.verticalHeader();
    const int height = std::max(1, top < records ? rowsHeader->sectionSize(top) : rowsHeader->defaultSectionSize());
    // the rows that fit completely, never more than there are from the top row on
    const int fit = std::max(1, Grid.viewport()->height() / height);
    const int shown = std::max(1, std::min(fit, records - top));
    RowCount = shown + 1;
    Row = std::clamp(Current - top + 1, 1, shown);
}

void TfrmMain::GridKey(db::DataSet &Data, const QTableView &Grid, int Key)
{
    int rows = 0, cur = 0;
    GridPage(Grid, Data.RecNo() - 1, rows, cur);
    // MoveBy stops at the first and the last row
    const auto step = [&Data](int Count, bool Forward) {
        if (Count > 0)
            Data.MoveBy(Forward ? Count : -Count);
    };
    if (Key == Qt::Key_PageUp) // to the top of the page above
        step(rows + cur - 2, false);
    else if (Key == Qt::Key_PageDown) // to the bottom of the page below
        step(2 * rows - cur - 2, true);
    else if (Key == Qt::Key_Home)
        Data.First();
    else if (Key == Qt::Key_End)
        Data.Last();
    else if (Key == Qt::Key_Up)
        Data.Prior();
    else if (Key == Qt::Key_Down)
        Data.Next();
}

// Runs a change of the current line with its post; the line stays current. A failed post is cancelled and shown.
void TfrmMain::PostLineWithRecovery(const std::function<void()> &Change)
{
    db::Query &q = DM.qryItems;
    const qint32 id = q.FieldByName(u"REC_ID"_s).AsInteger();
    try {
        if (!q.Edit())
            return;
        Change();
        if (!q.Post()) {
            q.Cancel();
            FFromBtn = false;
            return;
        }
    } catch (const db::DbError &e) {
        q.Cancel();
        FFromBtn = false;
        ShowMessage(peError, u"E:(DM1.qryItems):"_s + e.message());
        return;
    }
    q.Locate(u"REC_ID"_s, id);
    UpdateDisplayItem();
    PlaySound(stInfo);
    RefreshSum();
}

bool TfrmMain::QuantityUp()
{
    db::Query &q = DM.qryItems;
    if (FIsInvoice || !q.Active() || q.IsEmpty() || q.FieldByName(u"STATUS_FLAG"_s).AsInteger() >= 125)
        return false;
    const double menge = q.FieldByName(u"MENGE"_s).AsFloat();
    if (q.FieldByName(u"SN_FLAG"_s).AsString() == u"Y") {
        const int stock = DM.Clients->GetSerialNumberCount(q.FieldByName(u"ARTIKEL_ID"_s).AsInteger(), u"LAGER"_s);
        if (stock < qint64(menge) + 1) {
            ShowMessage(peError,
                        u"Es sind nicht genügend Seriennummern vorhanden,\r\ndeshalb wurde die Menge nicht erhöht."_s);
            return false;
        }
    }
    FFromBtn = true;
    const double vpe = q.FieldByName(u"VPE"_s).AsFloat();
    PostLineWithRecovery([&] { q.FieldByName(u"MENGE"_s).SetAsFloat(menge + (vpe == 0 ? 1 : vpe)); });
    return true;
}

bool TfrmMain::QuantityDown()
{
    db::Query &q = DM.qryItems;
    if (FIsInvoice || !q.Active() || q.IsEmpty() || q.FieldByName(u"STATUS_FLAG"_s).AsInteger() > 124)
        return true;
    const double menge = q.FieldByName(u"MENGE"_s).AsFloat();
    if (menge - 1 <= 0 && !AskYesNo(u"Soll die Artikelmenge wirklich auf Null bzw. kleiner Null geändert werden?"_s))
        return false;
    FFromBtn = true;
    PostLineWithRecovery([&] { q.FieldByName(u"MENGE"_s).SetAsFloat(menge - 1); });
    return true;
}

void TfrmMain::AltK()
{
    const QString input = edInput->text().trimmed();
    if (input.isEmpty()) {
        FCommands->SetAddress(-2);
    } else if (!CanOpen(10300)) {
        ShowMessage(peError, kNoRights);
    } else {
        std::unique_ptr<db::Query> q = DM.GetQuery();
        q->SQL().SetText(u"SELECT REC_ID, KUNNUM1 FROM ADRESSEN WHERE KUNNUM1= :KUNNUM"_s);
        q->ParamByName(u"KUNNUM"_s).SetAsString(input);
        q->Open();
        if (q->RecordCount() == 1) {
            FCommands->SetAddress(q->FieldByName(u"REC_ID"_s).AsInteger());
            edInput->setStyleSheet(QString());
        } else if (AskYesNo(u"Kunde %1 konnte nicht gefunden werden.\r\nSoll das Adressbuch geöffnet werden?"_s.arg(
                       input))) {
            FCommands->SelectCustomer();
        }
    }
    edInput->clear();
}

void TfrmMain::AltP()
{
    const QString input = edInput->text().trimmed();
    db::Query &j = DM.qryJournal;
    if (!input.isEmpty() && j.Active() && !j.IsEmpty()) {
        if (j.FieldByName(u"ADDR_ID"_s).AsInteger() == -2) {
            bool ok = false;
            const int plz = input.toInt(&ok);
            bool digits = !input.isEmpty();
            for (QChar c : input)
                digits = digits && c.isDigit();
            try {
                j.Edit();
                if (ok && digits && plz >= 0 && plz <= 99999) {
                    const QString land = DM.Clients->GetRegValue(u"MAIN"_s, u"LAND"_s, u"DE"_s);
                    j.FieldByName(u"KUN_PLZ"_s).SetAsString(input);
                    j.FieldByName(u"KUN_LAND"_s).SetAsString(land);
                    j.FieldByName(u"KUN_ORT"_s).SetAsString(DM.Clients->GetCityFromZipCode(input, land, false));
                    if (!j.Post())
                        j.Cancel();
                } else {
                    ShowMessage(peError, u"%1 ist keine gültige Postleitzahl#13#10Eingabe (00000..99999)"_s.arg(input));
                    j.Cancel();
                }
            } catch (const db::DbError &e) {
                j.Cancel();
                ShowMessage(peError, e.message());
            }
        } else {
            ShowMessage(peInfo, u"Postleitzahl Eingabe nur bei Barkunden möglich."_s);
        }
        DM.SetJournalID(j.FieldByName(u"REC_ID"_s).AsInteger());
        UpdateDisplayItem();
    }
    edInput->clear();
}

void TfrmMain::LookupWithField(const QString &Field)
{
    const QString previous = FSearchField;
    FSearchField = Field;
    BuildSearchSQL();
    AddItem(edInput->text(), -1, FQuantity);
    edInput->clear();
    FSearchField = previous;
    BuildSearchSQL();
}

void TfrmMain::TradeGroupKey(int Number)
{
    if (!CanOpen(10100)) {
        ShowMessage(peError, kNoRights);
        return;
    }
    AddItem(edInput->text(), Number, FQuantity);
    edInput->clear();
    SetQuantity(1.0);
}

bool TfrmMain::edInputKeyPress(QChar Key)
{
    if ((LastKey == Qt::Key_Plus || LastKey == Qt::Key_Minus) && TransShiftState.testFlag(Qt::KeypadModifier))
        return true;
    if (Key == QChar(13)) {
        const QString input = edInput->text();
        if (!input.isEmpty())
            AddItem(input, -1, FQuantity);
        edInput->clear();
        return true;
    }
    if (Key == QChar(27)) {
        SetQuantity(1.0);
        edInput->clear();
        return true;
    }
    if (Key == u'-' && !CanOpen(10111)) {
        // a negative quantity is a quantity change: the keyboard and the pad ask the same right
        ShowMessage(peError, kNoRights);
        return true;
    }
    if (Key == u'*') {
        double v = 1;
        if (!rtl::TryStrToFloat(edInput->text().trimmed(), v))
            v = 1;
        SetQuantity(v);
        edInput->clear();
        return true;
    }
    return false;
}

void TfrmMain::keyClick(int Tag)
{
    static const char *const digits[] = {"0", "00", ",", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    if (Tag >= 1 && Tag <= 12) {
        AppendInput(QString::fromUtf8(digits[Tag - 1]));
    } else if (Tag == 13) {
        edInput->clear();
    } else if (Tag == 14) {
        LastKey = 0;
        edInputKeyPress(u'*');
    } else if (Tag == 15) {
        LastKey = 0;
        edInputKeyPress(QChar(13));
    } else if (Tag == 16) {
        if (!CanOpen(10111))
            ShowMessage(peError, kNoRights);
        else if (!edInput->text().contains(u'-'))
            AppendInput(u"-"_s);
    }
    if (!FIsInvoice)
        edInput->setFocus();
}

void TfrmMain::AppendInput(const QString &Text)
{
    if (edInput->hasSelectedText())
        edInput->insert(Text); // replaces the selection
    else
        edInput->setText(edInput->text() + Text);
    edInput->end(false);
}

void TfrmMain::CutToken(QString &Source, QChar Separator, QString &Token)
{
    const qsizetype at = Source.indexOf(Separator);
    if (at >= 0) {
        Token = Source.left(at);
        Source.remove(0, at + 1);
    } else {
        Token = Source;
        Source.clear();
    }
}

void TfrmMain::edInputExit()
{
    if (FIsNoFocus || FIsInvoice || !isVisible())
        return;
    if (PageMain->currentWidget() == pMain && !QApplication::activeModalWidget())
        edInput->setFocus();
}

void TfrmMain::UpdateInputState()
{
    FIsNoFocus = false;
    if (edInput->hasFocus()) {
        PageMain->setFocus();
        FIsNoFocus = true;
    }
    // the input and the pad work on the sales page and on the two pages of the quick-access pads
    const QWidget *page = PageMain->currentWidget();
    const bool input = IsInputPage();
    edInput->setEnabled(input);
    for (QPushButton *b : std::as_const(PadButtons))
        b->setEnabled(input);
    if (!FIsInvoice && input && edInput->isVisible())
        edInput->setFocus();
    // the journal page prints its own receipts; leaving it gives the last receipt's commands their state back
    const bool journal = page && page == pJournal;
    if (journal != FPrintLockedByJournal && btnPrintLastReceipt && miPrintLastReceipt) {
        FPrintLockedByJournal = journal;
        if (journal) {
            FPrintStateBeforeJournal = {btnPrintLastReceipt->isEnabled(), miPrintLastReceipt->isEnabled()};
            btnPrintLastReceipt->setEnabled(false);
            miPrintLastReceipt->setEnabled(false);
        } else {
            btnPrintLastReceipt->setEnabled(FPrintStateBeforeJournal.first);
            miPrintLastReceipt->setEnabled(FPrintStateBeforeJournal.second);
        }
    }
    PlaceGeneralPanel();
    if (DM.qryItems.Active()) {
        DM.qryItems.DisableControls();
        DM.qryItems.First();
        DM.qryItems.Last();
        DM.qryItems.EnableControls();
    }
}

} // namespace kivo
