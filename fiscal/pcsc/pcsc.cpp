#include "fiscal/pcsc/pcsc.h"

#include "fiscal/pcsc/pcscconvert.h"

#include <QLoggingCategory>
#include <QCoreApplication>
#include <QMetaObject>

#include <dlfcn.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPcsc, "kivo.pcsc")

namespace kivo::pcsc {

// ---- TPCSCRaw ---------------------------------------------------------------------------------------------------

struct TPCSCRaw::Api
{
    LONG (*EstablishContext)(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT) = nullptr;
    LONG (*ReleaseContext)(SCARDCONTEXT) = nullptr;
    LONG (*Connect)(SCARDCONTEXT, LPCSTR, DWORD, DWORD, LPSCARDHANDLE, LPDWORD) = nullptr;
    LONG (*Reconnect)(SCARDHANDLE, DWORD, DWORD, DWORD, LPDWORD) = nullptr;
    LONG (*Disconnect)(SCARDHANDLE, DWORD) = nullptr;
    LONG (*BeginTransaction)(SCARDHANDLE) = nullptr;
    LONG (*EndTransaction)(SCARDHANDLE, DWORD) = nullptr;
    LONG (*Status)(SCARDHANDLE, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD) = nullptr;
    LONG (*GetStatusChange)(SCARDCONTEXT, DWORD, SCARD_READERSTATE *, DWORD) = nullptr;
    LONG (*Control)(SCARDHANDLE, DWORD, LPCVOID, DWORD, LPVOID, DWORD, LPDWORD) = nullptr;
    LONG (*Transmit)(SCARDHANDLE, const SCARD_IO_REQUEST *, LPCBYTE, DWORD, SCARD_IO_REQUEST *, LPBYTE,
                     LPDWORD) = nullptr;
    LONG (*ListReaderGroups)(SCARDCONTEXT, LPSTR, LPDWORD) = nullptr;
    LONG (*ListReaders)(SCARDCONTEXT, LPCSTR, LPSTR, LPDWORD) = nullptr;
    LONG (*FreeMemory)(SCARDCONTEXT, LPCVOID) = nullptr;
    LONG (*Cancel)(SCARDCONTEXT) = nullptr;
    LONG (*GetAttrib)(SCARDHANDLE, DWORD, LPBYTE, LPDWORD) = nullptr;
    LONG (*SetAttrib)(SCARDHANDLE, DWORD, LPCBYTE, DWORD) = nullptr;
    const SCARD_IO_REQUEST *pciT0 = nullptr;
    const SCARD_IO_REQUEST *pciT1 = nullptr;
};

TPCSCRaw::TPCSCRaw() = default;

TPCSCRaw::~TPCSCRaw()
{
    Shutdown();
}

QString PCSCLibraryName()
{
    const QByteArray env = qgetenv("KIVO_PCSC_LIBRARY");
    return env.isEmpty() ? QStringLiteral("libpcsclite.so.1") : QString::fromLocal8Bit(env);
}

bool TPCSCRaw::Initialize()
{
    Shutdown();
    FLib = dlopen(PCSCLibraryName().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FLib) {
        qCInfo(lcPcsc) << "no PC/SC library:" << dlerror();
        return false;
    }
    FApi = std::make_unique<Api>();
    Api &a = *FApi;
    const auto bind = [this](auto &fn, const char *name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(FLib, name)); };
    bind(a.EstablishContext, "SCardEstablishContext");
    bind(a.ReleaseContext, "SCardReleaseContext");
    bind(a.Connect, "SCardConnect");
    bind(a.Reconnect, "SCardReconnect");
    bind(a.Disconnect, "SCardDisconnect");
    bind(a.BeginTransaction, "SCardBeginTransaction");
    bind(a.EndTransaction, "SCardEndTransaction");
    bind(a.Status, "SCardStatus");
    bind(a.GetStatusChange, "SCardGetStatusChange");
    bind(a.Control, "SCardControl");
    bind(a.Transmit, "SCardTransmit");
    bind(a.ListReaderGroups, "SCardListReaderGroups");
    bind(a.ListReaders, "SCardListReaders");
    bind(a.FreeMemory, "SCardFreeMemory");
    bind(a.Cancel, "SCardCancel");
    bind(a.GetAttrib, "SCardGetAttrib");
    bind(a.SetAttrib, "SCardSetAttrib");
    a.pciT0 = static_cast<const SCARD_IO_REQUEST *>(dlsym(FLib, "g_rgSCardT0Pci"));
    a.pciT1 = static_cast<const SCARD_IO_REQUEST *>(dlsym(FLib, "g_rgSCardT1Pci"));
    FValid = a.Connect && a.Control && a.Disconnect && a.EstablishContext && a.GetAttrib && a.ListReaders &&
             a.Reconnect && a.ReleaseContext && a.Transmit && a.Status;
    return FValid;
}

