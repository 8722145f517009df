#include "sales/formbounds.h"

#include "sales/saleslog.h"
#include "ui/formsize.h"

#include <QString>

namespace kivo {

namespace {

void KeepBounds(QWidget *Form, const QString &Key, bool Save)
{
    try {
        TFormSize size(Form);
        size.SetLocation(plRegistry);
        size.SetSaveKey(Key);
        size.SetSaveName(QStringLiteral("\\SOFTWARE\\Kivo-Office\\Forms"));
        size.SetSaveSize(true);
        size.SetSavePosition(true);
        size.SetSaveUser(true);
        size.SetSaveMachine(true);
        if (Save)
            size.SaveFormSettings();
        else
            size.LoadFormSettings();
    } catch (const std::exception &e) {
        qCWarning(lcSales) << "window bounds" << Key << e.what();
    }
}

} // namespace

void LoadFormBounds(QWidget *Form, const QString &Key)
{
    KeepBounds(Form, Key, false);
}

void SaveFormBounds(QWidget *Form, const QString &Key)
{
    KeepBounds(Form, Key, true);
}

} // namespace kivo
