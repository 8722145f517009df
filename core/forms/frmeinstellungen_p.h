#pragma once
// Small widgets of the settings dialog's pages: a radio group over a list control, the colour button of the pad
// pages, and the binding of edit widgets to the fields of a dataset's current row.

#include "core/tillsettings.h"
#include "ui/vexacolor.h"
#include "ui/vexadatalink.h"

#include <QGroupBox>
#include <QPushButton>

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace kivo {

// A page that scrolls when the window is small.
QWidget *SettingsScrollPage(QWidget *Content, const char *Name);

// A group of radio buttons, one per entry of a list control; entries can be hidden.
class TSettingsRadioGroup : public QGroupBox
{
public:
    TSettingsRadioGroup(const QString &Title, QWidget *Parent);
    void SetItems(const QStringList &Items);
    void SetItemIndex(int Index);
    int ItemIndex() const;
    void SetItemVisible(int Index, bool Visible);
    QAbstractButton *Button(int Index) const;
    std::function<void(int)> OnChange;

private:
    QButtonGroup *FGroup;
    QStringList FItems;
};

// The colour of a pad button or its text: shows the colour; a click picks another in the style of the colour-picker
// setting (0 spectrum and 2 cube: the platform's colour dialog, 1 list: the named colours).
class TSettingsColorButton : public QPushButton
{
public:
    explicit TSettingsColorButton(QWidget *Parent);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    int Style = 2;
    std::function<void(TColor)> OnChange;
    // The named colours of the list style.
    static const std::vector<std::pair<QString, TColor>> &NamedColors();

private:
    void Pick();
    TColor FColor = clSilver;
};

// Edit widgets bound to fields of a dataset's current row: they show the row after every notice of the dataset,
// and an edit puts the dataset into edit state and the value into the field. OnError shows a refused edit.
class TSettingsFieldBinder
{
public:
    explicit TSettingsFieldBinder(db::DataSet *DataSet);
    void Text(QLineEdit *Edit, const QString &Field);
    void Check(QCheckBox *Box, const QString &Field);
    void Number(QSpinBox *Box, const QString &Field);
    // A list of entries with a stored value each (Values), the field holding the value.
    void Choice(QComboBox *Box, const QString &Field, const QVariantList &Values);
    void Color(TSettingsColorButton *Button, const QString &Field);
    // The widgets are enabled only while the dataset is open, has a row (or a new one) and may be changed.
    void Refresh();
    std::function<void(const QString &)> OnError;
    std::function<void()> OnRefresh;

private:
    void Write(const QString &Field, const QVariant &Value);

    db::DataSet *FDataSet;
    TVEXADataLink FLink;
    std::vector<std::function<void()>> FShow;
    std::vector<QWidget *> FWidgets;
    bool FShowing = false;
};

} // namespace kivo
