#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "widgets/MessageManager.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The message manager bound to two parameters, through which the editor asks the audio engine to
// describe the parameter under the mouse: while a control is hovered, timer 0 writes the hovered
// parameter's id into the first parameter every 20 ms, and the engine's answer arrives as the
// second parameter's data value (text). The id travels as the decimal text of its unsigned 32-bit
// value in the first parameter's data, so that every id (internal ones included) arrives exactly.
class MessageManagerControlled : public MessageManager, public DeclarativeUI::IViewControlled
{
public:
    static constexpr const char* kWaitingForEngine = "waitingforengine";

    MessageManagerControlled(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                             const std::vector<int32_t>& inParamIds);
    ~MessageManagerControlled() override;

    // The shared "messagemanager": bound when the element lists its parameters ("multiple_params"),
    // else a plain manager.
    static MessageManager* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                  DeclarativeUI::UIBuilderContext& ioContext);

    // A control under the mouse (null: none any more).
    void RequestDescription(DeclarativeUI::IViewControlled* inControl) override;
    bool DescribesHoveredParameter() const override { return true; }
    // The data the first parameter receives for a hovered id.
    static std::string EncodeParamId(int32_t inParamId);

    void ShowPopup(const std::vector<ParamTooltipEntry>& inEntries) override;
    void ShowNotification(const std::string& inText) override;
    void timerCallback(int inTimerId) override;
    void UpdateViewFromModel(int32_t inParamId) override;

    int32_t GetHoveredParamId() const { return mHoveredParamId; }
    const std::string& GetDescription() const { return mDescription; }

private:
    void SendHoveredParamId();
    bool DescriptionEndsWithAt() const { return !mDescription.empty() && mDescription.back() == '@'; }

    std::string mHoveredParamName;
    std::string mDescription;
    int32_t mHoveredParamId = -1;
};

} // namespace Norvane::JuceNorvaneLib
