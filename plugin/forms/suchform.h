#pragma once
// TSuchForm: the one implementation of the two extended search dialogs (TArtSuchForm over the article table,
// TAdrSuchForm over the address table). Up to ten include rows and five exclude rows, each naming a field of
// the dialog's catalogue, a type and a from/to value, become the lines of an SQL condition in Memo1 when the user
// confirms; the page "Individuell" lets the user type the condition instead. The layout of the rows is read from
// the host when the dialog is made and written back on every close.
//
// The field-change handlers of the condition rows (JvCB1Change ... JvNoCB5Change) are JvCBChange(row) and
// JvNoCBChange(row). Message boxes (invalid dates, "Bis" on text fields, the SQL display) are modal and centred
// on the dialog.
#include "plugin/logic/fieldcatalogue.h"

#include <QDialog>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kivo::find {

class TKIVOInfoPanel;
class TKIVOPageControl;
class TKIVOPanel;
class TKIVOToolbutton;
class TKIVOImageList;

// What tells the twins apart.
struct TSuchFormSetup
{
    QString Caption;
    std::vector<Feld> *Catalogue = nullptr;
    int FirstUserField = 0;
    QString SettingsKey; // host settings of the user-defined fields
    QString LayoutKey;   // per-user layout
    QString MemoText;    // initial text of Memo1
    QString OkName;      // object names of the OK and clear buttons
    QString ClearName;
    QString ClearCaption;
    bool TypeHint = false; // hint on the first row's type list
};

class TSuchForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IncludeRows = 10;
    static constexpr int ExcludeRows = 5;

    ~TSuchForm() override;

    // The condition as handed to the host: the lines of Memo1 separated by CR LF.
    QString ConditionText() const;

    void FormCreate();
    void FormClose();
    void BitBtn1Click();
    void btnPageClick();
    void JvCBChange(int row);   // rows 1 to 10
    void JvNoCBChange(int row); // rows 1 to 5

    TKIVOInfoPanel *pnlMain = nullptr;
    TKIVOPageControl *PC = nullptr;
    QWidget *tsVonBis = nullptr;
    QWidget *tsIndividuell = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QCheckBox *cbSQLAnzeige = nullptr;
    TKIVOPanel *pnlTools = nullptr;
    TKIVOToolbutton *btnPage = nullptr;
    TKIVOToolbutton *KIVOToolbutton2 = nullptr; // Abbrechen

    // Index 0 of the operator lists is unused (row 1 has none); index n-1 is row n.
    std::array<QComboBox *, IncludeRows> JvCBop{};
    std::array<QComboBox *, IncludeRows> JvCB{};
    std::array<QComboBox *, IncludeRows> JvCBTyp{};
    std::array<QLineEdit *, IncludeRows> JvCBVON{};
    std::array<QLineEdit *, IncludeRows> JvCBBIS{};
    std::array<QComboBox *, ExcludeRows> JvNoCB{};
    std::array<QComboBox *, ExcludeRows> JvNoCBTyp{};
    std::array<QLineEdit *, ExcludeRows> JvNoCBVON{};
    std::array<QLineEdit *, ExcludeRows> JvNoCBBIS{};

protected:
    TSuchForm(const TSuchFormSetup &setup, QWidget *parent);

    void done(int result) override;
    // Operator lists to "U", field lists to the blank entry, type lists, edits and Memo1 emptied.
    void ClearFields();

    TKIVOToolbutton *FOkButton = nullptr;
    TKIVOToolbutton *FClearButton = nullptr;

private:
    void BuildForm();
    QWidget *BuildVonBisPage();
    void FieldChange(QComboBox *field, QComboBox *type);
    QString RowCondition(QComboBox *field, QComboBox *type, QLineEdit *from, QLineEdit *to);
    void ShowMessage(const QString &text);

    TSuchFormSetup FSetup;
    TKIVOImageList *FHeaderImages = nullptr;
    bool FClosed = false;
};

} // namespace kivo::find
