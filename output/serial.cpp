/*
 * Keeps a list of numbered COM ports whose device nodes exist, and drives one such port through
 * QSerialPort plus direct termios and ioctl calls. The manager probes the nodes, polls for changes
 * on a timer and remembers which open object owns each port. A port object reports itself through
 * AssignCOM after each change of its active state, and the manager calls COMRemoved on the owner
 * when a node disappears. Opening applies the line settings first and only then marks the port
 * active and starts event delivery; closing stops event delivery before the descriptor goes away.
 */
#include "output/serial.h"

#include "core/portmap.h"
#include "output/outputlog.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kivo {

// ---- TCOMManager ------------------------------------------------------------------------------------------------

TCOMManager::TCOMManager()
{
    FWatch.callOnTimeout(this, [this] { DeviceChange(); });
}

TCOMManager::~TCOMManager() = default;

QString TCOMManager::PortDevice(qint32 Port)
{
    if (Port < 1 || Port > 99)
        return QString();
    // The namespace is spelled out because the member of the same name hides the free function.
    return kivo::PortDevice(QStringLiteral("COM%1").arg(Port));
}

// Looks only for the node and does not open it, so a port that is in use still counts as present.
bool TCOMManager::Probe(qint32 Port)
{
    const QString node = PortDevice(Port);
    return !node.isEmpty() && QFileInfo::exists(node);
}

void TCOMManager::CallFeedback()
{
    // A failing callback ends the round; the chain stays registered.
    try {
        // The round runs over a copy, so a callback may register or unregister entries without
        // upsetting the loop. An entry removed during the round is still called from the copy.
        const QList<TFeedback> chain = Feedback;
        for (const TFeedback &f : chain)
            if (f.Proc)
                f.Proc();
    } catch (const std::exception &e) {
        qCWarning(lcSerial) << "port feedback failed:" << e.what();
    } catch (...) {
        qCWarning(lcSerial) << "port feedback failed";
    }
}

// Extends the scan rather than repeating it: after CheckPorts(8), CheckPorts(12) probes only 9 to
// 12, which keeps FPorts in ascending order without duplicates. A smaller or equal number probes
// nothing, but the feedback still runs.
void TCOMManager::CheckPorts(qint32 ToPort)
{
    if (ToPort > 99)
        ToPort = 99;
    for (qint32 p = FCheckedPorts + 1; p <= ToPort; ++p)
        if (Probe(p))
            FPorts.append({p, nullptr});
    if (ToPort > FCheckedPorts)
        FCheckedPorts = ToPort;
    CallFeedback();
}

// Rebuilds the list from port 1 up to the old limit, then carries the owners over by port number,
// since indexes may have shifted. Returns true if the set of ports changed.
bool TCOMManager::RecheckPorts()
{
    const QList<TPortEntry> old = FPorts;
    const qint32 upTo = FCheckedPorts;
    FPorts.clear();
    FCheckedPorts = 0;
    CheckPorts(upTo);
    bool gone = false;
    for (const TPortEntry &o : old) {
        const int i = Port2Index(o.Port);
        if (i >= 0) {
            FPorts[i].Owner = o.Owner;
        } else {
            // The owner is told through the old copy, as its port no longer has an entry in
            // FPorts.
            gone = true;
            if (o.Owner)
                o.Owner->COMRemoved();
        }
    }
    // Sizes alone would miss a swap: going from ports 1 and 3 to 1 and 4 keeps the size at 2, but
    // port 3 sets gone. If nothing is gone, a new port must show up as a larger size.
    return gone || old.size() != FPorts.size();
}

bool TCOMManager::PortExists(qint32 Port) const
{
    return Port2Index(Port) >= 0;
}

// The index holds only until the list is next rebuilt; -1 means the port is not listed.
int TCOMManager::Port2Index(qint32 Port) const
{
    for (int i = 0; i < FPorts.size(); ++i)
        if (FPorts.at(i).Port == Port)
            return i;
    return -1;
}

