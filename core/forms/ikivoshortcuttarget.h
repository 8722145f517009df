#pragma once
// Where the settings object puts the sales window's keyboard shortcuts.

#include "core/tillsettings.h"

namespace kivo {

// Where the shortcuts of the sales window go: the menu item gets the key combination, the button (when one is
// named) shows Note() as its note line. A shortcut of 0 takes the combination and the note away.
class IKIVOShortCutTarget
{
public:
    virtual ~IKIVOShortCutTarget() = default;
    virtual void ApplyShortCut(const TShortCutItem &Item) = 0;
};

} // namespace kivo
