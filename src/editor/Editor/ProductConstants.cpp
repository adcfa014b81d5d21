// The constants that every editor's GUI file may use without declaring them: the instruments of
// the preset browser and the sound design mode.
#include "Editor/StandardCatalog.h"

#include "CException.h"
#include "DeclarativeUI/ElementCatalog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::Editor {

namespace {

using namespace DeclarativeUI;

// The browser's instrument list as decimal identifiers: the controller fills it with the names of
// the instrument table (its keys or full names), which stand for their row; a decimal text is kept.
std::vector<std::string> InstrumentIdentifiers(const std::vector<std::string>& inInstruments)
{
    std::vector<std::string> identifiers;
    identifiers.reserve(inInstruments.size());
    for (const std::string& instrument : inInstruments)
    {
        uint32_t index = WrapperLib::InstrumentIds::GetInstrumentIndexFromKey(instrument);
        if (index == 0)
            index = WrapperLib::InstrumentIds::GetInstrumentIndexFromName(instrument);
        identifiers.push_back(index == 0 ? instrument : std::to_string(index));
    }
    return identifiers;
}

void AddReservedConstants(UIBuilder& ioBuilder, std::map<std::string, double>& ioNumbers)
{
    IPresetManager* presets = ioBuilder.GetPresetManager();
    if (ioBuilder.GetContext().mSlotIndex == 0 && presets && presets->HasPresetBrowserController())
    {
        const std::vector<std::string>& instruments = presets->GetPresetBrowserController().GetInstrumentNames();
        ioNumbers.emplace("INSTRUMENTS_NB", static_cast<double>(instruments.size() + 1));
        int variations = 0;
        try
        {
            variations = WrapperLib::InstrumentIds::CountInstrumentVariations(InstrumentIdentifiers(instruments));
        }
        catch (const std::logic_error&)
        {
            NUIB_THROW("The preset browser's instrument list holds an identifier that is no decimal number");
        }
        ioNumbers.emplace("VARIATIONS_NB", static_cast<double>(variations));
    }
    ioNumbers.emplace("SOUND_DESIGN_MODE", presets && presets->IsSoundDesignMode() ? 1.0 : 0.0);
}

} // namespace

void AddProductConstants(ElementCatalog& ioCatalog)
{
    ioCatalog.mReservedConstants = AddReservedConstants;
}

} // namespace Norvane::JuceNorvaneLib::Editor
