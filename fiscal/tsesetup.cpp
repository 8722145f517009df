#include "fiscal/tsesetup.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivolocalregistry.h"
#include "core/tillsettings.h"
#include "fiscal/kivokasselog.h"
#include "platform/db/dberror.h"
#include "platform/rtl/datetime.h"
#include "ui/tools/kivo_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace kivo {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNoTse = u"TSE nicht verfügbar!"_s;
const QString kExpired = u"Zertifikat der TSE abgelaufen: "_s;
const QString kProtocolPrefix = u"KIVO_TSE_Kasseregistrierung_"_s;
const QString kProtocolKey = u"PROTOKOLL_"_s;
constexpr qint32 kCertificateExpired = 4106;
constexpr qint32 kClientNotRegistered = 4113;

QString DateTimeToStr(const QDateTime &Value)
{
    return rtl::FormatDateTime(u"c"_s, Value);
}

} // namespace

TTSESetup::TTSESetup(TDM1 &DM, TTillSettings &Settings) : FDM(DM), FSettings(Settings) {}

TTSESetup::~TTSESetup() = default;

QDateTime TTSESetup::Now() const
{
    return FDM.Clock ? FDM.Clock() : QDateTime::currentDateTime();
}

// ---- the steps --------------------------------------------------------------------------------------------------

bool TTSESetup::CheckDriveLetter(const QString &Text)
{
    if (!Text.trimmed().isEmpty())
        return true;
    FErrorText = u"Der Laufwerksbuchstabe der TSE muss angegeben werden!"_s;
    if (IKIVOMessageDialog *d = FDM.frmDialog) {
        d->SetErrorTyp(peError);
        d->SetDialogTyp(pdOK);
        d->Show(FErrorText);
    }
    return false;
}

bool TTSESetup::OpenTSE(const QString &DriveLetter)
{
    FErrorText.clear();
    FKIVOTSE.reset();
    try {
        FKIVOTSE = std::make_unique<WormStore>(DriveLetter.trimmed());
        return true;
    } catch (const std::exception &e) {
        qCInfo(lcKasse) << "no TSE at drive" << DriveLetter << e.what();
        FErrorText = u"Laufwerk nicht verfügbar/keine TSE im Laufwerk vorhanden!"_s;
        return false;
    }
}

bool TTSESetup::RunSelfTest(const QString &ClientId)
{
    FErrorText.clear();
    if (!FKIVOTSE) {
        FErrorText = kNoTse;
        return false;
    }
    try {
        if (FKIVOTSE->info().hasPassedSelftest())
            return true;
        FKIVOTSE->tse_runSelfTest(ClientId.toLatin1());
        return true;
    } catch (const EWormException &e) {
        if (e.ErrorCode == kClientNotRegistered)
            return true; // a TSE without this till can still be examined
        FErrorText = (e.ErrorCode == kCertificateExpired ? kExpired : u"Fehler beim Selbsttest: "_s) + e.Message();
    } catch (const std::exception &e) {
        FErrorText = u"Fehler beim Selbsttest: "_s + QString::fromLocal8Bit(e.what());
    }
    return false;
}

void TTSESetup::LoginError(const EWormException &E)
{
    FErrorText = (E.ErrorCode == kCertificateExpired ? kExpired : u"Fehler beim Anmelden in der TSE: "_s) + E.Message();
}

bool TTSESetup::UpdateTime()
{
    FErrorText.clear();
    if (!FKIVOTSE) {
        FErrorText = kNoTse;
        return false;
    }
    try {
        if (FKIVOTSE->info().hasValidTime())
            return true;
    } catch (const EWormException &e) {
        FErrorText = u"Fehler: "_s + e.Message();
        return false;
    }
    try {
        FKIVOTSE->user_login(WormUserId::TimeAdmin, FSettings.TSETimePin().toLatin1());
    } catch (const EWormException &e) {
        LoginError(e);
        return false;
    }
    bool ok = true;
    try {
        FKIVOTSE->tse_updateTime(); // true UTC
    } catch (const EWormException &e) {
        FErrorText = u"Fehler: "_s + e.Message();
        ok = false;
    }
    // the time administrator is logged out also after a failed update
    try {
        FKIVOTSE->user_logout(WormUserId::TimeAdmin);
    } catch (const EWormException &e) {
        if (ok)
            LoginError(e);
        ok = false;
    }
    return ok;
}

bool TTSESetup::TseKnowsClient(const QString &ClientId)
{
    if (!FKIVOTSE || ClientId.isEmpty())
        return false;
    try {
        return FKIVOTSE->allRegisteredClients().contains(ClientId);
    } catch (const EWormException &e) {
        qCWarning(lcKasse) << "the TSE's client list cannot be read:" << e.Message();
        return false;
    }
}

