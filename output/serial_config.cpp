// The configuration record of TSerial and its 95-digit text form.
#include "output/serial.h"

namespace kivo {

// Takes the record from the component's fields as they stand, open or closed. DataSize,
// ParityCheck, SyncEventHandling, EnableEvents and SyncWait have no place in the record, so they
// do not survive a round trip through it.
TSerialConfig TSerial::GetConfig() const
{
    TSerialConfig c;
    c.Valid = true;
    c.COMPort = FCOMPort;
    c.Baudrate = FBaudrate;
    c.DataBits = FDataBits;
    c.ParityBit = FParityBit;
    c.StopBits = FStopBits;
    c.BufSizeTrm = FBufSizeTrm;
    c.BufSizeRec = FBufSizeRec;
    c.HandshakeRtsCts = FHandshakeRtsCts;
    c.HandshakeDtrDsr = FHandshakeDtrDsr;
    c.HandshakeXOnXOff = FHandshakeXOnXOff;
    c.RTSActive = FRTSActive;
    c.DTRActive = FDTRActive;
    c.XOnChar = FXOnChar;
    c.XOffChar = FXOffChar;
    c.XOffLimit = FXOffLimit;
    c.XOnLimit = FXOnLimit;
    c.ErrorChar = FErrorChar;
    c.EofChar = FEofChar;
    c.EventChar = FEventChar;
    c.ContinueOnXOff = FContinueOnXOff;
    c.UseErrorChar = FUseErrorChar;
    c.EliminateNullChar = FEliminateNullChar;
    c.AbortOnError = FAbortOnError;
    c.RecTimeOut = FRecTimeOut;
    c.TrmTimeOut = FTrmTimeOut;
    return c;
}

void TSerial::SetConfig(const TSerialConfig &c)
{
    // A record that StrToConfig refused ends here, before the first setter, so a bad text changes
    // no setting.
    if (!c.Valid)
        return;
    // The values go through the setters, so their rules apply: a port missing from the manager's
    // list is ignored and the component keeps its former port while the other settings change.
    SetCOMPort(c.COMPort);
    SetBaudrate(c.Baudrate);
    SetDataBits(c.DataBits);
    SetParityBit(c.ParityBit);
    SetStopBits(c.StopBits);
    SetBufSizeTrm(c.BufSizeTrm);
    SetBufSizeRec(c.BufSizeRec);
    SetHandshakeRtsCts(c.HandshakeRtsCts);
    SetHandshakeDtrDsr(c.HandshakeDtrDsr);
    SetHandshakeXOnXOff(c.HandshakeXOnXOff);
    SetRTSActive(c.RTSActive);
    SetDTRActive(c.DTRActive);
    SetXOnChar(c.XOnChar);
    SetXOffChar(c.XOffChar);
    SetXOffLimit(c.XOffLimit);
    SetXOnLimit(c.XOnLimit);
    SetErrorChar(c.ErrorChar);
    SetEofChar(c.EofChar);
    SetEventChar(c.EventChar);
    SetContinueOnXOff(c.ContinueOnXOff);
    SetUseErrorChar(c.UseErrorChar);
    SetEliminateNullChar(c.EliminateNullChar);
    SetAbortOnError(c.AbortOnError);
    SetRecTimeOut(c.RecTimeOut);
    SetTrmTimeOut(c.TrmTimeOut);
}

namespace {

// Right-aligned with leading zeros in its field; a longer number keeps its first digits.
QString field(qint64 v, int width)
{
    QString s = QString::number(v);
    if (s.size() > width)
        return s.left(width);
    return s.rightJustified(width, u'0');
}

QString ch(char c)
{
    // The cast keeps bytes above 127 from turning negative where char is signed: 17 gives "017",
    // 0xFF gives "255".
    return field(quint8(c), 3);
}

QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// XOR of the low bytes of the first upTo characters. The result is at most 255 and so fits three
// digits; "RRS1" alone gives 0x53 ^ 0x31 = 98, as the two R cancel out.
quint8 checkNumber(const QString &s, int upTo)
{
    quint8 x = 0;
    for (int i = 0; i < upTo && i < s.size(); ++i)
        x ^= quint8(s.at(i).unicode());
    return x;
}

} // namespace

QString TSerial::ConfigToStr(const TSerialConfig &c)
{
    if (!c.Valid)
        return QString();
    // Each field has a fixed width and no separator, so StrToConfig finds it by position alone. A
    // changed width or order must be made in both methods, together with the 92 and 95 they share.
    QString s = QStringLiteral("RRS1");
    s += field(c.COMPort, 3) + field(c.Baudrate, 6);
    s += field(int(c.DataBits), 1) + field(int(c.ParityBit), 1) + field(int(c.StopBits), 1);
    s += field(c.BufSizeTrm, 8) + field(c.BufSizeRec, 8);
    s += flag(c.HandshakeRtsCts) + flag(c.HandshakeDtrDsr) + flag(c.HandshakeXOnXOff) + flag(c.RTSActive) +
         flag(c.DTRActive);
    s += ch(c.XOnChar) + ch(c.XOffChar);
    s += field(c.XOffLimit, 8) + field(c.XOnLimit, 8);
    s += ch(c.ErrorChar) + ch(c.EofChar) + ch(c.EventChar);
    s += flag(c.ContinueOnXOff) + flag(c.UseErrorChar) + flag(c.EliminateNullChar) + flag(c.AbortOnError);
    s += field(c.RecTimeOut, 10) + field(c.TrmTimeOut, 10);
    // Here s holds 92 characters: 4 + 3 + 6 + 3 + 16 + 5 + 6 + 16 + 9 + 4 + 20. The check number
    // covers them all and brings the text to 95.
    s += field(checkNumber(s, 92), 3);
    return s;
}

TSerialConfig TSerial::StrToConfig(const QString &CfgStr) const
{
    // Starts from the current settings. After a refusal the fields already read hold the text's
    // values and the rest the component's, with Valid false.
    TSerialConfig c = GetConfig();
    c.Valid = false;
    if (CfgStr.size() <= 4)
        return c;
    // Characters after the 95th are ignored.
    if (!CfgStr.startsWith(u"RRS1") || CfgStr.size() < 95)
        return c;
    bool ok = false;
    // A failed toInt yields 0, which could equal a real check number of 0, so ok is tested as
    // well.
    if (CfgStr.mid(92, 3).toInt(&ok) != checkNumber(CfgStr, 92) || !ok)
        return c;
    int pos = 4;
    // Reads the next decimal field; false ends the reading.
    auto num = [&](int width, qint64 &out) {
        bool good = false;
        const QString part = CfgStr.mid(pos, width);
        // toLongLong would also take a sign or surrounding spaces, so only digits are let through.
        for (QChar q : part)
            if (!q.isDigit())
                return false;
        out = part.toLongLong(&good);
        pos += width;
        return good;
    };
    qint64 v = 0;
    if (!num(3, v))
        return c;
    c.COMPort = qint32(v);
    if (!num(6, v) || v < 50 || v > 921600)
        return c;
    c.Baudrate = qint32(v);
    // Five enumerators, 0 to 4, so a larger digit is refused before the cast; likewise for parity,
    // and below 3 for the stop bits.
    if (!num(1, v) || v >= 5)
        return c;
    c.DataBits = TDataBits(v);
    if (!num(1, v) || v >= 5)
        return c;
    c.ParityBit = TParityBit(v);
    if (!num(1, v) || v >= 3)
        return c;
    c.StopBits = TStopBits(v);
    if (!num(8, v))
        return c;
    c.BufSizeTrm = qint32(v);
    if (!num(8, v))
        return c;
    c.BufSizeRec = qint32(v);
    bool *flags1[] = {&c.HandshakeRtsCts, &c.HandshakeDtrDsr, &c.HandshakeXOnXOff, &c.RTSActive, &c.DTRActive};
    for (bool *b : flags1) {
        if (!num(1, v))
            return c;
        *b = v > 0;
    }
    if (!num(3, v))
        return c;
    c.XOnChar = char(v);
    if (!num(3, v))
        return c;
    c.XOffChar = char(v);
    if (!num(8, v))
        return c;
    c.XOffLimit = qint32(v);
    if (!num(8, v))
        return c;
    c.XOnLimit = qint32(v);
    char *chars[] = {&c.ErrorChar, &c.EofChar, &c.EventChar};
    for (char *p : chars) {
        if (!num(3, v))
            return c;
        *p = char(v);
    }
    bool *flags2[] = {&c.ContinueOnXOff, &c.UseErrorChar, &c.EliminateNullChar, &c.AbortOnError};
    for (bool *b : flags2) {
        if (!num(1, v))
            return c;
        *b = v > 0;
    }
    if (!num(10, v))
        return c;
    c.RecTimeOut = qint32(v);
    if (!num(10, v))
        return c;
    c.TrmTimeOut = qint32(v);
    // Set only once the last field has been read, so an early return cannot pass for a usable
    // record.
    c.Valid = true;
    return c;
}

} // namespace kivo
