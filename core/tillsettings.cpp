// The till's settings object: identity, loading, saving and the typed REGISTRY access by handle.

#include "core/tillsettings.h"

#include "core/corelog.h"
#include "core/installsettings.h"
#include "core/texts/plainmessage.h"
#include "core/texts/translatetext.h"
#include "output/defaulttemplates.h"

#include "platform/db/dberror.h"
#include "platform/rtl/floatformat.h"
#include "ui/tools/kivo_tools.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kivo {

namespace tk = tillkeys;

namespace {

// Init and Save use the position of a template in DefaultTemplates as its index in Memos as well,
// so a differing count must stop the build.
static_assert(std::size(DefaultTemplates) == size_t(TemplateMemoCount));

// A secret of the installation (never logged, never shown).
QString InstallSecret(const char *Key)
{
    // The caller gives the name of the entry, and the value comes from the section "Secrets" of
    // the installation settings rather than from the REGISTRY table.
    return InstallSettings::value(QStringLiteral("Secrets"), QString::fromLatin1(Key));
}

} // namespace

TTillSettings::TTillSettings(TKIVOClients &Clients, ITillSettingsHost &Host) : FClients(Clients), FHost(Host)
{
    // Labels are matched by position, so ReceiptLines and grdReceipt must keep the same order. The
    // values are read later by Init, once the till's main key is known.
    for (size_t i = 0; i < Controls.grdReceipt.size(); ++i)
        Controls.grdReceipt[i].Label = QString::fromUtf8(tk::ReceiptLines[i].Label);
}

TTillSettings::~TTillSettings() = default;

// ---- typed access ------------------------------------------------------------------------------------------------

// The main key of every scope but the till's own key and the per-user ones (empty for those).
static QString SharedMainKey(TSettingScope Scope)
{
    // The scopes without a shared key are listed instead of being covered by a default branch, so
    // a compiler can warn when a new scope is added and not handled here.
    switch (Scope) {
    case TSettingScope::AllTills:
        return QStringLiteral("KASSE_X");
    case TSettingScope::Kasse:
        return QStringLiteral("KASSE");
    case TSettingScope::MainArtikel:
        return QStringLiteral("MAIN\\ARTIKEL");
    case TSettingScope::MainBelege:
        return QStringLiteral("MAIN\\BELEGE");
    case TSettingScope::MainFibu:
        return QStringLiteral("MAIN\\FIBU");
    case TSettingScope::MainPfade:
        return QStringLiteral("MAIN\\PFADE");
    case TSettingScope::Shop:
        return QStringLiteral("SHOP");
    case TSettingScope::Till:
    case TSettingScope::User:
    case TSettingScope::UserKasse:
        break;
    }
    return QString();
}

QString TTillSettings::MainKey(TSettingScope Scope) const
{
    // CashRegisterMainKey is set in the first step of Init. Handles of scope Till must not be read
    // or written before that.
    return Scope == TSettingScope::Till ? CashRegisterMainKey : SharedMainKey(Scope);
}

QString TTillSettings::UserSection(TSettingScope Scope) const
{
    // User values of scope User have an empty section, those of UserKasse the section "KASSE". The
    // callers ask for a section only after IsUserScope has answered true.
    return Scope == TSettingScope::UserKasse ? QStringLiteral("KASSE") : QString();
}

static bool IsUserScope(TSettingScope Scope)
{
    // Decides in all Read and Write overloads whether a value belongs to the user or to the
    // registry. A new per-user scope has to be added here and, if it has a section, in
    // UserSection.
    return Scope == TSettingScope::User || Scope == TSettingScope::UserKasse;
}

bool TTillSettings::Read(const TBoolSetting &S, bool Default) const
{
    // All overloads follow the same path: the name comes from the handle, IsUserScope picks the
    // store, and the section or main key completes the address.
    const QString name = QString::fromLatin1(S.Name);
    if (IsUserScope(S.Scope))
        return FClients.GetUserValue(UserSection(S.Scope), name, Default);
    return FClients.GetRegValue(MainKey(S.Scope), name, Default);
}

qint32 TTillSettings::ReadBackOffice(TKIVOClients &Clients, const TIntSetting &S)
{
    // Static, so it works without a settings object and therefore without a till number. That
    // limits it to the shared scopes: for Till and the user scopes SharedMainKey gives an empty
    // main key.
    return Clients.GetRegValue(SharedMainKey(S.Scope), QString::fromLatin1(S.Name), S.Default);
}

qint32 TTillSettings::Read(const TIntSetting &S, qint32 Default) const
{
    // The default is a parameter of its own, so a caller can pass one that is known only at run
    // time, as Init does for the card's number.
    const QString name = QString::fromLatin1(S.Name);
    if (IsUserScope(S.Scope))
        return FClients.GetUserValue(UserSection(S.Scope), name, Default);
    return FClients.GetRegValue(MainKey(S.Scope), name, Default);
}

double TTillSettings::Read(const TDoubleSetting &S) const
{
    // Here the default can only come from the handle.
    const QString name = QString::fromLatin1(S.Name);
    if (IsUserScope(S.Scope))
        return FClients.GetUserValue(UserSection(S.Scope), name, S.Default);
    return FClients.GetRegValue(MainKey(S.Scope), name, S.Default);
}

QString TTillSettings::Read(const TTextSetting &S, const QString &Default) const
{
    // As with whole numbers, the caller may supply the default. Init uses this for the export
    // folder, whose default depends on the public directory.
    const QString name = QString::fromLatin1(S.Name);
    if (IsUserScope(S.Scope))
        return FClients.GetUserValue(UserSection(S.Scope), name, Default);
    return FClients.GetRegValue(MainKey(S.Scope), name, Default);
}