void TPCSCRaw::Shutdown()
{
    FValid = false;
    FApi.reset();
    if (FLib)
        dlclose(FLib);
    FLib = nullptr;
}

const SCARD_IO_REQUEST *TPCSCRaw::PciOf(DWORD Protocol) const
{
    if (!FApi)
        return nullptr;
    return Protocol == SCARD_PROTOCOL_T0 ? FApi->pciT0 : Protocol == SCARD_PROTOCOL_T1 ? FApi->pciT1 : nullptr;
}

#define KIVO_PCSC_CALL(fn, ...)                                                                                       \
    return (FValid && FApi->fn) ? FApi->fn(__VA_ARGS__) : LONG(SCARD_E_UNSUPPORTED_FEATURE)

LONG TPCSCRaw::SCardEstablishContext(DWORD dwScope, SCARDCONTEXT *phContext)
{
    KIVO_PCSC_CALL(EstablishContext, dwScope, nullptr, nullptr, phContext);
}
LONG TPCSCRaw::SCardReleaseContext(SCARDCONTEXT hContext) { KIVO_PCSC_CALL(ReleaseContext, hContext); }
LONG TPCSCRaw::SCardConnect(SCARDCONTEXT hContext, const char *szReader, DWORD dwShareMode, DWORD dwPreferredProtocols,
                            SCARDHANDLE *phCard, DWORD *pdwActiveProtocol)
{
    KIVO_PCSC_CALL(Connect, hContext, szReader, dwShareMode, dwPreferredProtocols, phCard, pdwActiveProtocol);
}
LONG TPCSCRaw::SCardReconnect(SCARDHANDLE hCard, DWORD dwShareMode, DWORD dwPreferredProtocols,
                              DWORD dwInitialization, DWORD *pdwActiveProtocol)
{
    KIVO_PCSC_CALL(Reconnect, hCard, dwShareMode, dwPreferredProtocols, dwInitialization, pdwActiveProtocol);
}
LONG TPCSCRaw::SCardDisconnect(SCARDHANDLE hCard, DWORD dwDisposition) { KIVO_PCSC_CALL(Disconnect, hCard, dwDisposition); }
LONG TPCSCRaw::SCardBeginTransaction(SCARDHANDLE hCard) { KIVO_PCSC_CALL(BeginTransaction, hCard); }
LONG TPCSCRaw::SCardEndTransaction(SCARDHANDLE hCard, DWORD dwDisposition)
{
    KIVO_PCSC_CALL(EndTransaction, hCard, dwDisposition);
}
LONG TPCSCRaw::SCardStatus(SCARDHANDLE hCard, char *szReaderName, DWORD *pcchReaderLen, DWORD *pdwState,
                           DWORD *pdwProtocol, BYTE *pbAtr, DWORD *pcbAtrLen)
{
    KIVO_PCSC_CALL(Status, hCard, szReaderName, pcchReaderLen, pdwState, pdwProtocol, pbAtr, pcbAtrLen);
}
LONG TPCSCRaw::SCardGetStatusChange(SCARDCONTEXT hContext, DWORD dwTimeout, SCARD_READERSTATE *rgReaderStates,
                                    DWORD cReaders)
{
    KIVO_PCSC_CALL(GetStatusChange, hContext, dwTimeout, rgReaderStates, cReaders);
}
LONG TPCSCRaw::SCardControl(SCARDHANDLE hCard, DWORD dwControlCode, const void *pbSendBuffer, DWORD cbSendLength,
                            void *pbRecvBuffer, DWORD cbRecvLength, DWORD *lpBytesReturned)
{
    KIVO_PCSC_CALL(Control, hCard, dwControlCode, pbSendBuffer, cbSendLength, pbRecvBuffer, cbRecvLength,
                   lpBytesReturned);
}
LONG TPCSCRaw::SCardTransmit(SCARDHANDLE hCard, const SCARD_IO_REQUEST *pioSendPci, const BYTE *pbSendBuffer,
                             DWORD cbSendLength, SCARD_IO_REQUEST *pioRecvPci, BYTE *pbRecvBuffer,
                             DWORD *pcbRecvLength)
{
    KIVO_PCSC_CALL(Transmit, hCard, pioSendPci, pbSendBuffer, cbSendLength, pioRecvPci, pbRecvBuffer, pcbRecvLength);
}
LONG TPCSCRaw::SCardListReaderGroups(SCARDCONTEXT hContext, char *mszGroups, DWORD *pcchGroups)
{
    KIVO_PCSC_CALL(ListReaderGroups, hContext, mszGroups, pcchGroups);
}
LONG TPCSCRaw::SCardListReaders(SCARDCONTEXT hContext, const char *mszGroups, char *mszReaders, DWORD *pcchReaders)
{
    KIVO_PCSC_CALL(ListReaders, hContext, mszGroups, mszReaders, pcchReaders);
}
LONG TPCSCRaw::SCardFreeMemory(SCARDCONTEXT hContext, const void *pvMem) { KIVO_PCSC_CALL(FreeMemory, hContext, pvMem); }
LONG TPCSCRaw::SCardCancel(SCARDCONTEXT hContext) { KIVO_PCSC_CALL(Cancel, hContext); }
LONG TPCSCRaw::SCardGetAttrib(SCARDHANDLE hCard, DWORD dwAttrId, BYTE *pbAttr, DWORD *pcbAttrLen)
{
    KIVO_PCSC_CALL(GetAttrib, hCard, dwAttrId, pbAttr, pcbAttrLen);
}
LONG TPCSCRaw::SCardSetAttrib(SCARDHANDLE hCard, DWORD dwAttrId, const BYTE *pbAttr, DWORD cbAttrLen)
{
    KIVO_PCSC_CALL(SetAttrib, hCard, dwAttrId, pbAttr, cbAttrLen);
}