// One entry per Id: a second registration under the same Id is ignored and the first callback
// stays. To replace a callback, unregister it first.
void TCOMManager::RegisterFeedback(const void *Id, TFeedbackProc Proc)
{
    for (const TFeedback &f : std::as_const(Feedback))
        if (f.Id == Id)
            return;
    Feedback.append({Id, std::move(Proc)});
}

void TCOMManager::UnregisterFeedback(const void *Id)
{
    for (int i = 0; i < Feedback.size(); ++i)
        if (Feedback.at(i).Id == Id) {
            Feedback.removeAt(i);
            return;
        }
}

// Reads the state from the instance, so callers must update FActive before calling. An inactive
// instance clears the owner, and a port that is not listed is ignored.
void TCOMManager::AssignCOM(TCustomSerial *Instance)
{
    if (!Instance)
        return;
    const int i = Port2Index(Instance->COMPort());
    if (i >= 0)
        FPorts[i].Owner = Instance->Active() ? Instance : nullptr;
}

void TCOMManager::StartWatching(int IntervalMs)
{
    FWatch.start(IntervalMs);
}

void TCOMManager::StopWatching()
{
    FWatch.stop();
}

// A present port missing from the list settles it at once. Otherwise only known ports were
// counted, so a lower count means one has gone: with 1 and 3 listed and only 1 present, 1 differs
// from 2.
bool TCOMManager::PortsChanged() const
{
    qsizetype present = 0;
    for (qint32 p = 1; p <= FCheckedPorts; ++p) {
        if (!Probe(p))
            continue;
        if (!PortExists(p))
            return true;
        ++present;
    }
    return present != FPorts.size();
}

void TCOMManager::DeviceChange()
{
    // What a device notice would say: only a change of the present ports counts.
    if (!PortsChanged())
        return;
    const qsizetype before = FPorts.size();
    if (!RecheckPorts())
        return;
    // Only a net gain counts as arrival. If one port goes while another comes, the size stays
    // equal and the removal handler is chosen.
    const bool arrival = FPorts.size() > before;
    // Bound by reference, so that clearing it after an exception clears the member itself and the
    // next change does not call it again.
    TNotifyEvent &handler = arrival ? OnPortAdded : OnPortRemoved;
    if (handler) {
        try {
            handler(this);
        } catch (...) {
            qCWarning(lcSerial) << "port change handler failed; it is removed";
            handler = nullptr;
        }
    }
    CallFeedback();
}

TCOMManager &COMManager()
{
    // Created on first use and not deleted, so port objects destroyed late during program exit can
    // still report to it from their destructors.
    static TCOMManager *manager = [] {
        auto *m = new TCOMManager;
        // Only ports 1 to 8 are listed at the start. SetCOMPort refuses a higher number until
        // CheckPorts has been called with a larger limit and found the node.
        m->CheckPorts(8);
        // Arrival and removal are noticed on the event loop of the thread that made the manager.
        m->StartWatching();
        return m;
    }();
    return *manager;
}

// ---- TCustomSerial ----------------------------------------------------------------------------------------------

TCustomSerial::TCustomSerial(QObject *AOwner) : QObject(AOwner), FPort(std::make_unique<QSerialPort>())
{
    const QList<TCOMManager::TPortEntry> &ports = COMManager().Ports();
    // Without any listed port the number is 0, which OpenComm refuses.
    FCOMPort = ports.isEmpty() ? 0 : ports.first().Port;
}

TCustomSerial::~TCustomSerial()
{
    if (FActive) {
        FPort->close();
        // Cleared before AssignCOM, which then drops the owner pointer; otherwise the manager
        // would keep a pointer to a destroyed object.
        FActive = false;
        COMManager().AssignCOM(this);
    }
}

// 0 selects no port. A number that is not listed is ignored and the previous choice stays.
void TCustomSerial::SetCOMPort(qint32 Value)
{
    if (Value == 0 || COMManager().PortExists(Value))
        FCOMPort = Value;
}

void TCustomSerial::PortByIndex(int Index)
{
    const QList<TCOMManager::TPortEntry> &ports = COMManager().Ports();
    if (Index >= 0 && Index < ports.size())
        SetCOMPort(ports.at(Index).Port);
}

