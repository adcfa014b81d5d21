// Parameter blocks: the layout read from names with the block macro, widgets and actions following
// a block selector, and whole blocks reset, copied, moved and swapped.
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/WiringActions.h"
#include "LogCapture.h"
#include "Preset/UndoSystem.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

class Bank;

// A bank controller with the parameter's name, default, kind and resetable flag from the bank. It
// checks that every write lies inside an edit gesture and records it in the bank's undo history
// as the edit controller does; each write takes 200 ms, longer than the history's merge window.
class BlockController : public wiringtest::BankController
{
public:
    BlockController(int32_t inParamId, Bank& inBank, DUI::IViewControlled* inOwner);
    float GetDefaultValue() override;
    bool IsData() override;
    bool IsResetable() override;
    bool BeginEdit() override;
    bool EndEdit() override;
    void SetValue(float inValue, bool inNotify) override;
    void SetData(ui::ParamDataView inData, bool inNotify) override;

    Bank& mBlockBank;
    bool mEditing = false;
};

// Parameter names and ids:
//   "sel" 10, the selector (six items unless a test says otherwise);
//   "L<d><x>" 100 + 4d + x for x = a, b, c, d: a layer of four per digit;
//   "M<d>" 200 + 2d and "M<d>b" 201 + 2d: a block of two;
//   "N<d>" 102 + 4d: a layout that overlaps the layers;
//   "D<d>" 400 + d: one data parameter per block;
//   "Z<d>" 500 whatever the digit; "T<d>" 0x7FFFFFF0 + 4d, at the top of the ids;
//   "p<n>" n. Any other name is unknown (-1).
int32_t IdOfName(const std::string& inName)
{
    if (inName == "sel")
        return 10;
    const auto digit = [&](size_t inAt) {
        return inName.size() > inAt && inName[inAt] >= '0' && inName[inAt] <= '9' ? inName[inAt] - '0' : -1;
    };
    const int d = digit(1);
    if (inName.empty())
        return -1;
    if (inName[0] == 'p' && inName.size() > 1 && d >= 0)
        return std::stoi(inName.substr(1));
    if (d < 0)
        return -1;
    const std::string rest = inName.substr(2);
    switch (inName[0])
    {
    case 'L':
        return rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'd' ? 100 + 4 * d + (rest[0] - 'a') : -1;
    case 'M':
        return rest.empty() ? 200 + 2 * d : rest == "b" ? 201 + 2 * d : -1;
    case 'N':
        return rest.empty() ? 102 + 4 * d : -1;
    case 'D':
        return rest.empty() ? 400 + d : -1;
    case 'Z':
        return rest.empty() ? 500 : -1;
    case 'T':
        return rest.empty() ? static_cast<int32_t>(0x7FFFFFF0 + 4 * d) : -1;
    default:
        return -1;
    }
}

std::string NameOfId(int32_t inId)
{
    if (inId == 10)
        return "sel";
    if (inId >= 100 && inId < 140)
        return "L" + std::to_string((inId - 100) / 4) + std::string(1, static_cast<char>('a' + (inId - 100) % 4));
    if (inId >= 200 && inId < 220)
        return "M" + std::to_string((inId - 200) / 2) + ((inId - 200) % 2 ? "b" : "");
    return "p" + std::to_string(inId);
}

class Bank : public wiringtest::Bank, public ui::IPresetManager
{
public:
    Bank() : mHistory([this] { return mNowNs; }) { mParams[10].mItems = 6; }

    std::unique_ptr<ui::IParameterController> CreateParameterController(int32_t inParamId, DUI::SmartComponent*,
                                                                        DUI::IViewControlled* inOwner) override
    {
        auto controller = std::make_unique<BlockController>(inParamId, *this, inOwner);
        controller->mName = NameOfId(inParamId);
        mControllers.push_back(controller.get());
        return controller;
    }
    ui::IPresetManager* GetPresetManager() override { return this; }
    IUndoSystem* GetUndoSystem() override { return &mHistory; }

    // Moves the selector onto an item, from outside every binding.
    void Select(int inItem) { Change(10, (static_cast<float>(inItem) + 0.5f) / static_cast<float>(mParams[10].mItems)); }
    void Record(int32_t inId, const wiringtest::Param& inBefore, const std::string& inWrite)
    {
        mJournal.push_back(inWrite);
        const wiringtest::Param after = mParams[inId];
        mNowNs += 200'000'000;
        mHistory.AddLambdaChange(
            [this, inId, after] {
                mParams[inId] = after;
                return true;
            },
            [this, inId, inBefore] {
                mParams[inId] = inBefore;
                return true;
            },
            "p" + std::to_string(inId));
    }

