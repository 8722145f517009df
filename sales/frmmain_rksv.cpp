// TfrmMain: the RKSV signature card at the till (the card-reader watcher and its four events, the card check
// that identifies the card and its certificate), the special RKSV receipts (start, null, month, collect) and the
// RKSV dialogs' menu commands.
//
// Every handler runs on the user-interface thread. The watcher's queue hands out one event per idle cycle; while
// a handler runs (its dialogs run their own event loops) nothing else is handed out: an event that arrives meanwhile
// waits and follows the handler, only the newest of a kind per reader (the queue coalesces them).
#include "core/dm1.h"
#include "core/tillsettings.h"
#include "fiscal/kivocert.h"
#include "fiscal/kivorksv.h"
#include "fiscal/pcsc/pcsc.h"
#include "fiscal/pcsc/pcscconvert.h"
#include "platform/db/dberror.h"
#include "sales/frmmain.h"
#include "sales/frmrksv.h"
#include "sales/saleslog.h"
#include "ui/vexacolor.h"
#include "ui/vexagroupbox.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

namespace kivo {

using namespace Qt::StringLiterals;

namespace {

// The card check's commands by card type (0, 1).
struct TCheckCommands
{
    // The fields are sent in the order they stand here, except that the certificate step sends
    // selectSig a second time. masterFile is empty for type 0 because only type 1 sends it.
    const char *selectDec, *selectCsn, *readCsn, *selectSig, *selectScn, *readScn, *masterFile, *certFile;
};

// The index is the type from TKIVORKSV::CardTypeOfATR. CardInserted turns away a negative type
// before it indexes, so a further card type needs a row here before CardTypeOfATR may return it.
constexpr TCheckCommands kCheck[2] = {
    {"00 a4 00 0C 02 df 71", "00 a4 00 0C 02 d0 01", "00 B0 00 00 00", "00 a4 00 0C 02 df 70", "00 a4 00 0C 02 c0 02",
     "00 B0 00 00 ff", "", "00 a4 00 0c 02 c0 02"},
    {"00 a4 00 0C 02 3f 00", "00 a4 00 0C 02 d0 01", "00 B0 00 00 00", "00 a4 00 0C 02 df 01", "00 a4 00 0C 02 c0 00",
     "00 B0 00 00 ff", "00 a4 00 0C 02 3f 00", "00 a4 00 0c 02 c0 00"},
};

// A certificate read from the card is never longer than this.
constexpr qsizetype kMaxCertificate = 16384;

// Text goes into the markup unescaped. The callers here pass fixed texts; a text from outside
// would have to be escaped first.
QString red(const QString &Text)
{
    return u"<FONT color=\"clRed\">"_s + Text + u"</FONT>"_s;
}

// Pads to four digits, so 0x6a82 becomes "6A82" and 0 becomes "0000".
QString hex4(quint16 SW)
{
    return u"%1"_s.arg(SW, 4, 16, QChar(u'0')).toUpper();
}

// The card answered: 9000, or a warning of the 62xx kind with data (a read that reached the file's end).
bool answered(quint16 SW, const QByteArray &Data)
{
    // 0x6282 with data masks to 0x6200 and passes, while the same word without data fails. 0x6A82
    // masks to 0x6A00 and fails even if bytes came with it.
    return SW == 0x9000 || ((SW & 0xFF00) == 0x6200 && !Data.isEmpty());
}

} // namespace

// A card or reader handler runs: the idle cycle hands out no event until it has returned.
struct TfrmMain::CardHandlerScope
{
    // A counter and not a flag, because handlers nest: CardInserted can run itself again through
    // SetCardInsertEvent. The count then goes 1, 2, 1, and the inner return does not release the
    // queue while the outer handler still works.
    explicit CardHandlerScope(TfrmMain &W) : w(W) { ++w.FCardHandlers; }
    ~CardHandlerScope() { --w.FCardHandlers; }
    TfrmMain &w;
};

// Null when DM.RKSV is null and also when it is a signing object of another class, so a null
// result alone does not mean that nothing can sign.
TKIVORKSV *TfrmMain::RKSVObject() const
{
    return dynamic_cast<TKIVORKSV *>(DM.RKSV);
}

// Null for a fiscal country other than AT; the caller has to allow for that.
std::unique_ptr<IKIVORKSV> TfrmMain::MakeTillRKSV(qint32 TillNumber)
{
    if (DM.FiscalCountry() != u"AT")
        return nullptr;
    return std::make_unique<TKIVORKSV>(DM, QByteArray::number(TillNumber));
}

// Copies the stored settings into the signing object. BuildRKSVControls must have run before,
// since the two menu actions are used here without a null test.
void TfrmMain::InitRKSV()
{
    TKIVORKSV *rksv = RKSVObject();
    TTillSettings *settings = frmSettings();
    const bool austria = DM.FiscalCountry() == u"AT";
    if (austria && rksv && settings) {
        rksv->SetAESBase64Key(settings->AESBase64Key());
        rksv->SetUseRKSV(settings->UseRKSV());
        // A stored number of zero or less counts as no PIN and is passed on as a null string.
        rksv->SetCardPIN(settings->PinNumberSerialCard() > 0 ? QString::number(settings->PinNumberSerialCard())
                                                             : QString());
        rksv->SetSigFail(settings->SigFail());
        rksv->SetLetzteZertifikatNr(settings->CertiSerialNumber());
        rksv->SetLastCertificate(settings->LastCerti());
    }
    // The menu items depend on the country and the signing object, not on UseRKSV, so the settings
    // dialog stays reachable while RKSV is switched off. The button for the null receipts does
    // follow UseRKSV.
    miRKSVInfo->setVisible(austria && rksv);
    miSettingsRKSV->setVisible(austria && rksv);
    SetReceiptNullVisible(settings && settings->UseRKSV());
}

// Builds the controls hidden; InitRKSV decides later which of them appear.
void TfrmMain::BuildRKSVControls(QMenu *File, QWidget *Options)
{
    miSettingsRKSV = File->addAction(u"Einstellungen RKSV (AT)"_s);
    miSettingsRKSV->setVisible(false);
    connect(miSettingsRKSV, &QAction::triggered, this, [this] { miSettingsRKSVClick(); });
    miRKSVInfo = File->addAction(u"RKSV Info (AT)"_s);
    miRKSVInfo->setVisible(false);
    connect(miRKSVInfo, &QAction::triggered, this, [this] { miRKSVInfoClick(); });
    grpReceiptNull = new QWidget(Options);
    grpReceiptNull->setObjectName(u"grpReceiptNull"_s);
    auto *layout = new QHBoxLayout(grpReceiptNull);
    layout->setContentsMargins(0, 0, 0, 0);
    btnReceiptNull = new QPushButton(u"Null-Belege"_s, grpReceiptNull);
    btnReceiptNull->setObjectName(u"btnReceiptNull"_s);
    // A click must not take the keyboard focus away from the widget that has it.
    btnReceiptNull->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(btnReceiptNull);
    connect(btnReceiptNull, &QPushButton::clicked, this, [this] { btnReceiptNullClick(); });
    grpReceiptNull->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    btnReceiptNull->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (auto *grid = qobject_cast<QGridLayout *>(Options->layout())) {
        // The count is taken before the widget is added and gives the next cell of an eight-column
        // grid filled without gaps: with 10 items present the button goes to row 1, column 2.
        const int n = grid->count();
        grid->addWidget(grpReceiptNull, n / 8, n % 8);
    }
    grpReceiptNull->hide();
}

void TfrmMain::SetReceiptNullVisible(bool Visible)
{
    if (grpReceiptNull)
        grpReceiptNull->setVisible(Visible);
}

bool TfrmMain::AskRKSVQuestion(const QString &Text)
{
    return AskYesNo(Text);
}

// Source 1 is used here for findings about card and reader, 2 for switching the signature unit to
// failed or back to operation. Without settings the window's own till number is logged.
void TfrmMain::WriteCardLog(qint32 Source, const QString &Text, bool Error)
{
    TTillSettings *settings = frmSettings();
    DM.WriteRKSVLog(Source, -1, settings ? settings->CashRegisterNumber.toInt() : TillNumber(), QString(), Text,
                    Error);
}

// ---- the watcher ------------------------------------------------------------------------------------------------

void TfrmMain::CreateCardReader()
{
    if (!PCSC)
        PCSC = std::make_unique<pcsc::TPCSC>();
    // Makes the next StartCardReader go through its set-up and attach the handlers.
    PCSCInitialized = false;
    if (!FIdleTimer) {
        FIdleTimer = std::make_unique<QTimer>();
        // The timer stands in for an idle cycle and tries to hand out an event every 25 ms.
        FIdleTimer->setInterval(25);
        connect(FIdleTimer.get(), &QTimer::timeout, this, [this] {
            bool done = false;
            ProcessEvents(done);
        });
        FIdleTimer->start();
    }
}

// The timer keeps ticking inside the event loop of a handler's dialog, so FCardHandlers is what
// holds events back there. A skipped cycle loses nothing, the event stays in the queue.
void TfrmMain::ProcessEvents(bool &Done)
{
    // events wait until the signing object exists (it is made when the window is first shown)
    if (PCSC && PCSC->Valid() && FCardHandlers == 0 && RKSVObject())
        PCSC->ProcessEvent();
    Done = true;
}

void TfrmMain::StartCardReader()
{
    TTillSettings *settings = frmSettings();
    if (!settings || !settings->UseRKSV())
        return;
    FReaderName.clear();
    if (!PCSC)
        CreateCardReader();
    // A second call must not start a watcher that is already running. The flag is set only when a
    // start was made and goes back to false when PCSC is not valid, so a later call tries again.
    if (PCSCInitialized)
        return;
    PCSCInitialized = true;
    if (PCSC->Valid()) {
        // Shown in advance: the text stands until ReaderFound reports the configured reader and
        // ReaderChanged replaces it.
        TSEStatus(red(u"Kein Lesegerät gefunden."_s));
        if (FRKSVForm)
            FRKSVForm->SetErrorText(u"Kein Lesegerät gefunden"_s);
        // The four handlers are attached before Start, so that the first events already find them.
        PCSC->OnReaderFound = [this](const QString &r) { ReaderFound(r); };
        PCSC->OnReaderRemoved = [this](const QString &r) { ReaderRemoved(r); };
        PCSC->OnCardInserted = [this](const QString &r, const QByteArray &a) { CardInserted(r, a); };
        PCSC->OnCardRemoved = [this](const QString &r) { CardRemoved(r); };
        PCSC->Start();
    } else {
        TSEStatus(red(u"PCSC Fehler"_s));
        PCSCInitialized = false;
    }
}

// The order matters. The timer goes first so that no more events are handed out, then the plain
// reader pointers obtained from PCSC are cleared, and only then is PCSC destroyed.
void TfrmMain::FreeCardReader()
{
    FIdleTimer.reset();
    if (TKIVORKSV *rksv = RKSVObject())
        rksv->SetCardReader(nullptr);
    CardReader = nullptr;
    PCSC.reset();
    PCSCInitialized = false;
}

// Runs the card check at once, without waiting for an event, on the configured reader and the ATR
// it holds. ShowError is kept in FShowError and so also governs the checks that later insert
// events start.
void TfrmMain::SetCardInsertEvent(bool ShowError)
{
    FShowError = ShowError;
    TTillSettings *settings = frmSettings();
    if (!PCSC || !PCSC->Valid() || !settings)
        return;
    pcsc::TPCSCReader *reader = PCSC->GetPCSCReader(settings->CardReaderName());
    if (!reader)
        return;
    CardReader = reader;
    CardInserted(reader->ReaderName(), reader->ATR());
}

// ---- one command ------------------------------------------------------------------------------------------------

bool TfrmMain::SendApduHex(IKIVOCardReader &Reader, const QString &Hex, QByteArray &Response)
{
    return SendApdu(Reader, pcsc::HexTextToBytes(Hex), Response);
}

bool TfrmMain::SendApdu(IKIVOCardReader &Reader, const QByteArray &Command, QByteArray &Response,
                        const QByteArray &Extra)
{
    // All results of the previous command are cleared first, so that after a failure CardResponse
    // and SW12 cannot show an older answer.
    CardResponse.clear();
    Response.clear();
    SW12 = 0;
    CardResult = Reader.TransmitSW(Command + Extra, Response, SW12);
    // A nonzero CardResult means the exchange itself failed. A card that answered but refused the
    // command is recognised by SW12 below.
    if (CardResult != 0)
        return false;
    if (!answered(SW12, Response))
        return false; // a refused command's data are not the file's
    // CardResponse is the text form of the same bytes. It stays empty after a successful command
    // without data, so success has to be read from the return value.
    if (!Response.isEmpty())
        CardResponse = pcsc::BytesToDigitText(Response);
    return true;
}

// ---- the card check ---------------------------------------------------------------------------------------------

void TfrmMain::CardInserted(const QString &ReaderName, const QByteArray &ATR)
{
    // The check goes from reader to connection, card type, card serial and certificate serial, and
    // compares the last with the registration. Its results are left in the signing object, where
    // the payment side asks for them; messages to the user come last.
    TKIVORKSV *rksv = RKSVObject();
    TTillSettings *settings = frmSettings();
    qCDebug(lcSales).noquote() << "card inserted:" << ReaderName << ATR.toHex(' ');
    if (!rksv || !settings || !PCSC)
        return;
    const CardHandlerScope scope(*this);
    // 1. the configured reader only
    const QString configured = settings->CardReaderName();
    // With no reader configured, a card in whichever reader reported it is checked.
    if (!configured.isEmpty() && ReaderName != configured)
        return;
    pcsc::TPCSCReader *reader = PCSC->GetPCSCReader(configured.isEmpty() ? ReaderName : configured);
    if (!reader)
        return;
    CardReader = reader;
    const QString readerName = reader->ReaderName();
    // 2.
    CardResult = reader->Connect(SCARD_SHARE_EXCLUSIVE);
    // Exclusive mode keeps other programs off the card during the check. It also means that this
    // connection must be closed before the same reader can be checked again, as case 3 below does.
    if (CardResult != 0) {
        WriteCardLog(1, u"Kartenleser oder Karte nicht lesbar"_s);
        rksv->SetSignaturOk(false);
        TSEStatus(red(u"Connect fehlgeschlagen"_s));
        if (FRKSVForm)
            FRKSVForm->SetErrorText(u"Keine Karte gefunden oder Karte defekt!"_s);
        return;
    }
    // Created only after a successful Connect, so each later return, including those inside the
    // steps, gives the card up and cuts its power.
    struct Unpower
    {
        pcsc::TPCSCReader &r;
        ~Unpower() { r.Disconnect(SCARD_UNPOWER_CARD); }
    } unpower{*reader};
    // 3.
    if (ATR.isEmpty()) {
        WriteCardLog(1, u"Karte nicht gelesen ATR=0"_s);
        rksv->SetSignaturOk(false);
        return;
    }
    // 4.
    bool pinRef8A = false;
    // A type below zero means that the ATR was not recognised. It must be turned away before it is
    // used as an index into kCheck.
    const qint8 type = TKIVORKSV::CardTypeOfATR(ATR, pinRef8A);
    if (type < 0) {
        rksv->SetSignaturOk(false);
        rksv->SetZertifikatNr(QString());
        ShowMessage(peError, u"Kartentyp unbekannt!"_s);
        return;
    }
    const QString typeText = u" - Kartentyp "_s + QString::number(type);
    const TCheckCommands &c = kCheck[type];
    QByteArray response;
    // 5. a failed step: log, red status, no usable card
    const auto step = [&](const char *Hex, const QString &LogText, const QString &StatusText) {
        // Each step overwrites response, CardResponse and SW12, so whatever is needed from an
        // answer has to be taken before the next step.
        if (SendApduHex(*reader, QString::fromLatin1(Hex), response))
            return true;
        WriteCardLog(1, LogText + hex4(SW12) + typeText);
        TSEStatus(red(StatusText));
        rksv->SetSignaturOk(false);
        return false;
    };
    // The || chain stops at the first failed step. Later commands build on the file selected
    // before them, and only the step that failed is logged.
    if (!step(c.selectDec, u"Signatureinheit: Fehler DF_DEC "_s, u"Fehler bei DF_DEC"_s) ||
        !step(c.selectCsn, u"Signatureinheit: Fehler bei EF_CIN_CSN "_s, u"Fehler bei EF_CIN_CSN"_s) ||
        !step(c.readCsn, u"Signatureinheit: Fehler bei READ BINARY "_s, u"Fehler bei BINARY"_s))
        return;
    // 6. the card serial
    if (CardResponse.contains(u"0000000000000000"_s)) {
        WriteCardLog(1, u"Signatureinheit: Signaturkarte ist nicht registriert."_s + typeText);
        TSEStatus(red(u"Karte nicht registriert"_s));
        rksv->SetSignaturOk(false);
        ShowMessage(peError, u"Die eingesteckte Signaturkarte ist nicht registriert."_s);
        return;
    }
    // CardResponse still holds the card serial here; the next step replaces it. The green text is
    // provisional, since a later step or a wrong certificate turns the status red.
    TSEStatus(u"<FONT color=\"clGreen\">Sicherheitseinrichtung OK (SN: "_s + CardResponse + u")</FONT>"_s);
    if (!step(c.selectSig, u"Signatureinheit: Fehler bei ZSN: DF_SIG "_s, u"Fehler bei ZSN: DF_SIG"_s) ||
        !step(c.selectScn, u"Signatureinheit: Fehler bei ZSN: EF_CIN_SCN "_s, u"Fehler bei ZSN: EF_CIN_SCN"_s) ||
        !step(c.readScn, u"Signatureinheit: Fehler bei ZSN: READ BINARY "_s, u"Fehler bei ZSN: BINARY"_s))
        return;
    // 7. the certificate serial: length at byte 14, the value after it (only when all of it came back)
    QString serial;
    // Byte 14 exists only from 15 bytes on. If it holds 4, bytes 15 to 18 are the value and at
    // least 19 bytes are needed: 1A 2B 3C 4D gives the serial "1A2B3C4D". A shorter answer leaves
    // the serial empty.
    if (response.size() > 14) {
        const int n = quint8(response.at(14));
        if (n > 0 && response.size() >= 15 + n) {
            quint32 value = 0;
            // The bytes are joined with the highest first. quint8 keeps a byte such as 0xF0 from
            // being taken as negative, which would overwrite the bytes before it.
            for (int i = 0; i < n; ++i)
                value = (value << 8) | quint8(response.at(15 + i));
            // Padding goes to two digits only: a single byte 0x0A gives "0A", while 01 23 gives
            // "123". The registered serial must be written the same way, because the two are
            // compared as text.
            serial = QString::number(value, 16).toUpper().rightJustified(2, u'0');
        }
    }
    // The current serial is overwritten even when none was read, whereas the last known one is
    // replaced only by a real value.
    rksv->SetZertifikatNr(serial);
    if (!serial.isEmpty())
        rksv->SetLetzteZertifikatNr(serial);
    // 8. against the registration
    const QString registered = settings->CertiSerialNumber();
    // 0 means nothing to report, 1 no serial read, 2 another certificate than the registered one,
    // 3 the registered one found although the unit is marked as failed.
    int state = 0;
    rksv->SetCardReader(reader);
    // Before registration there is nothing to compare with, so the card is accepted and the state
    // stays 0, even if SigFail is set.
    if (registered.isEmpty()) {
        rksv->SetSignaturOk(true);
    } else {
        // registered is not empty here, so an empty serial never matches. With SigFail set the
        // state starts as 3, but a missing or different serial overrides it with 1 or 2.
        rksv->SetSignaturOk(serial == registered);
        state = settings->SigFail() ? 3 : 0;
        if (serial.isEmpty())
            state = 1;
        else if (serial != registered)
            state = 2;
    }
    // 9.
    if (FRKSVForm)
        FRKSVForm->SetErrorText(QString());
    // 10. the certificate itself, once after start or a repair
    if (FReadCert && state == 0) {
        // Only type 1 needs this selection first. If it or one of the next steps fails, FReadCert
        // stays set and the next check tries to read the certificate again.
        if (type == 1 && !SendApduHex(*reader, QString::fromLatin1(c.masterFile), response)) {
            WriteCardLog(1, u"Signatureinheit: Fehler Masterfile "_s + hex4(SW12) + typeText, true);
            return;
        }
        if (!step(c.selectSig, u"Signatureinheit: Fehler bei DF_SIG Zertifikat auslesen "_s,
                  u"Fehler bei DF_SIG Zertifikat auslesen"_s) ||
            !step(c.certFile, u"Signatureinheit: Fehler bei EF_C_CH_DS Zertifikat auslesen "_s,
                  u"Fehler bei EF_C_CH_DS Zertifikat auslesen"_s))
            return;
        // chunks of 255 bytes until a short or refused one, capped
        QByteArray der;
        // The offset travels as high and low byte, so 510 is sent as 01 FE. A certificate of 600
        // bytes comes in chunks of 255, 255 and 90, and the short one ends the loop. With exactly
        // 510 bytes it ends at the empty or refused read at offset 510. The cap is tested before
        // each read: after 64 full chunks (16320 bytes) one more is read, after 65 (16575) none.
        for (qint32 offset = 0; der.size() < kMaxCertificate; offset += 255) {
            const QByteArray read = QByteArray::fromHex("00B0") + char((offset >> 8) & 0xFF) + char(offset & 0xFF) +
                                    char(0xFF);
            if (!SendApdu(*reader, read, response))
                break;
            der.append(response);
            if (SW12 != 0x9000 || response.size() < 255)
                break;
        }
        const QString certificate = CertificateBase64(der);
        // The text is empty when no certificate could be made from the bytes. In that case the old
        // certificate and FReadCert are left as they are.
        if (!certificate.isEmpty()) {
            rksv->SetCertificate(certificate);
            // SetCertificate holds only while the card is there, as CardRemoved clears it. The
            // last certificate survives that and, once stored in the settings, also a restart
            // through InitRKSV.
            rksv->SetLastCertificate(certificate);
            if (!settings->SetLastCerti(certificate))
                qCWarning(lcSales).noquote() << "certificate not stored:" << settings->LastError();
            FReadCert = false;
        } else {
            WriteCardLog(1, u"Signatureinheit: Zertifikat nicht lesbar"_s + typeText);
        }
    }
    // 11. the card is unpowered (on leaving); the findings
    if (state == 2) {
        // SignaturOk is already false here; what matters is dropping a certificate read from an
        // earlier card, which does not belong to this one.
        rksv->SetSignaturOk(false);
        rksv->SetCertificate(QString());
    }
    // A silent check ends here, with the state set but not reported. The errors in the steps above
    // are shown or logged regardless of FShowError.
    if (!FShowError)
        return;
    switch (state) {
    case 1:
        WriteCardLog(1, u"Signatureinheit: Kartenleser nicht gefunden ("_s + readerName + u')');
        // OK in this dialog confirms the failure and marks the unit as failed; another answer
        // changes nothing.
        if (ShowMessageDialog(DM.frmDialog, peError,
                              u"Es konnte keine Signatureinheit gelesen werden!\r\nKartenleser mit Karte "
                              "angeschlossen oder Signatureinheit ausgefallen?"_s,
                              pdSigFail) == prBtnOk)
            SetSignatureFailed(readerName);
        break;
    case 2:
        WriteCardLog(1, u"Signatureinheit: Falsches Zertifikat (IST: "_s + serial + u" SOLL: "_s + registered + u')');
        TSEStatus(red(u"Zertifikat nicht in Kasse registriert"_s));
        ShowMessage(peError,
                    u"Es wird ein anderes Zertifikat genutzt, als bei der Registrierung der Kasse angegeben"_s);
        break;
    case 3:
        if (!rksv->SignaturOk())
            break;
        if (!AskYesNo(u"Signatureinheit steht auf <b>Ausgefallen</b>.<br>Registrierte Signatureinheit wurde "
                      "gefunden!<br>Soll die Signatureinheit wieder in Betrieb genommen werden?"_s))
            break;
        WriteCardLog(2, u"Signatureinheit von Ausgefallen auf Betrieb gesetzt!("_s + readerName + u')');
        // The stored flag is cleared before the check is repeated, because that check reads it
        // again. With it still set the result would be state 3 once more and the certificate would
        // not be read.
        if (!settings->SetSigFail(false))
            ShowMessage(peError, VexaHtmlEscape(settings->LastError()));
        rksv->SetSigFail(false);
        FReadCert = true;
        // The connection is exclusive and the repeated check connects to the same reader, so it is
        // closed here and not only on leaving.
        reader->Disconnect(SCARD_UNPOWER_CARD);
        // Runs CardInserted a second time inside this one. Now the state is 0 and FReadCert is
        // set, so the certificate is read before a collect receipt is offered.
        SetCardInsertEvent(true);
        if (DM.CheckCollectRecord() &&
            AskYesNo(u"Es bestehen Buchungen die während des Signaturausfalls erstellt wurden.<br>Soll ein "
                     "Sammelbeleg erstellt werden?"_s))
            MakeCollectReceipt();
        break;
    default:
        break;
    }
}

// Sets the stored flag and the one in the signing object. If storing fails the user is told, but
// the signing object still works as failed until the flag is loaded from the settings again.
void TfrmMain::SetSignatureFailed(const QString &Reader)
{
    WriteCardLog(2, u"Signatureinheit auf Ausgefallen gesetzt! Kartenleser ("_s + Reader + u')');
    TTillSettings *settings = frmSettings();
    if (settings && !settings->SetSigFail(true))
        ShowMessage(peError, VexaHtmlEscape(settings->LastError()));
    if (TKIVORKSV *rksv = RKSVObject())
        rksv->SetSigFail(true);
}

void TfrmMain::CardRemoved(const QString &ReaderName)
{
    TKIVORKSV *rksv = RKSVObject();
    TTillSettings *settings = frmSettings();
    qCDebug(lcSales).noquote() << "card removed:" << ReaderName;
    if (!rksv || !settings)
        return;
    const CardHandlerScope scope(*this);
    if (ReaderName != settings->CardReaderName())
        return;
    // While the settings dialog is open the removal is only shown there and no question is asked.
    // The full check follows when the dialog closes.
    if (FRKSVForm) {
        rksv->SetSignaturOk(false);
        FRKSVForm->SetErrorText(u"Karte entfernt"_s);
        return;
    }
    WriteCardLog(1, u"Signatureinheit: Karte entfernt!"_s);
    TSEStatus(red(u"Karte entfernt"_s));
    // Cleared before the question is shown, so that the signing state is already right while the
    // dialog is open. The last serial and last certificate are kept.
    rksv->SetZertifikatNr(QString());
    rksv->SetCertificate(QString());
    rksv->SetSignaturOk(false);
    // The failure is already declared, so there is no need to ask for it again.
    if (settings->SigFail())
        return;
    if (ShowMessageDialog(DM.frmDialog, peError,
                          u"Karte entfernt oder nicht gefunden.\r\nStecken Sie die Signaturkarte in den Kartenleser!"
                          "\r\nWenn die Signatureinheit ausgefallen ist, so geben Sie das bei FON an und bestätigen "
                          "mit <b>Ausgefallen</b>"_s,
                          pdSigFail) == prBtnOk)
        SetSignatureFailed(ReaderName);
}

// Handles both reader events. It updates the list of readers for any reader, changes the status
// only for the configured one, and asks the user when the configured reader is not among those
// present.
void TfrmMain::ReaderChanged(const QString &ReaderName, bool Found)
{
    TKIVORKSV *rksv = RKSVObject();
    TTillSettings *settings = frmSettings();
    qCDebug(lcSales).noquote() << (Found ? "reader found:" : "reader removed:") << ReaderName;
    if (!rksv || !settings || !PCSC)
        return;
    const CardHandlerScope scope(*this);
    // 1.
    rksv->SetSigFail(settings->SigFail());
    const QString configured = settings->CardReaderName();
    const bool isConfigured = ReaderName == configured;
    // 2.
    if (FRKSVForm) {
        if (isConfigured) {
            if (!Found)
                rksv->SetSignaturOk(false);
            FRKSVForm->SetErrorText(Found ? u"Lesegerät gefunden"_s : u"Lesegerät entfernt"_s);
        }
        // The dialog gets the whole list for any reader, configured or not, so that its choice
        // matches what is plugged in.
        FRKSVForm->SetCardReader(PCSC->ReaderNames());
    }
    // 3.
    QStringList readers = PCSC->ReaderNames();
    readers.sort();
    settings->CardReaders() = readers;
    // 4.
    if (isConfigured && Found) {
        TSEStatus(u"<FONT color=\"#008000\">Lesegerät gefunden</FONT>"_s);
    } else if (isConfigured) {
        WriteCardLog(1, u"Signatureinheit: Kartenleser entfernt ( "_s + ReaderName + u')');
        TSEStatus(red(u"Lesegerät entfernt"_s));
        // Without its reader the card cannot sign, so the current serial and certificate go too,
        // just as when the card is removed.
        rksv->SetZertifikatNr(QString());
        rksv->SetCertificate(QString());
        rksv->SetSignaturOk(false);
    }
    // 5. the configured reader is missing
    if (configured.isEmpty() || readers.contains(configured) || FRKSVForm)
        return;
    // A reader lost while another modal dialog is open raises no second one on top. Log and status
    // have been updated by then.
    if (!Found && QApplication::activeModalWidget())
        return;
    // Example: "A" is configured and absent, and "B" is found. The question comes up, and the log
    // names both readers.
    WriteCardLog(1, u"Signatureinheit: falscher Kartenleser (SOLL: "_s + configured + u" IST: "_s + ReaderName + u')');
    if (ShowMessageDialog(DM.frmDialog, peError,
                          u"Konfigurierter Kartenleser nicht gefunden.\r\nGeben Sie den Kartenleser in den "
                          "Einstellungen der Kasse an!\r\nWenn die Signatureinheit ausgefallen ist, so geben Sie das "
                          "bei FON an und bestätigen mit <b>Ausgefallen</b>"_s,
                          pdSigFail) == prBtnOk) {
        // The failure is logged for the configured reader, not for the one that caused the event.
        SetSignatureFailed(configured);
        if (Found)
            rksv->SetCertificate(QString());
    } else if (Found) {
        // The failure was not confirmed, so the next successful check is to read the certificate
        // again.
        FReadCert = true;
    }
}

void TfrmMain::ReaderFound(const QString &ReaderName)
{
    ReaderChanged(ReaderName, true);
}

void TfrmMain::ReaderRemoved(const QString &ReaderName)
{
    ReaderChanged(ReaderName, false);
}

// ---- special receipts -------------------------------------------------------------------------------------------

bool TfrmMain::CheckSpecialReceipt()
{
    // Collects all reasons before showing one message, so the user sees at once everything that is
    // missing.
    TKIVORKSV *rksv = RKSVObject();
    QStringList reasons;
    if (!rksv || !rksv->SignaturOk())
        reasons << u"Keine Signatureinheit gefunden!"_s;
    // A 256-bit key has 32 bytes, which Base64 writes as 44 characters including one "=". Only the
    // length is tested.
    if (!rksv || rksv->AESBase64Key().size() != 44)
        reasons << u"AES-Schlüssel nicht vorhanden oder fehlerhaft"_s;
    // isFirst is true once a start receipt exists. The start receipt itself is let through by
    // FReceiptType, which must therefore be set before this check.
    if (rksv && !rksv->isFirst() && FReceiptType != ntStart)
        reasons << u"Es wurde noch kein Startbeleg erstellt."_s;
    if (!reasons.isEmpty()) {
        ShowMessage(peError, reasons.join(u"\r\n"_s) + u"\r\n"_s + u"Erstellen des Beleges nicht möglich"_s);
        return false;
    }
    if (ItemCount() == 0)
        return true;
    // With this value set, open positions are parked to make room. They are counted again
    // afterwards, because parking may not have emptied the receipt.
    if (DM.Clients->GetRegValue(TillKey(), u"SAMMELBELEG"_s, false)) {
        ParkReceipt(nullptr);
        if (ItemCount() == 0)
            return true;
    }
    ShowMessage(peError,
                u"Es befinden sich noch Positionen im aktuellen Bon!!\r\nErstellen des Beleges nicht möglich"_s);
    return false;
}

// FReceiptType holds the special type while the lines are added and paid, and goes back to normal
// afterwards, also when an exception was caught. If AddLines throws, nothing is paid.
void TfrmMain::PaySpecialReceipt(TKIVOPosReceiptType ReceiptType, const std::function<void()> &AddLines)
{
    FReceiptType = ReceiptType;
    try {
        AddLines();
        payReceipt(nullptr);
    } catch (const std::exception &e) {
        ShowMessage(peError, VexaHtmlEscape(QString::fromUtf8(e.what())));
    }
    FReceiptType = ntNormal;
}

void TfrmMain::MakeFirstReceipt()
{
    if (!CheckSpecialReceipt()) {
        // The caller has already set ntStart. Without this reset the next ordinary sale would run
        // as a start receipt.
        FReceiptType = ntNormal;
        return;
    }
    // Set only once the check has passed, so a refused receipt leaves the flag alone.
    FIsNilReceipt = true;
    PaySpecialReceipt(ntStart, [this] { DM.InsertNilReceipt(ntStart); });
}

void TfrmMain::MakeNullReceipt(TKIVOPosReceiptType ReceiptType)
{
    // FReceiptType is normally ntNormal at this point, so the check insists on an existing start
    // receipt.
    if (!CheckSpecialReceipt())
        return;
    FIsNilReceipt = true;
    PaySpecialReceipt(ReceiptType, [this, ReceiptType] { DM.InsertNilReceipt(ReceiptType); });
}

void TfrmMain::MakeCollectReceipt()
{
    try {
        // With nothing to collect the call ends silently. This is asked before
        // CheckSpecialReceipt, which could otherwise park an open receipt for no purpose.
        if (!DM.CheckCollectRecord())
            return;
    } catch (const db::DbError &e) {
        ShowMessage(peError, VexaHtmlEscape(e.message()));
        return;
    }
    if (!CheckSpecialReceipt())
        return;
    PaySpecialReceipt(ntCollect, [this] { DM.InsertCollectReceipt(); });
}

void TfrmMain::btnReceiptStartClick()
{
    TKIVORKSV *rksv = RKSVObject();
    QStringList reasons;
    if (!rksv || !rksv->SignaturOk())
        reasons << u"Keine Signatureinheit gefunden!"_s;
    if (!rksv || rksv->AESBase64Key().size() != 44)
        reasons << u"AES-Schlüssel nicht vorhanden oder fehlerhaft"_s;
    if (!reasons.isEmpty()) {
        ShowMessage(peError, reasons.join(u"\r\n"_s) + u"\r\nErstellen des Startbeleges nicht möglich"_s);
        return;
    }
    // Open positions are refused outright here and not parked. CheckSpecialReceipt would park them
    // if the till is set to do so.
    if (ItemCount() > 0) {
        ShowMessage(peError, u"Es befinden sich noch Positionen im aktuellen Bon!!\r\nErstellen des Startbeleges "
                             "nicht möglich"_s);
        return;
    }
    // Must come before MakeFirstReceipt, whose check would otherwise refuse because no start
    // receipt exists yet.
    FReceiptType = ntStart;
    MakeFirstReceipt();
}

void TfrmMain::CheckRKSVRegistration()
{
    TTillSettings *settings = frmSettings();
    if (!settings || !settings->UseRKSV() || !DM.RKSV)
        return;
    // Both values are needed; if either is missing the till counts as not registered. This only
    // informs and blocks nothing.
    if (!settings->CertiSerialNumber().isEmpty() && !settings->AESBase64Key().isEmpty())
        return;
    ShowMessage(peError, u"Die Kasse ist nicht für die RKSV registriert.\r\nRegistrieren Sie die Kasse bei FON. "
                         "Erstellen Sie dazu die Daten mit dem Registrierungsformular (Datei/Einstellungen RKSV "
                         "(AT))"_s);
}

// ---- the dialogs ------------------------------------------------------------------------------------------------

void TfrmMain::btnReceiptNullClick()
{
    TTillSettings *settings = frmSettings();
    if (!settings || !RKSVObject())
        return;
    TfrmReceiptNull dialog(*this, *settings, this);
    // The zero timer fires inside the event loop of exec, when the dialog is up. With the dialog
    // as context the call is dropped if the dialog is destroyed first.
    if (OnRKSVDialogShown)
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            if (dialog.isVisible())
                OnRKSVDialogShown(dialog);
        });
    dialog.exec();
}