QString TCustomSerial::SerHandle() const
{
    return FActive ? FPort->portName() : QString();
}

int TCustomSerial::Descriptor() const
{
    return FActive ? int(FPort->handle()) : -1;
}

void TCustomSerial::COMRemoved()
{
    // The device is gone: the descriptor is closed as well, so the node can come back under the same name.
    FPort->close();
    FActive = false;
    COMManager().AssignCOM(this);
    // Called last, so the handler finds the port closed and inactive.
    if (OnCOMRemoved)
        OnCOMRemoved(this);
}

// ---- TSerial: settings ------------------------------------------------------------------------------------------

TSerial::TSerial(QObject *AOwner) : TCustomSerial(AOwner)
{
    // A device that fails under an open port (unplugged, peer gone) counts as removed.
    connect(FPort.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // The FActive test leaves failures during opening to OpenComm, which reports them itself.
        if (e == QSerialPort::ResourceError && FActive) {
            qCWarning(lcSerial) << "port" << FCOMPort << "failed:" << FPort->errorString();
            COMRemoved();
        }
    });
}

TSerial::~TSerial()
{
    // Must happen here and not in the base destructor, because the event thread and the connection
    // belong to this class. The base destructor then finds the port inactive and has nothing to
    // do.
    CloseComm();
}

void TSerial::SetBaudrate(qint32 Value)
{
    if (Value <= 0) {
        FBaudrate = 50;
        return;
    }
    // Above this value the inner division below would give 0 and the outer one would divide by
    // zero.
    if (Value > 9216000) {
        FBaudrate = 921600;
        return;
    }
    // Rounds to a rate that divides 9216000 by a whole number: 115200 gives 80 and stays 115200,
    // while 100000 gives 92 and becomes 100173.
    qint32 v = 9216000 / (9216000 / Value);
    FBaudrate = qBound(50, v, 921600);
}

void TSerial::SetParityBit(TParityBit Value)
{
    FParityBit = Value;
    FParityCheck = Value != none;
}

void TSerial::SetBufSizeTrm(qint32 Value)
{
    FBufSizeTrm = Value < 4096 ? 4096 : Value;
}

void TSerial::SetBufSizeRec(qint32 Value)
{
    FBufSizeRec = Value < 4096 ? 4096 : Value;
    // A smaller buffer pulls the limits down with it, keeping FXOnLimit < FXOffLimit <=
    // FBufSizeRec. The off limit goes first because the on limit is measured against it.
    if (FXOffLimit > FBufSizeRec)
        FXOffLimit = FBufSizeRec;
    if (FXOnLimit > FXOffLimit - 1)
        FXOnLimit = FXOffLimit - 1;
}

void TSerial::SetXOffLimit(qint32 Value)
{
    if (Value <= FXOnLimit)
        Value = FXOnLimit + 1;
    FXOffLimit = Value > FBufSizeRec ? FBufSizeRec : Value;
}

void TSerial::SetXOnLimit(qint32 Value)
{
    if (Value >= FXOffLimit)
        Value = FXOffLimit - 1;
    FXOnLimit = Value < 0 ? 0 : Value;
}

void TSerial::SetDataSize(qint32 Value)
{
    FDataSize = qBound(0, Value, FBufSizeRec);
}

void TSerial::SetActive(bool Value)
{
    if (Value && !FActive)
        OpenComm();
    else if (!Value && FActive)
        CloseComm();
}

// Builds the mask from the handlers that are set; OnRxChar and OnData share one bit. A result of 0
// means OpenComm starts no event thread.
quint32 TSerial::EventMask() const
{
    using namespace serial_event;
    quint32 m = 0;
    if (OnBreak)
        m |= EV_BREAK;
    if (OnCts)
        m |= EV_CTS;
    if (OnDsr)
        m |= EV_DSR;
    if (OnError)
        m |= EV_ERR;
    if (OnRing)
        m |= EV_RING;
    if (OnDcd)
        m |= EV_RLSD;
    if (OnRxChar || OnData)
        m |= EV_RXCHAR;
    if (OnEventChar)
        m |= EV_RXFLAG;
    if (OnTxEmpty)
        m |= EV_TXEMPTY;
    return m;
}

