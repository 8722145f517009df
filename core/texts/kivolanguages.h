#pragma once
// The fixed German message and button texts shared by the dialogs of the whole program, numbered 0 to 96.
// They are not translated. Texts with "%s", "%d" or "%.2f" are format templates for the program's Format.

#include <QString>

namespace kivo {

class TKIVOLanguages
{
public:
    static constexpr int Count = 97;

    // Text number n (0 to 96); an empty text for a number outside that range.
    static QString Text(int n);
};

} // namespace kivo
