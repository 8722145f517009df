// The serial-port component on pseudo-terminals: setter rules, the line settings the terminal gets, bytes that
// reach the other side, a write that cannot get out, the configuration text, events, and a port that goes away.
#include "output/serial.h"

#include "tests/support/ptypair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace kivo;
using kivo::test::PtyPair;

namespace {

// Gives each test COM port 3, mapped to side A of a fresh pseudo-terminal pair; side B plays the
// device at the far end. The port manager outlives the single test, so whatever a test leaves in
// it, such as a handler, is still there for the next one.
class SerialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pair = std::make_unique<PtyPair>(dir.path(), QStringLiteral("tty"));
        // The pair has to exist first because the map needs the name of its node, and the recheck
        // comes last because it is what makes the manager take up port 3.
        test::writePortMap(dir.filePath(QStringLiteral("ports.ini")), {{3, pair->nodeA()}});
        COMManager().RecheckPorts();
        ASSERT_TRUE(COMManager().PortExists(3));
    }
    void TearDown() override
    {
        // The pair goes before the recheck, so the manager looks again when the node no longer
        // exists.
        pair.reset();
        COMManager().RecheckPorts();
    }

    // Declared before the pair, so the folder outlives the node that was made inside it.
    QTemporaryDir dir;
    std::unique_ptr<PtyPair> pair;
};

TEST(SerialSetters, Rules)
{
    TSerial s;
    struct
    {
        // Rates below 50 become 50 and rates above 921600 become 921600; 9600 and 115200 stay as
        // given, while 56000 is replaced by 56195.
        qint32 in, out;
    } bauds[] = {{9600, 9600}, {115200, 115200}, {56000, 56195}, {10, 50}, {0, 50}, {-5, 50}, {2000000, 921600}};
    for (const auto &b : bauds) {
        s.SetBaudrate(b.in);
        EXPECT_EQ(s.Baudrate(), b.out) << b.in;
    }
    // From here each step builds on the one before: the request for 2048 ends at 4096, and the two
    // flow-control limits then stand at 4096 and 512.
    s.SetBufSizeRec(2048);
    EXPECT_EQ(s.BufSizeRec(), 4096);
    EXPECT_EQ(s.XOffLimit(), 4096);
    EXPECT_EQ(s.XOnLimit(), 512);
    s.SetBufSizeTrm(10);
    EXPECT_EQ(s.BufSizeTrm(), 4096);
    // XOnLimit has to stay below XOffLimit, so 5000 is cut to 4096 - 1 = 4095. That leaves 4096 as
    // the one value the next setter can settle on.
    s.SetXOnLimit(5000);
    EXPECT_EQ(s.XOnLimit(), 4095);
    s.SetXOffLimit(100);
    EXPECT_EQ(s.XOffLimit(), 4096); // raised above XOnLimit, capped at BufSizeRec
    // Choosing a parity also switches the parity check on, and none switches it off; the caller
    // doesn't set it separately.
    s.SetParityBit(even);
    EXPECT_TRUE(s.ParityCheck());
    s.SetParityBit(none);
    EXPECT_FALSE(s.ParityCheck());
    s.SetTrmTimeOut(-1);
    EXPECT_EQ(s.TrmTimeOut(), 0);
    // The receive buffer still holds 4096 from above, so 100000 is cut to that.
    s.SetDataSize(100000);
    EXPECT_EQ(s.DataSize(), s.BufSizeRec());
    // 300 ms plus the wire time: 2500 bytes of 10 bits at 9600 baud take 2605 ms.
    s.SetBaudrate(9600);
    s.SetTrmTimeOut(300);
    // 2500 * 10 / 9600 is 2.60417 s, and the part of a millisecond counts as a whole one: 2604.17
    // becomes 2605.
    EXPECT_EQ(s.WriteLimitMs(2500), 300 + 2605);
}

