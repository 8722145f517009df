// The keyboard shortcuts of the sales window: key codes, their names, and the table read from the main key KASSE.

#include "core/tillsettings.h"

namespace kivo {

namespace {

// Shortcut keys, their defaults, the menu item they go to and the button that shows them.
struct TShortCutKey
{
    // Name of the REGISTRY row under the main key KASSE.
    const char *Key;
    // Must be in a form TextToShortCut can read, otherwise the item gets code 0.
    const char *Default;
    const char *MenuItem;
    // Empty where no button shows the shortcut, as for SK_VOLLBILD.
    const char *Button;
};

// SetShortCuts keeps this order, after the logout entry. The logout key is not in the table
// because it is stored as a number, not as text.
const TShortCutKey kShortCuts[] = {
    {"SK_POS_LOESCHEN", "F2", "miDeleteLastPosition", "btnDeleteLastItem"},
    {"SK_POSITION_SUCHEN", "F3", "miSearch", "btnSearchItem"},
    {"SK_BON_PARKEN", "F4", "miParkReceipt", "btnParkReceipt"},
    {"SK_GEPARKE_BONS", "F5", "miParkedReceipt", "btnParkedReceipt"},
    {"SK_AUSWAHL_BARKUNDE", "ALT+F2", "miSelectCashCustomer", "btnChangeCashCustomer"},
    {"SK_AUSWAHL_KUNDE", "ALT+F3", "miSelectCustomer", "btnChangeCustomer"},
    {"SK_FERTIG_BON", "F11", "miFinishReceipt", "btnPay"},
    {"SK_FERTIG_RECHNUNG", "ALT+F11", "miFinishInvoice", "btnCustomerInvoice"},
    {"SK_LETZEN_BON_DRUCKEN", "F8", "miPrintLastReceipt", "btnPrintLastReceipt"},
    {"SK_SCHUBLADE_OEFFNEN", "ALT+F8", "miLadeOeffnen", "btnLadeOeffnen"},
    {"SK_VARIANTENARTIKEL", "ALT+V", "miVariantItem", "btnVariantItem"},
    {"SK_ERSATZTEILARTIKEL", "ALT+A", "miSpareItem", "btnSpareItem"},
    {"SK_ZUBEHOERARTIKEL", "ALT+Z", "miSuppliesItem", "btnSuppliesItem"},
    {"SK_MENGE_AENDERN", "ALT+M", "miChangeQuantity", "btnChangeQuantity"},
    {"SK_BEZEICHNUNG_AENDERN", "ALT+T", "miChangeDescription", "btnChangeDescription"},
    {"SK_PREIS_AENDERN", "ALT+E", "miChangePrice", "btnChangePrice"},
    {"SK_STEUERCODE_AENDERN", "ALT+S", "miChangeVat", ""},
    {"SK_RABATT_AENDERN", "ALT+R", "miChangeDiscount", "btnChangeDiscount"},
    {"SK_ARTIKELINFO", "ALT+I", "miArtInfo", "btnArtInfo"},
    {"SK_VOLLBILD", "F12", "miToggleFullscreen", ""},
};

// Names of the keys that have one (virtual-key codes).
QString KeyName(quint8 Key)
{
    // Both directions of the text conversion use these names, so each must be unique; a changed
    // name makes texts already stored under the old one unreadable.
    switch (Key) {
    case 0x08:
        return QStringLiteral("BkSp");
    case 0x09:
        return QStringLiteral("Tab");
    case 0x0D:
        return QStringLiteral("Enter");
    case 0x1B:
        return QStringLiteral("Esc");
    case 0x20:
        return QStringLiteral("Space");
    case 0x21:
        return QStringLiteral("PgUp");
    case 0x22:
        return QStringLiteral("PgDn");
    case 0x23:
        return QStringLiteral("End");
    case 0x24:
        return QStringLiteral("Home");
    case 0x25:
        return QStringLiteral("Left");
    case 0x26:
        return QStringLiteral("Up");
    case 0x27:
        return QStringLiteral("Right");
    case 0x28:
        return QStringLiteral("Down");
    case 0x2D:
        return QStringLiteral("Ins");
    case 0x2E:
        return QStringLiteral("Del");
    default:
        break;
    }
    // For digits and letters the virtual-key code equals the ASCII code: 0x4C is L.
    if ((Key >= 0x30 && Key <= 0x39) || (Key >= 0x41 && Key <= 0x5A))
        return QString(QChar(char16_t(Key)));
    // 0x70 - 0x6F gives F1, and 0x87 gives F24.
    if (Key >= 0x70 && Key <= 0x87)
        return QStringLiteral("F%1").arg(Key - 0x6F);
    // An empty name marks a key that cannot be used in a shortcut text.
    return QString();
}

// Removes Front from the start of Text when it is there (without regard to case).
bool TakeFront(QString &Text, QStringView Front)
{
    if (!Text.startsWith(Front, Qt::CaseInsensitive))
        return false;
    Text.remove(0, Front.size());
    return true;
}

} // namespace

namespace shortcut {

// The result holds the key in the low byte and the modifiers as bits above it. "ALT+F11" loses its
// prefix, which sets scAlt, and the remaining F11 is found at 0x7A. 0 means no shortcut.
quint16 TextToShortCut(const QString &Value)
{
    QString text = Value;
    quint16 shift = 0;
    // Each round removes one prefix, so modifiers may come in any order and a repeated one does no
    // harm.
    for (;;) {
        if (TakeFront(text, u"Shift+"))
            shift |= scShift;
        else if (TakeFront(text, u"^") || TakeFront(text, u"Ctrl+"))
            shift |= scCtrl;
        else if (TakeFront(text, u"Alt+"))
            shift |= scAlt;
        else
            break;
    }
    // A text of modifiers alone, such as "Ctrl+", is no shortcut.
    if (text.isEmpty())
        return 0;
    // Searches KeyName backwards, so both directions share one list of names. The counter is an
    // int because an 8-bit one would wrap at 0xFF and never end the loop. The rest must match a
    // name completely: "Alt + F4" with blanks gives 0.
    for (int key = 0x08; key <= 0xFF; ++key) {
        const QString name = KeyName(quint8(key));
        if (!name.isEmpty() && name.compare(text, Qt::CaseInsensitive) == 0)
            return quint16(key | shift);
    }
    return 0;
}

// Gives one fixed spelling, Shift before Ctrl before Alt: "alt+shift+f4" read by TextToShortCut
// comes back as "Shift+Alt+F4", and "^" comes back as "Ctrl+".
QString ShortCutToText(quint16 ShortCut)
{
    const QString name = KeyName(quint8(ShortCut & 0xFF));
    // Modifiers without a named key give no text at all, not a dangling "Alt+".
    if (name.isEmpty())
        return QString();
    QString text;
    if (ShortCut & scShift)
        text += QStringLiteral("Shift+");
    if (ShortCut & scCtrl)
        text += QStringLiteral("Ctrl+");
    if (ShortCut & scAlt)
        text += QStringLiteral("Alt+");
    return text + name;
}

// Translates the stored code for Qt, whose special keys have numbers of their own. The keys
// covered are those of KeyName; a key added there needs its case here too, or it has a text but an
// empty combination.
QKeyCombination ToKeyCombination(quint16 ShortCut)
{
    const int vk = ShortCut & 0xFF;
    int key = 0;
    switch (vk) {
    case 0x08:
        key = Qt::Key_Backspace;
        break;
    case 0x09:
        key = Qt::Key_Tab;
        break;
    case 0x0D:
        // Qt tells the main Return key from Key_Enter on the keypad; this code maps to the main
        // one.
        key = Qt::Key_Return;
        break;
    case 0x1B:
        key = Qt::Key_Escape;
        break;
    case 0x20:
        key = Qt::Key_Space;
        break;
    case 0x21:
        key = Qt::Key_PageUp;
        break;
    case 0x22:
        key = Qt::Key_PageDown;
        break;
    case 0x23:
        key = Qt::Key_End;
        break;
    case 0x24:
        key = Qt::Key_Home;
        break;
    case 0x25:
        key = Qt::Key_Left;
        break;
    case 0x26:
        key = Qt::Key_Up;
        break;
    case 0x27:
        key = Qt::Key_Right;
        break;
    case 0x28:
        key = Qt::Key_Down;
        break;
    case 0x2D:
        key = Qt::Key_Insert;
        break;
    case 0x2E:
        key = Qt::Key_Delete;
        break;
    // Function keys are consecutive in Qt as well, so 0x7A becomes Key_F1 + 10, which is F11.
    default:
        if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
            key = vk; // Qt's codes of digits and letters are their ASCII codes
        else if (vk >= 0x70 && vk <= 0x87)
            key = Qt::Key_F1 + (vk - 0x70);
        break;
    }
    // Leaves before the modifiers are added, so an unknown key never yields a combination of
    // modifiers alone.
    if (key == 0)
        return QKeyCombination();
    Qt::KeyboardModifiers mods;
    if (ShortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (ShortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (ShortCut & scAlt)
        mods |= Qt::AltModifier;
    return QKeyCombination(mods, Qt::Key(key));
}

} // namespace shortcut

void TTillSettings::SetShortCuts()
{
    // The list is rebuilt from the start, so a repeated call adds no duplicates.
    FShortCuts.clear();
    TShortCutItem logout;
    logout.Key = QString::fromLatin1(tillkeys::SK_LOGOUT.Name);
    logout.MenuItem = QStringLiteral("miLogout");
    // The stored number is already a shortcut code: the default 32844 is 0x804C, with L (0x4C) in
    // the low byte and the Alt bit above it.
    logout.ShortCut = quint16(Read(tillkeys::SK_LOGOUT));
    logout.Text = shortcut::ShortCutToText(logout.ShortCut);
    FShortCuts << logout;
    for (const TShortCutKey &k : kShortCuts) {
        TShortCutItem item;
        item.Key = QString::fromLatin1(k.Key);
        item.MenuItem = QString::fromLatin1(k.MenuItem);
        item.Button = QString::fromLatin1(k.Button);
        // The handle is built from the table row, so an unset key falls back to the row's default.
        item.ShortCut = shortcut::TextToShortCut(Read(TTextSetting{TSettingScope::Kasse, k.Key, k.Default}));
        // The text is made from the code, not copied from the setting: "ALT+F2" is shown as
        // "Alt+F2". An unreadable setting keeps its item in the list, with code 0 and an empty
        // text.
        item.Text = shortcut::ShortCutToText(item.ShortCut);
        FShortCuts << item;
    }
}

} // namespace kivo