bool TTSESetup::RegisterClient(const QString &AdminPin)
{
    FErrorText.clear();
    if (!FKIVOTSE) {
        FErrorText = kNoTse;
        return false;
    }
    bool ok = true;
    try {
        FKIVOTSE->user_login(WormUserId::Admin, AdminPin.toLatin1());
    } catch (const EWormException &e) {
        LoginError(e);
        ok = false;
    }
    if (ok) {
        try {
            const QString current = FSettings.TSEClientId();
            const QStringList known = FKIVOTSE->allRegisteredClients();
            if (current.isEmpty() || !known.contains(current)) {
                // the first id of this till that the TSE does not know; with all of them taken the till's own
                QString id = current;
                for (int n = 1; n <= MaxTillClients; ++n) {
                    const QString candidate = FSettings.CashRegisterMainKey + u'M' + QString::number(n);
                    if (!known.contains(candidate)) {
                        id = candidate;
                        break;
                    }
                }
                FKIVOTSE->tse_registerClient(id.toLatin1());
                if (!FSettings.SetTSEClientId(id))
                    ok = StoreFailed();
            }
        } catch (const EWormException &e) {
            FErrorText = u"Fehler beim Registrieren der Kasse: "_s + e.Message();
            ok = false;
        }
    }
    try {
        FKIVOTSE->user_logout(WormUserId::Admin);
    } catch (const EWormException &e) {
        if (ok)
            LoginError(e);
        ok = false;
    }
    return ok;
}

bool TTSESetup::IsFirstRegisterDone()
{
    try {
        return TKIVOLocalRegistry().Read(u"APPLICATION"_s, u"TSE_FIRST_REGISTER"_s, false);
    } catch (const db::DbError &e) {
        qCWarning(lcKasse) << "TSE_FIRST_REGISTER cannot be read:" << e.message();
        return false;
    }
}

void TTSESetup::SetFirstRegisterDone(bool Value)
{
    try {
        TKIVOLocalRegistry().Write(u"APPLICATION"_s, u"TSE_FIRST_REGISTER"_s, Value);
    } catch (const db::DbError &e) {
        qCWarning(lcKasse) << "TSE_FIRST_REGISTER cannot be written:" << e.message();
    }
}

QString TTSESetup::PublicFolder() const
{
    return FDM.Clients->Settings.PublicDirectory;
}

QString TTSESetup::ProtocolFileName(const QDateTime &Time)
{
    return kProtocolPrefix + Time.toString(u"yyyy_MM_dd_hh_mm"_s) + u".txt"_s;
}

