#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/PendingAction.h"
#include "GUIActions/wiring/ComponentEventActions.h"
#include "GUIActions/wiring/ExclusiveComboboxValue.h"
#include "GUIActions/wiring/SignalDispatcher.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The GUI actions that dispatch, convert and link signals and parameters. Each is a least body under
// its final name until its behaviour is built.

namespace Norvane::JuceNorvaneLib {

NORVANE_PENDING_ACTION(Positionner)
NORVANE_PENDING_ACTION(RelativePositionner)
NORVANE_PENDING_ACTION(DataDispatcher)
NORVANE_PENDING_ACTION(ParamCopier)
NORVANE_PENDING_ACTION(ViewLinkedControlled)
NORVANE_PENDING_ACTION(ModulationManager)
NORVANE_PENDING_ACTION(LocalPresetManager)
NORVANE_PENDING_ACTION(ParamBlockSelector)
NORVANE_PENDING_ACTION(ParamBlockModifier)
NORVANE_PENDING_ACTION(MouseBoundsScroll)
NORVANE_PENDING_ACTION(MultiEnvAutoZoom)
NORVANE_PENDING_ACTION(CopySelector)
NORVANE_PENDING_ACTION(GroupDispatcher)
NORVANE_PENDING_ACTION(ModMatrixManager)
NORVANE_PENDING_ACTION(EnvelopePanelManager)
NORVANE_PENDING_ACTION(EnvelopeTabbedGroup)
NORVANE_PENDING_ACTION(MsegPanelManager)
NORVANE_PENDING_ACTION(UnisonPolyConstrainer)
NORVANE_PENDING_ACTION(ABComparison)
NORVANE_PENDING_ACTION(ClickAndDragSelector)
NORVANE_PENDING_ACTION(GroupVoiceManager)
NORVANE_PENDING_ACTION(LinkedComponentParamDispatcher)
NORVANE_PENDING_ACTION(ComponentFlasher)
NORVANE_PENDING_ACTION(MixerChannel)

class ViewLinked : public PendingAction
{
public:
    template <typename... Inputs>
    explicit ViewLinked(const std::string& inTitle, Inputs&&...) : PendingAction(inTitle, "ViewLinked")
    {
    }
    template <typename... Inputs>
    static ViewLinked* CreateVL(rapidxml::xml_node<char>*, const std::string& inTitle, Inputs&&...)
    {
        return new ViewLinked(inTitle);
    }
};

// Links the views of a parameter group; mode 0 copies the value, 1 keeps the offsets.
class ViewLinkedGroup : public PendingAction
{
public:
    template <typename... Inputs>
    explicit ViewLinkedGroup(const std::string& inTitle, Inputs&&...) : PendingAction(inTitle, "ViewLinkedGroup")
    {
    }
    void SetLinkMode(int inMode) { mLinkMode = inMode; }
    void SetSynchronousMode(int inMode) { mLinkMode = inMode; }
    int GetLinkMode() const { return mLinkMode; }

private:
    int mLinkMode = 0;
};

// Turns a value of an input signal into the value of its list entry, emitted on its output signal.
// Least body: the input slots and the output signal of its type exist, nothing is converted yet.
class DiscreteSignalConverter : public PendingAction
{
public:
    // Type 0 to 4; see GetSignalName.
    DiscreteSignalConverter(const std::string& inTitle, int inType, std::vector<std::string> inValues);
    ~DiscreteSignalConverter() override;

    // The converter's type ("type", an integer, 0 when absent) and its value list (the "value"
    // attribute of each child, in order).
    static void GetTypeAndChildrenInfo(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                       DeclarativeUI::UIBuilderContext& ioContext, int& outType,
                                       std::vector<std::string>& outValues);
    // The output signal of a type; empty for a type out of 0 to 4.
    static std::string GetSignalName(int inType);

    int GetType() const { return mType; }
    const std::vector<std::string>& GetValues() const { return mValues; }

protected:
    DiscreteSignalConverter(const std::string& inTitle, const char* inClassName, int inType,
                            std::vector<std::string> inValues);

private:
    void RegisterInputsAndOutput();

    int mType;
    std::vector<std::string> mValues;
    DeclarativeUI::SignalString mStringChanged;
    DeclarativeUI::SignalString mColorChanged;
    DeclarativeUI::SignalInt mIntChanged;
    DeclarativeUI::Signal<void(const std::string&, int)> mStringIntChanged;
    DeclarativeUI::Signal<void(int, int)> mIntIntChanged;
};

// A converter driven by a parameter.
class DiscreteParamConverter : public DiscreteSignalConverter
{
public:
    DiscreteParamConverter(const std::string& inTitle, int inType, std::vector<std::string> inValues)
        : DiscreteSignalConverter(inTitle, "DiscreteParamConverter", inType, std::move(inValues))
    {
    }
    // Null when the element describes no converter.
    static DiscreteParamConverter* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle);
};

} // namespace Norvane::JuceNorvaneLib