    std::map<int32_t, float> mDefaults;
    std::set<int32_t> mDataParams;
    std::set<int32_t> mFixed; // not resetable
    std::set<int32_t> mFailing; // a write throws
    int mWritesOutsideGestures = 0;
    int64_t mNowNs = 1'000'000'000'000;
    ui::UndoSystem mHistory;
};

BlockController::BlockController(int32_t inParamId, Bank& inBank, DUI::IViewControlled* inOwner)
    : BankController(inParamId, inBank, inOwner), mBlockBank(inBank)
{
}
float BlockController::GetDefaultValue() { return mBlockBank.mDefaults[GetParamId()]; }
bool BlockController::IsData() { return mBlockBank.mDataParams.count(GetParamId()) != 0; }
bool BlockController::IsResetable() { return mBlockBank.mFixed.count(GetParamId()) == 0; }
bool BlockController::BeginEdit()
{
    EXPECT_FALSE(mEditing) << GetParamId();
    mEditing = true;
    return true;
}
bool BlockController::EndEdit()
{
    EXPECT_TRUE(mEditing) << GetParamId();
    mEditing = false;
    return true;
}
void BlockController::SetValue(float inValue, bool inNotify)
{
    if (!mEditing)
        ++mBlockBank.mWritesOutsideGestures;
    if (mBlockBank.mFailing.count(GetParamId()))
        throw std::runtime_error("write refused");
    const wiringtest::Param before = mBlockBank.mParams[GetParamId()];
    mBlockBank.mParams[GetParamId()].mValue = inValue;
    mBlockBank.Tell(GetParamId(), this);
    char text[64];
    std::snprintf(text, sizeof(text), "%d=%g%s", GetParamId(), static_cast<double>(inValue), inNotify ? "" : " quiet");
    mBlockBank.Record(GetParamId(), before, text);
}
void BlockController::SetData(ui::ParamDataView inData, bool inNotify)
{
    if (!mEditing)
        ++mBlockBank.mWritesOutsideGestures;
    const wiringtest::Param before = mBlockBank.mParams[GetParamId()];
    const auto* bytes = static_cast<const uint8_t*>(inData.mData);
    mBlockBank.mParams[GetParamId()].mBytes.assign(bytes, bytes ? bytes + inData.mSize : bytes);
    mBlockBank.Tell(GetParamId(), this);
    mBlockBank.Record(GetParamId(), before,
                      std::to_string(GetParamId()) + ":data " + std::to_string(inData.mSize) + (inNotify ? "" : " quiet"));
}

// A widget bound to parameters; it records the ids it is told to show.
class Knob : public DUI::SmartComponent, public DUI::IViewControlled
{
public:
    Knob(const std::string& inName, DUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inIds)
        : DUI::SmartComponent(inName), DUI::IViewControlled(inGenerator, inIds, this)
    {
    }
    void UpdateViewFromModel(int32_t inParamId) override { mShown.push_back(inParamId); }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (const DUI::ParamControllerEntry& entry : GetEntries())
        {
            ids.push_back(entry.mParamId);
            EXPECT_EQ(entry.mController->GetParamId(), entry.mParamId) << "controller left behind";
        }
        return ids;
    }
    std::vector<int32_t> mShown;
};

// An action bound to parameters.
class BoundAction : public DUI::ISmartComponentListener, public DUI::IViewControlled
{
public:
    BoundAction(DUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inIds)
        : DUI::ISmartComponentListener("bound"), DUI::IViewControlled(inGenerator, inIds, nullptr)
    {
    }
    void UpdateViewFromModel(int32_t) override {}
    void onSmartComponentClicked(DUI::SmartComponent*, const juce::MouseEvent&) override {}
};