#undef KIVO_PCSC_CALL

LONG EstablishContext(TPCSCRaw &Raw, SCARDCONTEXT &Context)
{
    LONG r = Raw.SCardEstablishContext(SCARD_SCOPE_SYSTEM, &Context);
    if (r != SCARD_S_SUCCESS)
        r = Raw.SCardEstablishContext(SCARD_SCOPE_USER, &Context);
    return r;
}

// ---- TPCSCReader ------------------------------------------------------------------------------------------------

TPCSCReader::TPCSCReader(const QString &AReaderName, TPCSCRaw &PCSCRaw)
    : DisplayName(AReaderName), FReaderName(AReaderName), FRaw(PCSCRaw)
{
    FHasContext = EstablishContext(FRaw, FContext) == SCARD_S_SUCCESS;
}

TPCSCReader::~TPCSCReader()
{
    Disconnect(SCARD_LEAVE_CARD);
    if (FHasContext)
        FRaw.SCardReleaseContext(FContext);
}

quint32 TPCSCReader::Connect(quint32 ShareMode)
{
    if (FConnected)
        return 0;
    const bool direct = ShareMode == SCARD_SHARE_DIRECT;
    SCARDHANDLE h = 0;
    DWORD protocol = 0;
    const LONG r = FRaw.SCardConnect(FContext, FReaderName.toUtf8().constData(), ShareMode,
                                     direct ? 0 : (SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1), &h, &protocol);
    if (r != SCARD_S_SUCCESS) {
        FCardHandle = SCARDHANDLE(-1);
        return quint32(r);
    }
    FCardHandle = h;
    FConnected = true;
    FDirect = direct;
    FProtocol = protocol == SCARD_PROTOCOL_T0   ? prT0
                : protocol == SCARD_PROTOCOL_T1 ? prT1
                : (direct || protocol == SCARD_PROTOCOL_RAW) ? prRaw
                                                             : prNC;
    return 0;
}

