// The card-reader layer against pcscd with the vsmartcard virtual reader and our virtual signature card on vpcd's
// protocol (scripts/test starts pcscd when it does not run): readers and card events, signatures through
// SCardTransmit per card type, the PIN's retry counter; the event queue's coalescing; no library.
#include "tests/fiscal/rksvfixture.h"

#include "fiscal/pcsc/pcsc.h"
#include "tests/support/vpcdcard.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kivo::test {
namespace {

using namespace kivo::pcsc;

// Pumps the event loop and the watcher's queue until Done or the time-out.
template <typename F> bool pumpUntil(TPCSC &p, F Done, int ms = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.ProcessEvent();
    }
    return true;
}

struct Seen
{
    QStringList found, removed, inserted, cardRemoved, errors;
    QByteArray atr;
    void hook(TPCSC &p)
    {
        p.OnReaderFound = [this](const QString &r) { found << r; };
        p.OnReaderRemoved = [this](const QString &r) { removed << r; };
        p.OnCardInserted = [this](const QString &r, const QByteArray &a) {
            inserted << r;
            atr = a;
        };
        p.OnCardRemoved = [this](const QString &r) { cardRemoved << r; };
        p.OnCardError = [this](const QString &r) { errors << r; };
    }
};

const QString kReader0 = QStringLiteral("Virtual PCD 00 00");

class PcscRig : public RksvTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VpcdCard::readerPresent())
            << "pcscd with the vsmartcard virtual reader is needed (scripts/test installs and starts it)";
        RksvTest::SetUp();
    }
};

TEST_F(PcscRig, ACardInTheVirtualReaderSignsThroughPcscdPerCardType)
{
    struct Case
    {
        int type;
        bool ref8A;
        int apdus;
    };
    for (const Case &c : {Case{0, false, 5}, Case{1, false, 4}, Case{1, true, 4}}) {
        SCOPED_TRACE(c.type * 10 + c.ref8A);
        VirtualSignatureCard card(c.type, QStringLiteral("1234"), c.ref8A);
        VpcdCard rig(card);
        TPCSC pcsc;
        ASSERT_TRUE(pcsc.Valid());
        Seen seen;
        seen.hook(pcsc);
        pcsc.Start();
        ASSERT_TRUE(pumpUntil(pcsc, [&] { return seen.found.contains(kReader0); }));
        ASSERT_TRUE(rig.insert());
        ASSERT_TRUE(pumpUntil(pcsc, [&] { return seen.inserted.contains(kReader0); }));
        EXPECT_EQ(seen.atr, card.atr());
        TPCSCReader *reader = pcsc.GetPCSCReader(kReader0);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->CardState(), csAvailable);
        m_rksv->SetCardReader(reader);
        rig.withCard([](VirtualSignatureCard &k) { k.clearRecord(); return 0; });
        const QByteArray input = QByteArrayLiteral("eyJhbGciOiJFUzI1NiJ9.X19SMS1BVDFfMQ");
        const QByteArray sig = m_rksv->GetCardSignature(input);
        ASSERT_EQ(sig.size(), 64) << logTexts().join(u'|').toStdString();
        EXPECT_TRUE(TestSigningKey::instance().verify(input, sig));
        EXPECT_EQ(rig.withCard([](VirtualSignatureCard &k) { return int(k.record().size()); }), c.apdus);
        // held exclusively: the watcher sees exclusive use and queues nothing
        pumpUntil(pcsc, [] { return false; }, 300);
        EXPECT_EQ(reader->CardState(), csExclusive);
        EXPECT_EQ(seen.inserted.size(), 1);

        // a booking signed through pcscd
        const qint32 id = makeReceipt({{.price = 4.2, .code = 1}});
        ASSERT_FALSE(bookRksv(id).isEmpty()) << logTexts().join(u'|').toStdString();
        const QString jws = depRows().last().jws;
        const QStringList parts = jws.split(u'.');
        EXPECT_TRUE(TestSigningKey::instance().verify((parts.at(0) + u'.' + parts.at(1)).toLatin1(),
                                                      base64Url(parts.at(2))));

        reader->Disconnect(SCARD_LEAVE_CARD);
        seen.cardRemoved.clear();
        rig.remove();
        ASSERT_TRUE(pumpUntil(pcsc, [&] { return seen.cardRemoved.contains(kReader0); }));
        EXPECT_EQ(reader->CardState(), csNoCard);
        m_rksv->SetCardReader(nullptr);
        exec(QStringLiteral("DELETE FROM DEP"));
    }
}

