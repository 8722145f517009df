#pragma once
// The till's serial-port component: the process-wide list of present COM ports (TCOMManager), the port component
// with its line settings, transfers and optional line events (TCustomSerial, TSerial) and the event dispatcher
// (TSerThread).
//
// Ports keep the names "COM1".."COM99" of the settings; the per-machine map (core/portmap.h) gives each its device
// node. A port counts as present when its node exists. The component sits on Qt SerialPort; termios serves only
// where Qt has no setting: the XON/XOFF characters, parity checking of received bytes, one and a half stop bits
// (five data bits with the two-stop flag, as the UART does it), and the output queue count that tells a write has
// left the driver.
//
// Usage (what the till does):
//     TSerial s;  s.SetCOMPort(3);  s.SetBaudrate(9600);  s.SetTrmTimeOut(300);  s.SetRecTimeOut(500);
//     if (s.OpenComm()) s.TransmittText(bytes);   // waits until every byte left, within a limit from the speed
//     s.CloseComm();
//
// Failures come back as results (false, a byte count below the size); LastError says why. Nothing throws.
// Arrival and removal of ports are noticed by polling the device nodes (TCOMManager::StartWatching).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QSerialPort;

namespace kivo {

enum TDataBits { db_4, db_5, db_6, db_7, db_8 };
enum TParityBit { none, odd, even, mark, space };
enum TStopBits { sb_1, sb_15, sb_2 };

struct TSerialConfig
{
    bool Valid = false;
    qint32 COMPort = 0;
    qint32 Baudrate = 9600;
    TDataBits DataBits = db_8;
    TParityBit ParityBit = none;
    TStopBits StopBits = sb_1;
    qint32 BufSizeTrm = 16384;
    qint32 BufSizeRec = 16384;
    bool HandshakeRtsCts = false;
    bool HandshakeDtrDsr = false;
    bool HandshakeXOnXOff = false;
    bool RTSActive = false;
    bool DTRActive = false;
    char XOnChar = 17;
    char XOffChar = 19;
    qint32 XOffLimit = 8192;
    qint32 XOnLimit = 512;
    char ErrorChar = '?';
    char EofChar = 26;
    char EventChar = 13;
    bool ContinueOnXOff = false;
    bool UseErrorChar = false;
    bool EliminateNullChar = false;
    bool AbortOnError = false;
    qint32 RecTimeOut = 0;
    qint32 TrmTimeOut = 0;
};

class TCustomSerial;
using TNotifyEvent = std::function<void(QObject *Sender)>;
using TFeedbackProc = std::function<void()>;

// The present COM ports, in ascending order, with the component that has each open.
class TCOMManager : public QObject
{
    Q_OBJECT
public:
    struct TPortEntry
    {
        qint32 Port = 0;
        TCustomSerial *Owner = nullptr;
    };

    TCOMManager();
    ~TCOMManager() override;

    // Probes ports CheckedPorts+1 .. ToPort (at most 99), appends the present ones, then calls the feedback chain.
    void CheckPorts(qint32 ToPort);
    // Probes 1 .. CheckedPorts again; owners of vanished ports get COMRemoved. True when the list changed.
    bool RecheckPorts();
    bool PortExists(qint32 Port) const;
    int Port2Index(qint32 Port) const;
    // Each callback once, told apart by the id the caller gives (the bound object is not compared).
    void RegisterFeedback(const void *Id, TFeedbackProc Proc);
    void UnregisterFeedback(const void *Id);
    // Records Instance as owner of its port's entry when it is active, no owner otherwise.
    void AssignCOM(TCustomSerial *Instance);

    qint32 CheckedPorts() const { return FCheckedPorts; }
    const QList<TPortEntry> &Ports() const { return FPorts; }

    TNotifyEvent OnPortAdded;
    TNotifyEvent OnPortRemoved;

    // Arrival and removal: the device nodes are looked at every IntervalMs on this thread's event loop (in place
    // of the system's device notices); a change runs what a device notice runs.
    void StartWatching(int IntervalMs = 1000);
    void StopWatching();
    // One round of the watch: when the present ports differ from the list, RecheckPorts, then OnPortAdded or
    // OnPortRemoved and the feedback chain.
    void DeviceChange();

    // The device node of a port number ("COMn" through the per-machine map).
    static QString PortDevice(qint32 Port);

private:
    void CallFeedback();
    bool PortsChanged() const;
    static bool Probe(qint32 Port);

    qint32 FCheckedPorts = 0;
    QList<TPortEntry> FPorts;
    struct TFeedback
    {
        const void *Id;
        TFeedbackProc Proc;
    };
    QList<TFeedback> Feedback;
    QTimer FWatch;
};

// The one manager of the process (made on first use: ports 1 to 8 probed, watched every second).
TCOMManager &COMManager();

class TSerThread;

class TCustomSerial : public QObject
{
    Q_OBJECT
public:
    explicit TCustomSerial(QObject *AOwner = nullptr);
    ~TCustomSerial() override;