// An editor: the panel "Layer" with the knobs "Level" (L1a, L1c) and "Mix" (M1, L1b), the plain
// component "Group" holding "Pan" (L1d) and "Sub" holding "Deep" (L1b); "Outside" (p7) and
// "Plain" (a component without parameters) beside it; the action "act" (M1b).
struct Editor
{
    Editor()
    {
        uitest::EnsureJuceGui();
        mContext = wiringtest::MakeContext(mBank);
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) { return IdOfName(inName); };
        mLayer = std::make_unique<Knob>("Layer", &mBank, std::vector<int32_t>{104});
        Add(*mLayer, "Level", {104, 106});
        Add(*mLayer, "Mix", {202, 105});
        mGroup = std::make_unique<DUI::SmartComponent>("Group");
        mLayer->addAndMakeVisible(mGroup.get());
        Add(*mGroup, "Pan", {107});
        mSub = std::make_unique<DUI::SmartComponent>("Sub");
        mGroup->addAndMakeVisible(mSub.get());
        Add(*mSub, "Deep", {105});
        mOutside = std::make_unique<Knob>("Outside", &mBank, std::vector<int32_t>{7});
        mPlain = std::make_unique<DUI::SmartComponent>("Plain");
        for (DUI::SmartComponent* component :
             {static_cast<DUI::SmartComponent*>(mLayer.get()), mGroup.get(), mSub.get(),
              static_cast<DUI::SmartComponent*>(mOutside.get()), mPlain.get()})
            mContext.mComponents[component->getName().toStdString()] = component;
        mContext.mActions["act"] = std::make_unique<BoundAction>(&mBank, std::vector<int32_t>{203});
    }
    void Add(juce::Component& ioParent, const std::string& inName, const std::vector<int32_t>& inIds)
    {
        mKnobs[inName] = std::make_unique<Knob>(inName, &mBank, inIds);
        ioParent.addAndMakeVisible(mKnobs[inName].get());
        mContext.mComponents[inName] = mKnobs[inName].get();
    }
    ui::ParamBlockSelector& Build(const std::string& inXml)
    {
        mXml = std::make_unique<uitest::XmlFragment>(inXml);
        mSelector.reset(ui::ParamBlockSelector::Create(mXml->Node(), "blocks", mContext));
        for (const char* name : {"BlockUpdating", "BlockUpdated"})
        {
            DUI::SignalSlotEntry entry;
            EXPECT_TRUE(mSelector->GetSignal(name, entry)) << name;
            if (std::string(name) == "BlockUpdating")
                boost::any_cast<DUI::SignalInt*>(entry.mValue)->connect(
                    [this](int inOn) { mSignals.push_back("updating " + std::to_string(inOn)); });
            else
                boost::any_cast<DUI::SignalVoid*>(entry.mValue)->connect([this] { mSignals.push_back("updated"); });
        }
        return *mSelector;
    }
    std::string Error(const std::string& inXml)
    {
        return wiringtest::BuildError([&] {
            uitest::XmlFragment xml(inXml);
            delete ui::ParamBlockSelector::Create(xml.Node(), "blocks", mContext);
        });
    }
    std::vector<int32_t> Ids(const std::string& inName) { return mKnobs.at(inName)->Ids(); }

    Bank mBank;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<Knob> mLayer;
    std::unique_ptr<DUI::SmartComponent> mGroup;
    std::unique_ptr<DUI::SmartComponent> mSub;
    std::unique_ptr<Knob> mOutside;
    std::unique_ptr<DUI::SmartComponent> mPlain;
    std::map<std::string, std::unique_ptr<Knob>> mKnobs;
    std::unique_ptr<uitest::XmlFragment> mXml;
    std::unique_ptr<ui::ParamBlockSelector> mSelector;
    std::vector<std::string> mSignals;
};

const char* const kTwoLayouts = "<param_block_selector param='sel' block-start-param='LBLOCK_IDXa' "
                                "block-start-param='MBLOCK_IDX' %s>"
                                "<smartcomponent title='Level'/><smartcomponent title='Mix'/></param_block_selector>";

std::string WithAttributes(const char* inTemplate, const std::string& inAttributes)
{
    std::string text = inTemplate;
    return text.replace(text.find("%s"), 2, inAttributes);
}

} // namespace