TEST_F(PcscRig, AWrongPinThroughPcscdCountsOnce)
{
    VirtualSignatureCard card(1);
    VpcdCard rig(card);
    TPCSC pcsc;
    Seen seen;
    seen.hook(pcsc);
    pcsc.Start();
    ASSERT_TRUE(rig.insert());
    ASSERT_TRUE(pumpUntil(pcsc, [&] { return seen.inserted.contains(kReader0); }));
    TPCSCReader *reader = pcsc.GetPCSCReader(kReader0);
    ASSERT_NE(reader, nullptr);
    m_rksv->SetCardReader(reader);
    m_rksv->SetCardPIN(QStringLiteral("4321"));
    EXPECT_TRUE(m_rksv->GetCardSignature("x").isEmpty());
    EXPECT_TRUE(m_rksv->GetCardSignature("x").isEmpty());
    EXPECT_EQ(rig.withCard([](VirtualSignatureCard &k) { return k.triesLeft(); }), 2);
    EXPECT_EQ(logTexts().first(), QStringLiteral("Signatureinheit: Fehler Pin 63C2 - Kartentyp 1"));
    reader->Disconnect(SCARD_LEAVE_CARD);
    seen.cardRemoved.clear();
    rig.remove();
    ASSERT_TRUE(pumpUntil(pcsc, [&] { return seen.cardRemoved.contains(kReader0); }));

    // a card in the second virtual reader is that reader's event
    VirtualSignatureCard second(0);
    VpcdCard rig2(second, 35964);
    seen.inserted.clear();
    ASSERT_TRUE(rig2.insert());
    ASSERT_TRUE(pumpUntil(pcsc, [&] { return !seen.inserted.isEmpty(); })) << pcsc.ReaderNames().join(u'|').toStdString();
    EXPECT_EQ(seen.inserted, QStringList{QStringLiteral("Virtual PCD 00 01")});
    EXPECT_EQ(pcsc.GetPCSCReader(kReader0)->CardState(), csNoCard);
}

// Without the library the layer is not valid, finds no reader and answers every call as unsupported.
TEST(Pcsc, WithoutTheLibraryNothingIsUsed)
{
    qputenv("KIVO_PCSC_LIBRARY", "libpcsclite-missing.so.1");
    {
        TPCSC pcsc;
        EXPECT_FALSE(pcsc.Valid());
        pcsc.Start();
        pcsc.UpdateReaderList();
        EXPECT_TRUE(pcsc.ReaderNames().isEmpty());
        TPCSCRaw raw;
        EXPECT_FALSE(raw.Initialize());
        SCARDCONTEXT c = 0;
        EXPECT_EQ(raw.SCardEstablishContext(SCARD_SCOPE_SYSTEM, &c), LONG(SCARD_E_UNSUPPORTED_FEATURE));
        TPCSCReader reader(QStringLiteral("X"), raw);
        QByteArray out;
        quint16 sw = 1;
        EXPECT_NE(reader.Connect(SCARD_SHARE_EXCLUSIVE), 0U);
        EXPECT_EQ(reader.TransmitSW(QByteArray::fromHex("00A4"), out, sw), quint32(SCARD_E_INVALID_PARAMETER));
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(sw, 0);
    }
    qunsetenv("KIVO_PCSC_LIBRARY");
}

// The queue: the newest event of a kind per reader is delivered; an event during a handler waits and follows.
TEST(Pcsc, TheEventQueueCoalescesAndWaitsForTheRunningHandler)
{
    TPCSCEventList q;
    QStringList delivered;
    q.OnCardInsert = [&](const QString &r, const QString &atr) { delivered << QStringLiteral("in ") + r + u' ' + atr; };
    q.OnCardRemove = [&](const QString &r) { delivered << QStringLiteral("out ") + r; };
    q.OnReaderFound = [&](const QString &r) { delivered << QStringLiteral("found ") + r; };
    // quick in and out twice on one reader
    q.CardInsertedAsync(QStringLiteral("A"), QStringLiteral("3B 01"));
    q.CardRemovedAsync(QStringLiteral("A"));
    q.CardInsertedAsync(QStringLiteral("A"), QStringLiteral("3B 02"));
    q.CardRemovedAsync(QStringLiteral("A"));
    q.ProcessAllEvents();
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("in A 3B 02"), QStringLiteral("out A")}));

    // an insert on reader B while A's insert handler runs (its dialog pumps the queue) follows afterwards
    delivered.clear();
    bool inner = false;
    q.OnCardInsert = [&](const QString &r, const QString &) {
        delivered << QStringLiteral("in ") + r;
        if (r == u"A") {
            q.CardInsertedAsync(QStringLiteral("B"), QStringLiteral("3B"));
            inner = q.ProcessEvent();
        }
    };
    q.CardInsertedAsync(QStringLiteral("A"), QStringLiteral("3B"));
    EXPECT_TRUE(q.ProcessEvent());
    EXPECT_FALSE(inner) << "nothing is delivered while a handler runs";
    EXPECT_EQ(q.Count(), 1);
    EXPECT_TRUE(q.ProcessEvent());
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("in A"), QStringLiteral("in B")}));
    EXPECT_FALSE(q.ProcessEvent());
}

} // namespace
} // namespace kivo::test