LONG TPCSCReader::Disconnect(DWORD Disposition)
{
    if (!FConnected)
        return 0;
    const LONG r = FRaw.SCardDisconnect(FCardHandle, Disposition);
    FProtocol = prNC;
    FCardHandle = SCARDHANDLE(-1);
    FConnected = false;
    return r;
}

LONG TPCSCReader::ResetCard(bool WarmReset)
{
    DWORD p = FProtocol == prT0 ? SCARD_PROTOCOL_T0 : FProtocol == prT1 ? SCARD_PROTOCOL_T1 : FProtocol == prRaw ? SCARD_PROTOCOL_RAW : 0;
    if (!FConnected || !p)
        return LONG(SCARD_E_INVALID_PARAMETER);
    DWORD active = 0;
    return FRaw.SCardReconnect(FCardHandle, SCARD_SHARE_SHARED, p, WarmReset ? SCARD_RESET_CARD : SCARD_UNPOWER_CARD,
                               &active);
}

LONG TPCSCReader::BeginTransaction()
{
    return FRaw.SCardBeginTransaction(FCardHandle);
}

LONG TPCSCReader::EndTransaction()
{
    return FRaw.SCardEndTransaction(FCardHandle, SCARD_LEAVE_CARD);
}

LONG TPCSCReader::Transmit(const QByteArray &DataIn, QByteArray &DataOut)
{
    DataOut.clear();
    if (!FConnected || (FProtocol != prT0 && FProtocol != prT1))
        return LONG(SCARD_E_INVALID_PARAMETER);
    const SCARD_IO_REQUEST *pci = FRaw.PciOf(FProtocol == prT0 ? SCARD_PROTOCOL_T0 : SCARD_PROTOCOL_T1);
    QByteArray buffer(66000, '\0');
    DWORD size = DWORD(buffer.size());
    const LONG r = FRaw.SCardTransmit(FCardHandle, pci, reinterpret_cast<const BYTE *>(DataIn.constData()),
                                      DWORD(DataIn.size()), nullptr, reinterpret_cast<BYTE *>(buffer.data()), &size);
    if (r == SCARD_S_SUCCESS)
        DataOut = buffer.left(qsizetype(size));
    return r;
}

quint32 TPCSCReader::TransmitSW(const QByteArray &DataIn, QByteArray &DataOut, quint16 &SW12)
{
    QByteArray all;
    const LONG r = Transmit(DataIn, all);
    DataOut.clear();
    SW12 = 0;
    if (r != SCARD_S_SUCCESS || all.size() < 2)
        return quint32(r);
    SW12 = quint16((quint8(all.at(all.size() - 2)) << 8) | quint8(all.at(all.size() - 1)));
    DataOut = all.left(all.size() - 2);
    return 0;
}

LONG TPCSCReader::TransmitAsString(const QString &DataIn, QByteArray &DataOut)
{
    return Transmit(HexTextToBytes(DataIn), DataOut);
}

LONG TPCSCReader::TransmitAsStringSW(const QString &DataIn, QByteArray &DataOut, quint16 &SW12)
{
    return LONG(TransmitSW(HexTextToBytes(DataIn), DataOut, SW12));
}

LONG TPCSCReader::IOCTL(DWORD IOCtlCode, const QByteArray &DataIn, QByteArray &DataOut)
{
    QByteArray buffer(264, '\0');
    DWORD returned = 0;
    const LONG r = FRaw.SCardControl(FCardHandle, TPCSCRaw::SCardCTLCode(IOCtlCode), DataIn.constData(),
                                     DWORD(DataIn.size()), buffer.data(), DWORD(buffer.size()), &returned);
    DataOut = r == SCARD_S_SUCCESS ? buffer.left(qsizetype(returned)) : QByteArray();
    return r;
}

