#pragma once

#include "Preset/PresetData.h"

namespace Norvane::JuceNorvaneLib {

// How the preset save popup reports to the widget that opened it (the browser toolbar, the multi
// preset loader, the playlist view).
class SavePopupListener
{
public:
    virtual ~SavePopupListener() = default;
    // The user confirmed the popup; the identity is the preset to save, as the popup built it.
    virtual void PopupSaveOk(const PresetDataId& inIdentity) = 0;
    // The popup has closed (after a confirmation or not).
    virtual void PopupClosed() {}
};

} // namespace Norvane::JuceNorvaneLib