QString TTSESetup::WriteSetupProtocol(bool IsFirstSetup)
{
    const QDateTime now = Now();
    const QString folder = PublicFolder();
    if (folder.isEmpty())
        throw std::runtime_error("Das Protokoll der TSE-Einrichtung kann nicht geschrieben werden: kein Ordner.");
    const QString fileName = QDir(folder).filePath(ProtocolFileName(now));
    const QString rule(70, u'-');
    QStringList lines{u"TSE Einrichtung der KIVO-Kasse Pro - "_s + DateTimeToStr(now) + u" -"_s,
                      QString(),
                      u"Kasse "_s + FSettings.CashRegisterNumber,
                      rule,
                      u"Mandant: "_s + FDM.Clients->ActiveClient().sName,
                      u"Eingerichtet von: "_s + FDM.Clients->GetUserName(),
                      u"Registrierte KassenId: "_s + FSettings.TSEClientId(),
                      u"Kassenseriennummer: "_s + FSettings.TSEKKasseSeriennummer(),
                      u"TSE Laufwerksbuchstabe: "_s + FSettings.TSEMount(),
                      rule};
    if (IsFirstSetup)
        lines << QString() << u"Achtung!"_s << u"--------"_s
              << u"Ohne Admin-PIN kann keine weitere Kasse in der TSE registriert werden."_s
              << u"Ohne Admin-PUK kann die TSE nicht entsperrt werden, falls die Admin-Pin 3 mal falsch eingegeben "
                 u"wurde."_s
              << u"Wurde die Admin-PUK zur Entsperrung ebenfalls 3 mal falsch eingegeben, ist die TSE unbrauchbar und "
                 u"kann nicht mehr zum Signieren genutzt werden!"_s;
    lines << QString() << u"Datei erstellt von KIVO-Kasse Pro Version "_s + tools::GetAppVersion(false, true);

    QFile f(fileName);
    if (QFileInfo(fileName).isSymLink() || !f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(
            (u"Die Datei "_s + fileName + u" kann nicht geschrieben werden: "_s + f.errorString()).toStdString());
    const QByteArray text = (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8();
    if (f.write(text) != text.size() || !f.flush())
        throw std::runtime_error(
            (u"Die Datei "_s + fileName + u" kann nicht geschrieben werden: "_s + f.errorString()).toStdString());
    f.close();
    if (!FDM.Clients->setRegValueLong(FSettings.CashRegisterMainKey, kProtocolKey + FSettings.TSEClientId(), fileName,
                                      false))
        qCWarning(lcKasse) << "the protocol's path cannot be stored:" << FDM.Clients->LastError();
    return fileName;
}

QString TTSESetup::ProtocolFile() const
{
    if (FSettings.TSEClientId().isEmpty())
        return QString();
    const QString stored =
        FDM.Clients->GetRegValueLong(FSettings.CashRegisterMainKey, kProtocolKey + FSettings.TSEClientId(), QString());
    if (stored.isEmpty())
        return QString();
    static const QRegularExpression name(u"^KIVO_TSE_Kasseregistrierung_\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}\\.txt$"_s);
    const QFileInfo file(stored);
    const QString folder = QFileInfo(PublicFolder()).canonicalFilePath();
    if (folder.isEmpty() || !file.isFile() || file.isSymLink() || !name.match(file.fileName()).hasMatch() ||
        QFileInfo(file.canonicalFilePath()).absolutePath() != folder)
        return QString();
    return file.canonicalFilePath();
}

// ---- pieces of the actions --------------------------------------------------------------------------------------

QString TTSESetup::FirstClientId() const
{
    return FSettings.CashRegisterMainKey + u"M1"_s;
}

bool TTSESetup::SetupTSE(const QString &AdminPin, const QString &AdminPuk)
{
    FErrorText.clear();
    if (!FKIVOTSE) {
        FErrorText = kNoTse;
        return false;
    }
    try {
        FKIVOTSE->tse_setup(FSettings.TSECredentialSeed().toLatin1(), AdminPuk.toLatin1(), AdminPin.toLatin1(),
                            FSettings.TSETimePin().toLatin1(), FirstClientId().toLatin1());
        return true;
    } catch (const EWormException &e) {
        FErrorText = u"Fehler bei Ersteinrichtung der TSE: "_s + e.Message();
        return false;
    }
}

bool TTSESetup::StoreFailed()
{
    FErrorText = FSettings.LastError();
    return false;
}

bool TTSESetup::StoreSetup(const QString &DriveLetter, const QString &ClientId)
{
    FErrorText.clear();
    if (!FSettings.SetTSEMount(DriveLetter) || !FSettings.SetTSEClientId(ClientId))
        return StoreFailed();
    try {
        if (FKIVOTSE)
            FSettings.GetTSEIdentNummer(FKIVOTSE->info().tseSerialNumber());
    } catch (const db::DbError &e) {
        FErrorText = e.message();
        return false;
    } catch (const EWormException &e) {
        FErrorText = u"Fehler: "_s + e.Message();
        return false;
    }
    return true;
}

QStringList TTSESetup::InformationLines(bool ShowCertificate)
{
    const Session session(*this);
    QStringList m;
    bool finding = false;
    const QString mount = FSettings.TSEMount();
    if (!CheckDriveLetter(mount)) {
        m << u"Fehler: Laufwerk für die TSE nicht angegeben!"_s;
        finding = true;
    } else if (!OpenTSE(mount)) {
        m << FErrorText;
        finding = true;
    } else {
        if (FSettings.TSEClientId().isEmpty()) {
            m << u"Die Kasse ist in der TSE nicht registriert. Führen Sie ein Setup der TSE durch!"_s;
            finding = true;
        }
        try {
            if (!FKIVOTSE->info().isInitialized()) {
                m << u"Fehler: TSE nicht eingerichtet. Führen Sie ein Setup der TSE durch!"_s;
                finding = true;
            }
        } catch (const EWormException &e) {
            m << u"Fehler: "_s + e.Message();
            finding = true;
        }
    }
    if (!finding) {
        m << u"Einen Moment. Die TSE wird ausgelesen..."_s << u"Selbsttest der TSE wird durchgeführt..."_s;
        if (!RunSelfTest(FSettings.TSEClientId()) || !UpdateTime()) {
            m << FErrorText;
            return m;
        }
    }
    m << QString() << u"-- Kassendaten --"_s << u"Registrierte Kasse: "_s + FSettings.TSEClientId()
      << u"Kassenseriennummer: "_s + FSettings.TSEKKasseSeriennummer()
      << u"Mandant: "_s + FDM.Clients->ActiveClient().sName << QString();
    if (finding) {
        m << u"-- TSE-Daten nicht verfügbar --"_s;
        return m;
    }
    try {
        WormInfo &info = FKIVOTSE->info();
        m << u"-- TSE Daten --"_s << u"TSE Laufwerksbuchstabe: "_s + mount << u"Version: "_s + WormStore::version()
          << u"Beschreibung: "_s + info.tseDescription() << u"TSE Hardwareversion: "_s + info.hardwareVersion()
          << u"TSE Softwareversion: "_s + info.softwareVersion() << u"TSE Seriennummer: "_s + info.tseSerialNumber()
          << u"Signaturen übrig: "_s + QString::number(info.remainingSignatures())
          << u"Ablaufdatum Zertifikat: "_s + DateTimeToStr(info.certificateExpirationDate().toLocalTime())
          << u"Registrierte Kassen: "_s + QString::number(info.registeredClients())
          << u"Gestartete Transaktionen: "_s + QString::number(info.startedTransactions());
        if (ShowCertificate)
            m << QString() << u"Zertifikat TSE: "_s
              << QString::fromLatin1(FKIVOTSE->getLogMessageCertificateAsString()).trimmed();
    } catch (const EWormException &e) {
        m << u"Fehler: "_s + e.Message();
    }
    return m;
}

} // namespace kivo