QString TTillSettings::Read(const TLongTextSetting &S) const
{
    const QString name = QString::fromLatin1(S.Name);
    // The default is decoded as UTF-8 and may hold umlauts, while the key name is taken as
    // Latin-1. Long texts go through the Long calls of the store, so they must be written with the
    // matching Write overload.
    const QString def = QString::fromUtf8(S.Default);
    if (IsUserScope(S.Scope))
        return FClients.GetUserValueLong(UserSection(S.Scope), name, def);
    return FClients.GetRegValueLong(MainKey(S.Scope), name, def);
}

bool TTillSettings::Failed()
{
    // Copies the store's error text and answers false, so that a writer can end with "ok ||
    // Failed()". After a success FLastError is not touched and may still hold an older text.
    FLastError = FClients.LastError();
    return false;
}

bool TTillSettings::Write(const TBoolSetting &S, bool Value, bool Log)
{
    const QString name = QString::fromLatin1(S.Name);
    // Log reaches only the registry branch; for a user value the argument has no effect.
    const bool ok = IsUserScope(S.Scope) ? FClients.setUserValue(UserSection(S.Scope), name, Value)
                                         : FClients.setRegValue(MainKey(S.Scope), name, Value, Log);
    return ok || Failed();
}

bool TTillSettings::Write(const TIntSetting &S, qint32 Value, bool Log)
{
    const QString name = QString::fromLatin1(S.Name);
    const bool ok = IsUserScope(S.Scope) ? FClients.setUserValue(UserSection(S.Scope), name, Value)
                                         : FClients.setRegValue(MainKey(S.Scope), name, Value, Log);
    return ok || Failed();
}

bool TTillSettings::Write(const TDoubleSetting &S, double Value, bool Log)
{
    const QString name = QString::fromLatin1(S.Name);
    const bool ok = IsUserScope(S.Scope) ? FClients.setUserValue(UserSection(S.Scope), name, Value)
                                         : FClients.setRegValue(MainKey(S.Scope), name, Value, Log);
    return ok || Failed();
}

bool TTillSettings::Write(const TTextSetting &S, const QString &Value, bool Log)
{
    const QString name = QString::fromLatin1(S.Name);
    const bool ok = IsUserScope(S.Scope) ? FClients.setUserValue(UserSection(S.Scope), name, Value)
                                         : FClients.setRegValue(MainKey(S.Scope), name, Value, Log);
    return ok || Failed();
}

bool TTillSettings::Write(const TLongTextSetting &S, const QString &Value, bool Log)
{
    // Counterpart of the long Read: the same Long calls and the same choice of store, so a text
    // comes back from where it was put.
    const QString name = QString::fromLatin1(S.Name);
    const bool ok = IsUserScope(S.Scope) ? FClients.setUserValueLong(UserSection(S.Scope), name, Value)
                                         : FClients.setRegValueLong(MainKey(S.Scope), name, Value, Log);
    return ok || Failed();
}

// ---- identity ----------------------------------------------------------------------------------------------------

bool TTillSettings::SetCashRegisterNumber()
{
    // The number stays "@@" when no row matches. This method has to succeed before Init, which
    // builds the till's main key from the number.
    CashRegisterNumber = QStringLiteral("@@");
    std::unique_ptr<db::Query> q = FClients.GetQuery();
    // A reverse look-up: the row's value is the GUID of this installation, and the row's name is
    // the till number.
    q->SQL().Add(QStringLiteral("SELECT NAME FROM REGISTRY WHERE VAL_CHAR = :guid AND MAINKEY = :mainkey"));
    q->ParamByName(QStringLiteral("guid")).SetAsString(Guid);
    q->ParamByName(QStringLiteral("mainkey")).SetAsString(QStringLiteral("KASSE\\REGISTRIERT"));
    q->Open();
    if (!q->IsEmpty()) {
        // If several rows carry the GUID, the first one delivered is used; the query sets no
        // order.
        q->First();
        CashRegisterNumber = q->FieldByName(QStringLiteral("NAME")).AsString();
        return true;
    }
    // An unregistered GUID ends the program: the user sees the message first, then the host is
    // told to terminate, and the caller gets false.
    ShowPlainMessage(QStringLiteral("Manipuliert"));
    FHost.Terminate();
    return false;
}

db::Query &TTillSettings::qryStandorte()
{
    // The query is created on the first call and kept by this object. It is only given its SQL
    // here; opening it is left to the caller.
    if (!FqryStandorte) {
        FqryStandorte = FClients.GetQuery();
        FqryStandorte->SQL().SetText(QStringLiteral("SELECT * FROM KASSE_STANDORT ORDER BY REC_ID"));
    }
    return *FqryStandorte;
}

// ---- write-through setters -------------------------------------------------------------------------------------

bool TTillSettings::SetSigFail(bool Value)
{
    // The setters in this section write first and change the member afterwards. When the write
    // fails, the member keeps its old value, FLastError holds the reason and the result is false.
    if (!Write(tk::SIG_FAIL, Value, false))
        return false;
    FSigFail = Value;
    return true;
}

bool TTillSettings::SetLastCerti(const QString &Value)
{
    if (!Write(tk::RKSV_CERTI, Value, false))
        return false;
    FLastCerti = Value;
    return true;
}

qint32 TTillSettings::KassenstandortId()
{
    // Unlike a plain getter this goes through Read on each call and refreshes the member with the
    // result.
    FKassenstandortId = Read(tk::KASSENSTANDORT);
    return FKassenstandortId;
}

bool TTillSettings::SetKassenstandortId(qint32 Value)
{
    if (!Write(tk::KASSENSTANDORT, Value, false))
        return false;
    FKassenstandortId = Value;
    return true;
}

bool TTillSettings::SetTSEMount(const QString &Value)
{
    if (!Write(tk::TSE_MOUNT, Value, false))
        return false;
    FTSEMount = Value;
    return true;
}

bool TTillSettings::SetTSEClientId(const QString &Value)
{
    if (!Write(tk::TSE_CLIENTID, Value, false))
        return false;
    FTSEClientId = Value;
    return true;
}