TEST(SerialConfig, TextRoundTripAndRefusals)
{
    TSerial s;
    s.SetBaudrate(19200);
    s.SetDataBits(db_7);
    s.SetParityBit(even);
    s.SetStopBits(sb_2);
    s.SetHandshakeXOnXOff(true);
    s.SetTrmTimeOut(300);
    s.SetRecTimeOut(500);
    const TSerialConfig c = s.GetConfig();
    const QString text = TSerial::ConfigToStr(c);
    // The text has a fixed length and fixed columns: the marker at 0, the baud rate at 7 padded to
    // six digits, the check number in the last three places. The edits further down rely on these
    // offsets.
    ASSERT_EQ(text.size(), 95);
    EXPECT_TRUE(text.startsWith(u"RRS1"));
    EXPECT_EQ(text.mid(7, 6), u"019200");
    EXPECT_EQ(text.mid(13, 3), u"322");
    const TSerialConfig back = s.StrToConfig(text);
    EXPECT_TRUE(back.Valid);
    EXPECT_EQ(back.Baudrate, 19200);
    EXPECT_EQ(back.DataBits, db_7);
    EXPECT_EQ(back.ParityBit, even);
    EXPECT_EQ(back.StopBits, sb_2);
    EXPECT_TRUE(back.HandshakeXOnXOff);
    EXPECT_EQ(back.TrmTimeOut, 300);
    EXPECT_EQ(back.RecTimeOut, 500);
    EXPECT_EQ(TSerial::ConfigToStr(TSerialConfig{}), QString());

    QString badCheck = text;
    // Index 94 is the last digit of the check number. A 0 becomes 1 and any other digit becomes 0,
    // so the digit is sure to change.
    badCheck[94] = badCheck[94] == u'0' ? u'1' : u'0';
    QString badMarker = text;
    badMarker[3] = u'2';
    // A baud group of 000040 with a matching check number.
    QString slow = text;
    slow.replace(7, 6, QStringLiteral("000040"));
    // The check number is the XOR of the first 92 characters, written as three decimal digits. It
    // is worked out anew so that the text is refused for its rate of 40, which is below the
    // minimum of 50, and not for a wrong check number.
    quint8 x = 0;
    for (int i = 0; i < 92; ++i)
        x ^= quint8(slow.at(i).unicode());
    slow.replace(92, 3, QString::number(x).rightJustified(3, u'0'));
    for (const QString &t : {badCheck, badMarker, slow, QStringLiteral("RRS1")})
        EXPECT_FALSE(s.StrToConfig(t).Valid) << t.toStdString();

    // A config marked invalid is ignored as a whole: its 1200 baud must not replace the 19200 set
    // above.
    TSerialConfig invalid = c;
    invalid.Valid = false;
    invalid.Baudrate = 1200;
    s.SetConfig(invalid);
    EXPECT_EQ(s.Baudrate(), 19200);
}

TEST_F(SerialTest, PortRuleAndOpenRefusals)
{
    TSerial s;
    s.SetCOMPort(3);
    EXPECT_EQ(s.COMPort(), 3);
    // An unknown number leaves the old port in place, but 0 is accepted and means no port, so
    // opening then fails.
    s.SetCOMPort(7); // not present
    EXPECT_EQ(s.COMPort(), 3);
    s.SetCOMPort(0);
    EXPECT_EQ(s.COMPort(), 0);
    EXPECT_FALSE(s.OpenComm());
    s.SetCOMPort(3);
    ASSERT_TRUE(s.OpenComm()) << s.LastError().toStdString();
    EXPECT_FALSE(s.OpenComm()); // already open
    EXPECT_TRUE(s.Active());
    // Ports() is indexed by position, not by port number, hence Port2Index. The owner is entered
    // on opening and cleared on closing.
    EXPECT_EQ(COMManager().Ports().at(COMManager().Port2Index(3)).Owner, &s);
    // No handler is assigned, so there is no event to watch for and no thread is started.
    EXPECT_EQ(s.EventMask(), 0u);
    EXPECT_EQ(s.SerThread(), nullptr);
    s.CloseComm();
    EXPECT_FALSE(s.Active());
    EXPECT_EQ(COMManager().Ports().at(COMManager().Port2Index(3)).Owner, nullptr);
    EXPECT_EQ(s.TransmittText("x"), 0);
    EXPECT_FALSE(s.Purge(true, true, true, true));
}

