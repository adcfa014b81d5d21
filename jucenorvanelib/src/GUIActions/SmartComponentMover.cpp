/*
 * Remembers the component last pressed, without owning it, and drops the pointer when that
 * component reports its deletion.
 */
#include "GUIActions/SmartComponentMover.h"

namespace Norvane::JuceNorvaneLib {

SmartComponentMover::SmartComponentMover(const std::string& inName)
    : ISmartComponentListener(inName)
    , mComponent(inName)
{
}

SmartComponentMover::~SmartComponentMover() = default;

void SmartComponentMover::onSmartComponentMouseDown(DeclarativeUI::SmartComponent* inComponent,
                                                    const juce::MouseEvent&)
{
    mCurrentComponent = inComponent;
}

void SmartComponentMover::onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent)
{
    // The deletion of another component leaves the current pick as it is.
    if (mCurrentComponent == inComponent)
        mCurrentComponent = nullptr;
}

} // namespace Norvane::JuceNorvaneLib
