#pragma once
// What the cash office's manager pages need of the sales window, and what the sales window needs of a page.
//
// The manager area opens no windows of its own: each page is a form whose main panel the sales window borrows and
// shows on its manager page, one at a time. The sales window (sales/) implements IKIVOManagerHost; the pages
// (office/) implement IKIVOManagerModule. Neither library links the other: the program hands the window a factory
// of pages (TfrmMain::MakeManagerModule), and tests fake either side.

#include "ui/tools/kivo_globals.h"

#include <QDate>
#include <QString>

class QObject;
class QWidget;

namespace kivo {

// The Tags of the module list on the manager page (0: a header item, the splitter or "Zurück zur Hauptseite").
enum TManagerModul : qint32 {
    mmStartseite = -1,       // the manager start page (no list item)
    mmKeines = 0,            // header items "Buchungen", "Berichte", "Sonstiges", the splitter, back to the sales page
    mmKassenbuch = 1100,     // "Kassenbuch"
    mmKassensturz = 1101,    // "Kassensturz"
    mmXBon = 1200,           // "Zwischenbericht X-Bon": the closing page as X report
    mmZBon = 1201,           // "Kassenabschluss Z-Bon": the closing page as Z closing
    mmKassenjournal = 1202,  // "Kassenjournal"
    mmProtokoll = 1300,      // "Protokoll"
};

// One manager page. The page object owns its form; the window only borrows MainPanel and gives it back.
class IKIVOManagerModule
{
public:
    virtual ~IKIVOManagerModule() = default;
    // The form the panel belongs to (the panel is given back to it) and the panel the window shows.
    virtual QWidget *Form() = 0;
    virtual QWidget *MainPanel() = 0;
    // Called with the window as Sender once the panel is shown, and before the page is released.
    virtual void FormActivate(QObject *Sender) = 0;
    virtual void FormDeactivate(QObject *Sender) = 0;
    // The closing page only: false after FormDeactivate when the user chose to stay in a running closing.
    virtual bool CancelReport() const { return true; }
    // The closing page only: true shows the X report, false the Z closing.
    virtual void SetCallAsXProtocol(bool Value) { Q_UNUSED(Value); }
};

// The sales window as the manager pages reach it.
class IKIVOManagerHost
{
public:
    virtual ~IKIVOManagerHost() = default;
    // Shows the manager start page ("Beenden" of a page).
    virtual void SetManagerStandardPage() = 0;

    // ---- print entry points: the receipt printer (text) or a report template, as the till's settings say --------
    // The receipt RecId, or in invoice mode the cancellation voucher of payment PayId.
    virtual void ReceiptPrint(qint32 RecId, qint32 PayId) = 0;
    // The receipt RecId marked as draft.
    virtual void ReceiptDraftPrint(qint32 RecId) = 0;
    // A Z closing: its protocol file has been written by the caller.
    virtual void PrintProtocol(qint32 RecId) = 0;
    // A protocol of the kind from Template (receipt-printer text) for RecId.
    virtual void PrintProtocol(qint32 RecId, TKIVOPosProtocolTyp ProtocolTyp, const QString &Template) = 0;
    virtual void PrintJournal(const QDate &FromDate, const QDate &ToDate, TKIVOPosProtocolTyp ProtocolTyp,
                              const QString &Template) = 0;
    virtual void PrintCashBook(const QDate &FromDate, const QDate &ToDate, const QDate &LastBookDate,
                               double StartBalance, double EndBalance, const QString &Periode,
                               TKIVOPosProtocolTyp ProtocolTyp, const QString &Template) = 0;
};

} // namespace kivo