TEST(ParamBlocks, TheLayoutComesFromTheNamesOfTheStartValueAndTheNextAndBadNamesAreRefused)
{
    struct Case
    {
        std::string mAttributes;
        std::vector<std::pair<uint32_t, uint32_t>> mBlocks;
        std::string mError;
    };
    const std::vector<Case> cases = {
        // Block 0 is the block of the start value, whatever digit its names carry.
        {"block-start-param='LBLOCK_IDXa'", {{104, 4}}, ""},
        {"start-value='0' block-start-param='LBLOCK_IDXa'", {{100, 4}}, ""},
        {"start-value='3' block-start-param='LBLOCK_IDXa' block-start-param='MBLOCK_IDX'", {{112, 4}, {206, 2}}, ""},
        {"block-start-param='La'", {}, "blocks: block-start-param attribute MUST contain the BLOCK_IDX macro. It's required to compute the block size."},
        {"block-start-param='BLOCK_IDXBLOCK_IDX'", {}, "blocks: block-start-param attribute must contain the BLOCK_IDX macro ONLY ONCE."},
        {"block-start-param='ZBLOCK_IDX'", {}, "blocks: bad parameter. 'Z1' is greater than 'Z2'"},
        {"", {}, "blocks: param_block_selector needs at least one block-start-param attribute."},
        // An unknown name is no block at id -1; the macro is one digit, so start-value stops at 8.
        {"block-start-param='QBLOCK_IDX'", {}, "blocks: parameter 'Q1' not found."},
        {"start-value='9' block-start-param='LBLOCK_IDXa'", {}, "blocks: start-value 9 is out of range: BLOCK_IDX stands for one digit, so start-value lies in 0 ... 8."},
    };
    for (const Case& test : cases)
        for (const char* element : {"param_block_selector param='sel'", "param_block_modifier max-block='2'"})
        {
            Editor editor;
            const std::string xml = "<" + std::string(element) + " " + test.mAttributes + "/>";
            const bool selector = std::string(element).find("selector") != std::string::npos;
            std::vector<std::pair<uint32_t, uint32_t>> blocks;
            const std::string error = wiringtest::BuildError([&] {
                uitest::XmlFragment fragment(xml);
                if (selector)
                {
                    std::unique_ptr<ui::ParamBlockSelector> action(
                        ui::ParamBlockSelector::Create(fragment.Node(), "blocks", editor.mContext));
                    for (const ui::ParamBlock& block : action->GetBlocks())
                        blocks.emplace_back(block.mFirst, block.mSize);
                }
                else
                {
                    std::unique_ptr<ui::ParamBlockModifier> action(
                        ui::ParamBlockModifier::Create(fragment.Node(), "blocks", editor.mContext));
                    for (const ui::ParamBlockModifier::Block& block : action->GetBlocks())
                        blocks.emplace_back(block.mFirst, block.mSize);
                }
            });
            EXPECT_EQ(error, test.mError.empty() ? "no error" : test.mError) << xml;
            EXPECT_EQ(blocks, test.mBlocks) << xml;
            EXPECT_EQ(editor.mContext.mStringConstants.count("BLOCK_IDX"), 0u) << "macro left defined: " << xml;
        }

    // A macro defined around the element (a template's constant) is not redefined.
    Editor editor;
    editor.mContext.mStringConstants["BLOCK_IDX"] = "5";
    EXPECT_EQ(editor.Error("<param_block_selector param='sel' block-start-param='LBLOCK_IDXa'/>"),
              "blocks: macro BLOCK_IDX is already defined. Can't use param_block_selector :(");
    EXPECT_EQ(editor.mContext.mStringConstants["BLOCK_IDX"], "5");
}

TEST(ParamBlockSelector, MovingTheSelectorShiftsEveryTargetByItsOwnBlockSize)
{
    Editor editor;
    ui::ParamBlockSelector& selector = editor.Build(WithAttributes(kTwoLayouts, ""));
    ASSERT_EQ(selector.GetTargetCount(), 2u);

    // 0 -> 2: the layer parameters move by 2 x 4, the pair by 2 x 2.
    editor.mBank.Select(2);
    EXPECT_EQ(selector.GetCurrentBlock(), 2);
    EXPECT_EQ(editor.Ids("Level"), (std::vector<int32_t>{112, 114}));
    EXPECT_EQ(editor.Ids("Mix"), (std::vector<int32_t>{206, 113}));
    EXPECT_EQ(editor.mSignals, (std::vector<std::string>{"updating 1", "updating 0", "updated"}));
    // Each widget redraws its new parameters once each, in ascending order.
    EXPECT_EQ(editor.mKnobs["Mix"]->mShown, (std::vector<int32_t>{113, 206}));
    // The widgets now hear of block 2's parameters, no longer of block 0's.
    editor.mKnobs["Level"]->mShown.clear();
    editor.mBank.Change(104, 0.3f);
    editor.mBank.Change(114, 0.3f);
    EXPECT_EQ(editor.mKnobs["Level"]->mShown, (std::vector<int32_t>{114}));

    // The same item again, or a value past the last item (clamped to it, 5 -> 5): nothing more.
    editor.mSignals.clear();
    editor.mBank.Select(2);
    EXPECT_TRUE(editor.mSignals.empty());
    editor.mBank.Change(10, 1.0f);
    EXPECT_EQ(selector.GetCurrentBlock(), 5);
    EXPECT_EQ(editor.Ids("Level"), (std::vector<int32_t>{124, 126}));
    editor.mBank.Change(10, 0.0f);
    EXPECT_EQ(editor.Ids("Level"), (std::vector<int32_t>{104, 106}));
    EXPECT_EQ(editor.Ids("Mix"), (std::vector<int32_t>{202, 105}));

    // With max-block 3 the selector follows items 0 to 2 only; the widgets stay where they are.
    Editor limited;
    ui::ParamBlockSelector& three = limited.Build(WithAttributes(kTwoLayouts, "max-block='3'"));
    limited.mBank.Select(1);
    limited.mSignals.clear();
    limited.mBank.Select(4);
    EXPECT_EQ(three.GetCurrentBlock(), 1);
    EXPECT_EQ(limited.Ids("Level"), (std::vector<int32_t>{108, 110}));
    EXPECT_TRUE(limited.mSignals.empty());
    // Called directly, a block beyond the reachable ones moves nothing either.
    three.SelectBlock(3);
    three.SelectBlock(-1);
    EXPECT_EQ(limited.Ids("Level"), (std::vector<int32_t>{108, 110}));

    // A handler of "BlockUpdating" that moves the selector again: the second move follows the first.
    Editor nested;
    ui::ParamBlockSelector& again = nested.Build(WithAttributes(kTwoLayouts, ""));
    DUI::SignalSlotEntry updating;
    ASSERT_TRUE(again.GetSignal("BlockUpdating", updating));
    bool once = true;
    boost::any_cast<DUI::SignalInt*>(updating.mValue)->connect([&](int inOn) {
        if (inOn == 1 && once)
        {
            once = false;
            nested.mBank.Select(4);
        }
    });
    nested.mBank.Select(1);
    EXPECT_EQ(again.GetCurrentBlock(), 4);
    EXPECT_EQ(nested.Ids("Level"), (std::vector<int32_t>{120, 122}));
    EXPECT_EQ(nested.Ids("Mix"), (std::vector<int32_t>{210, 121}));
}

