// TDM1: serial numbers of a line of the current receipt. A sold line must hold as many serial numbers of its
// article as its quantity, a returned line as many of the article's sold numbers; the cashier picks them in the
// sales window's serial-number dialogs, which write the JOURNALPOS_SERNUM rows.
#include "core/dm1.h"

#include "core/ikivomainwindow.h"

#include "platform/db/dberror.h"

#include <cmath>

namespace kivo {

bool TDM1::SerialNumberSteps()
{
    db::DataSet &ds = qryItems;
    const double menge =
        std::nearbyint(ds.FieldByName(QStringLiteral("MENGE")).AsFloat()); // halves to the even neighbour
    const qint32 header = JournalID();
    const qint32 line = ds.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    if (menge == 0) {
        if (MainWindow)
            MainWindow->ClearInput();
        const std::unique_ptr<db::Sql> sql = GetUniSql();
        sql->SQL().SetText(QStringLiteral(
            "DELETE FROM JOURNALPOS_SERNUM WHERE JOURNAL_ID=:JOURNAL_ID AND JOURNALPOS_ID=:JOURNALPOS_ID"));
        sql->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(header);
        sql->ParamByName(QStringLiteral("JOURNALPOS_ID")).SetAsInteger(line);
        sql->Execute();
        return true;
    }
    if (menge < 0) {
        const qint32 back = qint32(-menge);
        if (OldAmount() > 0) {
            if (MainWindow)
                MainWindow->SetSerialNumberCountReturn(qint32(std::trunc(OldAmount())));
            return AssignSerialNumbers(0) && CheckSerialNumbersForReturn(back) && AssignReturnSerialNumbers(back);
        }
        return CheckSerialNumbersForReturn(back) && AssignReturnSerialNumbers(back);
    }
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().SetText(QStringLiteral("SELECT SUM(IF(JPS.JOURNAL_ID and JPS.JOURNALPOS_ID=:JOURNALPOS_ID,1,0)) as USED,"
                                    "COUNT(*)-SUM(IF(JPS.JOURNAL_ID,1,0)) as FREE "
                                    "FROM ARTIKEL_SERNUM ASN "
                                    "left outer join JOURNALPOS_SERNUM JPS on JPS.QUELLE=13 "
                                    "and JPS.SNUM_ID=ASN.SNUM_ID and ASN.ARTIKEL_ID=JPS.ARTIKEL_ID "
                                    "WHERE ASN.ARTIKEL_ID=:ARTIKEL_ID "
                                    "and ASN.STATUS=:LAGERSTATUS"));
    q->ParamByName(QStringLiteral("JOURNALPOS_ID")).SetAsInteger(line);
    q->ParamByName(QStringLiteral("ARTIKEL_ID")).SetAsInteger(ds.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger());
    q->ParamByName(QStringLiteral("LAGERSTATUS")).SetAsString(QStringLiteral("LAGER"));
    q->Open();
    const double used = q->FieldByName(QStringLiteral("USED")).AsFloat();
    const double free = q->FieldByName(QStringLiteral("FREE")).AsFloat();
    if (free + used < menge) {
        if (Dialog)
            Dialog->Error(QStringLiteral(
                "Es sind nicht genügend Seriennummern vorhanden,\r\ndeshalb wurde die Menge reduziert."));
        ds.Edit();
        ds.FieldByName(QStringLiteral("MENGE")).SetAsFloat(free + used);
        ds.Post(); // runs the line's checks and this work again with the quantity there is
        return false;
    }
    if (MainWindow)
        MainWindow->SetSerialNumberCountReturn(OldAmount() > menge ? qint32(std::trunc(OldAmount() - menge)) : 0);
    return AssignSerialNumbers(qint32(menge));
}

bool TDM1::AssignSerialNumbers(qint32 Count)
{
    return AssignSerialNumberDialog(Count, false);
}

bool TDM1::AssignReturnSerialNumbers(qint32 Count)
{
    return AssignSerialNumberDialog(Count, true);
}

bool TDM1::AssignSerialNumberDialog(qint32 Count, bool Return)
{
    db::DataSet &ds = qryItems;
    const qint32 header = JournalID();
    const qint32 line = ds.FieldByName(QStringLiteral("REC_ID")).AsInteger();
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().SetText(
        QStringLiteral("select SN.SERNUMMER,SN.SNUM_ID,SN.ARTIKEL_ID,SN.STATUS from JOURNALPOS_SERNUM JPS, "
                       "ARTIKEL_SERNUM SN where JPS.ARTIKEL_ID=SN.ARTIKEL_ID and JPS.SNUM_ID=SN.SNUM_ID and "
                       "JPS.JOURNAL_ID=:JOURNAL_ID and JPS.JOURNALPOS_ID=:JOURNALPOS_ID"));
    q->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(header);
    q->ParamByName(QStringLiteral("JOURNALPOS_ID")).SetAsInteger(line);
    auto assigned = [&q] {
        q->Close();
        q->Open();
        return q->RecordCount();
    };
    int count = assigned();
    while (count != Count) {
        count = assigned();
        if (count == Count)
            break;
        IKIVOMainWindow::TSerialNumberRequest request;
        request.ArticleNumber = ds.FieldByName(QStringLiteral("ARTNUM")).AsString();
        request.Matchcode = ds.FieldByName(QStringLiteral("MATCHCODE")).AsString();
        request.ArticleId = ds.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger();
        request.JournalPosId = line;
        request.JournalId = header;
        request.SerialNumberCount = Count;
        if (!MainWindow || !MainWindow->ShowSerialNumberDialog(Return, request)) {
            if (MainWindow) {
                MainWindow->ClearInput();
                MainWindow->CancelSerialNumberLine();
            }
            return false;
        }
        count = assigned();
    }
    return true;
}

bool TDM1::CheckSerialNumbersForReturn(qint32 Count)
{
    const std::unique_ptr<db::Query> q = GetQuery();
    q->SQL().SetText(
        QStringLiteral("SELECT JP.*, A.SERNUMMER, A.STATUS FROM JOURNALPOS_SERNUM JP LEFT JOIN ARTIKEL_SERNUM A ON "
                       "A.SNUM_ID=JP.SNUM_ID WHERE JP.ARTIKEL_ID = :ID AND QUELLE = 3 AND A.STATUS = 'VK_RECH' GROUP "
                       "BY SNUM_ID"));
    q->ParamByName(QStringLiteral("ID")).SetAsInteger(qryItems.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger());
    q->Open();
    if (q->RecordCount() >= Count)
        return true;
    if (Dialog)
        Dialog->Error(QStringLiteral("Es sind nicht genügend Seriennummern für die Rückgabe vorhanden."));
    if (MainWindow) {
        MainWindow->ClearInput();
        MainWindow->CancelSerialNumberLine();
    }
    return false;
}

} // namespace kivo
