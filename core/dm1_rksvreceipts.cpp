// TDM1: the lines that turn the current receipt into an RKSV special receipt (start, null, month, year) or into
// the collect receipt that lists what was booked while the signature device had failed. The lines carry no
// amounts; the booking engine recognises the kind by the line's article id.
#include "core/dm1.h"

#include "core/tillsettings.h"

#include "platform/db/dberror.h"

namespace kivo {

namespace {

// One line of a special or collect receipt.
void fillSpecialLine(db::DataSet &ds, qint32 ArticleId, const QString &Text, const QString &GrossEnum)
{
    auto set = [&ds](const char *name, const QVariant &v) { ds.FieldByName(QString::fromUtf8(name)).SetValue(v); };
    set("ARTIKEL_ID", ArticleId);
    set("BEZEICHNUNG", Text);
    set("GEBUCHT", QStringLiteral("N"));
    set("BRUTTO_FLAG", GrossEnum);
    set("ARTIKELTYP", QStringLiteral("F"));
    set("WARENGRUPPE", -1);
    set("PR_EINHEIT", 1.0);
    set("VPE", 0.0);
    set("MENGE", 1.0);
    for (const char *n : {"EPREIS", "GPREIS", "E_RABATT_BETRAG", "G_RABATT_BETRAG"})
        set(n, 0.0);
    set("STEUER_CODE", 0);
}

} // namespace

void TDM1::InsertNilReceipt(TKIVOPosReceiptType typ)
{
    qint32 id = 0;
    QString text;
    switch (typ) {
    case ntStart:
        id = -150;
        text = QStringLiteral("STARTBELEG");
        break;
    case ntNull:
        id = -151;
        text = QStringLiteral("NULLBELEG");
        break;
    case ntMonth:
        id = -152;
        text = QStringLiteral("MONATSBELEG");
        break;
    case ntYear:
        id = -153;
        text = QStringLiteral("JAHRESBELEG");
        break;
    default:
        return; // the callers pass only these four kinds
    }
    const QString gross = GrossEnum();
    AppendProgramLine([&](db::DataSet &ds) { fillSpecialLine(ds, id, text, gross); });
}

void TDM1::DeleteNilReceipt()
{
    db::DataSet &ds = qryItems;
    ds.DisableControls();
    struct Enable
    {
        db::DataSet &ds;
        ~Enable() { ds.EnableControls(); }
    } enable{ds};
    if (!ds.Active() || ds.IsEmpty())
        return;
    ds.First();
    const std::unique_ptr<db::Sql> sql = GetUniSql();
    sql->SQL().SetText(QStringLiteral("DELETE FROM JOURNALPOS WHERE JOURNAL_ID=:ID AND ARTIKELTYP='F' AND ARTIKEL_ID "
                                      "IN(-150,-151,-152,-153,-154)"));
    sql->ParamByName(QStringLiteral("ID")).SetAsInteger(ds.FieldByName(QStringLiteral("JOURNAL_ID")).AsInteger());
    sql->Execute();
    ds.Refresh();
}

bool TDM1::CheckCollectRecord()
{
    TTillSettings &settings = Settings();
    const qint32 till = settings.CashRegisterNumber.toInt();
    auto count = [&](const char *text) {
        const std::unique_ptr<db::Query> q = GetQuery();
        q->SQL().SetText(QString::fromUtf8(text));
        q->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(till);
        q->Open();
        return q->RecordCount();
    };
    const int receipts = count("SELECT REC_ID FROM JOURNAL WHERE QUELLE=3 AND QUELLE_SUB=2 AND KASSEN_ID=:KASSEN_ID "
                               "AND SIG_AUSGEFALLEN='Y'");
    const int payments = count("SELECT REC_ID FROM ZAHLUNGEN WHERE KASSEN_ID=:KASSEN_ID AND SIG_AUSGEFALLEN='Y'");
    if (receipts + payments > 0) {
        if (!Clients->setRegValue(settings.CashRegisterMainKey, QStringLiteral("SAMMELBELEG"), true, false))
            ShowError(QStringLiteral("Der ausstehende Sammelbeleg konnte nicht vermerkt werden:<br>") +
                      Clients->LastError());
        settings.SetCollectRecord(true);
    }
    return receipts + payments > 0;
}

void TDM1::InsertCollectReceipt()
{
    const qint32 till = Settings().CashRegisterNumber.toInt();
    const QString gross = GrossEnum();
    auto numbers = [&](const char *text) {
        QStringList list;
        const std::unique_ptr<db::Query> q = GetQuery();
        q->SQL().SetText(QString::fromUtf8(text));
        q->ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(till);
        q->Open();
        for (q->First(); !q->Eof(); q->Next())
            list << q->Fields(0).AsString();
        return list;
    };
    auto line = [&](const QString &text) {
        AppendProgramLine([&](db::DataSet &ds) { fillSpecialLine(ds, -154, text, gross); });
    };
    // in booking order within each group
    const QStringList receipts = numbers("SELECT VRENUM FROM JOURNAL WHERE QUELLE=3 AND QUELLE_SUB=2 AND "
                                         "KASSEN_ID=:KASSEN_ID AND SIG_AUSGEFALLEN='Y' ORDER BY REC_ID");
    bool heading = false;
    if (!receipts.isEmpty()) {
        line(QStringLiteral("Sammelbeleg"));
        heading = true;
        for (const QString &n : receipts)
            line(QStringLiteral("BELEG ") + n);
    }
    const QStringList payments =
        numbers("SELECT ZAHLBELEG FROM ZAHLUNGEN WHERE KASSEN_ID=:KASSEN_ID AND SIG_AUSGEFALLEN='Y' ORDER BY REC_ID");
    if (!payments.isEmpty()) {
        if (!heading)
            line(QStringLiteral("Sammelbeleg"));
        for (const QString &n : payments)
            line(QStringLiteral("ZAHLBELEG ") + n);
    }
}

} // namespace kivo