// One row of the table: the settings handed to TSerial, with the speed constant that termios
// should report for the baud rate.
struct LineCase
{
    qint32 baud;
    speed_t speed;
    TDataBits data;
    tcflag_t csize;
    TParityBit parity;
    TStopBits stop;
    bool rtscts, xonxoff;
};

class SerialLineTest : public SerialTest, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(SerialLineTest, TerminalGetsTheSettings)
{
    const LineCase &c = GetParam();
    TSerial s;
    s.SetCOMPort(3);
    s.SetBaudrate(c.baud);
    s.SetDataBits(c.data);
    s.SetParityBit(c.parity);
    s.SetStopBits(c.stop);
    s.SetHandshakeRtsCts(c.rtscts);
    s.SetHandshakeXOnXOff(c.xonxoff);
    s.SetXOnChar(0x11);
    s.SetXOffChar(0x13);
    // The settings are all made before opening; the terminal is then read back through the
    // component's own descriptor.
    ASSERT_TRUE(s.OpenComm()) << s.LastError().toStdString();
    termios t{};
    ASSERT_EQ(tcgetattr(s.Descriptor(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    // A Linux pseudo-terminal forces eight data bits without a parity bit (CSIZE, PARENB); the kind of parity
    // and its check stay visible.
    (void)c.csize;
    // CMSPAR turns odd and even into mark and space. So mark sets both flags, space only CMSPAR,
    // odd only PARODD, and even neither.
    EXPECT_EQ(bool(t.c_cflag & CMSPAR), c.parity == mark || c.parity == space);
    EXPECT_EQ(bool(t.c_cflag & PARODD), c.parity == odd || c.parity == mark);
    EXPECT_EQ(bool(t.c_iflag & INPCK), c.parity != none);
    // termios has a single flag for more than one stop bit, so both sb_15 and sb_2 must set it.
    EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.stop != sb_1);
    EXPECT_EQ(bool(t.c_cflag & CRTSCTS), c.rtscts);
    EXPECT_EQ(bool(t.c_iflag & IXON), c.xonxoff);
    EXPECT_EQ(bool(t.c_iflag & IXOFF), c.xonxoff);
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
}

INSTANTIATE_TEST_SUITE_P(Lines, SerialLineTest,
                         ::testing::Values(LineCase{9600, B9600, db_8, CS8, none, sb_1, false, false},
                                           LineCase{19200, B19200, db_7, CS7, even, sb_2, true, false},
                                           LineCase{115200, B115200, db_6, CS6, odd, sb_1, false, true},
                                           LineCase{57600, B57600, db_8, CS8, mark, sb_1, false, false},
                                           LineCase{4800, B4800, db_5, CS5, space, sb_15, false, false}));

TEST_F(SerialTest, AnOddBaudRateIsSetAsItStands)
{
    TSerial s;
    s.SetCOMPort(3);
    // 56195 has no B constant, so cfgetospeed can't be used to check it as in the line test.
    s.SetBaudrate(56000);
    ASSERT_EQ(s.Baudrate(), 56195);
    ASSERT_TRUE(s.OpenComm()) << s.LastError().toStdString();
    // The kernel's own record with the speed as a number (struct termios2 of the Linux headers).
    struct
    {
        // The layout must match the kernel's byte for byte: 16 bytes of flags, 20 of characters
        // and 8 of speeds make 44. _IOR puts this size into the request number, so a changed field
        // would give a different request.
        tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
        cc_t c_line;
        cc_t c_cc[19];
        speed_t c_ispeed, c_ospeed;
    } t{};
    ASSERT_EQ(ioctl(s.Descriptor(), _IOR('T', 0x2A, decltype(t)), &t), 0);
    EXPECT_EQ(t.c_ospeed, 56195u);
}

TEST_F(SerialTest, SettingsLinuxCannotHoldLeaveThePortClosed)
{
    // termios starts at five data bits, and with eight data bits its stop flag means two stop
    // bits, not one and a half. The setters take these values; it is OpenComm that refuses them
    // and leaves an error text.
    for (auto [data, stop] : {std::pair{db_4, sb_1}, std::pair{db_8, sb_15}}) {
        TSerial s;
        s.SetCOMPort(3);
        s.SetDataBits(data);
        s.SetStopBits(stop);
        EXPECT_FALSE(s.OpenComm());
        EXPECT_FALSE(s.Active());
        EXPECT_FALSE(s.LastError().isEmpty());
    }
}

TEST_F(SerialTest, BytesReachTheOtherSide)
{
    TSerial s;
    s.SetCOMPort(3);
    s.SetBaudrate(9600);
    s.SetTrmTimeOut(300);
    s.SetRecTimeOut(500);
    ASSERT_TRUE(s.OpenComm());
    // The literal is split because the e would otherwise be read as a further hex digit of \xDF.
    // The length is given since the data contains a zero byte. Line ends, zero and 0xFF must
    // arrive unchanged, which output processing in the terminal could spoil.
    QByteArray bytes("\x1B\x40Gr\xFC\xDF"
                     "e\r\n\x00\xFF",
                     11);
    EXPECT_EQ(s.TransmittText(bytes), bytes.size());
    EXPECT_TRUE(s.LastError().isEmpty());
    EXPECT_EQ(pair->readB(bytes.size()), bytes);
}

TEST_F(SerialTest, EventsRunOnlyWhenAssigned)
{
    TSerial s;
    s.SetCOMPort(3);
    s.SetSyncEventHandling(true);
    int rx = 0;
    // Assigned before opening, since the event mask and the thread are checked right after it.
    s.OnRxChar = [&](QObject *) { ++rx; };
    ASSERT_TRUE(s.OpenComm());
    EXPECT_EQ(s.EventMask(), serial_event::EV_RXCHAR);
    ASSERT_NE(s.SerThread(), nullptr);
    // Bytes written at side B arrive at our side and raise the event on this thread.
    test::PtyPair &p = *pair;
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test program;
    // O_NONBLOCK keeps the open and the write from hanging.
    const int fdB = ::open(QFile::encodeName(p.nodeB()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fdB, 0);
    ASSERT_EQ(::write(fdB, "ok\r", 3), 3);
    ::close(fdB);
    QElapsedTimer t;
    t.start();
    // The handler needs this thread's event loop to run, so the wait must process events; it gives
    // up after 3 s.
    while (rx == 0 && t.elapsed() < 3000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_GT(rx, 0);
    s.SetRecTimeOut(500);
    char buf[3];
    // The handler only counts, so the three bytes must still be there to read after the event.
    EXPECT_EQ(s.ReceiveData(buf, 3), 3);
    EXPECT_EQ(QByteArray(buf, 3), QByteArray("ok\r"));
    // Closed by hand because the handler refers to rx, which is destroyed before s.
    s.CloseComm();
    EXPECT_EQ(s.SerThread(), nullptr);
}

TEST_F(SerialTest, AVanishedPortIsClosedWithItsDescriptor)
{
    TSerial s;
    s.SetCOMPort(3);
    int removedEvents = 0, managerRemoved = 0;
    s.OnCOMRemoved = [&](QObject *) { ++removedEvents; };
    COMManager().OnPortRemoved = [&](QObject *) { ++managerRemoved; };
    ASSERT_TRUE(s.OpenComm());
    // The number is kept so that fcntl can ask the system about it after the component has let go
    // of it.
    const int fd = s.Descriptor();
    ASSERT_GE(fd, 0);
    pair->kill();
    COMManager().DeviceChange();
    // Cleared before the checks because the handler refers to a local of this test and the manager
    // lives on.
    COMManager().OnPortRemoved = nullptr;
    EXPECT_EQ(managerRemoved, 1);
    EXPECT_EQ(removedEvents, 1);
    EXPECT_FALSE(s.Active());
    EXPECT_FALSE(COMManager().PortExists(3));
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // the descriptor is closed too
    EXPECT_EQ(s.TransmittText("lost"), 0);
    EXPECT_FALSE(s.OpenComm()); // the node is gone
}

TEST_F(SerialTest, ArrivalRunsTheHandlerAndTheFeedbackChainOnce)
{
    int added = 0, fed = 0, failing = 0;
    // The address is the key of a callback, not the value, so both can be 0. They must exist until
    // they are unregistered.
    const int idA = 0, idB = 0;
    COMManager().RegisterFeedback(&idA, [&] { ++fed; });
    // Adds 100 so that a second entry would show up in the sum: two rounds would then give 202,
    // not 2.
    COMManager().RegisterFeedback(&idA, [&] { fed += 100; }); // the same callback again: not added
    COMManager().RegisterFeedback(&idB, [&] {
        ++failing;
        throw std::runtime_error("feedback fails");
    });
    COMManager().OnPortAdded = [&](QObject *) {
        ++added;
        throw std::runtime_error("handler fails");
    };
    test::PtyPair second(dir.path(), QStringLiteral("two"));
    // Port 3 stays in the new map, so port 5 is the only change the manager can find.
    test::writePortMap(dir.filePath(QStringLiteral("ports.ini")), {{3, pair->nodeA()}, {5, second.nodeA()}});
    COMManager().DeviceChange();
    EXPECT_TRUE(COMManager().PortExists(5));
    EXPECT_EQ(added, 1);
    EXPECT_FALSE(COMManager().OnPortAdded); // a failing handler is removed
    // The chain ran twice (the probe, then the change) and each failing round kept the chain registered.
    EXPECT_EQ(fed, 2);
    EXPECT_EQ(failing, 2);
    COMManager().DeviceChange(); // nothing changed: no round
    EXPECT_EQ(fed, 2);
    // The callbacks refer to locals of this test and have to be gone before it ends.
    COMManager().UnregisterFeedback(&idA);
    COMManager().UnregisterFeedback(&idB);
}

TEST(SerialStalled, AWriteThatCannotGetOutIsReportedShort)
{
    QTemporaryDir dir;
    test::StalledPty pty;
    test::writePortMap(dir.filePath(QStringLiteral("ports.ini")), {{4, pty.slave()}});
    COMManager().RecheckPorts();
    ASSERT_TRUE(COMManager().PortExists(4));
    TSerial s;
    s.SetCOMPort(4);
    // A high rate keeps the limit short: 300000 bytes take about 3.3 s here, but more than five
    // minutes at 9600 baud.
    s.SetBaudrate(921600);
    s.SetTrmTimeOut(50);
    ASSERT_TRUE(s.OpenComm()) << s.LastError().toStdString();
    const QByteArray big(300000, 'x');
    QElapsedTimer t;
    t.start();
    const qint64 sent = s.TransmittText(big);
    const qint64 took = t.elapsed();
    EXPECT_LT(sent, big.size());
    EXPECT_FALSE(s.LastError().isEmpty());
    // The write has to give up by itself at its limit of about 3.3 s; the extra second allows for
    // a slow machine.
    EXPECT_LE(took, s.WriteLimitMs(big.size()) + 1000);
    s.CloseComm();
    COMManager().RecheckPorts();
}

} // namespace