LONG TPCSCReader::IOCTLString(DWORD IOCtlCode, const QString &DataIn, QByteArray &DataOut)
{
    return IOCTL(IOCtlCode, HexTextToBytes(DataIn), DataOut);
}

void TPCSCReader::ReadDetails()
{
    if (Connect(SCARD_SHARE_DIRECT) != 0)
        return;
    const auto attrib = [this](DWORD id) {
        QByteArray b(256, '\0');
        DWORD size = DWORD(b.size());
        if (FRaw.SCardGetAttrib(FCardHandle, id, reinterpret_cast<BYTE *>(b.data()), &size) != SCARD_S_SUCCESS)
            return QByteArray();
        return b.left(qsizetype(size));
    };
    const auto textOf = [](const QByteArray &b) { return QString::fromUtf8(b.left(b.indexOf('\0') < 0 ? b.size() : b.indexOf('\0'))); };
    VendorName = textOf(attrib(SCARD_ATTR_VENDOR_NAME));
    const QString friendly = textOf(attrib(0x7FFF0003));
    DisplayName = friendly.isEmpty() ? FReaderName : friendly;
    QByteArray drv;
    if (IOCTL(0x801, {}, drv) == SCARD_S_SUCCESS && drv.size() >= 12) {
        DrvMajor = quint8(drv.at(8));
        DrvMinor = quint8(drv.at(9));
        FirmwareMajor = quint8(drv.at(10));
        FirmwareMinor = quint8(drv.at(11));
    }
    const QByteArray v = attrib(SCARD_ATTR_VENDOR_IFD_VERSION);
    if (v.size() >= 4) {
        memcpy(&VendorVersion, v.constData(), 4);
        const quint32 w = quint32(VendorVersion);
        FirmwareMajor = int((w >> 28) & 0xF) * 10 + int((w >> 24) & 0xF);
        FirmwareMinor = int((w >> 20) & 0xF) * 10 + int((w >> 16) & 0xF);
    }
    ReaderSerial = textOf(attrib(SCARD_ATTR_VENDOR_IFD_SERIAL_NO));
    Disconnect(SCARD_LEAVE_CARD);
}

void TPCSCReader::CheckCardState()
{
    if (!FHasContext)
        return;
    SCARD_READERSTATE rs{};
    const QByteArray name = FReaderName.toUtf8();
    rs.szReader = name.constData();
    rs.dwCurrentState = SCARD_STATE_UNAWARE;
    if (FRaw.SCardGetStatusChange(FContext, 1, &rs, 1) != SCARD_S_SUCCESS)
        return; // a failing status query leaves the state as it was
    const DWORD s = rs.dwEventState;
    TCardState state = FCardState;
    if (s & SCARD_STATE_UNAVAILABLE) {
        // unchanged
    } else if (!(s & SCARD_STATE_PRESENT)) {
        state = (s & SCARD_STATE_EMPTY) ? csNoCard : rs.cbAtr == 0 ? csBadCard : csUnknown;
    } else if (s & SCARD_STATE_EXCLUSIVE) {
        state = csExclusive;
    } else if (s & SCARD_STATE_INUSE) {
        state = csShared;
    } else if (s & SCARD_STATE_MUTE) {
        state = csBadCard;
    } else {
        state = csAvailable;
    }
    const QByteArray atr(reinterpret_cast<const char *>(rs.rgbAtr), qsizetype(rs.cbAtr));
    if (state == FCardState)
        return;
    FCardState = state;
    if (state == csExclusive || state == csShared)
        return;
    FATR.clear();
    FValidCard = false;
    if (state == csNoCard || state == csBadCard)
        Disconnect(SCARD_UNPOWER_CARD);
    else if (state == csAvailable) {
        FATR = atr;
        FValidCard = true;
    }
    if (OnCardStateChanged)
        OnCardStateChanged(*this);
}

