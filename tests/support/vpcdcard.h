#pragma once
// Serves a VirtualSignatureCard to pcscd through the vsmartcard virtual reader (vpcd): the card side of vpcd's
// protocol on 127.0.0.1, port 35963 for the first virtual reader (35964 for the second). Every message is a
// 2-byte big-endian length and its payload; from the reader 1-byte controls (0 power off, 1 power on, 2 reset,
// 4 ATR) or an APDU, answered by its response. Connecting inserts the card, disconnecting removes it; a mute
// card shows its ATR to the presence check but gives none when it is powered.
//
// The machine has one pcscd and one pair of virtual readers, so test runs in parallel would see each other's
// cards: every rig holds a machine-wide lock (flock on /tmp/kivo-vpcd.lock, or $KIVO_VPCD_LOCK) from its making
// to its end, shared by all rigs of one process. A second run waits there until the first has let go.

#include "tests/support/virtualcard.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace kivo::test {

class VpcdCard
{
public:
    explicit VpcdCard(VirtualSignatureCard &Card, quint16 Port = 35963);
    ~VpcdCard();
    VpcdCard(const VpcdCard &) = delete;
    VpcdCard &operator=(const VpcdCard &) = delete;

    // Connects to the reader (the card is inserted); false when no vpcd listens on the port.
    bool insert();
    // Disconnects (the card is removed).
    void remove();
    bool inserted() const { return m_fd >= 0; }
    // The card under the rig's lock (the rig answers from its own thread).
    template <typename F> auto withCard(F &&f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(m_card);
    }
    // True when pcscd lists a virtual reader whose name holds "Virtual PCD" (the rig is usable).
    static bool readerPresent();

private:
    void serve(int fd);
    VirtualSignatureCard &m_card;
    quint16 m_port;
    std::atomic<int> m_fd{-1};
    std::thread m_thread;
    std::mutex m_mutex;
};

} // namespace kivo::test
