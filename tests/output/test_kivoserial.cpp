// Customer display, receipt printer and drawer on socat pseudo-terminal pairs: the parameter texts, the escape
// decoder, the bytes each call puts on the wire, a port shared by display and printer, ports outside the list, and
// a port that goes away and comes back.
#include "output/kivoserial.h"

#include "platform/rtl/cp1252.h"
#include "tests/support/ptypair.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::PtyPair;

namespace {

QByteArray bytes(const char *s, qsizetype n = -1)
{
    return n < 0 ? QByteArray(s) : QByteArray(s, n);
}

TEST(ParseSerialParams, Texts)
{
    struct
    {
        const char *text;
        bool ok;
        qint32 baud;
        TDataBits data;
        TParityBit parity;
        TStopBits stop;
    } cases[] = {
        {"9600,8,N,1", true, 9600, db_8, none, sb_1},     {"19200,7,e,2", true, 19200, db_7, even, sb_2},
        {"9600, 8, o, 15", true, 9600, db_8, odd, sb_15}, {"4800 5 M 1", true, 4800, db_5, mark, sb_1},
        {"1200,4,s,2", true, 1200, db_4, space, sb_2},
    };
    for (const auto &c : cases) {
        TKIVOSerial k;
        EXPECT_EQ(k.ParseSerialParams(QString::fromLatin1(c.text), QStringLiteral("DISPLAY")), c.ok) << c.text;
        const TSerialParams &p = k.SerialParamsDisplay();
        EXPECT_EQ(p.BaudRate, c.baud) << c.text;
        EXPECT_EQ(p.DataBits, c.data) << c.text;
        EXPECT_EQ(p.ParityBit, c.parity) << c.text;
        EXPECT_EQ(p.StopBits, c.stop) << c.text;
    }
    for (const char *bad : {"9600,8,N,1.5", "9600,9,N,1", "9600,8,NO,1", "9600,8,N", "x,8,N,1", "0,8,N,1", "9600,8,X,1",
                            "9600,8,N,1,1"}) {
        TKIVOSerial k;
        EXPECT_FALSE(k.ParseSerialParams(QString::fromLatin1(bad), QStringLiteral("PRINTER"))) << bad;
    }
    TKIVOSerial k;
    EXPECT_FALSE(k.ParseSerialParams(QStringLiteral("x,8,N,1"), QStringLiteral("PRINTER")));
    EXPECT_EQ(k.SerialParamsPrinter().BaudRate, -1);
    EXPECT_TRUE(k.ParseSerialParams(QStringLiteral("x,9,NO,7"), QStringLiteral("OTHER")));
}

TEST(DecodeCEscapes, Escapes)
{
    struct
    {
        QByteArray in, out;
    } cases[] = {
        {"\\x1B\\x40", bytes("\x1B\x40")},
        {"\\033", bytes("\x1B")},
        {"\\q", "\\q"},
        {"abc\\", "abc\\"},
        {"\\xg", "\\xg"},
        {"\\x1d\\x42\\x00", bytes("\x1D\x42\x00", 3)},
        {"\\\\x41", "\\x41"},
        {"\\n\\r\\t\\a\\b\\f\\v", bytes("\n\r\t\a\b\f\v")},
        {"\\\"\\'\\?", "\"'?"},
        {"\\377\\1", bytes("\xFF\x01")},
        {"\xE4\\xE4", bytes("\xE4\xE4")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeCEscapes(c.in), c.out) << c.in.toStdString();
    try {
        DecodeCEscapes("\\400");
        FAIL() << "no error";
    } catch (const rtl::EConvertError &e) {
        EXPECT_EQ(e.message(), u"Konstante zu gross");
    }
}

class KivoSerialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        display = std::make_unique<PtyPair>(dir.path(), QStringLiteral("disp"));
        printer = std::make_unique<PtyPair>(dir.path(), QStringLiteral("prn"));
        test::writePortMap(dir.filePath(QStringLiteral("ports.ini")), {{3, display->nodeA()}, {4, printer->nodeA()}});
        COMManager().RecheckPorts();
        ASSERT_TRUE(COMManager().PortExists(3));
        ASSERT_TRUE(COMManager().PortExists(4));
        TDisplayDriver &d = k.DisplayDriver();
        d.INIT = QStringLiteral("\\x1B\\x40");
        d.Clear = QStringLiteral("\\x0C");
        d.Item = QStringLiteral("%0:-12s%1:8.2f");
        d.Welcome = QStringLiteral("Willkommen");
        TPrinterDriver &p = k.PrinterDriver();
        p.INIT = QStringLiteral("\\x1B@");
        p.SCHUBLADE_AUF = QStringLiteral("\\x1Bp\\x00\\x19\\xFA");
    }
    void TearDown() override
    {
        display.reset();
        printer.reset();
        COMManager().RecheckPorts();
    }