// ---- TPCSCEventList ---------------------------------------------------------------------------------------------

bool TPCSCEventList::ProcessEvent()
{
    if (FProcessingEvent)
        return false; // waits for the running handler
    while (!FEventList.empty()) {
        TPCSCEvent e = FEventList.front();
        FEventList.erase(FEventList.begin());
        const bool newer = std::any_of(FEventList.begin(), FEventList.end(), [&e](const TPCSCEvent &o) {
            return o.EventType == e.EventType && o.ReaderName == e.ReaderName;
        });
        if (newer)
            continue; // the newest of its kind for its reader follows
        FProcessingEvent = true;
        struct Clear
        {
            bool &flag;
            ~Clear() { flag = false; }
        } clear{FProcessingEvent};
        switch (e.EventType) {
        case evCardInsert:
            if (OnCardInsert)
                OnCardInsert(e.ReaderName, e.ATR);
            break;
        case evCardRemove:
            if (OnCardRemove)
                OnCardRemove(e.ReaderName);
            break;
        case evCardError:
            if (OnCardError)
                OnCardError(e.ReaderName);
            break;
        case evReaderFound:
            if (OnReaderFound)
                OnReaderFound(e.ReaderName);
            break;
        case evReaderRemoved:
            if (OnReaderRemoved)
                OnReaderRemoved(e.ReaderName);
            break;
        case evNone:
            break;
        }
        return true;
    }
    return false;
}

void TPCSCEventList::ProcessAllEvents()
{
    while (!FEventList.empty() && !FProcessingEvent)
        ProcessEvent();
}

// ---- TReaderListThread ------------------------------------------------------------------------------------------

void TReaderListThread::synchronize(const std::function<void()> &Handler)
{
    if (!Handler || FTerminated)
        return;
    QObject *home = QCoreApplication::instance();
    if (!home)
        return;
    QMetaObject::invokeMethod(home, [&Handler] { Handler(); }, Qt::BlockingQueuedConnection);
}

void TReaderListThread::run()
{
    SCARDCONTEXT ctx = 0;
    if (EstablishContext(FRaw, ctx) != SCARD_S_SUCCESS)
        return;
    FContext = ctx;
    SCARD_READERSTATE pnp{};
    pnp.szReader = "\\\\?PnP?\\Notification";
    pnp.dwCurrentState = 0;
    bool first = true;
    while (!FTerminated) {
        const LONG r = FRaw.SCardGetStatusChange(ctx, 0, &pnp, 1);
        if (r == LONG(SCARD_E_CANCELLED))
            break;
        if (r == SCARD_S_SUCCESS || first) {
            pnp.dwCurrentState = pnp.dwEventState;
            synchronize(OnReaderListChanged);
            first = false;
        }
        if (FTerminated)
            break;
        synchronize(OnTimer);
        msleep(100);
    }
    FContext = 0;
    FRaw.SCardReleaseContext(ctx);
}

// ---- TPCSC ------------------------------------------------------------------------------------------------------

TPCSC::TPCSC()
{
    if (FRaw.Initialize())
        FValid = EstablishContext(FRaw, FContext) == SCARD_S_SUCCESS;
    FThread = std::make_unique<TReaderListThread>(FRaw);
    FThread->OnReaderListChanged = [this] { UpdateReaderList(); };
    FThread->OnTimer = [this] { CheckCardStates(); };
    FEventList.OnCardInsert = [this](const QString &r, const QString &atr) {
        if (OnCardInserted)
            OnCardInserted(r, HexTextToBytes(atr));
    };
    FEventList.OnCardRemove = [this](const QString &r) {
        if (OnCardRemoved)
            OnCardRemoved(r);
    };
    FEventList.OnCardError = [this](const QString &r) {
        if (OnCardError)
            OnCardError(r);
    };
    FEventList.OnReaderFound = [this](const QString &r) {
        if (OnReaderFound)
            OnReaderFound(r);
    };
    FEventList.OnReaderRemoved = [this](const QString &r) {
        if (OnReaderRemoved)
            OnReaderRemoved(r);
    };
}

