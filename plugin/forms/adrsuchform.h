#pragma once
// TAdrSuchForm: the extended address search (command 200, 210) over AddressFieldCatalogue.
#include "plugin/forms/suchform.h"

namespace kivo::find {

class TAdrSuchForm : public TSuchForm
{
    Q_OBJECT
public:
    explicit TAdrSuchForm(QWidget *parent = nullptr);

    void BtnClearClick() { ClearFields(); }

    TKIVOToolbutton *KIVOToolbutton1 = nullptr; // OK
    TKIVOToolbutton *KIVOToolbutton3 = nullptr; // "Felder löschen"
};

} // namespace kivo::find
