// TSerThread: watches an open port's line for the events of its component's mask.
//
// Every 5 ms it compares the output count (queue ran empty), the modem lines and the driver's error and break
// counters with their last values and hands the changed event bits to the component. Received bytes come from the
// port's own notice (TSerial connects it); since a terminal cannot be read without consuming, the event
// character (EV_RXFLAG) is not told apart from other received bytes.
#include "output/serial.h"

#include "output/outputlog.h"

#include <QMetaObject>
#include <QSerialPort>

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace kivo {

TSerThread::TSerThread(TSerial *Serial, int Fd, quint32 Mask) : FSerial(Serial), FFd(Fd), FMask(Mask) {}

TSerThread::~TSerThread()
{
    Stop();
}

void TSerThread::Stop()
{
    FStop = true;
    if (isRunning() && QThread::currentThread() != this)
        wait();
}

void TSerThread::run()
{
    using namespace serial_event;
    int lastOut = 0, lastLines = 0;
    serial_icounter_struct lastCount{};
    const bool haveCounts = ioctl(FFd, TIOCGICOUNT, &lastCount) == 0;
    ioctl(FFd, TIOCMGET, &lastLines);
    while (!FStop) {
        quint32 bits = 0;
        int out = 0, lines = 0;
        if (ioctl(FFd, TIOCOUTQ, &out) == 0) {
            if (lastOut > 0 && out == 0)
                bits |= EV_TXEMPTY;
            lastOut = out;
        }
        if (ioctl(FFd, TIOCMGET, &lines) == 0) {
            const int changed = lines ^ lastLines;
            if (changed & TIOCM_CTS)
                bits |= EV_CTS;
            if (changed & TIOCM_DSR)
                bits |= EV_DSR;
            if (changed & TIOCM_RNG)
                bits |= EV_RING;
            if (changed & TIOCM_CD)
                bits |= EV_RLSD;
            lastLines = lines;
        }
        serial_icounter_struct count{};
        if (haveCounts && ioctl(FFd, TIOCGICOUNT, &count) == 0) {
            if (count.brk != lastCount.brk)
                bits |= EV_BREAK;
            if (count.frame != lastCount.frame || count.overrun != lastCount.overrun ||
                count.parity != lastCount.parity || count.buf_overrun != lastCount.buf_overrun)
                bits |= EV_ERR;
            lastCount = count;
        }
        bits &= FMask & ~EV_RXCHAR;
        if (bits != 0) {
            FEvent = bits;
            if (FSerial->SyncEventHandling())
                QMetaObject::invokeMethod(
                    FSerial, [s = FSerial, bits] { s->DispatchEvents(bits); }, Qt::QueuedConnection);
            else
                FSerial->DispatchEvents(bits);
        }
        QThread::msleep(5);
    }
}

void TSerial::DispatchEvents(quint32 Bits)
{
    using namespace serial_event;
    if (!FEnableEvents || !FActive)
        return;
    auto fire = [this](const TNotifyEvent &e) {
        if (e)
            e(this);
    };
    if (Bits & EV_BREAK)
        fire(OnBreak);
    if (Bits & EV_CTS)
        fire(OnCts);
    if (Bits & EV_DSR)
        fire(OnDsr);
    if (Bits & EV_ERR)
        fire(OnError);
    if (Bits & EV_RING)
        fire(OnRing);
    if (Bits & EV_RLSD)
        fire(OnDcd);
    if (Bits & EV_RXCHAR) {
        fire(OnRxChar);
        if (FDataSize > 0 && BufRec() >= FDataSize)
            fire(OnData);
    }
    if (Bits & EV_RXFLAG)
        fire(OnEventChar);
    if (Bits & EV_TXEMPTY)
        fire(OnTxEmpty);
}

} // namespace kivo
