// The editor's edits reach the host inside balanced gestures: a drag, a wheel move and a typed
// value each open one gesture on the parameter and close it, also when the slider is disabled or
// the wheel turns in the middle of a drag; the controller's edit observer hears the same gestures
// and every value set in them.
#include "ControllerTestTools.h"

#include "DeclarativeUI/UIBuilderContext.h"
#include "JucedGuiParamController.h"
#include "juce/ModuleMessageThread.h"
#include "widgets/Slider.h"
#include "widgets/sliders/Sliders.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
using namespace Norvane::JuceNorvaneLib;
using Norvane::TestHost::ComponentHandler;

namespace {

struct EditRecorder : IParamEditObserver
{
    void OnBeginEdit(uint32_t inParamId, juce::Component*) override { mCalls.push_back({'b', inParamId}); }
    void OnEndEdit(uint32_t inParamId, juce::Component*) override { mCalls.push_back({'e', inParamId}); }
    void OnValueEdited(uint32_t inParamId, juce::Component*) override { mCalls.push_back({'v', inParamId}); }
    std::vector<std::pair<char, uint32_t>> mCalls;
};

// "" when the calls of the parameter are gestures (b, then values, then e) with at least one value
// inside; else what went wrong.
std::string Unbalanced(const std::vector<std::pair<char, uint32_t>>& inCalls, uint32_t inParamId)
{
    bool open = false;
    int values = 0;
    for (const auto& [kind, id] : inCalls)
    {
        if (id != inParamId)
            continue;
        if (kind == 'b' && open)
            return "a gesture opened inside another";
        if (kind == 'e' && !open)
            return "a gesture closed that was not open";
        if (kind == 'v' && !open)
            return "a value set outside a gesture";
        values += kind == 'v';
        open = kind == 'b' ? true : kind == 'e' ? false : open;
    }
    if (open)
        return "a gesture left open";
    return values == 0 ? "no value set" : "";
}

// The host's view of the same: begin, perform and end edits.
std::vector<std::pair<char, uint32_t>> HostCalls(const ComponentHandler& inHandler)
{
    std::vector<std::pair<char, uint32_t>> calls;
    for (const ComponentHandler::Edit& edit : inHandler.GetEdits())
    {
        if (edit.mKind == ComponentHandler::Kind::BeginEdit)
            calls.push_back({'b', edit.mId});
        else if (edit.mKind == ComponentHandler::Kind::EndEdit)
            calls.push_back({'e', edit.mId});
        else if (edit.mKind == ComponentHandler::Kind::PerformEdit)
            calls.push_back({'v', edit.mId});
    }
    return calls;
}

class EditGesture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BaseController::ResetHardwareInputTables();
        mFolder.WriteParamFile();
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
        mGenerator = std::make_unique<JucedParamControllerGenerator>(*mController, mController->GetDescProxy());
        ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Volume", mVolume));
        mController->SetEditObserver(&mRecorder);
    }
    void TearDown() override
    {
        mController->SetEditObserver(nullptr);
        BaseController::ResetHardwareInputTables();
    }

    // A knob of the slider family bound to "Volume", as the factory makes it from its element.
    std::unique_ptr<DeclarativeUI::SmartComponent> MakeKnob(const std::string& inAttributes = "")
    {
        DeclarativeUI::UIBuilderContext context;
        context.mStrict = false;
        const uint32_t volume = mVolume;
        context.mParamNameToId = [volume](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName == "Volume" ? static_cast<int32_t>(volume) : -1;
        };
        std::string text = R"(<softknob param="Volume" use-wheel="1" )" + inAttributes + "/>";
        rapidxml::xml_document<char> document;
        document.parse<0>(text.data());
        std::unique_ptr<DeclarativeUI::SmartComponent> knob(
            CreateSlider(nullptr, document.first_node(), "knob", context, mGenerator.get()));
        knob->setBounds(0, 0, 50, 200);
        knob->UpdateAfterChildrenLoading();
        return knob;
    }

    Norvane::Platform::ScopedJuceHold mJuce;
    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
    std::unique_ptr<JucedParamControllerGenerator> mGenerator;
    uint32_t mVolume = 0;
    EditRecorder mRecorder;
};

juce::MouseEvent At(juce::Component& inComponent, float inY, int inClicks = 1)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {25.0f, inY},
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &inComponent,
                            &inComponent, juce::Time(), {25.0f, 100.0f}, juce::Time(), inClicks, inY != 100.0f);
}

void Wheel(juce::Component& inComponent, float inDelta)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = inDelta;
    inComponent.mouseWheelMove(At(inComponent, 100.0f), wheel);
}

void Drag(juce::Component& inComponent, const std::function<void()>& inMidway = {})
{
    inComponent.mouseDown(At(inComponent, 100.0f));
    inComponent.mouseDrag(At(inComponent, 80.0f));
    if (inMidway)
        inMidway();
    inComponent.mouseDrag(At(inComponent, 60.0f));
    inComponent.mouseUp(At(inComponent, 60.0f));
}

} // namespace