TEST(ParamBlockSelector, AnEditorOpenedOnAnotherBlockShowsThatBlockAtOnce)
{
    Editor editor;
    editor.mBank.Select(2);
    ui::ParamBlockSelector& selector = editor.Build(WithAttributes(kTwoLayouts, ""));
    EXPECT_EQ(editor.Ids("Level"), (std::vector<int32_t>{104, 106}));
    selector.InitAfterAllGUILoaded(nullptr);
    EXPECT_EQ(selector.GetCurrentBlock(), 2);
    EXPECT_EQ(editor.Ids("Level"), (std::vector<int32_t>{112, 114}));
    EXPECT_EQ(editor.Ids("Mix"), (std::vector<int32_t>{206, 113}));
}

TEST(ParamBlockSelector, ChildrenActionsAndExcludesAreTargetsAsDeclared)
{
    // The panel and its bound children, the plain group searched through, "Sub" excluded with
    // "Deep" under it, and the action.
    Editor editor;
    ui::ParamBlockSelector& selector = editor.Build(
        "<param_block_selector param='sel' block-start-param='LBLOCK_IDXa' block-start-param='MBLOCK_IDX'>"
        "<smartcomponent title='Layer' include-children='1' exclude='Sub'/><action title='act'/>"
        "</param_block_selector>");
    EXPECT_EQ(selector.GetTargetCount(), 5u); // Layer, Level, Mix, Pan, act
    editor.mBank.Select(1);
    EXPECT_EQ(editor.mLayer->Ids(), (std::vector<int32_t>{108}));
    EXPECT_EQ(editor.Ids("Pan"), (std::vector<int32_t>{111}));
    EXPECT_EQ(editor.Ids("Deep"), (std::vector<int32_t>{105}));
    auto* action = dynamic_cast<BoundAction*>(editor.mContext.mActions["act"].get());
    EXPECT_EQ(action->GetParamIdFromIdx(0), 205);

    // A widget destroyed while the selector lives is left alone.
    editor.mKnobs.erase("Pan");
    editor.mBank.Select(3);
    EXPECT_EQ(editor.Ids("Level"), (std::vector<int32_t>{116, 118}));
}

