#pragma once
// TTSESetup: the steps of the TSE set-up dialog (sales/frmtse.h), without widgets. It checks a drive for a TSE,
// runs its self test, sets it up with the admin PIN and PUK the user chose, registers the till as one of its
// clients, sets its time, reads its data for the information page and writes the set-up protocol.
//
//   TTSESetup steps(DM, Settings);
//   TTSESetup::Session session(steps);               // frees the TSE connection on every exit of the action
//   if (!steps.OpenTSE(letter) || !steps.RunSelfTest(clientId)) show(steps.ErrorText());
//
// Each step answers success and leaves the text of its failure in ErrorText (empty after a success). A TSE
// connection (KIVOTSE) exists only while one action of the dialog runs. What a step changes in the till's
// settings goes through the settings object's write-through setters at once.
//
// PINs and PUKs are taken as the digit text the user typed. They go to the TSE and nowhere else: no setting, no
// log, no trace, no file, no message.

#include "fiscal/tse/wormstore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace kivo {

class TDM1;
class TTillSettings;

class TTSESetup
{
public:
    // The client id of the self test of a till that has none.
    static constexpr const char *SelfTestClientId = "KIVO_SELBSTEST";
    // Clients a till may take in one TSE: its main key + "M1" ... "M16".
    static constexpr int MaxTillClients = 16;

    TTSESetup(TDM1 &DM, TTillSettings &Settings);
    ~TTSESetup();
    TTSESetup(const TTSESetup &) = delete;
    TTSESetup &operator=(const TTSESetup &) = delete;

    // Frees the TSE connection when the action that made it ends, however it ends.
    class Session
    {
    public:
        explicit Session(TTSESetup &Steps) : FSteps(Steps) {}
        ~Session() { FSteps.CloseTSE(); }
        Session(const Session &) = delete;
        Session &operator=(const Session &) = delete;

    private:
        TTSESetup &FSteps;
    };

    const QString &ErrorText() const { return FErrorText; }
    // The open TSE connection, or nullptr.
    WormStore *KIVOTSE() const { return FKIVOTSE.get(); }
    void CloseTSE() { FKIVOTSE.reset(); }

    // ---- the steps ------------------------------------------------------------------------------------------
    // An empty letter shows "Der Laufwerksbuchstabe der TSE muss angegeben werden!" and answers false.
    bool CheckDriveLetter(const QString &Text);
    // Opens the TSE at the drive letter; without one "Laufwerk nicht verfügbar/keine TSE im Laufwerk vorhanden!".
    bool OpenTSE(const QString &DriveLetter);
    // The self test unless the TSE has passed it; "client not registered" (4113) counts as passed.
    bool RunSelfTest(const QString &ClientId);
    // Sets the TSE's time (true UTC) as time administrator, unless the TSE has a valid time.
    bool UpdateTime();
    // Logs in as admin and, when the TSE does not know the till's client id, registers the first free id of the
    // main key + "M1" ... "M16" and keeps it as the till's client id. A failed registration fails the step and
    // leaves the till's client id as it was.
    bool RegisterClient(const QString &AdminPin);
    // The per-machine flag TSE_FIRST_REGISTER: a TSE was set up or checked on this machine.
    bool IsFirstRegisterDone();
    void SetFirstRegisterDone(bool Value);
    // Writes (appends to) the set-up protocol in the tenant's public folder and stores its path as the till
    // setting "PROTOKOLL_" + client id; answers the path. A file error throws std::runtime_error.
    QString WriteSetupProtocol(bool IsFirstSetup);

    // ---- pieces of the actions ------------------------------------------------------------------------------
    // The first set-up of the open TSE (tse_setup) for the client id main key + "M1"; the till keeps that id only
    // when the caller stores it after the time update (StoreSetup).
    QString FirstClientId() const;
    bool SetupTSE(const QString &AdminPin, const QString &AdminPuk);
    // After a successful first set-up or registration: drive letter and client id of the till, the TSE's ident
    // number. False with ErrorText when the database refused one of them.
    bool StoreSetup(const QString &DriveLetter, const QString &ClientId);
    // Whether the open TSE knows the client id (false without a connection or on a TSE error).
    bool TseKnowsClient(const QString &ClientId);
    // The lines of the information memo; ShowCertificate adds the log-message certificate.
    QStringList InformationLines(bool ShowCertificate);
    // The stored path of this till's set-up protocol when it names an existing protocol file in the tenant's
    // public folder; anything else answers empty.
    QString ProtocolFile() const;
    // The file name of a set-up protocol written at that time.
    static QString ProtocolFileName(const QDateTime &Time);

    // The time of the protocol (the data module's clock when set).
    QDateTime Now() const;

private:
    // An error of a login or logout, as the steps word it.
    void LoginError(const EWormException &E);
    bool StoreFailed();
    QString PublicFolder() const;

    TDM1 &FDM;
    TTillSettings &FSettings;
    std::unique_ptr<WormStore> FKIVOTSE;
    QString FErrorText;
};

} // namespace kivo
