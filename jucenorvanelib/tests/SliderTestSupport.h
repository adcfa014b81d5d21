/*
 * Test support that builds a real slider from an XML element and lets a test drive it by hand and
 * read back what it did to its parameters. Rig fills Params, then hands the factory a Generator
 * whose controllers refer back to that same Params. Mouse calls go to the slider's own handlers,
 * the slider calls its controllers, and these store values, count gestures and append to one log.
 * Models must be in place before the slider is created, and Down must come before a Drag, as it
 * sets the press position that later events carry.
 */
#pragma once

// Sliders made by the slider factory over recording parameter controllers, and synthetic mouse
// events for them.
#include "BindingTestSupport.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "UITestSupport.h"
#include "math/mapping/Mapping.h"
#include "widgets/sliders/Sliders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace slidertest {

namespace UI = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

// What a recording controller knows of its parameter.
struct ParamModel
{
    float mValue = 0.0f;
    float mDefault = 0.0f;
    int32_t mItems = 0;
    bool mResetable = true;
    // GetDefaultValue throws (a fault inside a handler).
    bool mThrowOnDefault = false;
    // GetNbDiscreteValues throws.
    bool mThrowOnItems = false;
    Norvane::MappingTools::Mapping mMapping;
    // A data parameter's bytes (the engine's feedback blocks).
    bool mIsData = false;
    // GetData hands out a pointer into this vector, so a later SetData on the same parameter can
    // invalidate it.
    std::vector<unsigned char> mData;
};

// Every parameter's model and the values written, with the edit gestures, in order.
struct Params
{
    std::map<int32_t, ParamModel> mModels;
    // Filled by SetValue for all parameters together, without ids. SetData leaves its trace in
    // mGestureLog instead.
    std::vector<float> mWrites;
    int mBegins = 0;
    int mEnds = 0;
    int mPresses = 0;
    // "begin <id>", "set <id>", "end <id>" in order.
    std::vector<std::string> mGestureLog;
};

// Holds no parameter state of its own: answers come from the shared Params, so a test can change a
// model after the build and the next call sees it.
class RecordingController : public bindingtest::StubController
{
public:
    RecordingController(int32_t inId, Params& ioParams, DUI::IViewControlled* inOwner)
        : StubController(inId), mParams(ioParams), mOwner(inOwner)
    {
    }
    // Looked up at each call. An id without a model gets a default one inserted, so reading an
    // unprepared parameter yields 0 rather than failing.
    ParamModel& Model() { return mParams.mModels[mParamId]; }
    float GetValue() override { return Model().mValue; }
    int32_t GetNbDiscreteValues() override
    {
        if (Model().mThrowOnItems)
            throw std::runtime_error("no items");
        return Model().mItems;
    }
    float GetDefaultValue() override
    {
        if (Model().mThrowOnDefault)
            throw std::runtime_error("no default");
        return Model().mDefault;
    }
    std::string GetValueString() override { return juce::String(Model().mValue, 2).toStdString(); }
    Norvane::MappingTools::Mapping GetMapping() override { return Model().mMapping; }
    bool IsResetable() override { return Model().mResetable; }
    bool BeginEdit() override
    {
        mParams.mGestureLog.push_back("begin " + std::to_string(mParamId));
        // The comma operator counts the gesture, then returns true.
        return ++mParams.mBegins, true;
    }
    bool EndEdit() override
    {
        mParams.mGestureLog.push_back("end " + std::to_string(mParamId));
        return ++mParams.mEnds, true;
    }
    bool IsData() override { return Model().mIsData; }
    void SetData(UI::ParamDataView inData, bool inNotify) override
    {
        const auto* bytes = static_cast<const unsigned char*>(inData.mData);
        // Copies the bytes, so the caller's buffer need not outlive the call. A size of 0 empties
        // the model's data.
        Model().mData.assign(bytes, bytes + inData.mSize);
        mParams.mGestureLog.push_back("set " + std::to_string(mParamId));
        // Comes after the model and the log are updated, because the view may read the value back
        // during this call.
        if (inNotify && mOwner)
            mOwner->UpdateViewFromModel(mParamId);
    }
    UI::ParamDataView GetData() override
    {
        const std::vector<unsigned char>& data = Model().mData;
        return {data.empty() ? nullptr : data.data(), static_cast<uint32_t>(data.size())};
    }
    void NotifyMouseDown(bool) override { ++mParams.mPresses; }
    void SetValue(float inValue, bool inNotify) override
    {
        // Stored as given, without clamping or rounding, so a test sees exactly what the slider
        // wrote.
        Model().mValue = inValue;
        mParams.mWrites.push_back(inValue);
        mParams.mGestureLog.push_back("set " + std::to_string(mParamId));
        if (inNotify && mOwner)
            mOwner->UpdateViewFromModel(mParamId);
    }

private:
    // A reference, so the Params must outlive each controller made over it.
    Params& mParams;
    DUI::IViewControlled* mOwner;
};

struct Generator : DUI::IParameterControllerGenerator
{
    explicit Generator(Params& ioParams) : mParams(ioParams) {}
    std::unique_ptr<UI::IParameterController> CreateParameterController(int32_t inParamId, DUI::SmartComponent*,
                                                                        DUI::IViewControlled* inOwner) override
    {
        return std::make_unique<RecordingController>(inParamId, mParams, inOwner);
    }
    void SetControllerParamId(UI::IParameterController*, int32_t) override {}
    Params& mParams;
};