TEST(ParamBlockSelector, TargetsOutsideOneBlockAndBadDeclarationsStopTheBuild)
{
    Editor editor;
    const std::string head = "<param_block_selector param='sel' block-start-param='LBLOCK_IDXa' ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {head + "block-start-param='NBLOCK_IDX'><smartcomponent title='Level'/></param_block_selector>",
         "blocks: blocks managed by the same param_block_selector can't overlap !"},
        {head + "block-start-param='MBLOCK_IDX'><smartcomponent title='Outside'/></param_block_selector>",
         "ParamBlockSelector 'blocks': Bad parameter in target \"Outside\":\n"
         "  Got param p7 (id 7).\n"
         "  But expected a param between L1a (id 104) and L2a (id 108).\n"
         "  or between M1 (id 202) and M2 (id 204).\n"
         "  You might want to add \"Outside\" to the exclude list, or check the block-start-param attributes.\n"},
        {head + "><smartcomponent title='Layer' include-children='1'/></param_block_selector>",
         "ParamBlockSelector 'blocks': Bad parameter in target \"Mix\":\n"
         "  Got param M1 (id 202).\n"
         "  But expected a param between L1a (id 104) and L2a (id 108).\n"
         "  You might want to add \"Mix\" to the exclude list, or check the block-start-param attributes.\n"},
        {head + "><smartcomponent title='Nowhere'/></param_block_selector>", "blocks: smartcomponent Nowhere not found."},
        {head + "><smartcomponent title='Plain'/></param_block_selector>",
         "blocks: if include-children is false, smartcomponent \"Plain\" must be a IViewControlled."},
        {head + "><smartcomponent title='Level' exclude='Pan'/></param_block_selector>",
         "blocks: exclude is accepted only if include-children is true"},
        {head + "><action title='none'/></param_block_selector>", "blocks: action none not found."},
        {head + "><action title='act' include-children='1'/></param_block_selector>",
         "blocks: include-children is not accepted on actions."},
        // The product of items and block size is taken in 64 bits; the last block the selector
        // reaches must still name parameter ids (max-block 3 keeps it inside).
        {"<param_block_selector param='sel' block-start-param='TBLOCK_IDX'/>",
         "blocks: Block size is way too big, there must be a problem in the parameters you gave."},
        {"<param_block_selector param='sel' block-start-param='TBLOCK_IDX' max-block='3'/>", "no error"},
        {"<param_block_selector param='p3' block-start-param='LBLOCK_IDXa'/>",
         "blocks: the selector parameter p3 has no items."},
    };
    for (const auto& [xml, error] : cases)
        EXPECT_EQ(editor.Error(xml), error) << xml;

    // An action that is no parameter binding.
    editor.mContext.mActions["loose"] = std::make_unique<ui::PendingAction>("loose", "Loose");
    EXPECT_EQ(editor.Error(head + "><action title='loose'/></param_block_selector>"),
              "blocks: action \"loose\" is not a IViewControlled.");
    // 6 items x a block of 0x2AAAAAAB ids passes 2^31 - 1, though a 32-bit product wraps to 2.
    editor.mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) {
        return inName == "sel" ? 10 : inName == "W1" ? 0 : inName == "W2" ? 0x2AAAAAAB : -1;
    };
    EXPECT_EQ(editor.Error("<param_block_selector param='sel' block-start-param='WBLOCK_IDX' max-block='2'/>"),
              "blocks: Block size is way too big, there must be a problem in the parameters you gave.");
}

namespace {

// Three blocks of the layer layout (L1 to L3: 104 to 115) and of a data parameter (D1 to D3: 401
// to 403); copies leave the layers' "d" alone and swaps their "c"; "b" is not resetable.
struct Modifier
{
    Modifier()
    {
        uitest::EnsureJuceGui();
        mContext = wiringtest::MakeContext(mBank);
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) { return IdOfName(inName); };
        for (int k = 0; k < 3; ++k)
        {
            for (int j = 0; j < 4; ++j)
            {
                mBank.mParams[L(k, j)].mValue = Initial(k, j);
                mBank.mDefaults[L(k, j)] = 0.5f;
            }
            mBank.mFixed.insert(L(k, 1));
            mBank.mDataParams.insert(401 + k);
            mBank.mParams[401 + k].mBytes.assign(static_cast<size_t>(k + 2), static_cast<uint8_t>(k + 1));
        }
    }
    static int32_t L(int inBlock, int inIndex) { return 104 + 4 * inBlock + inIndex; }
    static float Initial(int inBlock, int inIndex) { return 0.1f * static_cast<float>(inBlock + 1) + 0.01f * static_cast<float>(inIndex); }
    float Value(int inBlock, int inIndex) { return mBank.mParams[L(inBlock, inIndex)].mValue; }
    std::vector<uint8_t> Data(int inBlock) { return mBank.mParams[401 + inBlock].mBytes; }

