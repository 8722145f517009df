#pragma once
// The till's card-reader layer over pcsc-lite, loaded at run time (libpcsclite.so.1): TPCSCRaw binds the API,
// TPCSCReader is one reader with its card state, ATR, connection and APDU transmission, TReaderListThread watches
// readers and cards in the background, TPCSCEventList queues the resulting events for the user-interface thread
// and TPCSC ties them together. Without the library or a reader nothing here is used and the till runs on.
//
// Threads: the reader-list thread calls only SCardGetStatusChange on its own context and hands everything else
// to the user-interface thread by blocking queued calls; readers, reader list and event queue are touched only
// there. Results are PC/SC codes, 0 for success.

#include "fiscal/ikivocardreader.h"

#include <pcsclite.h>
#include <reader.h>

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kivo::pcsc {

enum TCardState { csUnknown, csExclusive, csShared, csAvailable, csBadCard, csNoCard };
enum TEventType { evNone, evCardInsert, evCardRemove, evCardError, evReaderFound, evReaderRemoved };
enum TPcscProtocol { prNC, prT0, prT1, prRaw, prDirect };

// The library's shared name; $KIVO_PCSC_LIBRARY names another (the tests' missing library).
QString PCSCLibraryName();

class TPCSCRaw
{
public:
    TPCSCRaw();
    ~TPCSCRaw();
    TPCSCRaw(const TPCSCRaw &) = delete;
    TPCSCRaw &operator=(const TPCSCRaw &) = delete;

    // Loads the library and binds the entry points; Valid when the ten the layer needs exist.
    bool Initialize();
    void Shutdown();
    bool Valid() const { return FValid; }
    void *hWinSCard() const { return FLib; }

    LONG SCardEstablishContext(DWORD dwScope, SCARDCONTEXT *phContext);
    LONG SCardReleaseContext(SCARDCONTEXT hContext);
    LONG SCardIsValidContext(SCARDCONTEXT) { return LONG(SCARD_E_UNSUPPORTED_FEATURE); }
    LONG SCardConnect(SCARDCONTEXT hContext, const char *szReader, DWORD dwShareMode, DWORD dwPreferredProtocols,
                      SCARDHANDLE *phCard, DWORD *pdwActiveProtocol);
    LONG SCardReconnect(SCARDHANDLE hCard, DWORD dwShareMode, DWORD dwPreferredProtocols, DWORD dwInitialization,
                        DWORD *pdwActiveProtocol);
    LONG SCardDisconnect(SCARDHANDLE hCard, DWORD dwDisposition);
    LONG SCardBeginTransaction(SCARDHANDLE hCard);
    LONG SCardEndTransaction(SCARDHANDLE hCard, DWORD dwDisposition);
    LONG SCardStatus(SCARDHANDLE hCard, char *szReaderName, DWORD *pcchReaderLen, DWORD *pdwState,
                     DWORD *pdwProtocol, BYTE *pbAtr, DWORD *pcbAtrLen);
    LONG SCardGetStatusChange(SCARDCONTEXT hContext, DWORD dwTimeout, SCARD_READERSTATE *rgReaderStates,
                              DWORD cReaders);
    LONG SCardControl(SCARDHANDLE hCard, DWORD dwControlCode, const void *pbSendBuffer, DWORD cbSendLength,
                      void *pbRecvBuffer, DWORD cbRecvLength, DWORD *lpBytesReturned);
    LONG SCardTransmit(SCARDHANDLE hCard, const SCARD_IO_REQUEST *pioSendPci, const BYTE *pbSendBuffer,
                       DWORD cbSendLength, SCARD_IO_REQUEST *pioRecvPci, BYTE *pbRecvBuffer, DWORD *pcbRecvLength);
    LONG SCardListReaderGroups(SCARDCONTEXT hContext, char *mszGroups, DWORD *pcchGroups);
    LONG SCardListReaders(SCARDCONTEXT hContext, const char *mszGroups, char *mszReaders, DWORD *pcchReaders);
    LONG SCardFreeMemory(SCARDCONTEXT hContext, const void *pvMem);
    LONG SCardCancel(SCARDCONTEXT hContext);
    LONG SCardGetAttrib(SCARDHANDLE hCard, DWORD dwAttrId, BYTE *pbAttr, DWORD *pcbAttrLen);
    LONG SCardSetAttrib(SCARDHANDLE hCard, DWORD dwAttrId, const BYTE *pbAttr, DWORD cbAttrLen);
    // Not in pcsc-lite: always SCARD_E_UNSUPPORTED_FEATURE.
    LONG SCardListCards() { return LONG(SCARD_E_UNSUPPORTED_FEATURE); }
    LONG SCardListInterfaces() { return LONG(SCARD_E_UNSUPPORTED_FEATURE); }
    LONG SCardGetProviderId() { return LONG(SCARD_E_UNSUPPORTED_FEATURE); }
    LONG SCardLocateCards() { return LONG(SCARD_E_UNSUPPORTED_FEATURE); }

    // pcsc-lite's control-code rule (0x42000000 + code).
    static DWORD SCardCTLCode(DWORD Code) { return SCARD_CTL_CODE(Code); }
    // The protocol record of a protocol (T0 or T1), else nullptr.
    const SCARD_IO_REQUEST *PciOf(DWORD Protocol) const;

    struct Api;

private:
    void *FLib = nullptr;
    bool FValid = false;
    std::unique_ptr<Api> FApi;
};

// Establishes a context in system scope, else user scope.
LONG EstablishContext(TPCSCRaw &Raw, SCARDCONTEXT &Context);

class TPCSCReader : public IKIVOCardReader
{
public:
    TPCSCReader(const QString &AReaderName, TPCSCRaw &PCSCRaw);
    ~TPCSCReader() override;
    TPCSCReader(const TPCSCReader &) = delete;
    TPCSCReader &operator=(const TPCSCReader &) = delete;

    QString ReaderName() const override { return FReaderName; }
    quint32 Connect(quint32 ShareMode) override;
    QByteArray ATR() const override { return FATR; }
    quint32 TransmitSW(const QByteArray &DataIn, QByteArray &DataOut, quint16 &SW12) override;

    LONG Disconnect(DWORD Disposition);
    LONG ResetCard(bool WarmReset);
    LONG BeginTransaction();
    LONG EndTransaction();
    LONG Transmit(const QByteArray &DataIn, QByteArray &DataOut);
    LONG TransmitAsString(const QString &DataIn, QByteArray &DataOut);
    LONG TransmitAsStringSW(const QString &DataIn, QByteArray &DataOut, quint16 &SW12);
    LONG IOCTL(DWORD IOCtlCode, const QByteArray &DataIn, QByteArray &DataOut);
    LONG IOCTLString(DWORD IOCtlCode, const QString &DataIn, QByteArray &DataOut);
    QString ATRasString() const { return QString::fromLatin1(FATR.toHex().toUpper()); }
    // One look at the card (1 ms time-out); a changed state other than exclusive or shared use reaches
    // OnCardStateChanged.
    void CheckCardState();
    // Vendor, friendly name, versions and serial through a direct connection.
    void ReadDetails();

    TCardState CardState() const { return FCardState; }
    TPcscProtocol Protocol() const { return FProtocol; }
    SCARDHANDLE CardHandle() const { return FCardHandle; }
    bool Connected() const { return FConnected; }
    bool ValidCard() const { return FValidCard; }
    QString VendorName, DisplayName, ReaderSerial;
    int DrvMajor = 0, DrvMinor = 0, FirmwareMajor = 0, FirmwareMinor = 0;
    DWORD VendorVersion = 0;
    std::function<void(TPCSCReader &)> OnCardStateChanged;

private:
    QString FReaderName;
    TPCSCRaw &FRaw;
    SCARDCONTEXT FContext = 0;
    bool FHasContext = false;
    SCARDHANDLE FCardHandle = SCARDHANDLE(-1);
    bool FConnected = false;
    bool FDirect = false;
    TPcscProtocol FProtocol = prNC;
    TCardState FCardState = csUnknown;
    QByteArray FATR;
    bool FValidCard = false;
};

struct TPCSCEvent
{
    TEventType EventType = evNone;
    QString ReaderName;
    QString ATR; // hexadecimal bytes separated by blanks (card inserted)
};

// The queue of reader and card events; filled and drained on the user-interface thread.
class TPCSCEventList
{
public:
    void CardInsertedAsync(const QString &Reader, const QString &ATR) { append({evCardInsert, Reader, ATR}); }
    void CardRemovedAsync(const QString &Reader) { append({evCardRemove, Reader, {}}); }
    void CardErrorAsync(const QString &Reader) { append({evCardError, Reader, {}}); }
    void ReaderFoundAsync(const QString &Reader) { append({evReaderFound, Reader, {}}); }
    void ReaderRemovedAsync(const QString &Reader) { append({evReaderRemoved, Reader, {}}); }
    // Delivers at most one event: the oldest unless a later one of its kind for its reader is queued (that one
    // is delivered in its turn). While a handler runs no other event is delivered: it stays queued and follows
    // once the handler has returned. False when nothing was delivered.
    bool ProcessEvent();
    void ProcessAllEvents();
    qsizetype Count() const { return qsizetype(FEventList.size()); }
    bool ProcessingEvent() const { return FProcessingEvent; }

    std::function<void(const QString &Reader, const QString &ATR)> OnCardInsert;
    std::function<void(const QString &Reader)> OnCardRemove, OnCardError, OnReaderFound, OnReaderRemoved;

private:
    void append(TPCSCEvent Event) { FEventList.push_back(std::move(Event)); }
    std::vector<TPCSCEvent> FEventList;
    bool FProcessingEvent = false;
};

class TReaderListThread : public QThread
{
public:
    explicit TReaderListThread(TPCSCRaw &Raw) : FRaw(Raw) {}
    void Terminate() { FTerminated = true; }
    // Run on the thread's object's home thread (the user-interface thread), the caller waiting.
    std::function<void()> OnReaderListChanged, OnTimer;
    // The context the thread waits on (to cancel it).
    SCARDCONTEXT Context() const { return FContext; }

protected:
    void run() override;

private:
    void synchronize(const std::function<void()> &Handler);
    TPCSCRaw &FRaw;
    std::atomic<bool> FTerminated{false};
    std::atomic<SCARDCONTEXT> FContext{0};
};

class TPCSC
{
public:
    TPCSC();
    ~TPCSC();
    TPCSC(const TPCSC &) = delete;
    TPCSC &operator=(const TPCSC &) = delete;

    bool Valid() const { return FValid; }
    void Start();
    // Delivers at most one queued event.
    bool ProcessEvent() { return FEventList.ProcessEvent(); }
    TPCSCReader *GetPCSCReader(const QString &ReaderName) const;
    QStringList ReaderNames() const;
    // Reads the reader list now (the thread does it whenever it changes).
    void UpdateReaderList();
    // Looks at every reader's card now (the thread does it every 100 ms).
    void CheckCardStates();
    TPCSCEventList &EventList() { return FEventList; }
    bool MCardSupport = true;
    bool GetReaderDetails = true;

    std::function<void()> OnReaderListChanged;
    std::function<void(const QString &Reader)> OnCardStateChanged, OnReaderFound, OnReaderRemoved, OnCardRemoved,
        OnCardError;
    std::function<void(const QString &Reader, const QByteArray &ATR)> OnCardInserted;

private:
    QStringList readReaderNames();
    TPCSCRaw FRaw;
    bool FValid = false;
    SCARDCONTEXT FContext = 0;
    std::vector<std::unique_ptr<TPCSCReader>> FReaders;
    std::unique_ptr<TReaderListThread> FThread;
    TPCSCEventList FEventList;
    bool FStarted = false;
};

} // namespace kivo::pcsc