TEST_F(EditGesture, DragsWheelMovesAndTypedValuesAreBalancedGesturesForTheHostAndTheObserver)
{
    const struct
    {
        const char* mName;
        std::function<void(juce::Component&)> mKnob; // on the knob of the slider family
    } knobCases[] = {
        {"a drag", [](juce::Component& k) { Drag(k); }},
        {"wheel moves", [](juce::Component& k) { Wheel(k, 0.5f), Wheel(k, 0.5f), Wheel(k, -1.0f); }},
        {"a wheel move inside a drag", [](juce::Component& k) { Drag(k, [&] { Wheel(k, 1.0f); }); }},
        {"a drag disabled midway", [](juce::Component& k) { Drag(k, [&] { k.setEnabled(false); }); }},
    };
    for (const auto& c : knobCases)
    {
        SCOPED_TRACE(c.mName);
        ASSERT_EQ(kResultOk, mController->setParamNormalized(mVolume, 0.5));
        mHost.Handler().Clear();
        mRecorder.mCalls.clear();
        std::unique_ptr<DeclarativeUI::SmartComponent> knob = MakeKnob();
        c.mKnob(*knob);
        knob.reset();
        EXPECT_EQ("", Unbalanced(HostCalls(mHost.Handler()), mVolume)) << "the host's edits";
        EXPECT_EQ("", Unbalanced(mRecorder.mCalls, mVolume)) << "the observer's";
    }

    // A knob that returns to its default by itself after the release: each step is a gesture.
    {
        SCOPED_TRACE("the automatic return");
        ASSERT_EQ(kResultOk, mController->setParamNormalized(mVolume, 0.5));
        mHost.Handler().Clear();
        mRecorder.mCalls.clear();
        std::unique_ptr<DeclarativeUI::SmartComponent> knob = MakeKnob(R"(automatic-reset-ms="40")");
        Drag(*knob);
        const float normalizedDefault = mController->GetParameter(mVolume)->GetDefaultValue();
        EXPECT_TRUE(mHost.Loop()->PumpUntil(
            [&] { return std::abs(mController->getParamNormalized(mVolume) - normalizedDefault) < 1e-4; }, 10000));
        knob.reset();
        EXPECT_EQ("", Unbalanced(HostCalls(mHost.Handler()), mVolume)) << "the host's edits";
        EXPECT_EQ("", Unbalanced(mRecorder.mCalls, mVolume)) << "the observer's";
    }

    // The older slider's value field: a drag disabled midway, and a value typed into it.
    const struct
    {
        const char* mName;
        std::function<void(Slider&)> mSlider;
    } fieldCases[] = {
        {"a drag disabled midway", [](Slider& s) { Drag(s, [&] { s.setEnabled(false); }); }},
        {"a typed value",
         [](Slider& s) {
             s.SetTypeValue(true);
             s.mouseDoubleClick(At(s, 100.0f, 2));
             ASSERT_TRUE(s.IsEditingText());
             s.GetTextEditor()->setText("-6", false);
             s.textEditorReturnKeyPressed(*s.GetTextEditor());
         }},
    };
    for (const auto& c : fieldCases)
    {
        SCOPED_TRACE(c.mName);
        ASSERT_EQ(kResultOk, mController->setParamNormalized(mVolume, 0.5));
        mHost.Handler().Clear();
        mRecorder.mCalls.clear();
        SSliderAttribute attributes;
        attributes.mStyle = kDraggableText;
        auto field = std::make_unique<Slider>("field", attributes, mGenerator.get(), static_cast<int32_t>(mVolume));
        field->setSize(50, 200);
        field->UpdateAfterChildrenLoading();
        c.mSlider(*field);
        field.reset();
        EXPECT_EQ("", Unbalanced(HostCalls(mHost.Handler()), mVolume)) << "the host's edits";
        EXPECT_EQ("", Unbalanced(mRecorder.mCalls, mVolume)) << "the observer's";
    }
}

// A widget that goes away, or is pointed at another parameter, in the middle of its gesture closes
// it on the parameter it was opened on.
TEST_F(EditGesture, AGestureClosesOnItsParameterWhenTheControllerGoesOrIsRetargeted)
{
    uint32_t brightness = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Brightness", brightness));
    const ParamDescriptor& volumeDescriptor = mController->GetDescProxy().GetDescriptorFromParamId(mVolume);
    mHost.Handler().Clear();
    {
        JucedGuiParamController controller(*mController, static_cast<int32_t>(mVolume), nullptr, nullptr,
                                           volumeDescriptor);
        controller.BeginEdit();
        controller.BeginEdit(); // a second press before the release: still one gesture
        controller.SetValue(0.25f, true);
        controller.Retarget(static_cast<int32_t>(brightness),
                            mController->GetDescProxy().GetDescriptorFromParamId(brightness));
        controller.SetValue(0.75f, true);
    }
    const auto calls = HostCalls(mHost.Handler());
    EXPECT_EQ("", Unbalanced(calls, mVolume));
    EXPECT_EQ("", Unbalanced(calls, brightness));
    EXPECT_EQ("", Unbalanced(mRecorder.mCalls, mVolume));
    EXPECT_EQ("", Unbalanced(mRecorder.mCalls, brightness));
}
