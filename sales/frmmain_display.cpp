// The customer display in step with the receipt, and the feedback sounds.
#include "sales/frmarticle.h"
#include "sales/frmmain.h"

#include "core/dm1.h"
#include "platform/db/query.h"
#include "sales/saleslog.h"
#include "sales/soundplayer.h"

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
} // namespace

QString TfrmMain::ReplaceUmlauts(const QString &Text)
{
    QString s = Text;
    s.replace(u'Ä', u"Ae"_s);
    s.replace(u'ä', u"ae"_s);
    s.replace(u'Ö', u"Oe"_s);
    s.replace(u'ö', u"oe"_s);
    s.replace(u'Ü', u"Ue"_s);
    s.replace(u'ü', u"ue"_s);
    s.replace(u'ß', u"ss"_s);
    return s;
}

namespace {
// The arguments of the line screens; Sign -1 negates the amounts 4, 6 and 7 (a cancelled line).
QList<rtl::FormatArg> lineArguments(db::Query &q, const QString &Currency, double Sign)
{
    auto text = [&](const char *n) {
        return rtl::FormatArg(TfrmMain::ReplaceUmlauts(q.FieldByName(QString::fromUtf8(n)).AsString()));
    };
    auto num = [&](const char *n) { return q.FieldByName(QString::fromUtf8(n)).AsFloat(); };
    const db::Field *rate = q.FindField(u"CALC_STEUERPROZ"_s);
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
            rtl::FormatArg(qint32(q.FieldByName(u"POSITION"_s).AsInteger())),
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