    bool Active() const { return FActive; }
    qint32 COMPort() const { return FCOMPort; }
    // Accepts 0 or a port of the manager's list and ignores every other value.
    void SetCOMPort(qint32 Value);
    void PortByIndex(int Index);
    QThread::Priority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(QThread::Priority Value) { FThreadPriority = Value; }
    // The device node while open, else empty (stands in for the handle).
    QString SerHandle() const;
    // The open descriptor, -1 when closed.
    int Descriptor() const;

    TNotifyEvent OnCOMRemoved;

    // The manager found the open port gone: the port and its descriptor are closed, the events stop.
    virtual void COMRemoved();

protected:
    bool FActive = false;
    qint32 FCOMPort = 0;
    qint32 FBufSizeTrm = 16384;
    qint32 FBufSizeRec = 16384;
    QThread::Priority FThreadPriority = QThread::NormalPriority;
    std::unique_ptr<QSerialPort> FPort;
};

class TSerial : public TCustomSerial
{
    Q_OBJECT
public:
    explicit TSerial(QObject *AOwner = nullptr);
    ~TSerial() override;

    bool OpenComm();
    void CloseComm();
    void SetActive(bool Value);
    bool Purge(bool TxAbort, bool RxAbort, bool TxClear, bool RxClear);

    void SetConfig(const TSerialConfig &SerialConfig);
    TSerialConfig GetConfig() const;
    static QString ConfigToStr(const TSerialConfig &SerialConfig);
    TSerialConfig StrToConfig(const QString &CfgStr) const;

    // Transfers. Closed: nothing, 0 or the empty text. A write waits until every byte has left the driver, within
    // TrmTimeOut plus the wire time of the bytes at the set speed; what did not go out by then is discarded and
    // LastError tells so. Reads wait up to RecTimeOut when SyncWait is set.
    qint64 TransmittData(const char *Data, qint64 Size);
    qint64 TransmittText(const QByteArray &Text);
    qint64 ReceiveData(char *Buffer, qint64 Size);
    QByteArray ReceiveText();

    qint64 BufTrm() const;
    qint64 BufRec() const;
    bool CanTransmitt() const;
    const QString &LastError() const { return FLastError; }

    void COMRemoved() override;

    // ---- settings (setters store; a change takes effect at the next OpenComm) ------------------------------
    qint32 Baudrate() const { return FBaudrate; }
    void SetBaudrate(qint32 Value);
    TDataBits DataBits() const { return FDataBits; }
    void SetDataBits(TDataBits Value) { FDataBits = Value; }
    TParityBit ParityBit() const { return FParityBit; }
    void SetParityBit(TParityBit Value);
    TStopBits StopBits() const { return FStopBits; }
    void SetStopBits(TStopBits Value) { FStopBits = Value; }
    qint32 BufSizeTrm() const { return FBufSizeTrm; }
    void SetBufSizeTrm(qint32 Value);
    qint32 BufSizeRec() const { return FBufSizeRec; }
    void SetBufSizeRec(qint32 Value);
    bool HandshakeRtsCts() const { return FHandshakeRtsCts; }
    void SetHandshakeRtsCts(bool Value) { FHandshakeRtsCts = Value; }
    bool HandshakeDtrDsr() const { return FHandshakeDtrDsr; }
    void SetHandshakeDtrDsr(bool Value) { FHandshakeDtrDsr = Value; }
    bool HandshakeXOnXOff() const { return FHandshakeXOnXOff; }
    void SetHandshakeXOnXOff(bool Value) { FHandshakeXOnXOff = Value; }
    bool RTSActive() const { return FRTSActive; }
    void SetRTSActive(bool Value) { FRTSActive = Value; }
    bool DTRActive() const { return FDTRActive; }
    void SetDTRActive(bool Value) { FDTRActive = Value; }
    char XOnChar() const { return FXOnChar; }
    void SetXOnChar(char Value) { FXOnChar = Value; }
    char XOffChar() const { return FXOffChar; }
    void SetXOffChar(char Value) { FXOffChar = Value; }
    qint32 XOffLimit() const { return FXOffLimit; }
    void SetXOffLimit(qint32 Value);
    qint32 XOnLimit() const { return FXOnLimit; }
    void SetXOnLimit(qint32 Value);
    char ErrorChar() const { return FErrorChar; }
    void SetErrorChar(char Value) { FErrorChar = Value; }
    char EofChar() const { return FEofChar; }
    void SetEofChar(char Value) { FEofChar = Value; }
    char EventChar() const { return FEventChar; }
    void SetEventChar(char Value) { FEventChar = Value; }
    qint32 DataSize() const { return FDataSize; }
    void SetDataSize(qint32 Value);
    bool ParityCheck() const { return FParityCheck; }
    void SetParityCheck(bool Value) { FParityCheck = Value; }
    bool ContinueOnXOff() const { return FContinueOnXOff; }
    void SetContinueOnXOff(bool Value) { FContinueOnXOff = Value; }
    bool UseErrorChar() const { return FUseErrorChar; }
    void SetUseErrorChar(bool Value) { FUseErrorChar = Value; }
    bool EliminateNullChar() const { return FEliminateNullChar; }
    void SetEliminateNullChar(bool Value) { FEliminateNullChar = Value; }
    bool AbortOnError() const { return FAbortOnError; }
    void SetAbortOnError(bool Value) { FAbortOnError = Value; }
    qint32 RecTimeOut() const { return FRecTimeOut; }
    void SetRecTimeOut(qint32 Value) { FRecTimeOut = Value < 0 ? 0 : Value; }
    qint32 TrmTimeOut() const { return FTrmTimeOut; }
    void SetTrmTimeOut(qint32 Value) { FTrmTimeOut = Value < 0 ? 0 : Value; }
    bool SyncEventHandling() const { return FSyncEventHandling; }
    void SetSyncEventHandling(bool Value) { FSyncEventHandling = Value; }
    bool EnableEvents() const { return FEnableEvents; }
    void SetEnableEvents(bool Value) { FEnableEvents = Value; }
    bool SyncWait() const { return FSyncWait; }
    void SetSyncWait(bool Value) { FSyncWait = Value; }