// A builder context naming the parameters "p1" .. "p9" by their number.
inline DUI::UIBuilderContext MakeContext()
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context;
    context.mStrict = false;
    context.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
        // "p3" gives '3' - '0' = 3. A name of another length or first letter, such as "gain",
        // gives -1.
        return inName.size() == 2 && inName[0] == 'p' ? inName[1] - '0' : -1;
    };
    return context;
}

// A slider built by the factory from an element, over recording controllers, with its size.
struct Rig
{
    explicit Rig(const std::string& inXml, int inWidth = 50, int inHeight = 200, ParamModel inModel = {},
                 const std::map<int32_t, ParamModel>& inOtherModels = {})
        : mContext(MakeContext()), mGenerator(mParams)
    {
        // Models go in before the slider is built, since the build may already read them: a
        // partner at 0.6 with an upper margin of 0.05 gives a bound of 0.55 right after
        // construction. Parameters 1 and 2 share the start model unless inOtherModels replaces it.
        mParams.mModels[1] = inModel;
        mParams.mModels[2] = inModel;
        for (const auto& [id, model] : inOtherModels)
            mParams.mModels[id] = model;
        uitest::XmlFragment xml(inXml);
        // An exception from the factory leaves the constructor, which BuildError relies on. The
        // result is owned by mComponent.
        mComponent.reset(UI::CreateSlider(nullptr, xml.Node(), "s", mContext, &mGenerator));
        // Null when the component is not an ISlider; the mouse helpers below dereference it
        // unchecked, so test it first where that is possible.
        mSlider = dynamic_cast<UI::ISlider*>(mComponent.get());
        if (mSlider)
        {
            mSlider->setBounds(0, 0, inWidth, inHeight);
            mSlider->UpdateAfterChildrenLoading();
        }
    }

    ParamModel& Model(int32_t inId = 1) { return mParams.mModels[inId]; }
    float Value(int32_t inId = 1) { return Model(inId).mValue; }

    juce::MouseEvent Event(float inX, float inY, juce::ModifierKeys inMods = juce::ModifierKeys::leftButtonModifier,
                           int inClicks = 1)
    {
        // Carries mDown as the press position, which lets a handler measure the distance dragged.
        // Both times are equal and the dragged flag stays false.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {inX, inY}, inMods, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, mSlider, mSlider, juce::Time(), mDown, juce::Time(), inClicks,
                                false);
    }
    void Down(float inX, float inY, juce::ModifierKeys inMods = juce::ModifierKeys::leftButtonModifier)
    {
        // Set before Event is called, which copies it; otherwise the press would report the
        // previous press position.
        mDown = {inX, inY};
        mSlider->mouseDown(Event(inX, inY, inMods));
    }
    void Drag(float inX, float inY, juce::ModifierKeys inMods = juce::ModifierKeys::leftButtonModifier)
    {
        mSlider->mouseDrag(Event(inX, inY, inMods));
    }
    void Up(float inX, float inY, juce::ModifierKeys inMods = {})
    {
        mSlider->mouseUp(Event(inX, inY, inMods));
    }
    // A double-click in JUCE's order: press, release, press, release, then the double-click.
    void DoubleClick(juce::ModifierKeys inMods = juce::ModifierKeys::leftButtonModifier)
    {
        Down(10.0f, 10.0f, inMods);
        Up(10.0f, 10.0f);
        // Built directly to carry a click count of 2. mDown is still right, as the first press was
        // at the same point.
        mSlider->mouseDown(Event(10.0f, 10.0f, inMods, 2));
        mSlider->mouseUp(Event(10.0f, 10.0f, {}, 2));
        mSlider->mouseDoubleClick(Event(10.0f, 10.0f, inMods, 2));
    }
    void Wheel(float inDeltaY, juce::ModifierKeys inMods = {})
    {
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = inDeltaY;
        mSlider->mouseWheelMove(Event(10.0f, 10.0f, inMods), wheel);
    }

    // Declared before the generator and the component, so it is destroyed after them and the
    // controllers' references stay valid.
    Params mParams;
    DUI::UIBuilderContext mContext;
    Generator mGenerator;
    std::unique_ptr<DUI::SmartComponent> mComponent;
    UI::ISlider* mSlider = nullptr;
    juce::Point<float> mDown;
};

// "balanced" when every write of the log lies inside an edit gesture of its own parameter and
// every begin has its end; else the faults.
inline std::string GestureFaults(const std::vector<std::string>& inLog)
{
    std::map<std::string, int> open;
    std::string faults;
    for (const std::string& line : inLog)
    {
        const std::string verb = line.substr(0, line.find(' '));
        const std::string id = line.substr(line.find(' ') + 1);
        if (verb == "begin")
            ++open[id];
        else if (verb == "end")
        {
            // A stray end is reported without lowering the count below 0, so it cannot cancel a
            // later begin.
            if (open[id] == 0)
                faults += "end without begin on " + id + "; ";
            else
                --open[id];
        }
        else if (open[id] == 0)
            faults += "write outside a gesture on " + id + "; ";
    }
    // Gestures are counted per parameter: "begin 1", "set 2", "end 1" closes 1 but reports a write
    // outside a gesture on 2.
    for (const auto& [id, count] : open)
        if (count != 0)
            faults += "gesture left open on " + id + "; ";
    return faults.empty() ? "balanced" : faults;
}

// The message of the exception that stops the build of an element; "accepted" when it builds.
inline std::string BuildError(const std::string& inXml)
{
    try
    {
        // Building is the whole check; the rig is destroyed at once. Exceptions not derived from
        // std::exception pass through to the caller.
        Rig rig(inXml);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "accepted";
}

} // namespace slidertest
