#pragma once
// Translation of a form's controls from the language file (see core/texts/languagefile.h).
//
// The table named like the form (its objectName) holds one row per control (component = the control's
// objectName). A row changes, by the kind of the control (a control of several kinds gets every change):
//   - QAction (menu items): its text; QMenu: its title;
//   - an edit field with a label: its QString property "labelCaption" when it declares one, else every QLabel of
//     the form whose buddy it is;
//   - a control that declares a QString property "caption" (the till's labels, group boxes and panels with a
//     caption bar): that property; otherwise a QGroupBox its title and a QLabel its text;
//   - a page of a QTabWidget (tab pages, pager pages): its tab text;
//   - a grid (QTableView, QTreeView): its column headers from the header column, a comma-separated list;
//   - QCheckBox: its caption property or text.
// Other buttons are not translated. The hint column is read and not applied.

#include <QPointer>
#include <QWidget>

namespace kivo {

class TTranslation
{
public:
    // The program-wide translation, bound to Form. The first call opens the language file of the program folder;
    // later calls bind the same object to another form.
    static TTranslation *GetInstance(QWidget *Form);
    // Frees the translation object and closes the language file (end of the program).
    static void ReleaseInstance();

    // Applies the language file's rows to the controls of the bound form, in the form's order. A database error
    // is shown once through the plain message and ends the translation of this form; the rest keep their texts.
    void Translate();

    QWidget *Form() const { return FFormHandle; }

    TTranslation(const TTranslation &) = delete;
    TTranslation &operator=(const TTranslation &) = delete;
    ~TTranslation() = default;

private:
    TTranslation() = default;

    QPointer<QWidget> FFormHandle;
};

// Shows plain messages of the non-visual code (ShowPlainMessage) in a message box with the application title.
void InstallPlainMessageBox();

} // namespace kivo