void TfrmMain::miSettingsRKSVClick()
{
    TTillSettings *settings = frmSettings();
    TKIVORKSV *rksv = RKSVObject();
    // The visibility set by InitRKSV also serves as permission here, so triggering the hidden
    // action from code does nothing.
    if (!settings || !rksv || !miSettingsRKSV->isVisible())
        return;
    if (!CanOpen(10925)) {
        ShowMessage(peError, u"Für diese Funktion fehlen Ihnen die Rechte."_s);
        return;
    }
    {
        TfrmRKSVSetting dialog(*this, DM, *settings, *rksv, this);
        // While this pointer is set, the card and reader handlers report into the dialog instead
        // of asking questions. It points to a local object and must be null again before the block
        // ends.
        FRKSVForm = &dialog;
        // Readers found before the dialog opened send no new event, so their names are handed over
        // here.
        if (PCSC && PCSC->Valid() && !PCSC->ReaderNames().isEmpty())
            dialog.SetCardReader(PCSC->ReaderNames());
        if (OnRKSVDialogShown)
            QTimer::singleShot(0, &dialog, [this, &dialog] {
                if (dialog.isVisible())
                    OnRKSVDialogShown(dialog);
            });
        dialog.exec();
        FRKSVForm = nullptr;
    }
    // The reader or the registration may have changed in the dialog, so the card is checked again.
    // FRKSVForm is null by now, so the results go to the till window.
    SetCardInsertEvent(true);
}

