/*
 * Lets widget tests run against parameters held in memory and check the edits made to them
 * afterwards. The store is itself the generator given to the code under test: the controllers it
 * creates hold a reference back to it, so two controllers with the same id share one value, and
 * the store must outlive them. Edits go through a controller into the value map and the log, and
 * the gesture count is worked out from that log on request. The free functions supply id lists and
 * mouse events.
 */
#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/IParameterController.h"
#include "NeutralParameterController.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace firstgen {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::JuceNorvaneLib::IParameterController;

// Parameters kept in a map by id, every begin, end and write logged; a discrete parameter's index
// is its value times mSteps[id].
struct ParameterStore : DUI::IParameterControllerGenerator
{
    struct Controller : testsupport::NeutralParameterController
    {
        Controller(ParameterStore& inStore, int32_t inId) : NeutralParameterController(inId), mStore(inStore) {}
        // Reading an id that has no value yet adds it to the map with 0.
        float GetValue() override { return mStore.mValues[mParamId]; }
        bool IsDiscrete() override { return mStore.mSteps.count(mParamId) != 0; }
        int32_t GetNbDiscreteValues() override { return IsDiscrete() ? mStore.mSteps[mParamId] + 1 : 0; }
        int32_t GetDiscreteIndex() override
        {
            // Rounds rather than truncates, so a value just below a step still finds it: with 4
            // steps, 0.7499 * 4 = 2.9996 gives index 3.
            return static_cast<int32_t>(std::lround(GetValue() * static_cast<float>(mStore.mSteps[mParamId])));
        }
        std::string GetName() override { return "p" + std::to_string(mParamId); }
        std::string GetDisplayName() override { return GetName(); }
        bool BeginEdit() override { return Log("begin " + std::to_string(mParamId)); }
        bool EndEdit() override { return Log("end " + std::to_string(mParamId)); }
        void SetValue(float inValue, bool) override
        {
            mStore.mValues[mParamId] = inValue;
            Log("set " + std::to_string(mParamId));
        }
        bool Log(const std::string& inLine)
        {
            mStore.mLog.push_back(inLine);
            return true;
        }
        ParameterStore& mStore;
    };

    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled*) override
    {
        return std::make_unique<Controller>(*this, inId);
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}

    // Open gestures by id: begins minus ends.
    std::map<int32_t, int> OpenGestures() const
    {
        std::map<int32_t, int> open;
        for (const std::string& line : mLog)
        {
            // A match of rfind at position 0 is a prefix test, so "set" lines are skipped; substr
            // then starts at the id, after the 6 or 4 characters of the prefix.
            if (line.rfind("begin ", 0) == 0)
                ++open[std::stoi(line.substr(6))];
            else if (line.rfind("end ", 0) == 0)
                --open[std::stoi(line.substr(4))];
        }
        // Balanced ids are removed, so an empty map means that begins and ends match. An end
        // without a begin stays, with a negative count.
        for (auto it = open.begin(); it != open.end();)
            it = it->second == 0 ? open.erase(it) : std::next(it);
        return open;
    }

    std::map<int32_t, float> mValues;
    std::map<int32_t, int> mSteps;
    std::vector<std::string> mLog;
};

// The velocity editor's ids: activity 0..127, count 128, then x0 = 129, y0 = 130, ... for P points.
inline std::vector<int32_t> VelocityIds(int inPoints)
{
    std::vector<int32_t> ids;
    // The bound is one past the last y: 2 points give 133 ids, 0..132, where 131 and 132 are x1
    // and y1.
    for (int32_t id = 0; id < 129 + 2 * inPoints; ++id)
        ids.push_back(id);
    return ids;
}

// A mouse event at inTo of a gesture pressed at inFrom.
inline juce::MouseEvent DragEvent(juce::Component& inOn, juce::Point<float> inFrom, juce::Point<float> inTo,
                                  juce::ModifierKeys inMods)
{
    // The press position is passed separately from the current one, so JUCE's drag offset is inTo
    // minus inFrom; the final true marks the mouse as dragged since the press.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), inTo, inMods, 0.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &inOn, &inOn, juce::Time(), inFrom, juce::Time(), 1, true);
}

} // namespace firstgen
