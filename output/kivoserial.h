#pragma once
// TKIVOSerial: the serial customer display and the serial receipt printer with the cash drawer behind it.
//
// It owns one TSerial for the display and one for the printer, or a single one for both when the printer hangs on
// the display's port (UseSamePort). What it sends comes from the two driver records, whose strings are command
// texts in backslash-escape form kept in REGISTRY ("TREIBER\KASSENDISPLAYS\" / "TREIBER\BONDRUCKER\" + driver
// name); they are decoded just before they are sent (DecodeCEscapes).
//
// Failures: InitDisplay/InitPrinter answer false for a port that cannot be used or a driver INIT code that cannot
// be decoded (the device is then not used, the reason in LastWriteError); Error tells of a bad parameter text or
// port number. The send operations answer false when bytes did not get out (short write, time-out, port closed,
// no printer port at all) or a code cannot be decoded ("Konstante zu gross"), with the reason in LastWriteError.
// A display without a port drops its text. Format errors of display texts are rtl::EConvertError and reach the
// caller.

#include "output/serial.h"
#include "platform/rtl/format.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace kivo {

class TKIVOClients;

struct TSerialParams
{
    qint32 ComPort = 0;
    qint32 BaudRate = 0;
    TDataBits DataBits = db_4;
    TParityBit ParityBit = none;
    TStopBits StopBits = sb_1;
};

// The driver records. A record made here is empty (no driver loaded: every placeholder and umlaut of a receipt
// disappears); LoadDisplayDriver/LoadPrinterDriver fill it with each key's value or default.
struct TDisplayDriver
{
    QString Treiber;
    QString INIT;
    QString Clear;
    bool OEM = false;
    QString ToPrinter; // DIR_DRUCKER
    QString ToDisplay; // DIR_DISPLAY
    QString Welcome;   // BILD_00
    QString Item;      // BILD_10
    QString Cancel;    // BILD_15
    QString Bild20, Bild25, Bild30, Bild35;
    QString Closed; // BILD_40
    QString UML_G_AE, UML_K_AE, UML_G_OE, UML_K_OE, UML_G_UE, UML_K_UE, UML_SS;
};

struct TPrinterDriver
{
    QString Treiber;
    QString SCHUBLADE_AUF;
    QString BREIT_EIN, BREIT_AUS;
    QString UNTER_EIN, UNTER_AUS;
    QString ROT_EIN, ROT_AUS;
    QString INIT;
    QString ABSCHNEIDEN;
    QString HTAB;
    QString RLFEED;
    QString UML_G_AE, UML_K_AE, UML_G_OE, UML_K_OE, UML_G_UE, UML_K_UE, UML_SS;
    QString UMKEHRDRUCK_EIN;
    QString UMKEHRDRUCK_AUS;
};

// The driver rows of a display or printer type. A driver whose DEFAULT is empty or missing counts as absent: the
// record is then all empty (no escape text, no umlaut replacement). Throws db::DbError.
TDisplayDriver LoadDisplayDriver(TKIVOClients &Clients, const QString &DriverName);
TPrinterDriver LoadPrinterDriver(TKIVOClients &Clients, const QString &DriverName);

// The single-byte escape decoder of printer and display texts: \" \' \? \\ \a \b \f \n \r \t \v, \x with one or
// two hexadecimal digits, one to three octal digits. Unknown escapes, "\x" without a digit and a trailing
// backslash stay. An octal value of 256 or more raises rtl::EConvertError "Konstante zu gross".
QByteArray DecodeCEscapes(const QByteArray &Text);

class TKIVOSerial
{
public:
    TKIVOSerial();
    ~TKIVOSerial();
    TKIVOSerial(const TKIVOSerial &) = delete;
    TKIVOSerial &operator=(const TKIVOSerial &) = delete;

    // Fills the display ("DISPLAY") or printer ("PRINTER") parameters from a text such as "9600,8,N,1".
    bool ParseSerialParams(const QString &Params, const QString &Target);

    bool InitDisplay(qint32 ComPort, const QString &Params);
    bool InitPrinter(qint32 ComPort, const QString &Params);

    bool SendDisplayCommand(const QString &Command, const QList<rtl::FormatArg> &Data, bool Clear);
    // Data is accepted and not applied (printer text is not formatted).
    bool SendPrinterCommand(const QString &Command, const QList<rtl::FormatArg> &Data = {});
    // Raw bytes: neither converted nor decoded.
    bool SendPrinterCommand(const QByteArray &Bytes);
    bool OpenCashDrawer();

    bool UseSamePort() const { return FUseSamePort; }
    void SetUseSamePort(bool Value) { FUseSamePort = Value; }
    bool Error() const { return FError; }
    const QString &LastWriteError() const { return FLastWriteError; }
    TDisplayDriver &DisplayDriver() { return FDisplayDriver; }
    TPrinterDriver &PrinterDriver() { return FPrinterDriver; }
    TSerial *PrinterPort() const { return FPrinterPort; }
    TSerial *DisplayPort() const { return FDisplayPort.get(); }
    const TSerialParams &SerialParamsDisplay() const { return FSerialParamsDisplay; }
    const TSerialParams &SerialParamsPrinter() const { return FSerialParamsPrinter; }

private:
    static void SetUp(TSerial &Port, const TSerialParams &Params);
    // The driver code as bytes; false with the reason in LastWriteError when it cannot be decoded.
    bool Decode(const QString &Command, QByteArray &Bytes);
    // True when the printer has a port component; else false with the reason in LastWriteError.
    bool PrinterReady();
    bool Send(TSerial *Port, const QByteArray &Bytes);
    static void Reopen(TSerial *Port);

    bool FError = false;
    QString FLastWriteError;
    TSerialParams FSerialParamsDisplay;
    TSerialParams FSerialParamsPrinter;
    std::unique_ptr<TSerial> FDisplayPort;
    std::unique_ptr<TSerial> FOwnPrinterPort; // the printer's own component when the port is not shared
    TSerial *FPrinterPort = nullptr;
    TDisplayDriver FDisplayDriver;
    TPrinterDriver FPrinterDriver;
    bool FUseSamePort = false;
};

} // namespace kivo