void TfrmMain::miRKSVInfoClick()
{
    TTillSettings *settings = frmSettings();
    TKIVORKSV *rksv = RKSVObject();
    if (!settings || !rksv || !miRKSVInfo->isVisible())
        return;
    if (!CanOpen(10925)) {
        ShowMessage(peError, u"Für diese Funktion fehlen Ihnen die Rechte."_s);
        return;
    }
    // FRKSVForm stays null for this dialog, so a card removed meanwhile is handled as during
    // normal selling.
    TfrmRKSVInfo dialog(DM, *settings, *rksv, this);
    if (OnRKSVDialogShown)
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            if (dialog.isVisible())
                OnRKSVDialogShown(dialog);
        });
    dialog.exec();
}

// ---- the payment dialog's RKSV answers --------------------------------------------------------------------------

bool TfrmMain::RKSVSignaturOk()
{
    if (TKIVORKSV *rksv = RKSVObject())
        return rksv->SignaturOk();
    return DM.RKSV != nullptr; // a signing object of another kind (tests) signs without a card
}

QString TfrmMain::RKSVZertifikatNr()
{
    if (TKIVORKSV *rksv = RKSVObject())
        return rksv->ZertifikatNr();
    return QString();
}

// True means that a start receipt exists. If the lookup fails the answer is false, as if there
// were none.
bool TfrmMain::RKSVIsFirst()
{
    if (TKIVORKSV *rksv = RKSVObject()) {
        try {
            return rksv->isFirst();
        } catch (const db::DbError &e) {
            qCWarning(lcSales).noquote() << "start receipt not looked up:" << e.message();
            return false;
        }
    }
    // For a signing object of another kind the till's stored START_ID decides. A missing entry
    // reads as -1 and so counts as no start receipt.
    return DM.Clients->GetRegValue(TillKey(), u"START_ID"_s, qint32(-1)) > 0;
}

// A failure is only logged; the caller does not learn of it.
void TfrmMain::RKSVRemoveUmsatzzaehler()
{
    TKIVORKSV *rksv = RKSVObject();
    if (rksv && !rksv->RemoveUmsatzzaehler())
        qCWarning(lcSales) << "the start receipt's turnover counter was not removed";
}

} // namespace kivo
