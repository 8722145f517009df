// The device parts of the settings object: the port lists, the display part and the printer part (lists, the
// selections and the values they show).

#include "core/tillsettings.h"

#include "core/inifile.h"
#include "ui/tools/kivo_tools.h"

namespace kivo {

namespace tk = tillkeys;

namespace {

const char *const kDisplayDrivers =
    R"(select VAL_CHAR as NAME from REGISTRY where POSITION('TREIBER\\KASSENDISPLAYS' IN MAINKEY)=1 and LENGTH(MAINKEY)>23 and NAME='DEFAULT')";
const char *const kPrinterDrivers =
    R"(select VAL_CHAR as NAME from REGISTRY where POSITION('TREIBER\\BONDRUCKER' IN MAINKEY)=1 and LENGTH(MAINKEY)>19 and NAME='DEFAULT')";
const char *const kReceiptForms =
    R"(select NAME from REGISTRY where MAINKEY='MAIN\\REPORT\\KASSENBON' and VAL_TYP > 1 and NAME !='DEFAULT' order by NAME)";
const char *const kCancelForms =
    R"(select NAME from REGISTRY where MAINKEY='MAIN\\REPORT\\KASSENBON_STORNO' and VAL_TYP > 1 and NAME !='DEFAULT' order by NAME)";
const char *const kVoucherForms =
    R"(select NAME from REGISTRY where MAINKEY='MAIN\\REPORT\\ZAHLBELEG' and VAL_TYP > 1 and NAME !='DEFAULT' order by NAME)";

// The port parameters a driver proposes.
const char *const kDefaultPortParams = "9600,8,n,1";

// Blank entries are dropped, so "COM1, ,COM2" gives COM1 and COM2, and a blank setting gives an
// empty list, which LoadPortLists takes as the sign to try its next source.
QStringList SplitPortList(const QString &Text)
{
    QStringList ports;
    for (const QString &p : Text.split(u','))
        if (!p.trimmed().isEmpty())
            ports << p.trimmed();
    return ports;
}

// Text is assigned after the selection, so a stored value that is not among the items is still
// shown.
void SelectAndShow(TChoiceControl &Box, const QString &Value)
{
    Box.SelectText(Value);
    Box.Text = Value;
}

} // namespace

// Found separates a section that exists but is empty from one that is missing; only the latter
// makes LoadPortLists fall back.
QStringList TTillSettings::ReadPortSection(const QString &FileName, const QString &Section, bool &Found)
{
    if (FileName.isEmpty()) {
        Found = false;
        return {};
    }
    const TIniFile ini(FileName);
    Found = ini.Exists() && ini.SectionExists(Section);
    return Found ? ini.ReadSection(Section) : QStringList();
}

void TTillSettings::LoadPortLists()
{
    // no common documents folder: no PORTS.kivo (never one in the working directory)
    const QString documents = tools::GetSpecialFolder(tools::CSIDL_COMMON_DOCUMENTS);
    // The relative path is appended without a separator, so the folder has to end in one.
    const QString portsFile = documents.isEmpty() ? QString() : documents + QStringLiteral("Kivo-Office/PORTS.kivo");
    QStringList systemPorts;
    bool systemRead = false;
    // Sources in order of precedence: the section in the file, the till's own list setting, the
    // ports of the system. A section that exists wins even when it is empty.
    auto list = [&](const QString &section, const TLongTextSetting &fallback) {
        bool found = false;
        QStringList ports = ReadPortSection(portsFile, section, found);
        if (found)
            return ports;
        ports = SplitPortList(Read(fallback));
        if (!ports.isEmpty())
            return ports;
        // Both boxes may end up here; the flag keeps the system from being asked twice, also when
        // it reported no ports.
        if (!systemRead) {
            systemPorts = TKIVOClients::ReadSerialPorts();
            systemRead = true;
        }
        return systemPorts;
    };
    Controls.cboDisplayPort.Clear();
    Controls.cboDisplayPort.Items = list(QStringLiteral("DISPLAY"), tk::DEFAULT_DISPLAYPORTS);
    Controls.cboPrinterPort.Clear();
    Controls.cboPrinterPort.Items = list(QStringLiteral("PRINTER"), tk::DEFAULT_PRINTERPORTS);
}

void TTillSettings::SelectPort(TChoiceControl &Box, const QString &Port)
{
    Box.SelectText(Port);
}

// Also serves the form queries: any select works whose first column is the name. The order is that
// of the query, and only the form queries sort.
QStringList TTillSettings::DriverNames(const QString &Sql)
{
    QStringList names;
    std::unique_ptr<db::Query> q = FClients.GetQuery();
    q->SQL().SetText(Sql);
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        names << q->Fields(0).AsString();
    return names;
}

void TTillSettings::UpdateDisplaySettings()
{
    TTillSettingsControls &c = Controls;
    // COM1 is passed here because the key's own default is empty.
    c.cboDisplayPort.Text = Read(tk::DISPLAYPORT, QStringLiteral("COM1"));
    c.cboDisplayType.Clear();
    c.cboDisplayType.Items = DriverNames(QString::fromLatin1(kDisplayDrivers));
    SelectAndShow(c.cboDisplayType, Read(tk::DISPLAYTREIBER));
    // Read after the type is chosen, so the field ends up with the stored parameters and not with
    // a driver's proposal.
    c.edDisplaySettings = Read(tk::DISPLAYPORTPARA);
}

// The receipt printer switch decides what cboPrinterType means: a driver stored in DRUCKERTREIBER,
// or a system printer stored in DEFAULT_DRUCKER. Code that saves the box has to follow the same
// switch.
void TTillSettings::UpdatePrinterSettings()
{
    TTillSettingsControls &c = Controls;
    // Without a receipt printer the protocol cannot go on the receipt; this must be settled before
    // UpdateProtocolPrinter reads the flag.
    if (!c.cbUseReceiptPrinter)
        c.cbPrintProtocolOnReceipt = false;

    // All four are emptied before the branch, since the receipt printer branch fills no form lists
    // and would otherwise leave the old ones standing.
    c.cboPrinterType.Clear();
    c.cboPrintForm.Clear();
    c.cbPrintStornoForm.Clear();
    c.cbPrintPayForm.Clear();
    if (c.cbUseReceiptPrinter) {
        c.cboPrinterType.Items = DriverNames(QString::fromLatin1(kPrinterDrivers));
        // Only selects; the items of this box come from LoadPortLists.
        SelectAndShow(c.cboPrinterPort, Read(tk::DRUCKERPORT));
        SelectAndShow(c.cboPrinterType, Read(tk::DRUCKERTREIBER));
    } else {
        c.cboPrinterType.Items = FHost.PrinterNames();
        SelectAndShow(c.cboPrinterType, Read(tk::DEFAULT_DRUCKER));
        c.cboPrintForm.Items = DriverNames(QString::fromLatin1(kReceiptForms));
        SelectAndShow(c.cboPrintForm, Read(tk::DEFAULT_FORMULAR));
        c.cbPrintStornoForm.Items = DriverNames(QString::fromLatin1(kCancelForms));
        SelectAndShow(c.cbPrintStornoForm, Read(tk::DEFAULT_STORNOFORMULAR));
        c.cbPrintPayForm.Items = DriverNames(QString::fromLatin1(kVoucherForms));
        SelectAndShow(c.cbPrintPayForm, Read(tk::DEFAULT_ZAHLBELEGFORMULAR));
    }

    UpdateProtocolPrinter();
}

// With the protocol on the receipt the box stays empty and the stored printer is not read.
void TTillSettings::UpdateProtocolPrinter()
{
    TTillSettingsControls &c = Controls;
    c.cboProtocolPrinterType.Clear();
    if (!c.cbPrintProtocolOnReceipt) {
        c.cboProtocolPrinterType.Items = FHost.PrinterNames();
        SelectAndShow(c.cboProtocolPrinterType, Read(tk::DEFAULT_PROTOKOLL_DRUCKER));
    }
}

// DriverKey must end in a backslash, as the driver name is joined directly to it.
QString TTillSettings::DriverPortParams(const QString &DriverKey, const QString &DriverName)
{
    if (DriverName.isEmpty())
        return QString::fromLatin1(kDefaultPortParams);
    const QString value = FClients.GetRegValue(DriverKey + DriverName, QStringLiteral("PORTPARA_DEFAULT"),
                                               QString::fromLatin1(kDefaultPortParams));
    // A row that exists with an empty value also yields the standard parameters.
    return value.isEmpty() ? QString::fromLatin1(kDefaultPortParams) : value;
}

// Replaces whatever parameters were in the field; nothing is written to the REGISTRY here.
void TTillSettings::cboDisplayTypeChange()
{
    Controls.edDisplaySettings =
        DriverPortParams(QStringLiteral("TREIBER\\KASSENDISPLAYS\\"), Controls.cboDisplayType.Selected());
}

void TTillSettings::cboPrinterTypeChange()
{
    Controls.edPrinterSettings =
        DriverPortParams(QStringLiteral("TREIBER\\BONDRUCKER\\"), Controls.cboPrinterType.Selected());
}

} // namespace kivo
