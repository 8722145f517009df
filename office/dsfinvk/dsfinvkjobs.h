#pragma once
// The two ways a DSFinV-K export is started, without their windows: the export of the journal's dialog
// (TfrmExportDSFinVK) and the export after each German Z closing (TfrmKassenabschluss.ExportAfterClosing). What
// they need of the TSE and of the screen comes through the small interfaces below, which the TSE layer and the
// forms implement and tests fake.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kivo::db {
class Connection;
}

namespace kivo::office::dsfinvk {

// The TSE's TAR exports. A failure comes back as the TSE's error code and message.
class IDSFinVKTse
{
public:
    virtual ~IDSFinVKTse() = default;
    // The transactions von..bis of one client into the file.
    virtual bool ExportTransactions(const QString &Mount, const QString &ClientId, qint64 Von, qint64 Bis,
                                    const QString &FileName, int &Code, QString &Message) = 0;
    // The TSE's complete log into the file.
    virtual bool ExportAll(const QString &Mount, const QString &FileName, int &Code, QString &Message) = 0;
};

// What the after-closing export shows.
class IDSFinVKScreen
{
public:
    virtual ~IDSFinVKScreen() = default;
    virtual void ShowWait(const QString &Text) = 0;
    virtual void CloseWait() = 0;
    virtual void Error(const QString &Text) = 0;
    // The main window's TSE status text (markup).
    virtual void SetTSEStatus(const QString &Markup) = 0;
};

// The TSE transactions of a closing or of a date range under one TSE client id.
struct TSERange
{
    bool Found = false;
    qint64 Von = 0;
    qint64 Bis = 0;
    QString ClientId;
};
TSERange ReadTSERange(db::Connection &Db, const QString &ClientId, bool ByClosing, int KassenabschlussId,
                      const QDate &Von, const QDate &Bis);

// Creates a folder with all missing parents; false when it does not exist afterwards.
bool ForceDirectories(const QString &Folder);

// The year folder and the closing's folder of the after-closing export.
QString AfterClosingYearFolder(bool UseTSE, const QString &TSEExportVerzeichnis, const QString &PublicDirectory,
                               const QDateTime &Now);
QString AfterClosingFolder(const QString &YearFolder, int ZNummer, int Kassennummer, const QDateTime &Now);

struct AfterClosingSettings
{
    bool UseTSE = false;
    bool TSEDoExport = false;
    QString TSEExportVerzeichnis;
    QString TSEMount;
    QString PublicDirectory;
};

// Writes the DSFinV-K files of the closing (and with UseTSE and TSEDoExport the TSE's TAR export) into the
// closing's own folder. Never stops the closing chain: every failure is shown and logged, the result is always
// true. ExportDirectory receives the closing's folder.
bool ExportAfterClosing(db::Connection &Db, const AfterClosingSettings &Settings, int AbschlussId, int ZNummer,
                        int Kassennummer, IDSFinVKScreen &Screen, IDSFinVKTse *Tse, QString &ExportDirectory,
                        const QDateTime &Now = QDateTime::currentDateTime());

} // namespace kivo::office::dsfinvk