    ui::ParamBlockModifier& Build(const std::string& inAttributes = "max-block='3'")
    {
        mXml = std::make_unique<uitest::XmlFragment>(
            "<param_block_modifier block-start-param='LBLOCK_IDXa' block-start-param='DBLOCK_IDX' " + inAttributes +
            "><copy_ignore block-start-param='LBLOCK_IDXa'><multiple_params param='LBLOCK_IDXd'/></copy_ignore>"
            "<other/><swap_ignore block-start-param='LBLOCK_IDXa'><multiple_params param='LBLOCK_IDXc'/></swap_ignore>"
            "</param_block_modifier>");
        mModifier.reset(ui::ParamBlockModifier::Create(mXml->Node(), "modifier", mContext));
        mBank.mJournal.clear();
        return *mModifier;
    }
    void Call(const std::string& inSlot, int inFirst, int inSecond)
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(mModifier->GetSlot(inSlot, entry)) << inSlot;
        boost::any_cast<std::function<void(int, int)>>(entry.mValue)(inFirst, inSecond);
    }
    // One operation: one more step in the history, no write outside a gesture, and the step
    // undone brings every value back.
    void ExpectOneStepUndone(const std::function<void()>& inOperation)
    {
        std::map<int32_t, wiringtest::Param> before = mBank.mParams;
        const int32_t steps = mBank.mHistory.GetNbTransactions();
        inOperation();
        EXPECT_FALSE(mBank.mHistory.IsInTransaction());
        EXPECT_EQ(mBank.mHistory.GetNbTransactions(), steps + 1);
        EXPECT_EQ(mBank.mWritesOutsideGestures, 0);
        const std::map<int32_t, wiringtest::Param> after = mBank.mParams;
        mBank.mHistory.Undo();
        for (auto& [id, param] : before)
        {
            EXPECT_FLOAT_EQ(mBank.mParams[id].mValue, param.mValue) << id;
            EXPECT_EQ(mBank.mParams[id].mBytes, param.mBytes) << id;
        }
        mBank.mParams = after;
    }

    Bank mBank;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<uitest::XmlFragment> mXml;
    std::unique_ptr<ui::ParamBlockModifier> mModifier;
};

} // namespace

TEST(ParamBlockModifier, CopyCutSwapAndResetEachWriteTheirBlockInOneUndoStep)
{
    // Copy 0 -> 2: all but the ignored "d", data included, each write notified.
    Modifier copy;
    ui::ParamBlockModifier& copier = copy.Build();
    ASSERT_EQ(copier.GetBlocks().size(), 2u);
    EXPECT_EQ(copier.GetBlocks()[0].mCopyIgnore, (std::vector<uint32_t>{107}));
    EXPECT_EQ(copier.GetBlocks()[0].mSwapIgnore, (std::vector<uint32_t>{106}));
    copy.ExpectOneStepUndone([&] { copy.Call("CopyPasteBlock", 0, 2); });
    EXPECT_EQ(copy.mBank.mJournal, (std::vector<std::string>{"112=0.1", "113=0.11", "114=0.12", "403:data 2"}));
    EXPECT_EQ(copy.mBank.mHistory.GetTransactionName(1), "Copy block 1 to 3");

    // Cut 1 -> 2: the copy, then the source reset: the ignored "d" too, the fixed "b" not.
    Modifier cut;
    cut.Build();
    cut.ExpectOneStepUndone([&] { cut.Call("CutPasteBlock", 1, 2); });
    EXPECT_FLOAT_EQ(cut.Value(2, 0), Modifier::Initial(1, 0));
    EXPECT_FLOAT_EQ(cut.Value(2, 3), Modifier::Initial(2, 3));
    for (int j : {0, 2, 3})
        EXPECT_FLOAT_EQ(cut.Value(1, j), 0.5f) << j;
    EXPECT_FLOAT_EQ(cut.Value(1, 1), Modifier::Initial(1, 1));
    EXPECT_EQ(cut.Data(2), std::vector<uint8_t>(3, 2));
    EXPECT_TRUE(cut.Data(1).empty());

    // Swap 0 <-> 2: both sides read first, then values, then data, all without notification;
    // the ignored "c" stays.
    Modifier swap;
    swap.Build();
    swap.ExpectOneStepUndone([&] { swap.Call("SwapBlock", 0, 2); });
    EXPECT_EQ(swap.mBank.mJournal,
              (std::vector<std::string>{"112=0.1 quiet", "104=0.3 quiet", "113=0.11 quiet", "105=0.31 quiet",
                                        "115=0.13 quiet", "107=0.33 quiet", "403:data 2 quiet", "401:data 4 quiet"}));
    EXPECT_EQ(swap.Data(0), std::vector<uint8_t>(4, 3));
    EXPECT_EQ(swap.Data(2), std::vector<uint8_t>(2, 1));

    // Reset 1: resetable parameters to their defaults and data emptied; no ignore list applies.
    Modifier reset;
    ui::ParamBlockModifier& resetter = reset.Build();
    reset.ExpectOneStepUndone([&] { resetter.ResetBlock(1); });
    EXPECT_EQ(reset.mBank.mJournal, (std::vector<std::string>{"108=0.5", "110=0.5", "111=0.5", "402:data 0"}));
}

