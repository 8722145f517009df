#pragma once
// TFormSize: remembers where the user left a window (position, size, maximised state), per window and
// optionally per user and computer. A form owns one; it loads the first time the form is shown and saves
// whenever the form's window goes away (closed, hidden or destroyed), and the form may load and save explicitly. Sizes
// are kept in 96-dpi units, so a window keeps its apparent size on screens of different scaling.
//
// Two stores: an INI file (SaveName is its path, SaveKey its section), or the user's registry, which on this
// platform is the INI file RegistryFileName() with one section per registry key: SaveName + "\" + section,
// such as "SOFTWARE\Kivo-Office\Forms\POSAddressForm-anna-KASSE1". Every value is written as text.
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <stdexcept>

class QWidget;

namespace kivo {

class EFormSizeError : public std::runtime_error
{
public:
    explicit EFormSizeError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

enum TPersistLocation { plIniFile, plRegistry };

class TFormSize : public QObject
{
    Q_OBJECT
public:
    // The owner must be a window; a window holds one TFormSize at most. Both faults raise EFormSizeError.
    explicit TFormSize(QWidget *Owner);
    ~TFormSize() override;

    TPersistLocation Location() const { return FLocation; }
    void SetLocation(TPersistLocation Value) { FLocation = Value; }
    QString SaveName() const { return FSaveName; }
    void SetSaveName(const QString &Value) { FSaveName = Value; }
    QString SaveKey() const { return FSaveKey; }
    void SetSaveKey(const QString &Value) { FSaveKey = Value; }
    bool SaveUser() const { return FSaveUser; }
    void SetSaveUser(bool Value) { FSaveUser = Value; }
    bool SaveMachine() const { return FSaveMachine; }
    void SetSaveMachine(bool Value) { FSaveMachine = Value; }
    bool SavePosition() const { return FSavePosition; }
    void SetSavePosition(bool Value) { FSavePosition = Value; }
    bool SaveSize() const { return FSaveSize; }
    void SetSaveSize(bool Value) { FSaveSize = Value; }
    static QString Version() { return QStringLiteral("1.5.0.0"); }

    // SaveKey, then "-" and the user name with SaveUser, then "-" and the computer name with SaveMachine.
    QString SectionName() const;

    // Load and save position and size, whatever SavePosition and SaveSize say.
    void LoadFormSettings();
    void SaveFormSettings();

    // The file that stands for the user's registry: "Kivo-Office/registry.ini" in the user's configuration
    // folder ($XDG_CONFIG_HOME, else ~/.config).
    static QString RegistryFileName();

    // The scale factor of the screen that holds a rectangle (dots per inch over 96, as TVEXABase gives it
    // for a form). Tests put their own in place.
    using ScaleProvider = std::function<double(const QRect &rect)>;
    void SetScaleProvider(ScaleProvider Provider) { FScaleProvider = std::move(Provider); }

Q_SIGNALS:
    // Writing the values failed; the text says why.
    void OnError(const QString &Message);
    void OnLoaded();
    void OnSaved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Load();
    void Save();
    double ScaleAt(const QRect &rect) const;
    QString FilePath() const;
    QString GroupName() const;

    QWidget *FForm = nullptr;
    TPersistLocation FLocation = plIniFile;
    QString FSaveName = QStringLiteral(".\\FORM.INI");
    QString FSaveKey;
    bool FSaveUser = false;
    bool FSaveMachine = false;
    bool FSavePosition = true;
    bool FSaveSize = true;
    bool FLoadedOnce = false;
    ScaleProvider FScaleProvider;
};

} // namespace kivo
