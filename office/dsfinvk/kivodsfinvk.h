#pragma once
// TKIVODSFINVK: the DSFinV-K export of Z closings. One object per export: created on the tenant connection,
// ExportPath set, one DoExport, then destroyed. DoExport writes the description files (index.xml and the GDPdU DTD,
// only when absent) and the 20 CSV files for the chosen closings into ExportPath. It only reads the database: the
// closings on the tenant connection, their rows on a bulk session of its own (platform/db/bulkread.h), so it runs
// after the commit of the closings it exports.
//
// Failures come back as exceptions: EKeineVorgaenge (no closing found, nothing written), ESchreibfehler (a file
// could not be written; the export stops there), db::DbError (a statement failed or the session was lost while
// the rows were read). Files completed before the failure stay; the file being written is never left
// half-written (see CsvFile).
//
// Files: kivodsfinvk.cpp (frame, VAT table, description files), kivodsfinvk_receipts.cpp (the ten receipt-level
// files), kivodsfinvk_closing.cpp (the ten master-data and closing-level files).

#include "office/dsfinvk/dsfinvkerrors.h"
#include "platform/db/bulkread.h"

#include <QByteArray>
#include <QDate>
#include <QSqlQuery>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace kivo::office::dsfinvk {

class CsvFile;

// One closing of the export.
struct TKIVOKassenAbschluss
{
    int id = 0;         // KASSE_ABSCHLUSS.REC_ID
    QString datum;      // DATUM as the database formats it ("2024-03-31T18:05:09")
    QString kasse;      // KASSEN_ID as text
    int lfd_nummer = 0; // the Z number
    QByteArray key;     // the three key fields of its rows, prepared once
    // REC_ID ranges of its sale receipts and of its TSE end rows (empty when lo > hi).
    qint64 saleLo = 1, saleHi = 0, tseLo = 1, tseHi = 0;
};

class TKIVODSFINVK;

// The rows of one source for one closing, read in one forward-only pass on the export's bulk session (no row is
// kept, so a closing of any size takes the memory of one row). A statement with ":lo"/":hi" (sale receipts by
// REC_ID) or ":tlo"/":thi" (TSE rows by REC_ID) reads the closing's range of those ids.
class Rows
{
public:
    Rows(TKIVODSFINVK &Owner, const QString &Sql, const TKIVOKassenAbschluss &Closing);
    bool next();
    db::BulkValue value(int i) const { return FRead->value(i); }

    // Ids of the range per statement; 0 reads the whole range in one (changed by tests only: windows of ids give
    // the rows in the same order as one statement ordered by that REC_ID first).
    inline static qint64 WindowSize = 0;

private:
    bool open();
    TKIVODSFINVK &FOwner;
    const QString &FSql;
    int FId;
    bool FWindowed = false;
    const char *FLo = nullptr;
    const char *FHi = nullptr;
    qint64 FNext = 0, FLast = 0;
    std::optional<db::BulkRead> FRead;
};

// One VAT entry of the export's table.
struct TKIVOUst
{
    double Satz;
    int Schluessel;
    QString Beschreibung;
};

class TKIVODSFINVK
{
public:
    explicit TKIVODSFINVK(db::Connection *connection);
    ~TKIVODSFINVK();
    TKIVODSFINVK(const TKIVODSFINVK &) = delete;
    TKIVODSFINVK &operator=(const TKIVODSFINVK &) = delete;

    const QString &ExportPath() const { return FExportPath; }
    // Stores the folder with a trailing path delimiter.
    void SetExportPath(const QString &Value);

    // Every closing of every till whose DATUM falls on a day from von to bis (both inclusive).
    void DoExport(const QDate &von, const QDate &bis);
    // The one closing with this REC_ID.
    void DoExport(int AbschlussId);
    // As the first form, restricted to one till.
    void DoExport(const QDate &von, const QDate &bis, int Kassennummer);

    // The DSFinV-K VAT key of a rate: the first row of UStSaetze with exactly that rate, passing over key 5;
    // 7 when none matches.
    int GetUStSchluessel(double Satz) const;
    const std::array<TKIVOUst, 16> &UStSaetze() const { return FUStSaetze; }
    const std::vector<TKIVOKassenAbschluss> &IDS() const { return FIDS; }

    static constexpr const char *kDtdName = "gdpdu-01-09-2004.dtd";
    static constexpr const char *kIndexName = "index.xml";

private:
    friend class Rows;
    Rows rows(const QString &sql, const TKIVOKassenAbschluss &a) { return Rows(*this, sql, a); }
    // The session of the export's reads, beside the tenant connection (opened at the first read).
    db::BulkSession &bulk();
    void collect(const QString &condition, const QVariantList &values, const QString &emptyMessage);
    void WriteAllFiles();
    void WriteIndexFiles();
    // Runs one statement of the export with its values bound (":id" and the like, in order).
    QSqlQuery run(const QString &sql, const QVariantList &values);
    QSqlQuery run(const QString &sql, int id) { return run(sql, QVariantList{QVariant(id)}); }

    // Receipt level (kivodsfinvk_receipts.cpp).
    void WriteLines(const char *FileName);
    void WriteLinesVat(const char *FileName);
    void WriteItemAmounts(const char *FileName);
    void WriteSubItems(const char *FileName);
    void WriteTransactions(const char *FileName);
    void WriteTransactionsVat(const char *FileName);
    void WriteAllocationGroups(const char *FileName);
    void WriteDataPayment(const char *FileName);
    void WriteReferences(const char *FileName);
    void WriteTransactionsTSE(const char *FileName);
    // Master data and closing level (kivodsfinvk_closing.cpp).
    void WriteCashPointClosing(const char *FileName);
    void WriteLocations(const char *FileName);
    void WriteCashRegister(const char *FileName);
    void WriteSlaves(const char *FileName);
    void WritePA(const char *FileName);
    void WriteVat(const char *FileName);
    void WriteTSE(const char *FileName);
    void WriteBusinessCases(const char *FileName);
    void WritePayment(const char *FileName);
    void WriteCashPerCurrency(const char *FileName);

    db::Connection *FDb;
    std::unique_ptr<db::BulkSession> FBulk;
    std::vector<TKIVOKassenAbschluss> FIDS;
    std::array<TKIVOUst, 16> FUStSaetze;
    QString FExportPath;
};

// The certificate of tse.csv without line breaks, cut into pieces of 1000 characters (the last may be shorter).
QStringList SplitIntoPieces(const QString &certificate, int size = 1000);

} // namespace kivo::office::dsfinvk