    QTemporaryDir dir;
    std::unique_ptr<PtyPair> display, printer;
    TKIVOSerial k;
};

TEST_F(KivoSerialTest, DisplayTexts)
{
    ASSERT_TRUE(k.InitDisplay(3, QStringLiteral("9600,8,N,1")));
    EXPECT_FALSE(k.Error());
    EXPECT_EQ(display->readB(2), bytes("\x1B\x40"));
    // Arguments are neither decoded nor formatted again: the backslash and the percent sign of the name stay.
    ASSERT_TRUE(k.SendDisplayCommand(k.DisplayDriver().Item, {QStringLiteral("Käse\\x41%"), 12.5}, true));
    const QByteArray expect = bytes("\x0C") + rtl::Cp1252Encode(QStringLiteral("Käse\\x41%      12,50"));
    EXPECT_EQ(display->readB(expect.size()), expect);
    ASSERT_TRUE(k.SendDisplayCommand(k.DisplayDriver().Welcome, {}, false));
    EXPECT_EQ(display->readB(10), QByteArray("Willkommen"));
    // An empty text sends nothing, not even the clearing.
    EXPECT_TRUE(k.SendDisplayCommand(QString(), {}, true));
    EXPECT_EQ(display->drainB(100), QByteArray());
    EXPECT_THROW(k.SendDisplayCommand(QStringLiteral("%0:d"), {QStringLiteral("x")}, false), rtl::EConvertError);
}

TEST_F(KivoSerialTest, PrinterTextAndDrawer)
{
    ASSERT_TRUE(k.InitPrinter(4, QStringLiteral("19200,8,N,1")));
    EXPECT_EQ(k.PrinterPort()->Baudrate(), 19200);
    EXPECT_EQ(printer->readB(2), bytes("\x1B@"));
    const QString text = QStringLiteral("\\x1B\\x40Summe 12,50 €\r\nEnde\\q\\");
    ASSERT_TRUE(k.SendPrinterCommand(text, {QStringLiteral("ignored")}));
    const QByteArray expect = bytes("\x1B\x40Summe 12,50 \x80\r\nEnde\\q\\");
    EXPECT_EQ(printer->readB(expect.size()), expect);
    ASSERT_TRUE(k.OpenCashDrawer());
    EXPECT_EQ(printer->readB(5), bytes("\x1Bp\x00\x19\xFA", 5));
    ASSERT_TRUE(k.SendPrinterCommand(QByteArray("\\x1B raw")));
    EXPECT_EQ(printer->readB(8), QByteArray("\\x1B raw"));
    k.PrinterDriver().SCHUBLADE_AUF.clear();
    EXPECT_TRUE(k.OpenCashDrawer());
    EXPECT_EQ(printer->drainB(100), QByteArray());
}

TEST_F(KivoSerialTest, SharedPortCarriesTheSwitches)
{
    k.DisplayDriver().ToPrinter = QStringLiteral("\\x1B=\\x01");
    k.DisplayDriver().ToDisplay = QStringLiteral("\\x1B=\\x02");
    k.SetUseSamePort(true);
    ASSERT_TRUE(k.InitDisplay(3, QStringLiteral("9600,8,N,1")));
    EXPECT_EQ(display->readB(5), bytes("\x1B=\x02\x1B\x40"));
    ASSERT_TRUE(k.InitPrinter(4, QStringLiteral("bad"))); // the display's component, unchanged
    EXPECT_TRUE(k.Error());
    EXPECT_EQ(k.PrinterPort(), k.DisplayPort());
    EXPECT_EQ(display->readB(5), bytes("\x1B=\x01\x1B@"));
    ASSERT_TRUE(k.SendPrinterCommand(QStringLiteral("Bon")));
    EXPECT_EQ(display->readB(6), bytes("\x1B=\x01"
                                       "Bon"));
    ASSERT_TRUE(k.SendDisplayCommand(QStringLiteral("Hallo"), {}, false));
    EXPECT_EQ(display->readB(8), bytes("\x1B=\x02"
                                       "Hallo"));
    EXPECT_EQ(printer->drainB(100), QByteArray()); // nothing went to COM4
}

