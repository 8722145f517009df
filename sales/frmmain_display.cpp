// The customer display in step with the receipt, and the feedback sounds.
#include "sales/frmarticle.h"
#include "sales/frmmain.h"

#include "core/dm1.h"
#include "platform/db/query.h"
#include "sales/saleslog.h"
#include "sales/soundplayer.h"

namespace kivo {

namespace {
QString S(const char *t)
{
    return QString::fromUtf8(t);
}
} // namespace

QString TfrmMain::ReplaceUmlauts(const QString &Text)
{
    QString s = Text;
    s.replace(u'Ä', S("Ae"));
    s.replace(u'ä', S("ae"));
    s.replace(u'Ö', S("Oe"));
    s.replace(u'ö', S("oe"));
    s.replace(u'Ü', S("Ue"));
    s.replace(u'ü', S("ue"));
    s.replace(u'ß', S("ss"));
    return s;
}

namespace {
// The arguments of the line screens; Sign -1 negates the amounts 4, 6 and 7 (a cancelled line).
QList<rtl::FormatArg> lineArguments(db::Query &q, const QString &Currency, double Sign)
{
    auto text = [&](const char *n) { return rtl::FormatArg(TfrmMain::ReplaceUmlauts(q.FieldByName(S(n)).AsString())); };
    auto num = [&](const char *n) { return q.FieldByName(S(n)).AsFloat(); };
    const db::Field *rate = q.FindField(S("CALC_STEUERPROZ"));
    return {text("BARCODE"),
            text("ARTNUM"),
            text("MATCHCODE"),
            rtl::FormatArg(num("MENGE")),
            rtl::FormatArg(Sign * num("EPREIS")),
            rtl::FormatArg(0.0),
            rtl::FormatArg(Sign * num("EPREIS")),
            rtl::FormatArg(Sign * num("GPREIS")),
            text("BEZEICHNUNG"),
            rtl::FormatArg(rate ? rate->AsFloat() : 0.0),
            rtl::FormatArg(qint32(q.FieldByName(S("POSITION")).AsInteger())),
            rtl::FormatArg(TfrmMain::ReplaceUmlauts(Currency))};
}
} // namespace

void TfrmMain::UpdateDisplayItem()
{
    if (!FSerial || FDisplayPort < 1 || FDisplayPort > 16 || !DM.qryItems.Active() || DM.qryItems.IsEmpty())
        return;
    try {
        if (!FSerial->SendDisplayCommand(FDisplayDriver.Item, lineArguments(DM.qryItems, FCurrency, 1), true))
            qCWarning(lcSales).noquote() << "display:" << FSerial->LastWriteError();
    } catch (const std::exception &e) {
        qCWarning(lcSales) << "display:" << e.what();
    }
}

void TfrmMain::UpdateDisplayCancel()
{
    if (!FSerial || FDisplayPort < 1 || FDisplayPort > 16 || !DM.qryItems.Active() || DM.qryItems.IsEmpty())
        return;
    try {
        if (!FSerial->SendDisplayCommand(FDisplayDriver.Cancel, lineArguments(DM.qryItems, FCurrency, -1), true))
            qCWarning(lcSales).noquote() << "display:" << FSerial->LastWriteError();
    } catch (const std::exception &e) {
        qCWarning(lcSales) << "display:" << e.what();
    }
}

void TfrmMain::PlaySound(TSoundType Value)
{
    FLastSound = Value;
    if (FSoundOutput == 0)
        return;
    ++FSoundsStarted;
    TKIVOSoundPlayer::Play(FSoundOutput, Value);
}

} // namespace kivo