qint64 TSerial::WriteLimitMs(qint64 Size) const
{
    // One start bit, the data bits, the parity bit and the stop bits (1.5 counted as 2) per byte.
    const int bits = 1 + (int(FDataBits) + 4) + (FParityBit == none ? 0 : 1) + (FStopBits == sb_1 ? 1 : 2);
    // Rounded up to whole milliseconds. With 8 data bits, no parity and one stop bit a byte takes
    // 10 bits, so 100 bytes at 9600 baud give 105 ms, added to the configured timeout or to 5000
    // ms if none is set.
    const qint64 wireMs = (Size * bits * 1000 + FBaudrate - 1) / FBaudrate;
    return (FTrmTimeOut > 0 ? FTrmTimeOut : 5000) + wireMs;
}

// ---- TSerial: open and close -------------------------------------------------------------------------------------

bool TSerial::ApplyLineSettings()
{
    QSerialPort &p = *FPort;
    if (!p.setBaudRate(FBaudrate))
        return false;
    // Linux knows five to eight data bits. Data bits and parity are set with the terminal settings
    // (ApplyTermiosExtras): Qt reads them back and refuses them on a device that keeps its own, such as a
    // pseudo-terminal.
    if (FDataBits == db_4)
        return false;
    // One and a half stop bits exist only with five data bits; ApplyTermiosExtras sets them.
    if (FStopBits == sb_15 && FDataBits != db_5)
        return false;
    if (!p.setStopBits(FStopBits == sb_1 ? QSerialPort::OneStop : QSerialPort::TwoStop))
        return false;
    // Qt takes a single flow control mode. RTS/CTS wins here, and ApplyTermiosExtras adds XON/XOFF
    // when both are wanted.
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (FHandshakeRtsCts)
        flow = QSerialPort::HardwareControl;
    else if (FHandshakeXOnXOff)
        flow = QSerialPort::SoftwareControl;
    if (!p.setFlowControl(flow))
        return false;
    // Comes last because it reads the terminal settings as Qt left them and changes only its own
    // parts. It needs an open descriptor.
    return ApplyTermiosExtras();
}