TPCSC::~TPCSC()
{
    FThread->Terminate();
    if (const SCARDCONTEXT c = FThread->Context())
        FRaw.SCardCancel(c);
    // the thread may be waiting for the user-interface thread (us): let it finish its call
    for (int i = 0; i < 100 && FThread->isRunning(); ++i) {
        QCoreApplication::processEvents();
        FThread->wait(10);
    }
    if (FThread->isRunning())
        qCWarning(lcPcsc) << "reader-list thread did not end within a second";
    else
        FThread.reset();
    FReaders.clear();
    if (FValid) {
        FRaw.SCardCancel(FContext);
        FRaw.SCardReleaseContext(FContext);
    }
    if (FThread)
        (void)FThread.release(); // still running: it must not be destroyed under it
    else
        FRaw.Shutdown();
}

void TPCSC::Start()
{
    if (FValid && !FStarted) {
        FStarted = true;
        FThread->start();
    }
}

TPCSCReader *TPCSC::GetPCSCReader(const QString &ReaderName) const
{
    for (const auto &r : FReaders)
        if (r->ReaderName() == ReaderName)
            return r.get();
    return nullptr;
}

QStringList TPCSC::ReaderNames() const
{
    QStringList names;
    for (const auto &r : FReaders)
        names << r->ReaderName();
    return names;
}

QStringList TPCSC::readReaderNames()
{
    if (!FValid)
        return {};
    DWORD size = 0;
    LONG r = FRaw.SCardListReaders(FContext, nullptr, nullptr, &size);
    if (r != SCARD_S_SUCCESS) {
        if (r == 6 || r == 109 || r == LONG(SCARD_E_SERVICE_STOPPED) || r == LONG(SCARD_E_NO_SERVICE) ||
            r == LONG(SCARD_E_INVALID_HANDLE)) {
            FRaw.SCardReleaseContext(FContext);
            EstablishContext(FRaw, FContext);
        }
        size = 0;
        r = FRaw.SCardListReaders(FContext, nullptr, nullptr, &size);
        if (r != SCARD_S_SUCCESS)
            return {};
    }
    QByteArray buffer(qsizetype(2 * size + 2), '\0');
    DWORD n = DWORD(buffer.size());
    if (FRaw.SCardListReaders(FContext, nullptr, buffer.data(), &n) != SCARD_S_SUCCESS)
        return {};
    QStringList names;
    PCSCMultiStringToList(buffer.constData(), qsizetype(n), names);
    return names;
}

void TPCSC::UpdateReaderList()
{
    const QStringList names = readReaderNames();
    for (auto i = qsizetype(FReaders.size()) - 1; i >= 0; --i) {
        if (names.contains(FReaders[size_t(i)]->ReaderName()))
            continue;
        FEventList.ReaderRemovedAsync(FReaders[size_t(i)]->ReaderName());
        FReaders.erase(FReaders.begin() + i);
    }
    for (const QString &n : names) {
        if (GetPCSCReader(n))
            continue;
        auto reader = std::make_unique<TPCSCReader>(n, FRaw);
        reader->OnCardStateChanged = [this](TPCSCReader &r) {
            if (OnCardStateChanged)
                OnCardStateChanged(r.ReaderName());
            if (r.CardState() == csAvailable)
                FEventList.CardInsertedAsync(r.ReaderName(), BytesToHexText(r.ATR()));
            else if (r.CardState() == csNoCard)
                FEventList.CardRemovedAsync(r.ReaderName());
            else if (r.CardState() == csBadCard)
                FEventList.CardErrorAsync(r.ReaderName());
        };
        TPCSCReader &ref = *reader;
        FReaders.push_back(std::move(reader));
        if (GetReaderDetails)
            ref.ReadDetails();
        FEventList.ReaderFoundAsync(n);
    }
    if (OnReaderListChanged)
        OnReaderListChanged();
}

void TPCSC::CheckCardStates()
{
    for (const auto &r : FReaders)
        r->CheckCardState();
}

} // namespace kivo::pcsc