TEST_F(KivoSerialTest, PortsOutsideTheListAreNotUsed)
{
    EXPECT_FALSE(k.InitDisplay(9, QStringLiteral("9600,8,N,1")));
    EXPECT_TRUE(k.Error());
    EXPECT_EQ(k.DisplayPort(), nullptr);
    EXPECT_TRUE(k.SendDisplayCommand(QStringLiteral("x"), {}, true)); // dropped
    EXPECT_FALSE(k.InitPrinter(0, QStringLiteral("9600,8,N,1")));
    EXPECT_TRUE(k.Error());
    EXPECT_EQ(k.PrinterPort(), nullptr);
    // a printer without a port does not report a drawer opened or a text printed
    EXPECT_FALSE(k.OpenCashDrawer());
    EXPECT_EQ(k.LastWriteError(), QStringLiteral("Kein Anschluss für den Bondrucker geöffnet"));
    EXPECT_FALSE(k.SendPrinterCommand(QStringLiteral("Bon")));
    EXPECT_FALSE(k.SendPrinterCommand(QByteArray("Bon")));
    EXPECT_FALSE(k.InitPrinter(9, QStringLiteral("9600,8,N,1")));
    EXPECT_FALSE(k.OpenCashDrawer());
    EXPECT_EQ(k.LastWriteError(), QStringLiteral("COM9 ist nicht geöffnet"));
    EXPECT_EQ(display->drainB(100), QByteArray());
    EXPECT_EQ(printer->drainB(100), QByteArray());
}

TEST_F(KivoSerialTest, ACodeThatCannotBeDecodedIsTheDevicesFailure)
{
    // a drawer or print code: the command fails with the reason and sends nothing
    ASSERT_TRUE(k.InitPrinter(4, QStringLiteral("9600,8,N,1")));
    EXPECT_EQ(printer->readB(2), bytes("\x1B@"));
    k.PrinterDriver().SCHUBLADE_AUF = QStringLiteral("\\x1Bp\\400");
    bool opened = true;
    ASSERT_NO_THROW(opened = k.OpenCashDrawer());
    EXPECT_FALSE(opened);
    EXPECT_TRUE(k.LastWriteError().contains(QStringLiteral("Konstante zu gross"))) << k.LastWriteError().toStdString();
    EXPECT_FALSE(k.SendPrinterCommand(QStringLiteral("Bon\\777")));
    EXPECT_EQ(printer->drainB(100), QByteArray());
    EXPECT_TRUE(k.SendPrinterCommand(QStringLiteral("Bon")));
    EXPECT_EQ(printer->readB(3), QByteArray("Bon"));
    // an INIT code: the device is not used
    k.DisplayDriver().INIT = QStringLiteral("\\x1B\\400");
    bool init = true;
    ASSERT_NO_THROW(init = k.InitDisplay(3, QStringLiteral("9600,8,N,1")));
    EXPECT_FALSE(init);
    EXPECT_EQ(k.DisplayPort(), nullptr);
    EXPECT_TRUE(k.LastWriteError().contains(QStringLiteral("Konstante zu gross")));
    k.PrinterDriver().INIT = QStringLiteral("\\x1B\\400");
    ASSERT_NO_THROW(init = k.InitPrinter(4, QStringLiteral("9600,8,N,1")));
    EXPECT_FALSE(init);
    EXPECT_EQ(k.PrinterPort(), nullptr);
    EXPECT_FALSE(k.SendPrinterCommand(QStringLiteral("Bon")));
    EXPECT_EQ(display->drainB(100), QByteArray());
    EXPECT_EQ(printer->drainB(100), QByteArray());
}

TEST_F(KivoSerialTest, AnUnpluggedPrinterIsReopenedByTheNextCommand)
{
    ASSERT_TRUE(k.InitPrinter(4, QStringLiteral("9600,8,N,1")));
    EXPECT_EQ(printer->readB(2), bytes("\x1B@"));
    printer->kill();
    COMManager().DeviceChange();
    EXPECT_FALSE(k.PrinterPort()->Active());
    EXPECT_FALSE(k.SendPrinterCommand(QStringLiteral("lost"))); // cannot open: reported, nothing sent
    EXPECT_FALSE(k.LastWriteError().isEmpty());
    printer = std::make_unique<PtyPair>(dir.path(), QStringLiteral("prn"));
    COMManager().DeviceChange();
    ASSERT_TRUE(COMManager().PortExists(4));
    ASSERT_TRUE(k.SendPrinterCommand(QStringLiteral("back")));
    EXPECT_EQ(printer->readB(4), QByteArray("back"));
}

} // namespace