bool TTillSettings::SetTSEExportVerzeichnis(const QString &Value)
{
    if (!Write(tk::TSE_EXPORT, Value, false))
        return false;
    FTSEExportVerzeichnis = Value;
    return true;
}

bool TTillSettings::SetTSEDoExport(bool Value)
{
    if (!Write(tk::TSE_DOEXPORT, Value, false))
        return false;
    FTSEDoExport = Value;
    return true;
}

quint16 TTillSettings::DaysToMonthEnd() const
{
    const QDate today = QDate::currentDate();
    // On 10 April this is 30 - 10 = 20, and on the last day of a month it is 0.
    return quint16(today.daysInMonth() - today.day());
}

// ---- small readers -----------------------------------------------------------------------------------------------

QString TTillSettings::GetReceiptLine(TReceiptLines Line) const
{
    const int row = int(Line);
    // The enum value is used as a row number, so a value outside the grid gives an empty text
    // instead of an access beyond the array.
    if (row < 0 || row >= int(Controls.grdReceipt.size()))
        return QString();
    // The text comes from the dialog's controls, so an edited line is already visible here before
    // Save has stored it.
    return Controls.grdReceipt[size_t(row)].Value;
}

QString TTillSettings::GetPayText(qint32 PayId)
{
    // The sign matters: 6 and -6 are two different payment types. An id that is not listed gives
    // an empty text, and the texts do not pass through TranslateText.
    switch (PayId) {
    case 1:
        return QStringLiteral("Bar");
    case 5:
        return QStringLiteral("Scheck");
    case 6:
        return QStringLiteral("EC-Karte");
    case -6:
        return QStringLiteral("Kreditkarte");
    default:
        return QString();
    }
}

qint32 TTillSettings::GetTSEIdentNummer(const QString &Seriennummer)
{
    // Without a serial number there is no name to store a number under, so none is drawn.
    if (Seriennummer.isEmpty())
        return -1;
    const QString key = QStringLiteral("KASSE_X");
    qint32 number = FClients.GetRegValue(key, Seriennummer, tk::TseIdentNumberDefault);
    // A negative value means that this serial number has no number yet. One is drawn from the
    // number range and stored under the serial number as the key name, so later calls read the
    // same number back.
    if (number < 0) {
        number = qint32(FClients.IncrementNumberRange(-9, QStringLiteral("MAIN\\NUMBERS"), -1));
        // The drawn number may be returned only once it is stored. Otherwise the next call would
        // draw a different one for the same serial number.
        if (!FClients.setRegValue(key, Seriennummer, number, false))
            throw db::DbError(FClients.LastError());
    }
    return number;
}

// ---- loading -----------------------------------------------------------------------------------------------------

void TTillSettings::UpdateEanFormatLabels()
{
    // Both patterns have 13 places. With five digits the article number also takes the place that
    // holds the first Z in the four-digit pattern.
    if (FUseInhouse5Digits) {
        Controls.lblWeightEANFormat = QStringLiteral("XX AAAAA GGGGGZ");
        Controls.lblPriceEANFormat = QStringLiteral("XX AAAAA PPPPPZ");
    } else {
        Controls.lblWeightEANFormat = QStringLiteral("XX AAAAZ GGGGGZ");
        Controls.lblPriceEANFormat = QStringLiteral("XX AAAAZ PPPPPZ");
    }
}

void TTillSettings::SetUseInhouse5Digits(bool Value)
{
    // Changes the member, both check boxes and the labels together, but stores nothing. The value
    // is written when Save runs.
    FUseInhouse5Digits = Value;
    Controls.cbIbnhouse5Digits = Controls.cbIbnhouse5DigitsP = Value;
    UpdateEanFormatLabels();
}