bool TSerial::ApplyTermiosExtras()
{
    // What Qt SerialPort has no setting for.
    const int fd = int(FPort->handle());
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    if (FHandshakeRtsCts && FHandshakeXOnXOff)
        t.c_iflag |= IXON | IXOFF; // both handshakes at once
    t.c_cc[VSTART] = cc_t(FXOnChar);
    t.c_cc[VSTOP] = cc_t(FXOffChar);
    static const tcflag_t sizes[] = {CS5, CS5, CS6, CS7, CS8};
    // FDataBits counts from four data bits, so it serves as the index: 4 selects CS8. Index 0 is
    // only a filler, since ApplyLineSettings has already refused four data bits.
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE)) | sizes[FDataBits];
    t.c_cflag &= ~tcflag_t(PARENB | PARODD | CMSPAR);
    switch (FParityBit) {
    case none:
        break;
    case odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case even:
        t.c_cflag |= PARENB;
        break;
    // CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without it always 0
    // (space).
    case mark:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case space:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (FParityCheck && FParityBit != none)
        t.c_iflag |= INPCK;
    else
        t.c_iflag &= ~tcflag_t(INPCK);
    // A byte with a parity or framing error reads as NUL (the error character's place) or is dropped.
    t.c_iflag &= ~tcflag_t(IGNPAR | PARMRK);
    if (!FUseErrorChar && FParityCheck)
        t.c_iflag |= IGNPAR;
    if (FContinueOnXOff)
        t.c_iflag |= IXANY;
    else
        t.c_iflag &= ~tcflag_t(IXANY);
    if (FStopBits == sb_15)
        t.c_cflag |= CSTOPB; // with five data bits the UART sends one and a half stop bits
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

bool TSerial::OpenComm()
{
    FLastError.clear();
    if (FActive || FCOMPort <= 0)
        return false;
    const QString node = TCOMManager::PortDevice(FCOMPort);
    FPort->setPortName(node);
    if (!FPort->open(QIODevice::ReadWrite)) {
        FLastError = QStringLiteral("COM%1 (%2): %3").arg(FCOMPort).arg(node, FPort->errorString());
        qCWarning(lcSerial) << "open failed:" << FLastError;
        if (OnError)
            OnError(this);
        return false;
    }
    // Limits Qt's own buffer; once it is full, further bytes wait in the driver, which is why
    // BufRec adds up both places.
    FPort->setReadBufferSize(FBufSizeRec);
    bool ok = ApplyLineSettings();
    if (ok) {
        // Line levels: handshake lines belong to the flow control; otherwise they follow the settings.
        if (!FHandshakeDtrDsr)
            FPort->setDataTerminalReady(FDTRActive);
        else
            FPort->setDataTerminalReady(true);
        if (!FHandshakeRtsCts)
            FPort->setRequestToSend(FRTSActive);
        // The results of the line calls above are not checked, so an error left by a device
        // without these lines is cleared here and not mistaken for a later one.
        FPort->clearError();
    }
    if (!ok) {
        FLastError = QStringLiteral("COM%1: Die Schnittstelleneinstellungen %2 werden nicht unterstützt")
                         .arg(FCOMPort)
                         .arg(QStringLiteral("%1 Baud, %2 Datenbits, Parität %3, Stoppbits %4")
                                  .arg(FBaudrate)
                                  .arg(int(FDataBits) + 4)
                                  .arg(int(FParityBit))
                                  .arg(int(FStopBits)));
        qCWarning(lcSerial) << FLastError;
        FPort->close();
        return false;
    }
    // Set only once the settings are accepted, so until then the error handler does not treat a
    // failure as a removed device.
    FActive = true;
    // Taken once per opening, from the handlers assigned by then.
    const quint32 mask = EventMask();
    if (mask & serial_event::EV_RXCHAR)
        FRxConnection =
            connect(FPort.get(), &QIODevice::readyRead, this, [this] { DispatchEvents(serial_event::EV_RXCHAR); });
    if (mask != 0) {
        FSerThread = std::make_unique<TSerThread>(this, int(FPort->handle()), mask);
        FSerThread->start(FThreadPriority);
    }
    COMManager().AssignCOM(this);
    return true;
}

// Must run before the port is closed: the thread was given the raw descriptor and must not go on
// using it after that.
void TSerial::ForgetPort()
{
    disconnect(FRxConnection);
    if (FSerThread) {
        FSerThread->Stop();
        FSerThread.reset();
    }
}

void TSerial::CloseComm()
{
    if (!FActive)
        return;
    ForgetPort();
    FPort->close();
    FActive = false;
    COMManager().AssignCOM(this);
}

// Adds the stop of event delivery ahead of the base version, which closes the descriptor.
void TSerial::COMRemoved()
{
    ForgetPort();
    TCustomSerial::COMRemoved();
}

// Abort and clear have the same effect here: either one discards the buffers of its direction.
// With no flag set, nothing is done and the result is true.
bool TSerial::Purge(bool TxAbort, bool RxAbort, bool TxClear, bool RxClear)
{
    if (!FActive)
        return false;
    QSerialPort::Directions d;
    if (TxAbort || TxClear)
        d |= QSerialPort::Output;
    if (RxAbort || RxClear)
        d |= QSerialPort::Input;
    return d == QSerialPort::Directions() || FPort->clear(d);
}

// ---- TSerial: transfers ------------------------------------------------------------------------------------------

qint64 TSerial::TransmittData(const char *Data, qint64 Size)
{
    FLastError.clear();
    if (!FActive || Size <= 0)
        return 0;
    QDeadlineTimer deadline(WriteLimitMs(Size));
    const qint64 queued = FPort->write(Data, Size);
    if (queued < 0) {
        FLastError = QStringLiteral("COM%1: Schreibfehler (%2)").arg(FCOMPort).arg(FPort->errorString());
        return 0;
    }
    if (!FSyncWait)
        return queued;
    // FActive is tested again on each pass because waiting can raise an error that ends in
    // COMRemoved, which closes the port in the middle of this call.
    while (FActive && FPort->bytesToWrite() > 0 && !deadline.hasExpired())
        if (!FPort->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    // The bytes have left our buffer; wait until the driver's output queue is empty too.
    int pending = 0;
    while (FActive && FPort->bytesToWrite() == 0 && ioctl(int(FPort->handle()), TIOCOUTQ, &pending) == 0 &&
           pending > 0 && !deadline.hasExpired())
        QThread::usleep(500);
    // Of 1000 bytes with 200 still in the driver's queue, 800 count as sent. If the port was lost,
    // all of them count as unsent.
    const qint64 left = FActive ? FPort->bytesToWrite() + pending : Size;
    if (left > 0 || !FActive) {
        // Cut off: what is still waiting is discarded, so no stale part reaches the device later.
        if (FActive)
            FPort->clear(QSerialPort::Output);
        // The queue may also hold bytes from an earlier call, so left can exceed Size; the lower
        // bound keeps the result from going negative.
        const qint64 sent = qMax<qint64>(0, Size - left);
        FLastError = QStringLiteral("COM%1: Nur %2 von %3 Bytes gesendet (Zeitlimit %4 ms)")
                         .arg(FCOMPort)
                         .arg(sent)
                         .arg(Size)
                         .arg(WriteLimitMs(Size));
        qCWarning(lcSerial) << FLastError;
        return sent;
    }
    return Size;
}

qint64 TSerial::TransmittText(const QByteArray &Text)
{
    return TransmittData(Text.constData(), Text.size());
}

// With FSyncWait it collects until Size bytes are there or FRecTimeOut has passed; otherwise it
// makes a single read of what is waiting. Either way the result may be less than Size, and bytes
// read before an error or timeout are still returned.
qint64 TSerial::ReceiveData(char *Buffer, qint64 Size)
{
    if (!FActive || Size <= 0)
        return 0;
    const qint64 want = FSyncWait ? Size : qMin(Size, BufRec());
    qint64 got = 0;
    QDeadlineTimer deadline(FRecTimeOut);
    while (got < want) {
        const qint64 n = FPort->read(Buffer + got, want - got);
        if (n < 0)
            break;
        got += n;
        // Tested after the read, so even a timeout of 0 delivers the bytes already buffered.
        if (got >= want || !FSyncWait || deadline.hasExpired())
            break;
        if (!FPort->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
    return got;
}

QByteArray TSerial::ReceiveText()
{
    if (!FActive)
        return QByteArray();
    // Lets Qt fetch bytes that the driver already holds, without waiting for more, so the call
    // does not depend on the event loop having run.
    FPort->waitForReadyRead(0);
    return FPort->readAll();
}

// Bytes not yet sent, in Qt's buffer and the driver's queue together.
qint64 TSerial::BufTrm() const
{
    if (!FActive)
        return 0;
    int n = 0;
    if (ioctl(int(FPort->handle()), TIOCOUTQ, &n) != 0)
        return 0;
    return FPort->bytesToWrite() + n;
}

qint64 TSerial::BufRec() const
{
    if (!FActive)
        return 0;
    int n = 0;
    // If the driver cannot be asked, the bytes in Qt's buffer still count.
    if (ioctl(int(FPort->handle()), FIONREAD, &n) != 0)
        n = 0;
    return FPort->bytesAvailable() + n;
}

// Checks only the handshake lines in use: with both handshakes on, CTS and DSR must both be set. A
// stop by XOFF is not considered.
bool TSerial::CanTransmitt() const
{
    if (!FActive)
        return false;
    if (!FHandshakeRtsCts && !FHandshakeDtrDsr)
        return true;
    const QSerialPort::PinoutSignals s = FPort->pinoutSignals();
    bool ok = true;
    if (FHandshakeRtsCts)
        ok = ok && s.testFlag(QSerialPort::ClearToSendSignal);
    if (FHandshakeDtrDsr)
        ok = ok && s.testFlag(QSerialPort::DataSetReadySignal);
    return ok;
}

} // namespace kivo