TEST(ParamBlockModifier, BadIndicesAreLoggedAndWriteNothing)
{
    Modifier fixture;
    ui::ParamBlockModifier& modifier = fixture.Build();
    LogCapture log("gui error\n");
    fixture.Call("CopyPasteBlock", -1, 0);
    fixture.Call("CutPasteBlock", 0, 3);
    fixture.Call("SwapBlock", 2, 2);
    fixture.Call("CopyPasteBlock", 1, 1);
    modifier.ResetBlock(3);
    EXPECT_EQ(log.mMessages, (std::vector<std::string>{"Trying to reset slot: -1 whereas mMaxIndex=2",
                                                       "Trying to reset slot: 3 whereas mMaxIndex=2",
                                                       "inLIdx: 2must be different than inRIdx:2",
                                                       "inSrcIdx: 1must be different than inDestIdx:1",
                                                       "Trying to reset slot: 3 whereas mMaxIndex=2"}));
    EXPECT_TRUE(fixture.mBank.mJournal.empty());
    EXPECT_EQ(fixture.mBank.mHistory.GetNbTransactions(), 0);

    // max-block 0: no block at all, every index refused.
    Modifier none;
    ui::ParamBlockModifier& empty = none.Build("max-block='0'");
    EXPECT_TRUE(empty.GetEntries().empty());
    log.mMessages.clear();
    empty.ResetBlock(0);
    EXPECT_EQ(log.mMessages, (std::vector<std::string>{"Trying to reset slot: 0 whereas mMaxIndex=-1"}));
    EXPECT_TRUE(none.mBank.mJournal.empty());

    // A write that fails part way is logged by the slot, and the undo step it opened is closed.
    Modifier failing;
    failing.Build();
    failing.mBank.mFailing.insert(Modifier::L(2, 2));
    log.mMessages.clear();
    failing.Call("CopyPasteBlock", 0, 2);
    EXPECT_FALSE(failing.mBank.mHistory.IsInTransaction());
    ASSERT_EQ(log.mMessages.size(), 1u);
    EXPECT_NE(log.mMessages[0].find("write refused"), std::string::npos) << log.mMessages[0];
}

TEST(ParamBlockModifier, IgnoreListsAndBlockCountAreCheckedAtBuild)
{
    const std::string head = "<param_block_modifier block-start-param='LBLOCK_IDXa' ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {head + "/>", "Attribute (max-block) required not defined"},
        {head + "max-block='2'><copy_ignore block-start-param='MBLOCK_IDX'><multiple_params param='M1'/></copy_ignore>"
                "</param_block_modifier>",
         "MBLOCK_IDX is not a valid param name"},
        {head + "max-block='2'><swap_ignore block-start-param='LBLOCK_IDXa'/></param_block_modifier>",
         "No parameters found to add to the list of parameters to ignore"},
        {head + "max-block='2'><copy_ignore block-start-param='LBLOCK_IDXa'><multiple_params/></copy_ignore>"
                "</param_block_modifier>",
         "modifier: Attribute (param) required not defined"},
        {head + "max-block='2147483648'/>", "attribute max-block too big: 2147483648 (max 4096)"},
        {head + "max-block='1e6'/>", "attribute max-block too big: 1000000 (max 4096)"},
        // Blocks that would run past the last parameter id are refused, not wrapped.
        {"<param_block_modifier block-start-param='TBLOCK_IDX' max-block='5'/>",
         "modifier: max-block 5 takes the blocks past the last parameter id."},
        {"<param_block_modifier block-start-param='TBLOCK_IDX' max-block='3'/>", "no error"},
    };
    Modifier fixture;
    for (const auto& [xml, error] : cases)
    {
        const std::string found = wiringtest::BuildError([&] {
            uitest::XmlFragment fragment(xml);
            delete ui::ParamBlockModifier::Create(fragment.Node(), "modifier", fixture.mContext);
        });
        EXPECT_EQ(found.substr(0, error.size()), error) << xml;
        EXPECT_EQ(fixture.mContext.mStringConstants.count("BLOCK_IDX"), 0u) << xml;
    }
}
