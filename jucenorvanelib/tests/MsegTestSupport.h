/*
 * Builds a complete MSEG editor from generated XML over in-memory parameters, so that tests can
 * change a value, drive the widget and look at what it wrote. MsegRig numbers the parameters,
 * gives them their values and emits one XML element for each before it creates the widget. While
 * the widget is built, the context turns each "p" name back into an id, and UndoGenerator supplies
 * the controller for it. With undo switched on, those controllers also record their writes in the
 * one history held by the generator's manager.
 */
#pragma once

// An MSEG editor built from XML over recorded parameters, for the editor and drawer tests.
#include "BoundControlTestSupport.h"
#include "Preset/UndoSystem.h"
#include "PresetManagerTestSupport.h"
#include "UITestSupport.h"

#include "widgets/msegs/BasicMultiPointEnvelopEditor.h"
#include "widgets/msegs/LoopableMultipointEnvelopEditor.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msegtest {

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

inline constexpr int kW = 400;
inline constexpr int kH = 232;

// A role parameter after the fixed layout: its name, its number of items (0: continuous), its value.
struct Role
{
    std::string mName;
    int mItems = 0;
    float mValue = 0.0f;
};

// An undo history with a clock that moves a second per change, so that only transactions group.
struct UndoManager : PresetManagerTests::TestManager
{
    // Each reading advances the clock before returning it, so the first is 1'000'000'000 and no
    // two are equal. mNow is declared before mHistory and is therefore already 0 should the
    // history read the clock while it is being constructed.
    UndoManager() : mHistory([this] { return mNow += 1'000'000'000; }) {}
    IUndoSystem* GetUndoSystem() override { return &mHistory; }
    int64_t mNow = 0;
    UndoSystem mHistory;
};

// Every write goes into the undo history, as the edit controller records it.
struct UndoableController : boundtest::Controller
{
    UndoableController(int32_t inId, boundtest::Parameter& inParameter, DUI::IViewControlled* inOwner,
                       UndoSystem& inHistory)
        : Controller(inId, inParameter, inOwner), mHistory(inHistory)
    {
    }
    void SetValue(float inValue, bool inNotify) override
    {
        // Read before anything is written, since this is what undo puts back. For a change from
        // 0.5 to 0.8 the first lambda sets 0.8 again and the second restores 0.5.
        const float before = mParameter.mValue;
        // The lambdas capture the parameter and not the controller, so an entry stays usable after
        // the widget and its controllers are gone. They set the bare value and do not tell the
        // widget.
        boundtest::Parameter* parameter = &mParameter;
        mHistory.AddLambdaChange([parameter, inValue] { return parameter->mValue = inValue, true; },
                                 [parameter, before] { return parameter->mValue = before, true; }, "mseg");
        Controller::SetValue(inValue, inNotify);
    }
    UndoSystem& mHistory;
};

struct UndoGenerator : boundtest::Generator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent* inComponent,
                                                                    DUI::IViewControlled* inOwner) override
    {
        // Without undo the base class's controllers are used unchanged. With it, an id that has no
        // parameter gives no controller at all.
        if (!mUndo)
            return Generator::CreateParameterController(inId, inComponent, inOwner);
        const auto found = mParameters.find(inId);
        if (found == mParameters.end())
            return nullptr;
        return std::make_unique<UndoableController>(inId, found->second, inOwner, mManager.mHistory);
    }
    // Null unless undo is on, and GetUndoSystem then follows with null as well, so a widget sees
    // either both or neither.
    IPresetManager* GetPresetManager() override { return mUndo ? &mManager : nullptr; }
    Norvane::JuceNorvaneLib::DeclarativeUI::IUndoSystem* GetUndoSystem() override
    {
        return GetPresetManager() ? GetPresetManager()->GetUndoSystem() : nullptr;
    }
    bool mUndo = false;
    UndoManager mManager;
};

