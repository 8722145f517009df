#include "office/frmkassenabschluss.h"

#include <QVBoxLayout>

namespace kivo {

TfrmKassenabschluss::TfrmKassenabschluss(TDM1 &DataModule, QWidget *Parent)
    : QWidget(Parent), Closing(DataModule), btnClose(new QPushButton(QStringLiteral("Kasse abschließen"), this)),
      DSFinVKExport(DataModule)
{
    Closing.Export = &DSFinVKExport;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(btnClose);
    layout->addStretch();
    connect(btnClose, &QPushButton::clicked, this, &TfrmKassenabschluss::RunClosing);
}

void TfrmKassenabschluss::RunClosing()
{
    if (!Closing.RunClosing())
        return; // the button stays: the closing may be run again
    btnClose->setVisible(false);
    PrintClosing();
}

void TfrmKassenabschluss::PrintClosing()
{
    if (Printer && Closing.FLastInsertId > 0)
        Printer->PrintClosing(Closing.FLastInsertId);
}

// ---- after-closing export ----------------------------------------------------------------------------------------
bool TfrmKassenabschluss::ExportAfterClosing()
{
    return DSFinVKExport.ExportAfterClosing(Closing.FLastInsertId, Closing.FTSE);
}

} // namespace kivo
