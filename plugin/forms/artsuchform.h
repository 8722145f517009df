#pragma once
// TArtSuchForm: the extended article search (command 100, 110) over ArticleFieldCatalogue.
#include "plugin/forms/suchform.h"

namespace kivo::find {

class TArtSuchForm : public TSuchForm
{
    Q_OBJECT
public:
    explicit TArtSuchForm(QWidget *parent = nullptr);

    void btnClearClick() { ClearFields(); }

    TKIVOToolbutton *BitBtn1 = nullptr;  // OK
    TKIVOToolbutton *BtnClear = nullptr; // "Felder &löschen"
};

} // namespace kivo::find
