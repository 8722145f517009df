#include "office/dsfinvk/kivodsfinvk.h"

#include "office/dsfinvk/dsfinvkcsv.h"
#include "office/dsfinvk/dsfinvktables.h"
#include "platform/db/command.h"
#include "platform/db/connection.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace kivo::office::dsfinvk {

namespace {

const QString kClosings = QStringLiteral(
    "SELECT REC_ID, DATE_FORMAT(DATUM,'%Y-%m-%dT%T') AS ISODATUM, KASSEN_ID, LFD_NUMMER FROM KASSE_ABSCHLUSS");
// The same closings always give the same bytes: by date, then by id.
const QString kClosingsOrder = QStringLiteral(" ORDER BY DATUM, REC_ID");

const QString kSaleRange =
    QStringLiteral("SELECT MIN(REC_ID), MAX(REC_ID) FROM JOURNAL WHERE QUELLE=3 AND QUELLE_SUB=2 AND POS_TA_ID=:id");
const QString kTseRange =
    QStringLiteral("SELECT MIN(REC_ID), MAX(REC_ID) FROM TSE_LOG WHERE TYP_FLAG='E' AND Z_NR=:id");

void writeWhole(const QString &path, const QByteArray &bytes, const QString &name)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw ESchreibfehler(name);
}

} // namespace

TKIVODSFINVK::TKIVODSFINVK(db::Connection *connection)
    : FDb(connection), FUStSaetze{{
                           {19, 1, QStringLiteral("Allgemeiner Steuersatz")},
                           {7, 2, QStringLiteral("Ermäßigter Steuersatz")},
                           {10.7, 3, QStringLiteral("Durchschnittsatz (§ 24 Abs. 1 Nr. 3 UStG) übrige Fälle")},
                           {9, 3, QStringLiteral("Durchschnittsatz (§ 24 Abs. 1 Nr. 3 UStG) übrige Fälle")},
                           {5.5, 4, QStringLiteral("Durchschnittsatz (§ 24 Abs. 1 Nr. 1 UStG)")},
                           {0, 5, QStringLiteral("Nicht Steuerbar")},
                           {0, 6, QStringLiteral("Umsatzsteuerfrei")},
                           {0, 7, QStringLiteral("UmsatzsteuerNichtErmittelbar")},
                           {19, 11, QStringLiteral("Historischer allgemeiner Steuersatz")},
                           {7, 12, QStringLiteral("Historischer ermäßigter Steuersatz")},
                           {16, 21, QStringLiteral("Historischer allgemeiner Steuersatz")},
                           {5, 22, QStringLiteral("Historischer ermäßigter Steuersatz")},
                           {10.7, 13, QStringLiteral("Historischer Durchschnittssatz (§ 24 Abs. 1 Nr. 3 UStG)")},
                           {9.5, 23, QStringLiteral("Historischer Durchschnittssatz (§ 24 Abs. 1 Nr. 3 UStG)")},
                           {9, 33, QStringLiteral("Historischer Durchschnittssatz (§ 24 Abs. 1 Nr. 3 UStG)")},
                           {10, 1000, QStringLiteral("Austausch MwSt")},
                       }}
{
    SetExportPath(QStringLiteral("./EXPORT"));
}

TKIVODSFINVK::~TKIVODSFINVK() = default;

void TKIVODSFINVK::SetExportPath(const QString &Value)
{
    FExportPath = Value;
    if (!FExportPath.endsWith(u'/'))
        FExportPath += u'/';
}

int TKIVODSFINVK::GetUStSchluessel(double Satz) const
{
    for (const TKIVOUst &u : FUStSaetze)
        if (u.Schluessel != 5 && u.Satz == Satz)
            return u.Schluessel;
    return 7;
}

QSqlQuery TKIVODSFINVK::run(const QString &sql, const QVariantList &values)
{
    db::Command cmd(FDb);
    cmd.lines().SetText(sql);
    for (int i = 0; i < cmd.ParamCount(); ++i)
        cmd.Params(i).SetValue(values.value(i));
    return FDb->execute(cmd.build());
}

void TKIVODSFINVK::collect(const QString &condition, const QVariantList &values, const QString &emptyMessage)
{
    FIDS.clear();
    {
        QSqlQuery q = run(kClosings + condition + kClosingsOrder, values);
        while (q.next()) {
            TKIVOKassenAbschluss a;
            a.id = q.value(0).toInt();
            a.datum = q.value(1).toString();
            a.kasse = q.value(2).toString();
            a.lfd_nummer = q.value(3).toString().trimmed().toInt();
            a.key = CsvFile::keyFields(a.kasse, a.datum, a.lfd_nummer);
            FIDS.push_back(std::move(a));
        }
    }
    if (FIDS.empty())
        throw EKeineVorgaenge(emptyMessage);
    for (TKIVOKassenAbschluss &a : FIDS) {
        QSqlQuery s = run(kSaleRange, a.id);
        if (s.next() && !s.value(0).isNull()) {
            a.saleLo = s.value(0).toLongLong();
            a.saleHi = s.value(1).toLongLong();
        }
        QSqlQuery t = run(kTseRange, a.id);
        if (t.next() && !t.value(0).isNull()) {
            a.tseLo = t.value(0).toLongLong();
            a.tseHi = t.value(1).toLongLong();
        }
    }
    WriteAllFiles();
}