bool TTillSettings::IsValidPortName(const QString &Port)
{
    // Letter case does not matter, so "com16" passes, while "COM0" and "COM17" fail. Surrounding
    // blanks fail too, which is why Save trims before asking. The expression is built once and
    // reused.
    static const QRegularExpression ports(QStringLiteral("^(COM([1-9]|1[0-6])|LPT[1-9])$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return ports.match(Port).hasMatch();
}

void TTillSettings::Init()
{
    // Fills Controls and the members from the store. The order of the steps matters, since later
    // ones use the main key, the country and the highest price level found earlier. A failed write
    // that the till depends on throws db::DbError and leaves the remaining steps undone.
    TTillSettingsControls &c = Controls;
    const QString country = FHost.FiscalCountry();

    // 1. Till number and main key.
    c.lblCashRegisterNumber = QStringLiteral("KASSE ") + CashRegisterNumber;
    // For the number 03 the key is "KASSE03", without the blank of the label above. It must be set
    // before the first handle of scope Till is used.
    CashRegisterMainKey = QStringLiteral("KASSE") + CashRegisterNumber;

    // 2. Shared pad settings.
    c.cbSettingColorPicker.Items = {QStringLiteral("Spektrum"), QStringLiteral("Liste"), QStringLiteral("Würfel")};
    // The stored number is the position in Items, here and in the other lists that Save writes by
    // ItemIndex. Reordering such a list would give stored settings another meaning.
    c.cbSettingColorPicker.Select(Read(tk::ColorPicker));
    FUseSameArticles = Read(tk::SAME_ARTICLE);
    FUseSameTradegroups = Read(tk::SAME_TRADEGROUP);

    // 3. RKSV.
    FUseRKSV = Read(tk::RKSV) && country == u"AT";
    FAESBase64Key = Read(tk::RKSV_AESKEY);
    FCertiSerialNumber = Read(tk::RKSV_CERTISERIAL);
    FLastCerti = Read(tk::RKSV_CERTI);
    // The fallback comes from the installation settings. toInt gives 0 when that entry is missing
    // or is no number.
    FPinNumberSerialCard = Read(tk::RKSV_PINNUMBER, InstallSecret("CardPinDefault").toInt());
    FCardReaderName = Read(tk::KARTENLESER_NAME);
    if (!SetSigFail(Read(tk::SIG_FAIL))) // creates a missing row
        throw db::DbError(FLastError);
    FCollectRecord = FHost.CheckCollectRecord();
    // An Austrian till whose flag is off is switched on when both the key and the certificate's
    // serial number are present. The outcome is written either way, and switching on also sets
    // USE_NOCASH. On the next start the flag is read as on and this block is skipped.
    if (country == u"AT" && !FUseRKSV) {
        FUseRKSV = !FAESBase64Key.isEmpty() && !FCertiSerialNumber.isEmpty();
        if (!Write(tk::RKSV, FUseRKSV, false))
            throw db::DbError(FLastError);
        if (FUseRKSV && !Write(tk::USE_NOCASH, true, false))
            throw db::DbError(FLastError);
    }

    // 4. TSE, Germany only.
    if (country == u"DE") {
        // This block is skipped outside Germany, so the TSE members then keep the values they had.
        FTSETimePin = Read(tk::TSE_TIMEPIN, InstallSecret("TseTimeAdminPin"));
        FTSEMount = Read(tk::TSE_MOUNT);
        FTSECredentialSeed = InstallSecret("TseCredentialSeed");
        FTSEClientId = Read(tk::TSE_CLIENTID);
        FTSEDoExport = Read(tk::TSE_DOEXPORT);
        FTSEKKasseSeriennummer = Read(tk::KASSE_SERIENNUMER);
        // The till's serial number is created once and stored at once. If the write fails, Init
        // must stop, because the next start would otherwise create a different one.
        if (FTSEKKasseSeriennummer.isEmpty()) {
            FTSEKKasseSeriennummer = tools::NewGuidString();
            if (!Write(tk::KASSE_SERIENNUMER, FTSEKKasseSeriennummer, false))
                throw db::DbError(FLastError);
        }
        // Save relies on this flag when it checks the discount mode.
        FUseTSE = true;
    }

    // 5. Back office.
    FMaxPriceLevel = Read(tk::ANZPREIS);
    FIsArticleShopUpdate = Read(tk::UPDATE_MENGE);

    // 6. Receipt lines.
    for (size_t i = 0; i < c.grdReceipt.size(); ++i) {
        const tk::TReceiptLineKey &k = tk::ReceiptLines[i];
        c.grdReceipt[i].Label = QString::fromUtf8(k.Label);
        // The label is also the handle's default. Save builds the same handle, so both places have
        // to agree on scope, name and default.
        c.grdReceipt[i].Value = Read(TTextSetting{TSettingScope::Till, k.Name, k.Label});
    }

    // 7. Layout templates: a missing or empty text takes the default.
    for (size_t i = 0; i < std::size(DefaultTemplates); ++i) {
        const TDefaultTemplate &t = DefaultTemplates[i];
        const QString stored = Read(TLongTextSetting{TSettingScope::Till, t.Name, ""});
        // A template that was saved empty therefore comes back with the default text, and the next
        // Save stores that text.
        c.Memos[i] = stored.isEmpty() ? QString::fromUtf8(t.Text) : stored;
    }
    c.cbPrintAccounting = Read(tk::BON_TRANSFER_DRUCKEN);

    // 8. Price levels.
    c.cboPriceLevel.Clear();
    for (int i = 1; i <= FMaxPriceLevel; ++i)
        c.cboPriceLevel.Items << QStringLiteral("VK%1").arg(i);
    // Levels are stored from 1, list positions count from 0. With three levels and a stored 5,
    // qMin gives 3 and the position is 2, which is "VK3". Save adds the 1 again.
    c.cboPriceLevel.Select(qMin(Read(tk::PREISEBENE), FMaxPriceLevel) - 1);

    // 9. Start page, stock check, delivery methods.
    c.cboStartmodule.Items = {QStringLiteral("Hauptfunktionen"), QStringLiteral("Artikelschnellzugriff"),
                              QStringLiteral("Warengruppen")};
    c.cboStartmodule.Select(Read(tk::CASHREGISTER_START));
    // These labels are translated at this moment, so the language file has to be active before
    // Init; otherwise the German defaults are shown.
    c.cboCheckStock.Items = {TranslateText(QStringLiteral("CHECK_WITHOUT"), u"ohne Prüfung"_s),
                             TranslateText(QStringLiteral("CHECK_SIMPLE"), u"Lagermenge: einfach"_s),
                             TranslateText(QStringLiteral("CHECK_STRICT"), u"Lagermenge: streng"_s),
                             TranslateText(QStringLiteral("CHECK_AVAILABLE_SIMPLE"), u"verfügbare Menge: einfach"_s),
                             TranslateText(QStringLiteral("CHECK_AVAILABLE_STRICT"), u"verfügbare Menge: streng"_s)};
    // The store holds 1 to 5 for the positions 0 to 4: a stored 1 selects "ohne Prüfung". Save
    // adds the 1 back.
    c.cboCheckStock.Select(Read(tk::ARTMENGENPRUEFUNG) - 1);
    // The host gets the stored id first, because the selection below is looked up with the id that
    // the host reports.
    FHost.SetLieferartId(Read(tk::LIEFERART));
    c.cboVersandart.Clear();
    for (const TKIVOComboItem &m : FHost.DeliveryMethods()) {
        // Items and Ids grow in step, so a position in one list belongs to the same entry in the
        // other.
        c.cboVersandart.Items << m.first;
        c.cboVersandart.Ids << m.second;
    }
    // An id that is not among the offered methods gives position -1, which means no selection.
    c.cboVersandart.ItemIndex = int(c.cboVersandart.Ids.indexOf(FHost.LieferartId()));

    // 10. Touch operation and search.
    if (Read(tk::NUTZE_TOUCHSCREEN))
        FClients.Settings.TouchScreen = true;
    // The stored setting can only switch touch operation on. If it was already on in the client
    // settings, it stays on, and the check box shows that combined state.
    c.cbUseTouchscreen = FClients.Settings.TouchScreen;
    c.cbShowCursor = Read(tk::ZEIGE_MAUSZEIGER);
    c.cbFullscreen = Read(tk::VOLLBILD);
    c.cbOpenStockList = Read(tk::ZEIGEASNACHSUCHE0);
    c.cbSearchTimer = Read(tk::SUCHE_TIMER);

    // 11. Sound.
    c.rgSound.Items = {TranslateText(QStringLiteral("SOUND_OFF"), QStringLiteral("Stumm")),
                       TranslateText(QStringLiteral("SOUND_PC_SPEAKER"), QStringLiteral("PC-Lautsprecher")),
                       TranslateText(QStringLiteral("SOUND_SOUNDCARD"), QStringLiteral("Soundkarte"))};
    c.rgSound.Select(Read(tk::SOUND));

    // 12. Receipt discount: mode 0 (new prices) is no longer offered and becomes 2.
    c.rgDiscount.Items = {QStringLiteral("Preis neu berechnen"), QStringLiteral("Rabatt in jeder Position"),
                          QStringLiteral("Rabatt als eigene Position")};
    qint32 mode = Read(tk::GLOBAL_DISCOUNT);
    if (mode == 0) {
        mode = 2;
        // The replaced mode is stored at once, so readers of this key outside the dialog see 2 as
        // well, without waiting for a Save.
        if (!Write(tk::GLOBAL_DISCOUNT, mode, false))
            throw db::DbError(FLastError);
    }
    c.rgDiscount.Select(mode);
    c.rgDiscountFirstVisible = false;
    c.edDiscounttext = Read(tk::DISCOUNTTEXT);
    c.edDiscountTradeGroup = Read(tk::DISCOUNT_TRADEGROUP_NAME);
    // The id is kept as a member beside the name shown in the field; Save writes both.
    FDiscountTradeGroup = Read(tk::DISCOUNT_TRADEGROUP_ID);

    // 13. Project field, cash count, payment preselection, offers, net display.
    c.cbShowProjectField = Read(tk::SHOWPROJECTFIELD);
    c.cbQueryProjectField = Read(tk::QUERYPROJECTFIELD);
    c.cbUseManualCashCheck = Read(tk::USEMANUALCASHBALANCE);
    c.rgPayment.Items = {QStringLiteral("Bar"), QStringLiteral("Bar passend"), QStringLiteral("EC-Karte")};
    c.rgPayment.Select(Read(tk::PAYMENTCHOICE));
    c.cbSearchVariants = Read(tk::SEARCH_VAR);
    c.cbSearchSupplies = Read(tk::SEARCH_ZUB);
    c.cbSearchSpares = Read(tk::SEARCH_ERS);
    c.cbDisplayNet = Read(tk::CALC_NETTO);

    // 14. Ports and the customer display.
    LoadPortLists();
    c.cbUseDisplay = Read(tk::DISPLAY);
    c.edDisplaySettings = Read(tk::DISPLAYPORTPARA);
    SelectPort(c.cboDisplayPort, Read(tk::DISPLAYPORT));
    // One setting is shown in two check boxes. Save takes its value from cbPrinterUseDisplay.
    c.cbPrinterUseDisplay = c.cbPrinterUseDisplayPrt = Read(tk::USEDISPLAYPORT);
    UpdateDisplaySettings();
    c.edCurrency = Read(tk::WAEHRUNGANZEIGE);
    // Remembers the currency text as last loaded. Save moves it on only after the display settings
    // have been stored.
    FDisplayAnchorCurrency = c.edCurrency;

    // 15. Receipt printer, drawer and print options.
    c.cbUseReceiptPrinter = Read(tk::BONDRUCKER);
    // A stored 0 or negative number becomes one copy.
    c.seNumberOfCopies = qMax(1, Read(tk::NUM_AUSDRUCKE));
    c.edPrinterSettings = Read(tk::DRUCKERPORTPARA);
    c.cbLadeVorhanden = Read(tk::SCHUBLADE_VORHANDEN);
    c.cbOeffneLade = Read(tk::SCHUBLADE_OEFFNEN);
    c.cbShowPrintDialog = Read(tk::DRUCKDIALOG);
    c.cbPrintDirectly = Read(tk::SOFORTDRUCK);
    c.cbPrintProtocolOnReceipt = Read(tk::PROTOKOLL_AUF_BON);
    c.cbShowProtocolPrintDialog = Read(tk::PROTOKOLL_DRUCKDIALOG);
    c.edPrintCustomerAtSumOf = Read(tk::KUNDENZEILENABSUMME);

    // 16. External card-payment program.
    if (Read(tk::ERWEITERT_EC)) {
        // Without the setting tested above, the folder is not read and its field is not made
        // visible here. Save writes the folder only while the field is visible, so the stored one
        // survives.
        FUseOrdavi = true;
        FOrdaviDirectory = Read(tk::ORDAVI_DIR);
        c.deOrdavi = FOrdaviDirectory;
        c.deOrdaviVisible = true;
    }

    // 17. Automatic logout and parking.
    c.cbAutoLogoff = Read(tk::AUTOLOGOUT);
    // Like the number of copies, the time never falls below 1.
    c.edAutoLogoff = qMax(1, Read(tk::LOGOUTTIME));
    c.cbParkReceipt = Read(tk::AUTOBONPARKEN);
    c.cbLoadkReceipt = Read(tk::AUTOBONLADEN);

    // 18. Magazines and in-store barcodes.
    FMagazineTradeGroup = Read(tk::ZEITSCHRIFTEN_WG);
    c.cbUseMagazineScan = Read(tk::ZEITSCHRIFTEN_AKTIV);
    c.edMagazineText = Read(tk::ZEITSCHRIFTEN_TEXT);
    c.cbUseWeightEAN = Read(tk::BENUTZE_EAN_GEWICHT);
    c.cbUsePriceEAN = Read(tk::BENUTZE_EAN_PREIS);
    QStringList prefixes;
    // Builds the ten prefixes 20 to 29. The settings store the position and not the prefix: a
    // stored 3 selects "23".
    for (int p = 20; p <= 29; ++p)
        prefixes << QString::number(p);
    c.cboWeightEAN.Items = prefixes;
    c.cboPriceEAN.Items = prefixes;
    c.cboWeightEAN.Select(Read(tk::WERT_EAN_GEWICHT));
    c.cboPriceEAN.Select(Read(tk::WERT_EAN_PREIS));
    FUseInhouse5Digits = Read(tk::EAN_5_STELLEN);
    // The same steps as in SetUseInhouse5Digits: member, both check boxes, then the labels.
    c.cbIbnhouse5Digits = c.cbIbnhouse5DigitsP = FUseInhouse5Digits;
    UpdateEanFormatLabels();

    // 19. Summing of lines.
    c.cbSumDuplicate = Read(tk::ARTIKEL_ZUSAMMENFASSEN);
    c.cbOnlyNormalArticle = Read(tk::NUR_N_ARTIKEL_ZUSAMMENFASSEN);
    c.cbWeightSumDuplicate = Read(tk::EAN_GEWICHTARTIKEL_ZUSAMMENFASSEN);

    // 20. Fixed values and the back office's article and document settings.
    FEditColor = 0xDFFCFD;
    FGainFactor = 1.03;
    FCountPrice = Read(tk::ANZPREIS);
    FCreateArticleNumber = Read(tk::ARTNUM_AUTO);
    // The lower limit of 1 keeps a stored 0 or negative value out of the rounding.
    FRoundingValue = qMax(1, Read(tk::BRUTTO_RUNDUNG_WERT));
    FPriceDeciPoint = Read(tk::VK_EP_NACHKOMMASTELLEN);
    // A negative number of decimals means that none is set: sales prices then get 2, and cost
    // prices below get 3.
    if (FPriceDeciPoint < 0)
        FPriceDeciPoint = 2;
    FCostDeciPoint = Read(tk::EK_EP_NACHKOMMASTELLEN);
    if (FCostDeciPoint < 0)
        FCostDeciPoint = 3;
    // The decimals become a run of zeros: 2 gives ",#0.00" for display and "0.00" for editing. The
    // comma asks for thousands separators, which the editing format leaves out.
    FPriceDisplayFormat = QStringLiteral(",#0.") + QString(FPriceDeciPoint, u'0');
    FPriceEditFormat = QStringLiteral("0.") + QString(FPriceDeciPoint, u'0');
    FCostDisplayFormat = QStringLiteral(",#0.") + QString(FCostDeciPoint, u'0');
    FCostEditFormat = QStringLiteral("0.") + QString(FCostDeciPoint, u'0');

    // 21. Printer part of the dialog.
    UpdatePrinterSettings();

    // 22. Export folder: always with a trailing delimiter, written back, created when missing.
    QString publicDir = FClients.Settings.PublicDirectory;
    // A public directory "/srv/pub" becomes "/srv/pub/", and the default folder below is then
    // "/srv/pub/EXPORT/".
    if (!publicDir.isEmpty() && !publicDir.endsWith(u'/'))
        publicDir += u'/';
    // without a public folder there is no default (never "EXPORT/" in the working directory)
    const QString defaultExport = publicDir.isEmpty() ? QString() : publicDir + QStringLiteral("EXPORT/");
    FExportDirectory = Read(tk::EXPORT_DIR, defaultExport);
    // The default passed to Read covers a missing row; this covers a row that holds an empty text.
    if (FExportDirectory.isEmpty())
        FExportDirectory = defaultExport;
    // Both kinds of slash count as a delimiter, so a Windows path does not get a second one. An
    // empty path stays empty, since a lone "/" would mean the root folder.
    if (!FExportDirectory.isEmpty() && !FExportDirectory.endsWith(u'/') && !FExportDirectory.endsWith(u'\\'))
        FExportDirectory += u'/';
    if (!Write(tk::EXPORT_DIR, FExportDirectory, false))
        throw db::DbError(FLastError);
    // A folder that cannot be created is only logged and does not stop the start. mkpath also
    // succeeds when the folder already exists.
    if (!FExportDirectory.isEmpty() && !QDir().mkpath(FExportDirectory))
        qCWarning(lcCore).noquote() << "Der Exportordner" << FExportDirectory << "konnte nicht angelegt werden.";

    // 23. TSE export, payment captions, card reader, margin check, cash account.
    FTSEExportVerzeichnis = Read(tk::TSE_EXPORT);
    FChangePayCaption = Read(tk::BEZAHL_BEZEICHNUNG);
    FHost.SetPaymentCaptions(FChangePayCaption);
    FUseCardReader = Read(tk::KARTENLESER);
    FDeckungsbetrag = Read(tk::PROFIT);
    // Shown with two decimals, so 12.5 appears with a second decimal place 0. Save stores the mode
    // chosen below, not this figure.
    c.lblDeckungsbetrag = rtl::FormatFloat(QStringLiteral("0.00"), FDeckungsbetrag);
    c.cbDeckungsbetrag.Items = {u"Nicht prüfen"_s, u"prüfen, Ändern zulassen"_s, u"prüfen, keine Änderung"_s};
    c.cbDeckungsbetrag.Select(Read(tk::CHANGE_PROFIT));
    FKartenzahlungBeiMinus = Read(tk::KARTENZAHLUNG_MINUS);
    // The check box starts from the member; Save carries it back after the write has succeeded.
    c.cbECZahlungNegativ = FKartenzahlungBeiMinus;
    FKassenKonto = Read(tk::KASSE_KTO);
}

// ---- saving ------------------------------------------------------------------------------------------------------

bool TTillSettings::Save()
{
    // Writes the controls group by group and stops at the first failure with false and the reason
    // in FLastError. Groups written before that stay stored, since nothing is taken back here. A
    // caller can correct the cause and call Save again.
    TTillSettingsControls &c = Controls;
    FLastError.clear();

    // The ports of the devices in use, before anything is written.
    for (const auto &[inUse, port] : {std::pair{c.cbUseDisplay, c.cboDisplayPort.Text},
                                      std::pair{c.cbUseReceiptPrinter, c.cboPrinterPort.Text}}) {
        // Only devices in use are checked, so an unused one may keep any port text. The check
        // trims a copy, so a refusal leaves the fields as the user typed them.
        if (inUse && !IsValidPortName(port.trimmed())) {
            FLastError = u"„%1“ ist kein Anschluss der Kasse. Wählen Sie COM1 bis COM16 oder einen Druckeranschluss "
                         "(LPT1 bis LPT9)."_s.arg(port);
            return false;
        }
    }
    // Now that both ports have passed, " com3 " is turned into "COM3", the form that is stored.
    c.cboDisplayPort.Text = c.cboDisplayPort.Text.trimmed().toUpper();
    c.cboPrinterPort.Text = c.cboPrinterPort.Text.trimmed().toUpper();

    // 1. Receipt lines, templates.
    for (size_t i = 0; i < c.grdReceipt.size(); ++i) {
        const tk::TReceiptLineKey &k = tk::ReceiptLines[i];
        if (!Write(TTextSetting{TSettingScope::Till, k.Name, k.Label}, c.grdReceipt[i].Value, true))
            return false;
    }
    for (size_t i = 0; i < std::size(DefaultTemplates); ++i) {
        // The same handle as in Init, with an empty default, so that an empty text can be told
        // from a template there.
        if (!Write(TLongTextSetting{TSettingScope::Till, DefaultTemplates[i].Name, ""}, c.Memos[i], true))
            return false;
    }
    if (!Write(tk::BON_TRANSFER_DRUCKEN, c.cbPrintAccounting, true))
        return false;

    // 2. Price level, start page, stock check, delivery method.
    if (!Write(tk::PREISEBENE, c.cboPriceLevel.ItemIndex + 1, true) ||
        !Write(tk::CASHREGISTER_START, c.cboStartmodule.ItemIndex, false) ||
        !Write(tk::ARTMENGENPRUEFUNG, c.cboCheckStock.ItemIndex + 1, true))
        return false;
    // The second test keeps the position inside Ids before it is used. Without a selection the
    // stored delivery method and the host's one stay as they are.
    if (c.cboVersandart.HasSelection() && c.cboVersandart.ItemIndex < c.cboVersandart.Ids.size()) {
        const qint32 id = c.cboVersandart.Ids.at(c.cboVersandart.ItemIndex);
        // The id is kept and not the position, because the position depends on the list that the
        // host delivers.
        FHost.SetLieferartId(id);
        if (!Write(tk::LIEFERART, id, false))
            return false;
    }

    // 3. Touch operation, per-user screen values, the remembered login.
    if (!Write(tk::NUTZE_TOUCHSCREEN, c.cbUseTouchscreen, true))
        return false;
    // The running program follows only after the setting has been stored.
    FClients.Settings.TouchScreen = c.cbUseTouchscreen;
    if (!Write(tk::ZEIGE_MAUSZEIGER, c.cbShowCursor, false) || !Write(tk::VOLLBILD, c.cbFullscreen, false))
        return false;
    FClients.WriteUserConfigRegistry();

    // 4. Search and sound.
    if (!Write(tk::ZEIGEASNACHSUCHE0, c.cbOpenStockList, true) || !Write(tk::SUCHE_TIMER, c.cbSearchTimer, true) ||
        !Write(tk::CALC_NETTO, c.cbDisplayNet, true) || !Write(tk::SOUND, c.rgSound.ItemIndex, true))
        return false;

    // 5. Receipt discount: with a TSE prices are never recalculated.
    if (FUseTSE && c.rgDiscount.ItemIndex == 0)
        c.rgDiscount.ItemIndex = 2;
    // The mode is a position in the list. A stored 0 does not last in any case, because Init turns
    // it into 2.
    if (!Write(tk::GLOBAL_DISCOUNT, c.rgDiscount.ItemIndex, true) || !Write(tk::DISCOUNTTEXT, c.edDiscounttext, true) ||
        !Write(tk::DISCOUNT_TRADEGROUP_NAME, c.edDiscountTradeGroup, true) ||
        !Write(tk::DISCOUNT_TRADEGROUP_ID, FDiscountTradeGroup, true))
        return false;

    // 6. Project field, cash count, payment preselection, offers.
    if (!Write(tk::SHOWPROJECTFIELD, c.cbShowProjectField, true) ||
        !Write(tk::QUERYPROJECTFIELD, c.cbQueryProjectField, true) ||
        !Write(tk::USEMANUALCASHBALANCE, c.cbUseManualCashCheck, true) ||
        !Write(tk::PAYMENTCHOICE, c.rgPayment.ItemIndex, true) || !Write(tk::SEARCH_VAR, c.cbSearchVariants, true) ||
        !Write(tk::SEARCH_ZUB, c.cbSearchSupplies, true) || !Write(tk::SEARCH_ERS, c.cbSearchSpares, true))
        return false;

    // 7. Customer display.
    if (!Write(tk::DISPLAY, c.cbUseDisplay, true))
        return false;
    // While the display is switched off, its driver, port, parameters and currency text stay
    // stored and are there again when it is switched on.
    if (c.cbUseDisplay) {
        if (!Write(tk::DISPLAYTREIBER, c.cboDisplayType.Selected(), true) ||
            !Write(tk::DISPLAYPORT, c.cboDisplayPort.Text, true) ||
            !Write(tk::DISPLAYPORTPARA, c.edDisplaySettings, true) ||
            !Write(tk::USEDISPLAYPORT, c.cbPrinterUseDisplay, true) || !Write(tk::WAEHRUNGANZEIGE, c.edCurrency, false))
            return false;
        FDisplayAnchorCurrency = c.edCurrency;
    }

    // 8. Print options.
    if (!Write(tk::DRUCKDIALOG, c.cbShowPrintDialog, true) || !Write(tk::SOFORTDRUCK, c.cbPrintDirectly, true) ||
        !Write(tk::BONDRUCKER, c.cbUseReceiptPrinter, true) || !Write(tk::NUM_AUSDRUCKE, c.seNumberOfCopies, true) ||
        !Write(tk::SCHUBLADE_VORHANDEN, c.cbLadeVorhanden, true) ||
        !Write(tk::SCHUBLADE_OEFFNEN, c.cbOeffneLade, true) ||
        !Write(tk::PROTOKOLL_AUF_BON, c.cbPrintProtocolOnReceipt, true) ||
        !Write(tk::PROTOKOLL_DRUCKDIALOG, c.cbShowProtocolPrintDialog, true))
        return false;

    // 9. Receipt printer, or the system printer with its report templates. A list without a selection stores the
    // empty text.
    if (c.cbUseReceiptPrinter) {
        // cboPrinterType serves both modes. Here its selection goes to the receipt printer's key,
        // in the other branch to the system printer's, so neither choice overwrites the other.
        if (!Write(tk::DRUCKERTREIBER, c.cboPrinterType.Selected(), true) ||
            !Write(tk::DRUCKERPORT, c.cboPrinterPort.Text, true) ||
            !Write(tk::DRUCKERPORTPARA, c.edPrinterSettings, true))
            return false;
    } else {
        // The receipt printer's driver, port and parameters are not touched in this branch.
        if (!Write(tk::DEFAULT_DRUCKER, c.cboPrinterType.Selected(), true) ||
            !Write(tk::DEFAULT_FORMULAR, c.cboPrintForm.Selected(), true) ||
            !Write(tk::DEFAULT_STORNOFORMULAR, c.cbPrintStornoForm.Selected(), true) ||
            !Write(tk::DEFAULT_ZAHLBELEGFORMULAR, c.cbPrintPayForm.Selected(), true))
            return false;
    }

    // 10. Protocol printer.
    if (!c.cbPrintProtocolOnReceipt && !Write(tk::DEFAULT_PROTOKOLL_DRUCKER, c.cboProtocolPrinterType.Selected(), true))
        return false;

    // 11. Card reader and signature outage, from the properties.
    if (!Write(tk::KARTENLESER_NAME, FCardReaderName, false) || !Write(tk::SIG_FAIL, FSigFail, false))
        return false;

    // 12. Customer lines, external card-payment program.
    if (!Write(tk::KUNDENZEILENABSUMME, c.edPrintCustomerAtSumOf, true))
        return false;
    // Init makes this field visible only when the external card program is in use, so otherwise
    // the stored folder is left alone.
    if (c.deOrdaviVisible && !Write(tk::ORDAVI_DIR, c.deOrdavi, true))
        return false;

    // 13. Automatic logout and parking.
    if (!Write(tk::AUTOLOGOUT, c.cbAutoLogoff, true) || !Write(tk::LOGOUTTIME, c.edAutoLogoff, true) ||
        !Write(tk::AUTOBONPARKEN, c.cbParkReceipt, true) || !Write(tk::AUTOBONLADEN, c.cbLoadkReceipt, true))
        return false;

    // 14. Magazines, when a trade group is selected in the tree.
    if (c.cbTradeGroupsSelected) {
        // The magazine settings are stored as a group. Without a selected trade group, changes to
        // the check box and the text are not stored either.
        const qint32 id = *c.cbTradeGroupsSelected;
        if (!Write(tk::ZEITSCHRIFTEN_WG, id, true) || !Write(tk::ZEITSCHRIFTEN_AKTIV, c.cbUseMagazineScan, true) ||
            !Write(tk::ZEITSCHRIFTEN_TEXT, c.edMagazineText, true))
            return false;
        // Reached only when all three values have been stored.
        FMagazineTradeGroup = id;
    }

    // 15. In-store barcodes, summing, colour picker.
    if (!Write(tk::BENUTZE_EAN_GEWICHT, c.cbUseWeightEAN, true) ||
        !Write(tk::BENUTZE_EAN_PREIS, c.cbUsePriceEAN, true) ||
        !Write(tk::WERT_EAN_GEWICHT, c.cboWeightEAN.ItemIndex, true) ||
        !Write(tk::WERT_EAN_PREIS, c.cboPriceEAN.ItemIndex, true) ||
        !Write(tk::ARTIKEL_ZUSAMMENFASSEN, c.cbSumDuplicate, true) ||
        !Write(tk::NUR_N_ARTIKEL_ZUSAMMENFASSEN, c.cbOnlyNormalArticle, true) ||
        !Write(tk::EAN_GEWICHTARTIKEL_ZUSAMMENFASSEN, c.cbWeightSumDuplicate, true) ||
        !Write(tk::ColorPicker, c.cbSettingColorPicker.ItemIndex, true))
        return false;

    // 16. Pending edits of the quick-access pads.
    if (PostQuickAccessEdits)
        PostQuickAccessEdits();

    // 17. Five-digit article numbers, margin check, card payment of negative amounts.
    FUseInhouse5Digits = c.cbIbnhouse5Digits;
    // Only this one of the two check boxes is read, so code that changes the option should go
    // through SetUseInhouse5Digits, which keeps both equal.
    if (!Write(tk::EAN_5_STELLEN, c.cbIbnhouse5Digits, true) ||
        !Write(tk::CHANGE_PROFIT, c.cbDeckungsbetrag.ItemIndex, false) ||
        !Write(tk::KARTENZAHLUNG_MINUS, c.cbECZahlungNegativ, false))
        return false;
    // Follows the check box only after the write, as in the setters above.
    FKartenzahlungBeiMinus = c.cbECZahlungNegativ;
    return true;
}

} // namespace kivo
