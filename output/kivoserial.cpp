#include "output/kivoserial.h"

#include "core/kivoclients.h"
#include "output/outputlog.h"
#include "platform/rtl/cp1252.h"
#include "ui/tools/kivo_tools.h"

#include <QRegularExpression>

namespace kivo {

using rtl::Cp1252Decode;
using rtl::Cp1252Encode;

// ---- driver records -----------------------------------------------------------------------------------------

namespace {

QString umlautsToAscii(QString s)
{
    static const std::pair<const char16_t *, const char *> map[] = {
        {u"Ä", "Ae"}, {u"ä", "ae"}, {u"Ö", "Oe"}, {u"ö", "oe"}, {u"Ü", "Ue"}, {u"ü", "ue"}, {u"ß", "ss"}};
    for (const auto &[from, to] : map)
        s.replace(QString::fromUtf16(from), QLatin1String(to));
    return s;
}

// A driver's record in the REGISTRY; one without a DEFAULT value counts as not set up.
struct DriverRecord
{
    TKIVOClients &Clients;
    QString Key;

    bool Exists() const { return !(*this)("DEFAULT").isEmpty(); }
    QString operator()(const char *name, const QString &def = QString()) const
    {
        return Clients.GetRegValue(Key, QLatin1String(name), def);
    }
};

// The codes a display or a printer takes for the umlauts; without an entry the character itself.
template <class Driver> void readUmlauts(Driver &d, const DriverRecord &get)
{
    d.UML_G_AE = get("UMLAUT_GR_AE", QStringLiteral("Ä"));
    d.UML_K_AE = get("UMLAUT_KL_AE", QStringLiteral("ä"));
    d.UML_G_OE = get("UMLAUT_GR_OE", QStringLiteral("Ö"));
    d.UML_K_OE = get("UMLAUT_KL_OE", QStringLiteral("ö"));
    d.UML_G_UE = get("UMLAUT_GR_UE", QStringLiteral("Ü"));
    d.UML_K_UE = get("UMLAUT_KL_UE", QStringLiteral("ü"));
    d.UML_SS = get("UMLAUT_SS", QStringLiteral("ß"));
}

} // namespace

TDisplayDriver LoadDisplayDriver(TKIVOClients &Clients, const QString &DriverName)
{
    TDisplayDriver d;
    const DriverRecord get{Clients, QStringLiteral("TREIBER\\KASSENDISPLAYS\\") + DriverName};
    if (!get.Exists())
        return d;
    d.INIT = get("INIT");
    d.Clear = get("CLEAR");
    d.OEM = get("OEM_CONVERT", QStringLiteral("0")) == u"1";
    d.ToPrinter = get("DIR_DRUCKER");
    d.ToDisplay = get("DIR_DISPLAY");
    d.Welcome = umlautsToAscii(get("BILD_00"));
    d.Item = umlautsToAscii(get("BILD_10"));
    d.Cancel = umlautsToAscii(get("BILD_15"));
    d.Bild20 = umlautsToAscii(get("BILD_20"));
    d.Bild25 = umlautsToAscii(get("BILD_25"));
    d.Bild30 = umlautsToAscii(get("BILD_30"));
    d.Bild35 = umlautsToAscii(get("BILD_35"));
    d.Closed = umlautsToAscii(get("BILD_40"));
    readUmlauts(d, get);
    return d;
}

TPrinterDriver LoadPrinterDriver(TKIVOClients &Clients, const QString &DriverName)
{
    TPrinterDriver d;
    const DriverRecord get{Clients, QStringLiteral("TREIBER\\BONDRUCKER\\") + DriverName};
    if (!get.Exists())
        return d;
    d.SCHUBLADE_AUF = get("SCHUBLADE_AUF");
    d.BREIT_EIN = get("BREIT_EIN");
    d.BREIT_AUS = get("BREIT_AUS");
    d.UNTER_EIN = get("UNTER_EIN");
    d.UNTER_AUS = get("UNTER_AUS");
    d.ROT_EIN = get("ROT_EIN");
    d.ROT_AUS = get("ROT_AUS");
    d.INIT = get("INIT");
    d.ABSCHNEIDEN = get("ABSCHNEIDEN");
    d.HTAB = get("HTAB");
    d.RLFEED = get("RLFEED");
    readUmlauts(d, get);
    d.UMKEHRDRUCK_EIN = get("UMKEHRDRUCK_EIN", QStringLiteral("\\x1D\\x42\\x01"));
    d.UMKEHRDRUCK_AUS = get("UMKEHRDRUCK_AUS", QStringLiteral("\\x1D\\x42\\x00"));
    return d;
}

// ---- escapes ------------------------------------------------------------------------------------------------

QByteArray DecodeCEscapes(const QByteArray &Text)
{
    // The program's escape decoder on the bytes as characters 0..255; only an octal escape can give a code above.
    const QString decoded = tools::DecodeEscapeString(QString::fromLatin1(Text));
    for (QChar c : decoded)
        if (c.unicode() > 0xFF)
            throw rtl::EConvertError(QStringLiteral("Konstante zu gross"));
    return decoded.toLatin1();
}

// ---- TKIVOSerial ------------------------------------------------------------------------------------------------

TKIVOSerial::TKIVOSerial() = default;

TKIVOSerial::~TKIVOSerial()
{
    if (FDisplayPort)
        FDisplayPort->CloseComm();
    if (FOwnPrinterPort)
        FOwnPrinterPort->CloseComm();
}

bool TKIVOSerial::ParseSerialParams(const QString &Params, const QString &Target)
{
    static const QRegularExpression sep(QStringLiteral("[,\\s]+"));
    const QStringList items = Params.split(sep, Qt::SkipEmptyParts);
    if (items.size() != 4)
        return false;
    TSerialParams *p = nullptr;
    if (Target == u"DISPLAY")
        p = &FSerialParamsDisplay;
    else if (Target == u"PRINTER")
        p = &FSerialParamsPrinter;
    else
        return true;
    bool result = true;
    bool ok = false;
    int baud = items.at(0).toInt(&ok);
    if (!ok)
        baud = -1;
    p->BaudRate = baud;
    if (baud < 1)
        result = false;
    const int bits = items.at(1).toInt(&ok);
    if (ok && bits >= 4 && bits <= 8)
        p->DataBits = TDataBits(bits - 4);
    else
        result = false;
    if (items.at(2).size() != 1)
        return false;
    switch (items.at(2).at(0).toUpper().unicode()) {
    case 'E':
        p->ParityBit = even;
        break;
    case 'M':
        p->ParityBit = mark;
        break;
    case 'N':
        p->ParityBit = none;
        break;
    case 'O':
        p->ParityBit = odd;
        break;
    case 'S':
        p->ParityBit = space;
        break;
    default:
        result = false;
    }
    const QString &stop = items.at(3);
    if (stop == u"1")
        p->StopBits = sb_1;
    else if (stop == u"15")
        p->StopBits = sb_15;
    else if (stop == u"2")
        p->StopBits = sb_2;
    else
        result = false;
    return result;
}

void TKIVOSerial::SetUp(TSerial &Port, const TSerialParams &Params)
{
    Port.SetCOMPort(Params.ComPort);
    Port.SetBaudrate(Params.BaudRate);
    Port.SetDataBits(Params.DataBits);
    Port.SetParityBit(Params.ParityBit);
    Port.SetStopBits(Params.StopBits);
    Port.SetTrmTimeOut(300);
    Port.SetRecTimeOut(500);
}

bool TKIVOSerial::InitDisplay(qint32 ComPort, const QString &Params)
{
    FError = false;
    if (!ParseSerialParams(Params, QStringLiteral("DISPLAY")))
        FError = true;
    FSerialParamsDisplay.ComPort = ComPort;
    if (ComPort < 1 || !COMManager().PortExists(ComPort)) {
        FError = true;
        return false;
    }
    if (!FDisplayPort)
        FDisplayPort = std::make_unique<TSerial>();
    SetUp(*FDisplayPort, FSerialParamsDisplay);
    if (!FDisplayPort->OpenComm())
        return false;
    // an INIT code that cannot be decoded leaves the till without its display
    QByteArray init;
    if (!Decode(FDisplayDriver.INIT, init)) {
        FDisplayPort->CloseComm();
        FDisplayPort.reset();
        return false;
    }
    SendDisplayCommand(FDisplayDriver.INIT, {}, false);
    return true;
}

bool TKIVOSerial::InitPrinter(qint32 ComPort, const QString &Params)
{
    FError = false;
    if (!ParseSerialParams(Params, QStringLiteral("PRINTER")))
        FError = true;
    if (ComPort < 1)
        FError = true;
    FSerialParamsPrinter.ComPort = ComPort;
    // an INIT code that cannot be decoded leaves the till without its printer
    QByteArray init;
    if (!Decode(FPrinterDriver.INIT, init)) {
        FPrinterPort = nullptr;
        if (FOwnPrinterPort)
            FOwnPrinterPort->CloseComm();
        return false;
    }
    if (FUseSamePort && FDisplayPort) {
        FPrinterPort = FDisplayPort.get();
        SendPrinterCommand(FPrinterDriver.INIT);
        return true;
    }
    FUseSamePort = false;
    if (ComPort < 1 || !COMManager().PortExists(ComPort)) {
        FError = true;
        return false;
    }
    if (!FOwnPrinterPort)
        FOwnPrinterPort = std::make_unique<TSerial>();
    FPrinterPort = FOwnPrinterPort.get();
    SetUp(*FPrinterPort, FSerialParamsPrinter);
    if (!FPrinterPort->OpenComm())
        return false;
    SendPrinterCommand(FPrinterDriver.INIT);
    return true;
}

void TKIVOSerial::Reopen(TSerial *Port)
{
    // A port that closed in between (unplugged) is opened again; when that fails the sends do nothing.
    if (!Port->Active())
        Port->OpenComm();
}

bool TKIVOSerial::Send(TSerial *Port, const QByteArray &Bytes)
{
    if (Bytes.isEmpty())
        return true;
    if (!Port->Active()) {
        FLastWriteError = QStringLiteral("COM%1 ist nicht geöffnet").arg(Port->COMPort());
        return false;
    }
    const qint64 n = Port->TransmittText(Bytes);
    if (n != Bytes.size()) {
        FLastWriteError =
            Port->LastError().isEmpty()
                ? QStringLiteral("COM%1: Nur %2 von %3 Bytes gesendet").arg(Port->COMPort()).arg(n).arg(Bytes.size())
                : Port->LastError();
        return false;
    }
    return true;
}

bool TKIVOSerial::Decode(const QString &Command, QByteArray &Bytes)
{
    try {
        Bytes = DecodeCEscapes(Cp1252Encode(Command));
        return true;
    } catch (const rtl::EConvertError &e) {
        FLastWriteError = QStringLiteral("Steuercode \"%1\" nicht lesbar: %2").arg(Command, e.message());
        return false;
    }
}

bool TKIVOSerial::SendDisplayCommand(const QString &Command, const QList<rtl::FormatArg> &Data, bool Clear)
{
    FLastWriteError.clear();
    if (Command.isEmpty() || !FDisplayPort)
        return true;
    TSerial *port = FDisplayPort.get();
    Reopen(port);
    QByteArray toDisplay, clear, command;
    if ((FUseSamePort && !Decode(FDisplayDriver.ToDisplay, toDisplay)) ||
        (Clear && !Decode(FDisplayDriver.Clear, clear)) || !Decode(Command, command))
        return false;
    bool ok = true;
    if (FUseSamePort)
        ok = Send(port, toDisplay) && ok;
    if (Clear)
        ok = Send(port, clear) && ok;
    // Escapes are decoded before formatting; the arguments themselves are never decoded.
    ok = Send(port, Cp1252Encode(rtl::Format(Cp1252Decode(command), Data))) && ok;
    return ok;
}

bool TKIVOSerial::PrinterReady()
{
    if (FPrinterPort)
        return true;
    FLastWriteError = FSerialParamsPrinter.ComPort > 0
                          ? QStringLiteral("COM%1 ist nicht geöffnet").arg(FSerialParamsPrinter.ComPort)
                          : QStringLiteral("Kein Anschluss für den Bondrucker geöffnet");
    return false;
}

bool TKIVOSerial::SendPrinterCommand(const QString &Command, const QList<rtl::FormatArg> &Data)
{
    Q_UNUSED(Data);
    FLastWriteError.clear();
    if (Command.isEmpty())
        return true;
    QByteArray toPrinter, command;
    if (!PrinterReady() || (FUseSamePort && !Decode(FDisplayDriver.ToPrinter, toPrinter)) || !Decode(Command, command))
        return false;
    Reopen(FPrinterPort);
    bool ok = true;
    if (FUseSamePort)
        ok = Send(FPrinterPort, toPrinter) && ok;
    ok = Send(FPrinterPort, command) && ok;
    return ok;
}

bool TKIVOSerial::SendPrinterCommand(const QByteArray &Bytes)
{
    FLastWriteError.clear();
    if (Bytes.isEmpty())
        return true;
    if (!PrinterReady())
        return false;
    Reopen(FPrinterPort);
    bool ok = true;
    if (FUseSamePort && !FDisplayDriver.ToPrinter.isEmpty())
        ok = Send(FPrinterPort, Cp1252Encode(FDisplayDriver.ToPrinter)) && ok;
    ok = Send(FPrinterPort, Bytes) && ok;
    return ok;
}

bool TKIVOSerial::OpenCashDrawer()
{
    return SendPrinterCommand(FPrinterDriver.SCHUBLADE_AUF);
}

} // namespace kivo