    // The write limit of Size bytes in milliseconds: TrmTimeOut (5000 when 0) plus the wire time at the speed.
    qint64 WriteLimitMs(qint64 Size) const;
    // The event mask of the assigned events (EV_* bits); a thread runs only for a non-zero mask.
    quint32 EventMask() const;
    TSerThread *SerThread() const { return FSerThread.get(); }

    TNotifyEvent OnBreak, OnCts, OnDsr, OnError, OnRing, OnDcd, OnRxChar, OnEventChar, OnTxEmpty, OnData;

private:
    friend class TSerThread;
    bool ApplyLineSettings();
    bool ApplyTermiosExtras();
    void ForgetPort();
    void DispatchEvents(quint32 Bits);

    qint32 FBaudrate = 9600;
    TDataBits FDataBits = db_8;
    TParityBit FParityBit = none;
    TStopBits FStopBits = sb_1;
    bool FHandshakeRtsCts = false;
    bool FHandshakeDtrDsr = false;
    bool FHandshakeXOnXOff = false;
    bool FRTSActive = false;
    bool FDTRActive = false;
    char FXOnChar = 17;
    char FXOffChar = 19;
    qint32 FXOffLimit = 8192;
    qint32 FXOnLimit = 512;
    char FErrorChar = '?';
    char FEofChar = 26;
    char FEventChar = 13;
    qint32 FDataSize = 0;
    bool FParityCheck = false;
    bool FContinueOnXOff = false;
    bool FUseErrorChar = false;
    bool FEliminateNullChar = false;
    bool FAbortOnError = false;
    qint32 FRecTimeOut = 0;
    qint32 FTrmTimeOut = 0;
    bool FSyncEventHandling = false;
    bool FEnableEvents = true;
    bool FSyncWait = true;
    QString FLastError;
    std::unique_ptr<TSerThread> FSerThread;
    QMetaObject::Connection FRxConnection;
};

// Event bits of the mask (the communication events' codes).
namespace serial_event {
constexpr quint32 EV_RXCHAR = 0x01, EV_RXFLAG = 0x02, EV_TXEMPTY = 0x04, EV_CTS = 0x08, EV_DSR = 0x10, EV_RLSD = 0x20,
                  EV_BREAK = 0x40, EV_ERR = 0x80, EV_RING = 0x100;
}

// Waits for line events of an open component and hands their bits to the component's events: an empty output
// queue, line errors, breaks and changes of the modem lines CTS, DSR, RI and DCD. Received bytes are announced by
// the port itself on the component's thread (the port reads them into its buffer there).
// It starts at once with the component's priority and ends when asked to or when the port closes.
class TSerThread : public QThread
{
    Q_OBJECT
public:
    TSerThread(TSerial *Serial, int Fd, quint32 Mask);
    ~TSerThread() override;
    void Stop();
    quint32 Event() const { return FEvent; }
    TSerial *Serial() const { return FSerial; }

protected:
    void run() override;

private:
    TSerial *FSerial;
    int FFd;
    quint32 FMask;
    std::atomic<quint32> FEvent{0};
    std::atomic<bool> FStop{false};
};

} // namespace kivo
