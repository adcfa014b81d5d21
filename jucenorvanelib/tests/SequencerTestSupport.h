/*
 * Holds parameters in memory and drives widgets against them with synthetic mouse events, so a
 * test can compare the log of edits. Generator owns the Params and the controllers it makes refer
 * back to it, so it must outlive them. A widget's write goes through its Controller into the
 * Param, then into the log, then, if notification is asked for, to the widgets bound to that id.
 * SetFromOutside takes the same last step without logging.
 */
#pragma once

// Parameters for the sequencer widgets: value and data parameters kept by id, every gesture and
// write recorded in order ("begin 3", "data 3", "value 6 0.25", "end 3"); a value set from
// elsewhere reaches the widgets bound to it. Mouse events with buttons, modifiers and a press point.
#include "BindingTestSupport.h"
#include "DeclarativeUI/IViewControlled.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace sequencertest {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::JuceNorvaneLib::IParameterController;
using Norvane::JuceNorvaneLib::ParamDataView;

struct Param
{
    std::string mName;
    float mValue = 0.0f;
    // Below 1 the parameter has no discrete steps, and Controller::GetDiscreteIndex answers 0.
    int32_t mItems = 0;
    // A data parameter when mIsData; its bytes.
    bool mIsData = false;
    std::vector<char> mBytes;
};

struct Params
{
    std::map<int32_t, Param> mParams;
    std::vector<std::string> mLog;
    // Non-owning, and nothing here erases an entry: a bound widget must stay alive as long as Show
    // can be called for its id.
    std::multimap<int32_t, DUI::IViewControlled*> mWidgets;

    void AddValue(int32_t inId, const std::string& inName, float inValue = 0.0f, int32_t inItems = 0)
    {
        // A fresh Param replaces what the id held, so a reused id loses its old bytes and data
        // flag; widgets already bound stay bound and are not told.
        Param& param = mParams[inId] = Param{};
        param.mName = inName;
        param.mValue = inValue;
        param.mItems = inItems;
    }
    void AddData(int32_t inId, const std::string& inName, std::size_t inFloats)
    {
        Param& param = mParams[inId] = Param{};
        param.mName = inName;
        param.mIsData = true;
        param.mBytes.assign(inFloats * sizeof(float), 0);
    }
    std::vector<float> Floats(int32_t inId)
    {
        // operator[] adds an empty value parameter for an unknown id, so the result is then an
        // empty vector.
        const std::vector<char>& bytes = mParams[inId].mBytes;
        std::vector<float> floats(bytes.size() / sizeof(float));
        // Copied with memcpy because the bytes sit in a char vector; the division above drops a
        // tail shorter than one float.
        std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
        return floats;
    }
    // A change from elsewhere (the engine, a preset): stored, then shown by the bound widgets.
    void SetFromOutside(int32_t inId, float inValue)
    {
        mParams[inId].mValue = inValue;
        Show(inId);
    }
    void SetFromOutside(int32_t inId, const std::vector<float>& inFloats)
    {
        std::vector<char>& bytes = mParams[inId].mBytes;
        bytes.resize(inFloats.size() * sizeof(float));
        std::memcpy(bytes.data(), inFloats.data(), bytes.size());
        Show(inId);
    }
    void Show(int32_t inId)
    {
        const auto range = mWidgets.equal_range(inId);
        for (auto it = range.first; it != range.second; ++it)
            it->second->UpdateViewFromModel(inId);
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        // Swapping empties the log, so the next call returns what was recorded after this one.
        log.swap(mLog);
        return log;
    }
};

struct Controller : bindingtest::StubController
{
    Controller(int32_t inId, Params& ioParams) : StubController(inId), mParams(ioParams) {}
    Param& Model() { return mParams.mParams[mParamId]; }
    float GetValue() override { return Model().mValue; }
    ParamDataView GetData() override
    {
        // A view into mBytes, not a copy: it stops being valid once SetData or SetFromOutside
        // makes the vector reallocate.
        return {Model().mBytes.data(), static_cast<uint32_t>(Model().mBytes.size())};
    }
    bool IsData() override { return Model().mIsData; }
    int32_t GetNbDiscreteValues() override { return Model().mItems; }
    int32_t GetDiscreteIndex() override
    {
        const int32_t items = Model().mItems;
        // With 4 items, 0.5 gives 2, and 1.0 gives 4, which the clamp brings back to 3.
        return items < 1 ? 0 : std::clamp(static_cast<int32_t>(items * Model().mValue), 0, items - 1);
    }
    std::string GetName() override { return Model().mName; }
    bool BeginEdit() override { return mParams.mLog.push_back("begin " + std::to_string(mParamId)), true; }
    bool EndEdit() override { return mParams.mLog.push_back("end " + std::to_string(mParamId)), true; }
    void SetValue(float inValue, bool inNotify) override
    {
        Model().mValue = inValue;
        // A stream prints 0.25 as "0.25", where std::to_string would give "0.250000".
        std::ostringstream text;
        text << "value " << mParamId << " " << inValue;
        mParams.mLog.push_back(text.str());
        // The write is logged before the widgets are shown, so a write they make in response comes
        // later in the log.
        if (inNotify)
            mParams.Show(mParamId);
    }
    void SetData(ParamDataView inData, bool inNotify) override
    {
        const char* bytes = static_cast<const char*>(inData.mData);
        Model().mBytes.assign(bytes, bytes + inData.mSize);
        mParams.mLog.push_back("data " + std::to_string(mParamId));
        if (inNotify)
            mParams.Show(mParamId);
    }

    Params& mParams;
};

struct Generator : DUI::IParameterControllerGenerator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled* inOwner) override
    {
        // Without an owner the controller still reads and writes, but no widget is bound to the id
        // by this call.
        if (inOwner)
            mParams.mWidgets.emplace(inId, inOwner);
        return std::make_unique<Controller>(inId, mParams);
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}

    Params mParams;
};

// A mouse event on a component at (x, y), pressed at (downX, downY), with buttons and modifiers.
inline juce::MouseEvent Event(juce::Component& inComponent, float inX, float inY, float inDownX, float inDownY,
                              juce::ModifierKeys inModifiers = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier))
{
    // The zeros are pressure, orientation, rotation and tilt; the last two arguments are a single
    // click and whether the mouse has left its press point.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {inX, inY}, inModifiers, 0.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &inComponent, &inComponent, juce::Time(), {inDownX, inDownY},
                            juce::Time(), 1, inX != inDownX || inY != inDownY);
}

constexpr int kLeft = juce::ModifierKeys::leftButtonModifier;
constexpr int kRight = juce::ModifierKeys::rightButtonModifier;

// A press at one point, drags through the others, the release at the last, with the same buttons.
inline void Gesture(juce::Component& inComponent, const std::vector<juce::Point<float>>& inPoints,
                    int inModifiers = kLeft)
{
    const juce::ModifierKeys mods(inModifiers);
    // front() needs at least one point. With exactly one, the loop is skipped and the gesture is a
    // plain click.
    const juce::Point<float> down = inPoints.front();
    inComponent.mouseDown(Event(inComponent, down.x, down.y, down.x, down.y, mods));
    for (std::size_t i = 1; i < inPoints.size(); ++i)
        inComponent.mouseDrag(Event(inComponent, inPoints[i].x, inPoints[i].y, down.x, down.y, mods));
    const juce::Point<float> up = inPoints.back();
    inComponent.mouseUp(Event(inComponent, up.x, up.y, down.x, down.y, mods));
}

} // namespace sequencertest
