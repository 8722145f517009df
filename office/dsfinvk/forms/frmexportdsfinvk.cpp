#include "office/dsfinvk/forms/frmexportdsfinvk.h"

#include "core/dm1.h"
#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "office/dsfinvk/kivodsfinvk.h"
#include "platform/db/dberror.h"
#include "ui/vexabutton.h"
#include "ui/vexacolor.h"
#include "ui/vexapanels.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QVBoxLayout>

namespace kivo::office::dsfinvk {

namespace {

QString shortDate(const QDate &d)
{
    return QLocale::system().toString(d, QLocale::ShortFormat);
}

} // namespace

TfrmExportDSFinVK::TfrmExportDSFinVK(const ExportDialogContext &Context, QWidget *parent)
    : QDialog(parent), FContext(Context)
{
    setWindowTitle(QStringLiteral("DSFinV-K - Export"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    pnlMain = new TVEXAInfoPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->SetHeadline(QStringLiteral("DSFinV-K Export"));
    pnlMain->SetHeadtext(QStringLiteral("Exportieren der Kassendaten "));
    outer->addWidget(pnlMain, 1);

    auto *body = new QWidget(pnlMain);
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(16, pnlMain->HeaderHeight() + 12, 16, 12);
    cbExportAbschluss = new QCheckBox(QStringLiteral("Ausgewählten Kassenabschluss exportieren"), body);
    cbExportAbschluss->setChecked(true);
    cbExportDatum = new QCheckBox(QStringLiteral("Ausgewählten Datumsbereich exportieren"), body);
    cbExportTSE = new QCheckBox(QStringLiteral("TSE-Daten zusätzlich exportieren (TSE muss vorhanden sein)"), body);
    Label16 = new QLabel(QStringLiteral("Exportverzeichnis auswählen:"), body);
    deExportPfad = new QLineEdit(body);
    deExportPfadBrowse = new QToolButton(body);
    deExportPfadBrowse->setText(QStringLiteral("…"));
    grid->addWidget(cbExportAbschluss, 0, 0, 1, 3);
    grid->addWidget(cbExportDatum, 1, 0, 1, 3);
    grid->addWidget(cbExportTSE, 2, 0, 1, 3);
    grid->addWidget(Label16, 3, 0);
    grid->addWidget(deExportPfad, 3, 1);
    grid->addWidget(deExportPfadBrowse, 3, 2);
    grid->setRowStretch(4, 1);
    auto *panelLayout = new QVBoxLayout(pnlMain);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(body);

    pnlToolEinrichten = new TVEXAToolPanel(this);
    VEXAToolbutton1 = new TVEXAToolbutton(QStringLiteral("Schließen"), pnlToolEinrichten);
    VEXAToolbutton1->setToolTip(QStringLiteral("(ESC)"));
    btnExport = new TVEXAToolbutton(QStringLiteral("Export ausführen"), pnlToolEinrichten);
    btnExport->SetAlign(Qt::AlignRight);
    pnlToolEinrichten->AddButton(VEXAToolbutton1);
    pnlToolEinrichten->AddButton(btnExport);
    outer->addWidget(pnlToolEinrichten);
    resize(560, 330);

    connect(cbExportAbschluss, &QCheckBox::clicked, this, &TfrmExportDSFinVK::cbExportAbschlussClick);
    connect(cbExportDatum, &QCheckBox::clicked, this, &TfrmExportDSFinVK::cbExportDatumClick);
    connect(VEXAToolbutton1, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(btnExport, &QAbstractButton::clicked, this, &TfrmExportDSFinVK::btnExportClick);
    connect(deExportPfadBrowse, &QToolButton::clicked, this, [this] {
        const QString d = QFileDialog::getExistingDirectory(this, QStringLiteral("Exportverzeichnis auswählen"),
                                                            deExportPfad->text());
        if (!d.isEmpty())
            deExportPfad->setText(QDir::toNativeSeparators(d));
    });
}

void TfrmExportDSFinVK::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmExportDSFinVK::FormShow()
{
    cbExportAbschluss->setText(QStringLiteral("Kassenabschluss Nr. ") + AbschlussNummer +
                               QStringLiteral(" exportieren"));
    cbExportDatum->setText(QStringLiteral("Datumsbereich von ") + shortDate(AbschlussVon) + QStringLiteral(" bis ") +
                           shortDate(AbschlussBis) + QStringLiteral("  exportieren"));
    if (FContext.Clients)
        deExportPfad->setText(FContext.Clients->GetRegValue(FContext.CashRegisterMainKey,
                                                            QStringLiteral("TSE_JOURNALEXPORT"), QString()));
}

void TfrmExportDSFinVK::cbExportAbschlussClick()
{
    cbExportDatum->setChecked(!cbExportAbschluss->isChecked());
}

void TfrmExportDSFinVK::cbExportDatumClick()
{
    cbExportAbschluss->setChecked(!cbExportDatum->isChecked());
}

void TfrmExportDSFinVK::message(int Typ, const QString &Text)
{
    ShowMessageDialog(FContext.Messages, TKIVOPosDialogErrorTyp(Typ), Text);
}

void TfrmExportDSFinVK::btnExportClick()
{
    const QString chosen = deExportPfad->text().trimmed();
    if (chosen.isEmpty()) {
        message(peError,
                QStringLiteral("Das Exportverzeichnis (DSFinV-K) ist nicht angegeben!\rExport kann nicht durchgeführt "
                               "werden."));
        return;
    }
    if (!TDM1::VerzeichnisBeschreibbar(chosen)) {
        message(peError, QStringLiteral("Das Exportverzeichnis (DSFinV-K) ") + VexaHtmlEscape(chosen) +
                             QStringLiteral(" ist nicht beschreibbar!\rExportverzeichnis ändern."));
        deExportPfad->setFocus();
        return;
    }
    const QString folder = QDir(chosen).filePath(QStringLiteral("TSEExport"));
    if (!ForceDirectories(folder)) {
        message(peError, QStringLiteral("Verzeichnis:\r") + VexaHtmlEscape(folder) +
                             QStringLiteral("\rkann nicht erstellt werden!"));
        return;
    }
    try {
        TKIVODSFINVK exporter(FContext.Connection);
        exporter.SetExportPath(folder);
        if (cbExportAbschluss->isChecked())
            exporter.DoExport(KassenabschlussId);
        else
            exporter.DoExport(AbschlussVon, AbschlussBis);
    } catch (const EDSFinVK &e) {
        message(peError, QStringLiteral("Fehler:") + VexaHtmlEscape(e.message()));
        return;
    } catch (const db::DbError &e) {
        message(peError, QStringLiteral("Fehler:") + VexaHtmlEscape(e.message()));
        return;
    }
    ExportTSETransactions(folder);
    message(peInfo,
            QStringLiteral("Export im Verzeichnis ") + VexaHtmlEscape(folder) + QStringLiteral(" gespeichert."));
    if (FContext.Clients)
        FContext.Clients->setRegValue(FContext.CashRegisterMainKey, QStringLiteral("TSE_JOURNALEXPORT"), chosen, false);
    accept();
}

void TfrmExportDSFinVK::ExportTSETransactions(const QString &ExportFolder)
{
    if (!cbExportTSE->isChecked() || !FContext.UseTSE)
        return;
    TSERange r;
    try {
        r = ReadTSERange(*FContext.Connection, FContext.TSEKassenId, cbExportAbschluss->isChecked(), KassenabschlussId,
                         AbschlussVon, AbschlussBis);
    } catch (const db::DbError &e) {
        message(peError, QStringLiteral("Fehler:") + VexaHtmlEscape(e.message()));
        return;
    }
    if (!r.Found) {
        message(peError, QStringLiteral("TSE-Sicherung kann nicht durchgeführt werden!\rKeine Daten für KassenId, "
                                        "AnfangsId oder EndId vorhanden."));
        return;
    }
    if (!FContext.Tse)
        return;
    int code = 0;
    QString text;
    if (!FContext.Tse->ExportTransactions(FContext.TSEMount, r.ClientId, r.Von, r.Bis,
                                          QDir(ExportFolder).filePath(QStringLiteral("tse_export_transaction.tar")),
                                          code, text))
        message(peError, QStringLiteral("TSE Fehler (%1) ").arg(code) + VexaHtmlEscape(text) +
                             QStringLiteral("\rTSE-Sicherung kann nicht durchgeführt werden!"));
}

} // namespace kivo::office::dsfinvk