void TKIVODSFINVK::DoExport(const QDate &von, const QDate &bis)
{
    collect(QStringLiteral(" WHERE DATE(DATUM)>=:von AND DATE(DATUM)<=:bis"), {von, bis},
            QStringLiteral("Im angegebenen Zeitraum wurden keine Abschlüsse gefunden!"));
}

void TKIVODSFINVK::DoExport(int AbschlussId)
{
    collect(QStringLiteral(" WHERE REC_ID=:ID"), {AbschlussId},
            QStringLiteral("Angegebener Kassenabschluss nicht vorhanden!"));
}

void TKIVODSFINVK::DoExport(const QDate &von, const QDate &bis, int Kassennummer)
{
    collect(QStringLiteral(" WHERE DATE(DATUM)>=:von AND DATE(DATUM)<=:bis AND KASSEN_ID=:KASSEN_ID"),
            {von, bis, Kassennummer}, QStringLiteral("Im angegebenen Zeitraum wurden keine Abschlüsse gefunden!"));
}

void TKIVODSFINVK::WriteIndexFiles()
{
    const QDir dir(FExportPath);
    const QString dtd = QString::fromLatin1(kDtdName);
    if (!QFile::exists(dir.filePath(dtd))) {
        QFile res(QStringLiteral(":/dsfinvk/gdpdu-01-09-2004.dtd"));
        if (!res.open(QIODevice::ReadOnly))
            throw ESchreibfehler(dtd);
        writeWhole(dir.filePath(dtd), res.readAll(), dtd);
    }
    const QString index = QString::fromLatin1(kIndexName);
    if (!QFile::exists(dir.filePath(index)))
        writeWhole(dir.filePath(index), indexXml(), index);
}

void TKIVODSFINVK::WriteAllFiles()
{
    WriteIndexFiles();
    WriteLines("lines.csv");
    WriteLinesVat("lines_vat.csv");
    WriteItemAmounts("itemamounts.csv");
    WriteSubItems("subitems.csv");
    WriteTransactions("transactions.csv");
    WriteTransactionsVat("transactions_vat.csv");
    WriteAllocationGroups("allocation_groups.csv");
    WriteDataPayment("datapayment.csv");
    WriteReferences("references.csv");
    WriteTransactionsTSE("transactions_tse.csv");
    WriteCashPointClosing("cashpointclosing.csv");
    WriteLocations("location.csv");
    WriteCashRegister("cashregister.csv");
    WriteSlaves("slaves.csv");
    WritePA("pa.csv");
    WriteVat("vat.csv");
    WriteTSE("tse.csv");
    WriteBusinessCases("businesscases.csv");
    WritePayment("payment.csv");
    WriteCashPerCurrency("cash_per_currency.csv");
}

db::BulkSession &TKIVODSFINVK::bulk()
{
    if (!FBulk)
        FBulk = std::make_unique<db::BulkSession>(*FDb);
    return *FBulk;
}

Rows::Rows(TKIVODSFINVK &Owner, const QString &Sql, const TKIVOKassenAbschluss &Closing)
    : FOwner(Owner), FSql(Sql), FId(Closing.id)
{
    if (Sql.contains(u":lo")) {
        FWindowed = true;
        FLo = "lo";
        FHi = "hi";
        FNext = Closing.saleLo;
        FLast = Closing.saleHi;
    } else if (Sql.contains(u":tlo")) {
        FWindowed = true;
        FLo = "tlo";
        FHi = "thi";
        FNext = Closing.tseLo;
        FLast = Closing.tseHi;
    }
}

bool Rows::open()
{
    if (FNext > FLast)
        return false;
    const qint64 hi = FWindowed && WindowSize > 0 ? std::min(FLast, FNext + WindowSize - 1) : FLast;
    db::Command cmd(FOwner.FDb);
    cmd.lines().SetText(FSql);
    cmd.ParamByName(QStringLiteral("id")).SetAsInteger(FId);
    if (FWindowed) {
        cmd.ParamByName(QString::fromLatin1(FLo)).SetAsInteger(FNext);
        cmd.ParamByName(QString::fromLatin1(FHi)).SetAsInteger(hi);
    }
    FRead.reset(); // the previous statement's read is over
    FRead.emplace(FOwner.bulk(), cmd.build());
    FNext = hi + 1;
    return true;
}

bool Rows::next()
{
    while (!FRead || !FRead->next()) {
        if (!open())
            return false;
    }
    return true;
}

QStringList SplitIntoPieces(const QString &certificate, int size)
{
    QString flat = certificate;
    flat.remove(u'\r');
    flat.remove(u'\n');
    QStringList pieces;
    for (qsizetype i = 0; i < flat.size(); i += size)
        pieces << flat.mid(i, size);
    return pieces;
}

} // namespace kivo::office::dsfinvk