// An editor of max-points M built from XML: X0 Y0 .. (ids 1..2M), the tensions (2M+1 .. 3M-1),
// then the roles; the points' values as given (X, Y), the rest 0.
struct MsegRig
{
    // For inMaxPoints 4 the ids are X0 = 1, Y0 = 2 up to Y3 = 8, tensions T0 to T2 = 9 to 11, the
    // last active index = 12, and the roles from 13. Tests reach them by name, through mIds.
    MsegRig(int inMaxPoints, const std::vector<std::pair<float, float>>& inPoints, const std::vector<Role>& inRoles,
            const std::string& inAttributes = "", const std::string& inElement = "multisegment", bool inUndo = false)
    {
        uitest::EnsureJuceGui();
        mGenerator.mUndo = inUndo;
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            // "p12" gives 12. A name that is a single character or does not start with p gives -1.
            return inName.size() > 1 && inName[0] == 'p' ? std::stoi(inName.substr(1)) : -1;
        };
        mContext.mGenerator = &mGenerator;
        std::string xml = "<" + inElement + " segment-color=\"FF20A0FF\" widgets-scale=\"0.5\" max-points=\"" +
                          std::to_string(inMaxPoints) + "\" " + inAttributes + ">";
        int32_t id = 1;
        // The id comes from the order of the calls, so moving one call renumbers all that follow.
        // Values are stored here, before the widget exists, so it finds them when it is built. A
        // parameter with items gets the labels "0", "1" and so on.
        const auto add = [&](const std::string& inName, int inItems, float inValue) {
            boundtest::Parameter& p = mGenerator.mParameters[id];
            p.mName = inName;
            p.mValue = inValue;
            for (int i = 0; i < inItems; ++i)
                p.mItems.push_back(std::to_string(i));
            mIds[inName] = id;
            xml += "<multiple_params param=\"p" + std::to_string(id) + "\" title=\"" + inName + "\"/>";
            ++id;
        };
        for (int i = 0; i < inMaxPoints; ++i)
        {
            const bool given = static_cast<size_t>(i) < inPoints.size();
            add("X" + std::to_string(i), 0, given ? inPoints[static_cast<size_t>(i)].first : 0.0f);
            add("Y" + std::to_string(i), 0, given ? inPoints[static_cast<size_t>(i)].second : 0.0f);
        }
        // A tension belongs to the stretch between two points, so there is one fewer than points.
        // They start at 0.5, not 0.
        for (int i = 0; i + 1 < inMaxPoints; ++i)
            add("T" + std::to_string(i), 0, 0.5f);
        const int count = static_cast<int>(inPoints.size());
        // The index is stored normalised: 2 points of at most 4 give 1 / 3. A maximum of 1 would
        // divide by zero and uses 0. inPoints needs between 1 and inMaxPoints entries for the
        // value to stay within 0 to 1.
        add("EnvelopLastActivePointIndex", inMaxPoints,
            inMaxPoints > 1 ? static_cast<float>(count - 1) / static_cast<float>(inMaxPoints - 1) : 0.0f);
        for (const Role& role : inRoles)
            add(role.mName, role.mItems, role.mValue);
        xml += "</" + inElement + ">";
        uitest::XmlFragment fragment(xml);
        if (inElement == "loopablemultisegment")
        {
            // mLoopable is a second, typed view of the object that mWidget owns; it stays null for
            // the plain element.
            mLoopable = LoopableMultipointEnvelopEditor::Create(fragment.Node(), "mseg", mContext);
            mWidget.reset(mLoopable);
        }
        else
            mWidget.reset(BasicMultiPointEnvelopEditor::Create(fragment.Node(), "mseg", mContext));
        mWidget->setSize(kW, kH);
        mWidget->setVisible(true);
        mWidget->UpdateAfterChildrenLoading();
    }

    boundtest::Parameter& Param(const std::string& inName) { return mGenerator.mParameters.at(mIds.at(inName)); }
    // Sets a parameter from elsewhere and tells the editor.
    void Change(const std::string& inName, float inValue)
    {
        // Assigned directly, so the change neither shows up in mWrites nor enters the undo
        // history, and only the widget's own writes are left to be checked.
        Param(inName).mValue = inValue;
        mWidget->UpdateViewFromModel(mIds.at(inName));
    }
    void ClearWrites()
    {
        for (auto& [id, parameter] : mGenerator.mParameters)
            parameter.mWrites.clear();
    }
    float LastWrite(const std::string& inName)
    {
        const auto& writes = Param(inName).mWrites;
        // -1 lies outside the normalised range and so stands for no write since the last
        // ClearWrites.
        return writes.empty() ? -1.0f : writes.back();
    }

    UndoGenerator mGenerator;
    DUI::UIBuilderContext mContext;
    std::map<std::string, int32_t> mIds;
    // Declared after the generator and the context, so it is destroyed before them; its
    // controllers hold references into the generator's parameters and history.
    std::unique_ptr<BasicMultiPointEnvelopEditor> mWidget;
    LoopableMultipointEnvelopEditor* mLoopable = nullptr;
};

} // namespace msegtest
