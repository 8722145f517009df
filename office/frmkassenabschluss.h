#pragma once
// TfrmKassenabschluss: the closing page's part that runs the Z closing. "Kasse abschließen" runs RunClosing,
// which hands the chain to TKIVOClosing (office/closing) and, once the closing is committed, hides the button
// and prints the closing through the print entry point. The page that chooses the period and shows the X
// report fills Closing's period before the button is pressed.
#include "office/closing/kivoclosing.h"
#include "office/dsfinvk/dsfinvkclosingexport.h"

#include <QPushButton>
#include <QWidget>

namespace kivo {

// The print entry point of a finished closing.
class IClosingPrint
{
public:
    virtual ~IClosingPrint() = default;
    virtual void PrintClosing(qint32 ClosingId) = 0;
};

class TfrmKassenabschluss : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmKassenabschluss(TDM1 &DataModule, QWidget *Parent = nullptr);

    // Runs the closing; on success "Kasse abschließen" is hidden and the closing is printed.
    void RunClosing();
    void PrintClosing();

    TKIVOClosing Closing;
    IClosingPrint *Printer = nullptr;
    QPushButton *btnClose;

    // ---- after-closing export (DSFinV-K files and the TSE's TAR of a German closing) ----------------------------
    // Called by the closing chain after the commit (Closing.Export); its outcome never stops the chain.
    bool ExportAfterClosing();
    office::dsfinvk::TDSFinVKClosingExport DSFinVKExport;
    // ---- end of the after-closing export ----------------------------------------------------------------------
};

} // namespace kivo
