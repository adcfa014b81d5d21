/*
 * Reads tutorials from XML files and runs them one step at a time on the overlay. Create parses
 * the files into Tutorial and Step data; StartTutorial copies one tutorial's steps into
 * mWorkingSteps, and ShowStep moves to the step after mCurrentStep. Component events, parameter
 * changes and a watched signal report that a step's condition is met, which moves on at once,
 * after a delay, or by showing Next. Listeners, the timer and the watched signal are shared
 * running state, released by EndTutorial and by the error path of ShowStep.
 */
#include "GUIActions/TutorialAction.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "GUIActions/TutoFocusComp.h"
#include "Preset/IPresetManager.h"
#include "dialogs/MessagePopup.h"
#include "math/ArithmeticExpression.h"
#include "widgets/Button.h"
#include "widgets/ControlUtils.h"
#include "xml_tools.h"

#include <boost/any.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::SmartComponent;
using DeclarativeUI::UIBuilderContext;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

namespace {

constexpr const char* kTutorialLocation = "jucenorvanelib/src/GUIActions/TutorialAction";
// Prefix of the signals created on demand to reach a slot. The rest of the name is a signature
// word, so "__Internal_PreActionint_int" carries two ints.
constexpr const char* kPreAction = "__Internal_PreAction";
// Key of the stored GUI value that says whether the welcome question is still to be asked: above
// zero means yes.
constexpr const char* kStartOnLaunch = "StartTutoOnLaunch";

// The signature words, by slot kind.
const char* const kSignatureWords[] = {"void",   "int",           "int_int",    "int_float",
                                       "string", "string_string", "string_int", "string_int_int",
                                       "double", "double_double", "double_int"};

const std::map<std::string, int32_t>& ConditionTable()
{
    // Built once, on first use. The empty text is listed with kNone, the same result
    // ConditionFromText gives for an unknown word.
    static const std::map<std::string, int32_t> table = {
        {"mouseClick", TutorialAction::kMouseClick}, {"mouseDown", TutorialAction::kMouseDown},
        {"mouseUp", TutorialAction::kMouseUp},       {"mouseDragged", TutorialAction::kMouseDragged},
        {"mouseDrag", TutorialAction::kMouseDrag},   {"paramChangedOnly", TutorialAction::kParamChangedOnly},
        {"signal", TutorialAction::kSignal},         {"next", TutorialAction::kNext},
        {"", TutorialAction::kNone}};
    return table;
}

std::string Text(const XmlAttribute* inAttribute)
{
    // The size is passed because rapidxml values need not end with a null character.
    return std::string(inAttribute->value(), inAttribute->value_size());
}

std::string RequiredTutorialAttribute(const XmlNode* inElement, const char* inName, const std::string& inContext = std::string())
{
    const XmlAttribute* attribute = inElement->first_attribute(inName);
    // The check has to come before Text, which dereferences the attribute. The context string
    // tells the reader of an error which element was being read.
    xml_tools::CheckRequiredAttribute(attribute, kTutorialLocation, __LINE__, inName, inContext);
    return Text(attribute);
}

bool Skipped(const XmlNode* inElement, const UIBuilderContext& inContext)
{
    const XmlAttribute* skip = inElement->first_attribute("skip");
    return skip && xml_tools::GetBoolAttributeWithConstants(skip, std::string(inElement->name(), inElement->name_size()),
                                                            inContext.mNumericConstants);
}

void ReadScreen(const XmlNode* inScreen, std::vector<int32_t>& ioParams, UIBuilderContext& ioContext,
                TutorialAction::Step& ioStep)
{
    ioStep.mTitle = RequiredTutorialAttribute(inScreen, "title");
    ioStep.mText = RequiredTutorialAttribute(inScreen, "text");
    if (const XmlAttribute* cond = inScreen->first_attribute("cond"))
        ioStep.mCond = TutorialAction::ConditionFromText(Text(cond));
    // The presence of the attribute counts and its value is not read, unlike split-zones below,
    // which is evaluated as a boolean.
    ioStep.mForceToNext = inScreen->first_attribute("force-to-next") != nullptr;
    // Read with atoi, so text that does not start with a number gives 0, meaning no delay. The
    // value later goes to a JUCE timer and is in milliseconds.
    if (const XmlAttribute* waiting = inScreen->first_attribute("waiting-time"))
        ioStep.mWaitingTime = std::atoi(Text(waiting).c_str());
    if (const XmlAttribute* focus = inScreen->first_attribute("focus"))
        ioStep.mFocus = Text(focus);
    if (const XmlAttribute* listeners = inScreen->first_attribute("listeners"))
        ioStep.mListeners = Text(listeners);
    if (const XmlAttribute* split = inScreen->first_attribute("split-zones"))
        ioStep.mSplitZones = xml_tools::GetBoolAttributeWithConstants(split, "screen", ioContext.mNumericConstants);
    if (XmlAttribute* param = inScreen->first_attribute("param"))
    {
        // The parameter is resolved with the focused component's name, so focus has to be read
        // before this point and must not be empty.
        if (ioStep.mFocus.empty())
            throw CException("Tutorial screen '" + ioStep.mTitle + "': a parameter needs a focused component",
                             kTutorialLocation, __LINE__);
        const DeclarativeUI::ParametersAttributes read(const_cast<XmlNode*>(inScreen), ioStep.mFocus, param, ioContext);
        ioStep.mParam = read.mId;
        // Also added to the common list, from which the binding is made. Without that, changes of
        // this parameter would not reach OnCondition.
        ioParams.push_back(read.mId);
    }
    // The text may be an expression over the context's constants and variables. The result is cut
    // toward zero, so 10.9 becomes 10. A missing attribute leaves the step's default, and ShowStep
    // takes -1 as "keep the bubble where it is".
    const auto coordinate = [&](const char* inName, int32_t& outValue) {
        if (const XmlAttribute* attribute = inScreen->first_attribute(inName))
            outValue = static_cast<int32_t>(std::trunc(
                ArithmeticExpression::evaluate(Text(attribute), ioContext.GetConstantsAndVariables())));
    };
    coordinate("x", ioStep.mX);
    coordinate("y", ioStep.mY);
    // Source and signal are required only when the condition is a signal, so cond has to be read
    // first.
    if (ioStep.mCond == TutorialAction::kSignal)
    {
        ioStep.mSrc = ApplyStringConstants(RequiredTutorialAttribute(inScreen, "src", ioStep.mTitle), ioContext.mStringConstants);
        ioStep.mSignal = ApplyStringConstants(RequiredTutorialAttribute(inScreen, "signal", ioStep.mTitle), ioContext.mStringConstants);
    }
    if (const XmlAttribute* visible = inScreen->first_attribute("forcefocuscompvisible"))
        ioStep.mForceFocusVisible = xml_tools::GetBoolAttribute(visible, "screen");
}

} // namespace

// The parameters the tutorials name: their changes reach the action.
class TutorialAction::Binding : public DeclarativeUI::IViewControlled
{
public:
    Binding(DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inIds,
            TutorialAction& inOwner)
        : IViewControlled(inGenerator, inIds, nullptr)
        , mOwner(inOwner)
    {
    }
    // The base class reports a change by parameter id, and the action compares that id with the
    // one its current step waits for.
    void UpdateViewFromModel(int32_t inParamId) override { mOwner.UpdateViewFromModel(inParamId); }

private:
    // The action owns this binding through mBinding, so the reference stays valid as long as the
    // binding exists.
    TutorialAction& mOwner;
};

// ---- Definition files ----

int32_t TutorialAction::ConditionFromText(const std::string& inText)
{
    const auto found = ConditionTable().find(inText);
    // An unknown word is not reported: the step simply gets no condition.
    return found == ConditionTable().end() ? kNone : found->second;
}

TutorialAction::TutorialList TutorialAction::ReadTutorialList(XmlNode* inNode, const UIBuilderContext& inContext)
{
    TutorialList list;
    for (XmlNode* child = inNode->first_node(); child; child = child->next_sibling())
    {
        // Other children, such as comments or text, are ignored. The order of the tuto elements
        // becomes the index that LoadTuto and StartTutorial receive.
        if (std::string(child->name(), child->name_size()) != "tuto")
            continue;
        const std::string name = ApplyStringConstants(RequiredTutorialAttribute(child, "name"), inContext.mStringConstants);
        const std::string path = ApplyStringConstants(RequiredTutorialAttribute(child, "path"), inContext.mStringConstants);
        list.emplace_back(name, inContext.mResourcesFolder + "/" + path);
    }
    return list;
}

void TutorialAction::ReadStepActions(XmlNode* inElement, std::vector<int32_t>& ioParams, UIBuilderContext& ioContext,
                                     Step& ioStep)
{
    const std::string rootName = ioContext.mRootComponent ? ioContext.mRootComponent->getName().toStdString() : "";
    // The parameters are read relative to the root component, since a set element names no
    // component of its own.
    const DeclarativeUI::ParametersAttributes params(inElement, rootName, ioContext, "param");
    ioParams.insert(ioParams.end(), params.mIds.begin(), params.mIds.end());
    // Names and ids are read in parallel by index below, so their counts must agree.
    if (params.mNames.size() != params.mIds.size())
        throw CException("set: every parameter of a tutorial step needs a title", kTutorialLocation, __LINE__);
    for (std::size_t index = 0; index < params.mIds.size(); ++index)
    {
        // The title carries the setting as "mode:value". "SetToMapped:440" asks for the plain
        // value 440, converted later by ApplyStepActions, while another word before the colon
        // gives a value used as normalized. A title without a colon adds no setting, yet its
        // parameter is still bound.
        const std::string& title = params.mNames[index];
        const std::size_t colon = title.find(':');
        if (colon == std::string::npos)
            continue;
        ParamSetting setting;
        setting.mParamId = params.mIds[index];
        setting.mSetToMapped = title.substr(0, colon) == "SetToMapped";
        setting.mValue = static_cast<float>(std::atof(title.c_str() + colon + 1));
        ioStep.mParamSettings.push_back(setting);
    }
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        const std::string name(child->name(), child->name_size());
        if (name == "signal")
        {
            // Destination and slot are required, but the value may be absent and then stays at its
            // default. Nothing is looked up here: SendSignalToSlot resolves the names when the
            // step is shown.
            SignalSend send;
            send.mDest = ApplyStringConstants(RequiredTutorialAttribute(child, "dest", "set"), ioContext.mStringConstants);
            send.mSlot = ApplyStringConstants(RequiredTutorialAttribute(child, "slot", "set"), ioContext.mStringConstants);
            if (const XmlAttribute* value = child->first_attribute("value"))
                send.mValue = ApplyStringConstants(Text(value), ioContext.mStringConstants);
            ioStep.mSignalSends.push_back(send);
        }
        else if (name == "loadpreset")
        {
            ioStep.mPresetPath = RequiredTutorialAttribute(child, "path");
        }
    }
}

void TutorialAction::GetTutosAndParams(const TutorialList& inList, std::vector<Tutorial>& outTutorials,
                                       std::vector<int32_t>& ioParams, UIBuilderContext& ioContext)
{
    for (const auto& [name, path] : inList)
    {
        Tutorial tutorial;
        tutorial.mName = name;
        tutorial.mPath = path;
        rapidxml::xml_document<char> document;
        // rapidxml keeps pointers into the text it parsed, so the buffer has to live as long as
        // the document. The steps store std::string copies and outlive both.
        std::string buffer;
        XmlNode* root = xml_tools::LoadFileAndGetRootNode(path, &document, buffer);
        // An unreadable file still yields a tutorial, with no steps. Dropping it would shift the
        // indexes of those after it, which LoadTuto uses.
        if (!root)
            NLOG("gui", kLogError, "Tutorial ", name, ": no tutorial read from ", path);
        std::size_t current = 0;
        for (XmlNode* element = root ? root->first_node() : nullptr; element; element = element->next_sibling())
        {
            // Comments and text nodes have no step to fill, and a skipped element must not open
            // one either.
            if (element->type() != rapidxml::node_element || Skipped(element, ioContext))
                continue;
            const std::string kind(element->name(), element->name_size());
            // Handled before the resize below because closing actions belong to the tutorial, not
            // to a step, and must not add one.
            if (kind == "set_on_close")
            {
                ReadStepActions(element, ioParams, ioContext, tutorial.mOnClose);
                continue;
            }
            // Actions fill the step at current until a screen completes it and moves on. The
            // sequence set, set, screen, set, screen therefore gives two steps, the first with the
            // actions of two sets.
            if (tutorial.mSteps.size() < current + 1)
                tutorial.mSteps.resize(current + 1);
            // Taken after the resize, which may move the vector's elements and would leave an
            // earlier reference dangling.
            Step& step = tutorial.mSteps[current];
            if (kind == "loadpreset")
                tutorial.mPresetPath = RequiredTutorialAttribute(element, "path");
            else if (kind == "set")
                ReadStepActions(element, ioParams, ioContext, step);
            else if (kind == "screen")
            {
                ReadScreen(element, ioParams, ioContext, step);
                ++current;
            }
        }
        outTutorials.push_back(std::move(tutorial));
    }
}

// ---- Construction ----

TutorialAction* TutorialAction::Create(XmlNode* inNode, const std::string& inTitle, UIBuilderContext& ioContext,
                                       IPresetManager* inPresetManager,
                                       DeclarativeUI::IParameterControllerGenerator* inGenerator)
{
    const TutorialList list = ReadTutorialList(inNode, ioContext);
    std::vector<Tutorial> tutorials;
    std::vector<int32_t> params;
    GetTutosAndParams(list, tutorials, params, ioContext);
    float stored = 0.0f;
    // GetGuiValue fails when nothing is stored yet, so the default is written once and an answer
    // given earlier is kept. The launch-first-time attribute counts by its presence.
    if (inPresetManager && !inPresetManager->GetGuiValue(kStartOnLaunch, stored))
        inPresetManager->SetGuiValue(kStartOnLaunch, inNode->first_attribute("launch-first-time") ? 1.0f : 0.0f);
    // The caller receives ownership of the action. The parameter ids gathered from the files
    // become the binding's list.
    return new TutorialAction(inTitle, inGenerator, inPresetManager, params, std::move(tutorials), ioContext);
}

TutorialAction::TutorialAction(const std::string& inTitle)
    : ISmartComponentListener(inTitle)
    , mTitle(inTitle)
{
}

TutorialAction::TutorialAction(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                               IPresetManager* inPresetManager, const std::vector<int32_t>& inParams,
                               std::vector<Tutorial> inTutorials, UIBuilderContext& ioContext)
    : ISmartComponentListener(inTitle)
    , mTitle(inTitle)
    , mTutorials(std::move(inTutorials))
    , mContext(&ioContext)
    , mPresetManager(inPresetManager)
{
    // The components are looked up by name once, here, so they have to exist before the action is
    // built. The toolbars and the preset library button may be missing, and their users test for
    // null.
    mToolbar = ioContext.FindComponent("Toolbar_BG");
    mBottomToolbar = ioContext.FindComponent("Toolbar_bottom_BG");
    mPresetLibrary = dynamic_cast<Button*>(ioContext.FindComponent("Toolbar_Preset_Lib"));
    mPopup = dynamic_cast<MessagePopup*>(ioContext.FindComponent("MessagePopup"));
    if (!mPopup)
        throw std::runtime_error("Mandatory component MessagePopup not found");
    // With no parameter named in the files there is no binding, and ApplyStepActions then leaves
    // parameter settings out.
    if (!inParams.empty() && inGenerator)
        mBinding = std::make_unique<Binding>(inGenerator, inParams, *this);
    // Errors are logged inside the slot, so they do not travel back into the code that emitted the
    // signal.
    RegisterSlot<void(int)>("LoadTuto", [this](int inIndex) { Guarded("LoadTuto", [&] { ConfirmAndStart(inIndex); }); });
    RegisterSignal("LoadPreset", &mLoadPreset);
    RegisterSignal("TutoLaunched", &mTutoLaunched);
    // The step moves on through the timer even with no waiting time, using 5 milliseconds.
    // ShowStep begins by disconnecting this very signal, and the delay keeps that out of the
    // signal's own emission.
    RegisterSlot<void()>("__Internal_GoToNext", [this] {
        if (HasCurrentStep() && GetCurrentStep().mCond == kSignal)
            startTimer(GetCurrentStep().mWaitingTime == 0 ? 5 : GetCurrentStep().mWaitingTime);
    });
    // Unlike the popup, a missing overlay is only logged. The rest of the class tests mOverlay
    // before using it, so actions can still run without one.
    mOverlay = dynamic_cast<DeclarativeUI::TutoFocusComp*>(ioContext.FindComponent("tuto"));
    if (!mOverlay)
        NLOG("gui", kLogError, mTitle, ": no overlay \"tuto\": tutorials cannot be shown");
}

TutorialAction::~TutorialAction()
{
    ExpireSlotConnections();
    stopTimer();
    DetachListenedComponents();
    // The overlay may by now belong to another action that started a tutorial later, so the owner
    // is cleared only if it is still this one.
    if (mOverlay && mOverlay->GetOwner() == this)
        mOverlay->SetOwner(nullptr);
}

std::vector<std::string> TutorialAction::GetTutorialNames() const
{
    std::vector<std::string> names;
    for (const Tutorial& tutorial : mTutorials)
        names.push_back(tutorial.mName);
    return names;
}

bool TutorialAction::CreateSignalOnDemand(const std::string& inName)
{
    const std::string prefix = kPreAction;
    // Names without the prefix are refused, so this function creates nothing but the signals used
    // for step actions.
    if (inName.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string word = inName.substr(prefix.size());
    // The argument is a null pointer that serves only to carry the signal type into the lambda and
    // is never dereferenced. The signal itself is on the heap, so the registered pointer stays
    // valid when the vector holding it grows.
    const auto make = [&](auto* inTyped) {
        using SignalType = std::remove_pointer_t<decltype(inTyped)>;
        auto signal = std::make_unique<SignalType>();
        RegisterSignal(inName, signal.get());
        mPreActionSignals.push_back(std::move(signal));
        return true;
    };
    using namespace DeclarativeUI;
    // These words have to match kSignatureWords, from which SendSignalToSlot builds the name. The
    // signal type chosen here must also equal the one EmitOnce casts to.
    if (word == "void")
        return make(static_cast<Signal<void()>*>(nullptr));
    if (word == "int")
        return make(static_cast<Signal<void(int)>*>(nullptr));
    if (word == "int_int")
        return make(static_cast<Signal<void(int, int)>*>(nullptr));
    if (word == "int_float")
        return make(static_cast<Signal<void(int, float)>*>(nullptr));
    if (word == "string")
        return make(static_cast<Signal<void(const std::string&)>*>(nullptr));
    if (word == "string_string")
        return make(static_cast<Signal<void(const std::string&, const std::string&)>*>(nullptr));
    if (word == "string_int")
        return make(static_cast<Signal<void(const std::string&, int)>*>(nullptr));
    if (word == "string_int_int")
        return make(static_cast<Signal<void(const std::string&, int, int)>*>(nullptr));
    if (word == "double")
        return make(static_cast<Signal<void(double)>*>(nullptr));
    if (word == "double_double")
        return make(static_cast<Signal<void(double, double)>*>(nullptr));
    if (word == "double_int")
        return make(static_cast<Signal<void(double, int)>*>(nullptr));
    return false;
}

// ---- First start ----

void TutorialAction::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder*)
{
    float start = 0.0f;
    // A suppressed welcome returns without touching the stored value, so the question can still
    // come at a later start.
    if (!mPresetManager || !mPresetManager->GetGuiValue(kStartOnLaunch, start) || !(start > 0.0f) ||
        mPresetManager->IsWelcomeSuppressed())
        return;
    const std::string name = std::string("First Start ") + "MessagePopup";
    auto* popup = mContext ? dynamic_cast<MessagePopup*>(mContext->FindComponent(name)) : nullptr;
    if (!popup)
        throw std::runtime_error("Mandatory component " + name + " not found");
    popup->Reset();
    popup->SetTitle("Welcome");
    const std::string message =
        std::string("Hello! Thank you for installing this Norvane plugin. Would you like to take a quick tour of "
                    "some of its features? It won't take long.") +
        "\n\n" + "You can find this tutorial in the main menu, too.";
    popup->SetMessage(message);
    popup->ResizeToMessage(message);
    popup->SetButton(0, "Yes",
                     [this] {
                         // The library button is switched off before the tour starts, as in
                         // ConfirmAndStart.
                         SwitchPresetLibraryOff();
                         Guarded("Welcome", [this] { StartTutorial(0); });
                         // Guarded catches whatever StartTutorial throws, so this line is reached
                         // and the question is not asked again even when the tour could not start.
                         mPresetManager->SetGuiValue(kStartOnLaunch, 0.0f);
                         return true;
                     },
                     true);
    popup->SetButton(1, "No",
                     [this] {
                         // Refusing also counts as an answer and clears the value. Until one of
                         // the two buttons is pressed, the welcome returns at the next start.
                         mPresetManager->SetGuiValue(kStartOnLaunch, 0.0f);
                         return true;
                     },
                     true);
    // Without a parent there is nothing to centre in, and the popup is not opened; the stored
    // value stays set.
    if (SmartComponent* parent = popup->FindParentSmartComponent())
    {
        popup->Open("");
        // Centres the popup in its parent: a width of 300 in 800 gives x = 250, and a height of
        // 200 in 600 gives y = 200.
        const int x = (parent->getWidth() - popup->getWidth()) / 2;
        const int y = (parent->getHeight() - popup->getHeight()) / 2;
        popup->setBounds(x, y, popup->getWidth(), popup->getHeight());
        parent->UpdateChildRelativeBounds(popup, x, y, popup->getWidth(), popup->getHeight());
    }
}

// ---- Running ----

void TutorialAction::SwitchPresetLibraryOff()
{
    if (mPresetLibrary)
        mPresetLibrary->SetToggleState(false);
}

void TutorialAction::ConfirmAndStart(int inIndex)
{
    // With no unsaved changes, or no preset manager to ask, nothing can be lost and the tutorial
    // starts without a question.
    if (!mPresetManager || !mPresetManager->IsModified())
    {
        SwitchPresetLibraryOff();
        StartTutorial(inIndex);
        return;
    }
    mPopup->Reset();
    mPopup->SetTitle("Warning");
    const std::string message = "Launching tutorial will override your current preset. Make sure you have saved your "
                                "modifications before continuing.";
    mPopup->SetMessage(message);
    mPopup->ResizeToMessage(message);
    // The index is captured by value because this function has long returned when the button is
    // pressed. The inner lambda may capture by reference, since Guarded runs it at once.
    mPopup->SetButton(0, "Ok",
                      [this, inIndex] {
                          SwitchPresetLibraryOff();
                          Guarded("LoadTuto", [&] { StartTutorial(inIndex); });
                          return true;
                      },
                      true);
    mPopup->SetButton(1, "Cancel", [] { return true; }, true);
    mPopup->Open("");
}

void TutorialAction::StartTutorial(int inIndex)
{
    // Covers indexes sent through the LoadTuto slot as well as the stored one Restart passes. A
    // bad index returns before anything is touched, so a running tour goes on.
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mTutorials.size())
    {
        NLOG("gui", kLogError, mTitle, ": no tutorial ", inIndex);
        return;
    }
    // A step's delay under way belongs to the tour left: it must not move the new one on.
    stopTimer();
    mTutoLaunched(1);
    // What the previous tour listened to and watched is released before its state is replaced;
    // otherwise its events would be matched against the new tour's steps.
    DetachListenedComponents();
    DisconnectStepSignal();
    // ShowStep shows the step after this one, so -1 leads to the first.
    mCurrentStep = -1;
    // The tour runs on a copy, which EndTutorial can clear while mTutorials keeps the steps for a
    // later start.
    mWorkingSteps = mTutorials[static_cast<std::size_t>(inIndex)].mSteps;
    mCurrentTutorial = inIndex;
    mLoadPreset(mTutorials[static_cast<std::size_t>(inIndex)].mPresetPath, 0);
    SmartComponent* bubble = mOverlay ? mOverlay->GetBubble() : nullptr;
    if (mContext && mContext->mRootComponent && bubble)
    {
        const juce::Rectangle<int> root = mContext->mRootComponent->getBounds();
        // Centres the bubble in the root: for a root of width 1000 at 0 and a bubble 300 wide, x =
        // 500 - 150 = 350. This comes before ShowStep, so a first step with its own coordinates
        // overrides it.
        const int x = root.getX() + root.getWidth() / 2 - bubble->getWidth() / 2;
        const int y = root.getY() + root.getHeight() / 2 - bubble->getHeight() / 2;
        bubble->setTopLeftPosition(x, y);
        if (SmartComponent* parent = bubble->FindParentSmartComponent())
            parent->UpdateChildRelativeBounds(bubble, x, y, bubble->getWidth(), bubble->getHeight());
    }
    ShowStep();
    // Checked after ShowStep because the steps may be gone by then: a tutorial without steps, or
    // one that ended while its first step was shown, must not bring the overlay up.
    if (mOverlay && !mWorkingSteps.empty())
    {
        mOverlay->setVisible(true);
        mOverlay->setWantsKeyboardFocus(true);
        // The overlay's buttons and keys call their owner, so the action that starts a tour last
        // receives them.
        mOverlay->SetOwner(this);
        // Its keys (Left: back) reach it.
        if (mOverlay->isShowing())
            mOverlay->grabKeyboardFocus();
    }
}

void TutorialAction::ShowStep()
{
    try
    {
        ShowStepUnguarded();
    }
    catch (...)
    {
        // A step that cannot be shown ends the tour: the overlay must not stay over the editor.
        NLOG("gui", kLogError, mTitle, ": the tutorial step cannot be shown; the tutorial ends");
        // Disconnecting can itself throw. That error is dropped so that the rest of the cleanup
        // still happens and the first error is the one passed on.
        try
        {
            DisconnectStepSignal();
        }
        catch (...)
        {
        }
        // Reports the end as EndTutorial does, but the tutorial's closing actions are not applied
        // on this path.
        mTutoLaunched(0);
        mCurrentStep = -1;
        mWorkingSteps.clear();
        stopTimer();
        if (mOverlay)
        {
            mOverlay->setVisible(false);
            mOverlay->setWantsKeyboardFocus(false);
        }
        DetachListenedComponents();
        // Passed on so that the Guarded wrapper around the event logs the cause, and so that
        // StartTutorial does not go on to show the overlay.
        throw;
    }
}

void TutorialAction::ShowStepUnguarded()
{
    // The signal of the step being left must not advance the next one. This also covers steps left
    // through Next or Back while their signal was still awaited.
    DisconnectStepSignal();
    if (mWorkingSteps.empty())
    {
        if (mOverlay && mOverlay->isVisible())
            mOverlay->setVisible(false);
        return;
    }
    if (mOverlay)
    {
        // Clears the zones of the previous step. A step with neither focus nor listeners keeps
        // this state and shades the whole overlay.
        mOverlay->SetZones(nullptr, {}, false, false);
        mOverlay->UpdateFocusRegion();
    }
    const int count = static_cast<int>(mWorkingSteps.size());
    // From -1 the first step is shown, from 2 the step at index 3.
    const int index = mCurrentStep >= 0 ? mCurrentStep + 1 : 0;
    if (mOverlay && index < count)
    {
        // Done for each step in both directions, so going back from the last step restores Next's
        // own text and Close. Back is hidden at index 0, where nothing precedes.
        mOverlay->SetNextIsClose(index == count - 1);
        mOverlay->ShowBackButton(index > 0);
    }
    // Moving on from the last step ends the tour. With 4 steps that is index 4, reached from step
    // 3.
    if (index >= count)
    {
        EndTutorial();
        return;
    }
    // Set before the actions run, so a condition they trigger is compared with this step and not
    // with the one before.
    mCurrentStep = index;
    // A copy: the step's actions may start another tutorial, which replaces the working steps.
    const Step step = mWorkingSteps[static_cast<std::size_t>(index)];
    ApplyStepActions(step);

    if (!step.mFocus.empty())
    {
        SmartComponent* focused = mContext ? mContext->FindComponent(step.mFocus) : nullptr;
        // A missing focus component is an error that ends the tour, whereas names in the listeners
        // list that are not found are skipped.
        if (!focused)
            throw CException("Tutorials : Focused component " + step.mFocus + " does not exists.", kTutorialLocation, __LINE__);
        mFocused = focused;
        if (mOverlay)
        {
            // Dimming limits the holes to the viewport. A toolbar component has to be shown
            // without it, or the shade outside the viewport could cover its hole and block the
            // mouse there.
            mOverlay->SetZones(focused, {}, !IsInToolbar(focused), false);
            mOverlay->UpdateFocusRegion();
            if (!mOverlay->isVisible())
                mOverlay->setVisible(true);
        }
        // The focused component is listened to only when the step names no listeners; otherwise
        // the listed components alone are attached further down.
        if (step.mListeners.empty())
            Listen(focused);
        if (step.mForceFocusVisible)
            focused->setVisible(true);
    }
    else if (!step.mListeners.empty())
    {
        std::vector<SmartComponent*> components;
        bool dim = true;
        for (const std::string& name : SplitAt(step.mListeners, ';'))
            if (SmartComponent* component = mContext ? mContext->FindComponent(name) : nullptr)
            {
                components.push_back(component);
                // One component in a toolbar is enough to turn dimming off for the whole step,
                // because the clip applies to the zones together.
                dim = dim && !IsInToolbar(component);
            }
        if (mOverlay)
        {
            mOverlay->SetZones(nullptr, components, dim, step.mSplitZones);
            mOverlay->UpdateFocusRegion();
        }
    }
    if (mOverlay)
        mOverlay->ShowNextButton(step.mCond == kNext);

    SmartComponent* bubble = mOverlay ? mOverlay->GetBubble() : nullptr;
    // A coordinate of -1 keeps the bubble's present one, so a step may set just x or just y.
    if (bubble && (step.mX != -1 || step.mY != -1))
    {
        const float scale = bubble->GetScale();
        // Step coordinates are unscaled: 100 at a scale of 1.5 becomes 150. The value is held at 0
        // or above and then limited to the overlay, so a bubble 300 wide in an overlay of 400
        // stops at 100. The upper limit is applied last and wins if the bubble is larger than the
        // overlay.
        int x = step.mX == -1 ? bubble->getX() : std::max(0, static_cast<int>(step.mX * scale));
        x = std::min(x, mOverlay->getWidth() - bubble->getWidth());
        int y = step.mY == -1 ? bubble->getY() : std::max(0, static_cast<int>(step.mY * scale));
        y = std::min(y, mOverlay->getHeight() - bubble->getHeight());
        bubble->setTopLeftPosition(x, y);
        if (SmartComponent* parent = bubble->FindParentSmartComponent())
            parent->UpdateChildRelativeBounds(bubble, x, y, bubble->getWidth(), bubble->getHeight());
    }
    // Runs for steps with a focus too, so the highlighted component and the ones whose events
    // count can differ.
    if (!step.mListeners.empty())
        for (const std::string& name : SplitAt(step.mListeners, ';'))
            if (SmartComponent* component = mContext ? mContext->FindComponent(name) : nullptr)
                Listen(component);
    // Testing the text box is enough: loading requires the title, text and step counter along with
    // it and throws otherwise.
    if (mOverlay && mOverlay->GetTextBox())
    {
        mOverlay->GetTextBox()->setVisible(false);
        mOverlay->GetTitleComponent()->SetText(step.mTitle);
        mOverlay->GetTextComponent()->SetText(step.mText);
        mOverlay->GetTextBox()->setVisible(true);
        // The index starts at 0 and the display at 1, so the third of five steps reads "3/5".
        mOverlay->GetSteps()->SetText(std::to_string(index + 1) + "/" + std::to_string(count));
    }
}

void TutorialAction::Listen(SmartComponent* inComponent)
{
    inComponent->AddListener(this);
    // Remembered so that DetachListenedComponents can remove this listener again.
    mListened.insert(inComponent);
}

void TutorialAction::DetachListenedComponents()
{
    for (SmartComponent* component : mListened)
        component->RemoveListener(this);
}

void TutorialAction::EndTutorial()
{
    // A delay still running would call ShowStep after the tour has ended.
    stopTimer();
    // Passing false for inWatch applies the closing actions without connecting to a signal, since
    // no step follows that could wait for it.
    if (mCurrentTutorial >= 0 && static_cast<std::size_t>(mCurrentTutorial) < mTutorials.size())
        ApplyStepActions(mTutorials[static_cast<std::size_t>(mCurrentTutorial)].mOnClose, false);
    DisconnectStepSignal();
    mTutoLaunched(0);
    mCurrentStep = -1;
    mWorkingSteps.clear();
    if (mOverlay)
    {
        mOverlay->setVisible(false);
        mOverlay->setWantsKeyboardFocus(false);
    }
    DetachListenedComponents();
}

void TutorialAction::Restart()
{
    Guarded("Restart", [this] {
        mCurrentStep = -1;
        // mCurrentTutorial is not reset when a tour ends, so the index is still known here.
        // StartTutorial then loads the preset and copies the steps afresh.
        StartTutorial(mCurrentTutorial);
    });
}

void TutorialAction::OnNextPressed()
{
    Guarded("Next", [this] {
        if (!HasCurrentStep())
            return;
        // Without a waiting time the next step is shown directly. With one, pressing Next again
        // during the delay restarts the timer and does not skip a further step.
        if (GetCurrentStep().mWaitingTime < 1)
            ShowStep();
        else
            startTimer(GetCurrentStep().mWaitingTime);
    });
}

void TutorialAction::ShowPreviousStep()
{
    Guarded("Back", [this] {
        // On the first step, or with no tour running, there is nothing to go back to.
        if (mCurrentStep < 1)
            return;
        // A delay already started by Next or a met condition would otherwise move the tour forward
        // again after the user went back.
        stopTimer();
        // ShowStep shows the step after mCurrentStep.
        mCurrentStep -= 2;
        // From step 3 the index is now 1 and step 2 is shown; from step 1 it is -1 and step 0 is
        // shown.
        ShowStep();
    });
}

void TutorialAction::OnCondition(int32_t inKind, int32_t inParamId)
{
    if (!HasCurrentStep())
        return;
    // A reference into mWorkingSteps, which ShowStep may clear or replace, so the step must not be
    // read after that call.
    const Step& step = GetCurrentStep();
    // Both the kind and the parameter have to match. Mouse events pass -1 as the parameter, so a
    // step tied to a parameter does not react to a plain click.
    if (step.mCond != inKind || step.mParam != inParamId)
        return;
    // With force-to-next the tour moves on by itself. Otherwise the met condition just reveals
    // Next and the user decides when to go on.
    if (step.mForceToNext)
    {
        if (step.mWaitingTime < 1)
            ShowStep();
        else
            startTimer(step.mWaitingTime);
    }
    else if (mOverlay)
    {
        mOverlay->ShowNextButton(true);
    }
}

void TutorialAction::ApplyStepActions(const Step& inStep, bool inWatch)
{
    if (!inStep.mPresetPath.empty())
        mLoadPreset(inStep.mPresetPath, 0);
    // The watch is set up before the parameters and signals below are sent, so a signal raised by
    // those actions already counts for this step.
    if (inStep.mCond == kSignal && mContext && inWatch)
    {
        DisconnectStepSignal();
        DeclarativeUI::Signals& source = mContext->GetSignalsOf(inStep.mSrc);
        if (!DeclarativeUI::SignalConnector(&source, this).Connect(inStep.mSignal, "__Internal_GoToNext"))
            throw CException("Tutorial signal " + inStep.mSignal + " does not exist for the source " + inStep.mSrc,
                             kTutorialLocation, __LINE__);
        // Recorded only after the connection succeeded, so DisconnectStepSignal does not try to
        // undo one that was never made and throw for it.
        mWatchedSource = inStep.mSrc;
        mWatchedSignal = inStep.mSignal;
    }
    for (const ParamSetting& setting : inStep.mParamSettings)
    {
        if (!mBinding)
            break;
        float normalized = setting.mValue;
        // Converts a plain value to the 0 to 1 range. For a discrete parameter with 5 values, 2
        // becomes 2 / 4 = 0.5, and a fraction in the setting is cut off first. A single value
        // gives 0, which avoids dividing by zero. Continuous parameters use their own mapping.
        if (setting.mSetToMapped)
        {
            IParameterController* controller = mBinding->GetParameterController(setting.mParamId);
            const int32_t items = controller->GetNbDiscreteValues();
            if (controller->IsDiscrete())
                normalized = items - 1 == 0 ? 0.0f
                                            : static_cast<float>(static_cast<int>(setting.mValue)) /
                                                  static_cast<float>(items - 1);
            else
                normalized = controller->GetMapping().PlainToNormalized(setting.mValue);
        }
        mBinding->SetParamValue(setting.mParamId, normalized, false);
    }
    for (const SignalSend& send : inStep.mSignalSends)
        SendSignalToSlot(send);
}

template <typename Signature, typename... Args>
static bool EmitOnce(TutorialAction& ioAction, DeclarativeUI::Slots* inReceiver, const std::string& inSignalName,
                     const std::string& inSlot, Args&&... inArgs)
{
    // Connects the action's own signal to the one slot, emits, and disconnects again, so that the
    // next use of the same signal does not also reach this receiver.
    DeclarativeUI::SignalConnector connector(&ioAction, inReceiver);
    if (!connector.Connect(inSignalName, inSlot))
        return false;
    DeclarativeUI::SignalSlotEntry entry;
    // The stored pointer has to be of exactly this signal type, since any_cast throws on a
    // mismatch. CreateSignalOnDemand and the switch in SendSignalToSlot must therefore agree on
    // each signature.
    if (ioAction.GetSignal(inSignalName, entry))
        (*boost::any_cast<DeclarativeUI::Signal<Signature>*>(entry.mValue))(std::forward<Args>(inArgs)...);
    connector.Disconnect(inSignalName, inSlot);
    return true;
}

bool TutorialAction::SendSignalToSlot(const SignalSend& inSend)
{
    DeclarativeUI::Slots* receiver = nullptr;
    // Components are searched before actions, so a component wins if both have the name. An action
    // qualifies only if it also has slots.
    if (SmartComponent* component = mContext ? mContext->FindComponent(inSend.mDest) : nullptr)
        receiver = component;
    else if (ISmartComponentListener* action = mContext ? mContext->FindAction(inSend.mDest) : nullptr)
    {
        receiver = dynamic_cast<DeclarativeUI::Slots*>(action);
        if (!receiver)
            throw CException("Action '" + inSend.mDest + "' can't receive signals.", kTutorialLocation, __LINE__);
    }
    else
        throw CException("'" + inSend.mDest + "' not found in components and actions.", kTutorialLocation, __LINE__);

    // Parts are separated by a bar: "3|0.5" gives "3" and "0.5" for a slot taking an int and a
    // float.
    const std::vector<std::string> parts = SplitAt(inSend.mValue, '|');
    DeclarativeUI::SignalSlotEntry slot;
    if (!receiver->GetSlot(inSend.mSlot, slot))
        throw CException("this slot is not registered: " + inSend.mSlot, kTutorialLocation, __LINE__);
    // The type is used as an index into kSignatureWords on the next line, so values outside the
    // table have to be turned away first.
    if (slot.mType < 0 || slot.mType > DeclarativeUI::e_void_double_int)
        return false;
    // The table is indexed by the slot type, so its words must stay in the order of that
    // enumeration.
    const std::string word = kSignatureWords[slot.mType];
    const std::string name = kPreAction + word;

    // A value with too few parts or a part that is no number is refused here, before anything is sent.
    std::string problem;
    const auto part = [&](std::size_t inIndex) -> const std::string& {
        // Static because the function returns a reference, which has to stay valid after the call.
        static const std::string none;
        if (inIndex >= parts.size())
        {
            problem = "too few values";
            return none;
        }
        return parts[inIndex];
    };
    const auto toInt = [&](std::size_t inIndex) {
        const std::string& text = part(inIndex);
        try
        {
            // No conversion is tried once a problem is known; the 0 returned then is not sent,
            // because the cases below test problem first. std::stoi throws both for text without a
            // leading number and for a number too large for an int, and both are refused.
            return problem.empty() ? std::stoi(text) : 0;
        }
        catch (const std::exception&)
        {
            problem = "'" + text + "' is not a number";
            return 0;
        }
    };
    const auto toDouble = [&](std::size_t inIndex) {
        const std::string& text = part(inIndex);
        try
        {
            return problem.empty() ? std::stod(text) : 0.0;
        }
        catch (const std::exception&)
        {
            problem = "'" + text + "' is not a number";
            return 0.0;
        }
    };
    const auto refused = [&] {
        // The log names the value, slot, destination and signature, which is what someone editing
        // the tutorial file needs to find the entry.
        NLOG("gui", kLogError, mTitle, ": the value '", inSend.mValue, "' cannot be sent to the slot ", inSend.mSlot,
             " of ", inSend.mDest, " (", word, "): ", problem);
        return false;
    };
    using namespace DeclarativeUI;
    switch (slot.mType)
    {
    // A slot without arguments is called whatever the value holds; the parts are not looked at.
    case e_void_void: return EmitOnce<void()>(*this, receiver, name, inSend.mSlot);
    case e_void_int:
    {
        // The arguments are converted into locals before problem is tested. Converting them inside
        // the call would make the test run too early.
        const int a = toInt(0);
        return problem.empty() ? EmitOnce<void(int)>(*this, receiver, name, inSend.mSlot, a) : refused();
    }
    case e_void_int_int:
    {
        const int a = toInt(0);
        const int b = toInt(1);
        return problem.empty() ? EmitOnce<void(int, int)>(*this, receiver, name, inSend.mSlot, a, b) : refused();
    }
    case e_void_int_float:
    {
        const int a = toInt(0);
        const float b = static_cast<float>(toDouble(1));
        return problem.empty() ? EmitOnce<void(int, float)>(*this, receiver, name, inSend.mSlot, a, b) : refused();
    }
    case e_void_string:
        // A slot taking one string receives the whole value, bars included, so "a|b" arrives
        // undivided.
        return EmitOnce<void(const std::string&)>(*this, receiver, name, inSend.mSlot, inSend.mValue);
    case e_void_string_string:
    {
        const std::string a = part(0);
        const std::string b = part(1);
        return problem.empty() ? EmitOnce<void(const std::string&, const std::string&)>(*this, receiver, name,
                                                                                        inSend.mSlot, a, b)
                               : refused();
    }
    case e_void_string_int:
    {
        // Copied into a local because part may return its shared empty string, and the outcome is
        // judged only after the remaining parts are read.
        const std::string a = part(0);
        const int b = toInt(1);
        return problem.empty() ? EmitOnce<void(const std::string&, int)>(*this, receiver, name, inSend.mSlot, a, b)
                               : refused();
    }
    case e_void_string_int_int:
    {
        const std::string a = part(0);
        const int b = toInt(1);
        const int c = toInt(2);
        return problem.empty()
                   ? EmitOnce<void(const std::string&, int, int)>(*this, receiver, name, inSend.mSlot, a, b, c)
                   : refused();
    }
    case e_void_double:
    {
        const double a = toDouble(0);
        return problem.empty() ? EmitOnce<void(double)>(*this, receiver, name, inSend.mSlot, a) : refused();
    }
    case e_void_double_double:
    {
        const double a = toDouble(0);
        const double b = toDouble(1);
        return problem.empty() ? EmitOnce<void(double, double)>(*this, receiver, name, inSend.mSlot, a, b) : refused();
    }
    case e_void_double_int:
    {
        const double a = toDouble(0);
        const int b = toInt(1);
        return problem.empty() ? EmitOnce<void(double, int)>(*this, receiver, name, inSend.mSlot, a, b) : refused();
    }
    default: return false;
    }
}

void TutorialAction::DisconnectStepSignal()
{
    // The members are emptied before the disconnection is tried. If it throws, the cleanup in
    // ShowStep calls this again, finds no source and returns quietly.
    const std::string sourceName = std::move(mWatchedSource);
    const std::string signal = std::move(mWatchedSignal);
    mWatchedSource.clear();
    mWatchedSignal.clear();
    if (sourceName.empty() || !mContext)
        return;
    DeclarativeUI::Signals& source = mContext->GetSignalsOf(sourceName);
    if (!DeclarativeUI::SignalConnector(&source, this).Disconnect(signal, "__Internal_GoToNext"))
        throw CException("Tutorial : error when disconnecting signal  " + signal + " for source " + sourceName,
                         kTutorialLocation, __LINE__);
}

bool TutorialAction::IsInToolbar(SmartComponent* inComponent) const
{
    // isParentOf looks through the whole parent chain, so a control nested deep inside a toolbar
    // counts, as does the toolbar itself.
    for (SmartComponent* toolbar : {mToolbar, mBottomToolbar})
        if (toolbar && inComponent && (toolbar == inComponent || toolbar->isParentOf(inComponent)))
            return true;
    return false;
}

// ---- Events ----

void TutorialAction::Guarded(const char* inWhat, const std::function<void()>& inWork)
{
    // The events, timer and button callbacks run their work through here, so that an error in a
    // tutorial is logged and does not escape into JUCE's dispatch or a signal's emitter.
    try
    {
        inWork();
    }
    catch (const std::exception& inError)
    {
        NLOG("gui", kLogError, mTitle, " (", inWhat, "): ", inError.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, mTitle, " (", inWhat, "): unknown error");
    }
}

void TutorialAction::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    // A click reported for a component that is no longer on screen does not count toward the step.
    if (inComponent && inComponent->isShowing())
        Guarded("click", [this] { OnCondition(kMouseClick, -1); });
}

void TutorialAction::onSmartComponentMouseDown(SmartComponent*, const juce::MouseEvent&)
{
    Guarded("mouse down", [this] { OnCondition(kMouseDown, -1); });
}

void TutorialAction::onSmartComponentMouseUp(SmartComponent*, const juce::MouseEvent&)
{
    Guarded("mouse up", [this] {
        OnCondition(kMouseUp, -1);
        // A finished drag is recognised on release. For a step tied to parameter 7, it counts if 7
        // was the last parameter to change while the mouse was dragged.
        if (mDrag && HasCurrentStep() && (GetCurrentStep().mParam == -1 || GetCurrentStep().mParam == mLastChangedParam))
            OnCondition(kMouseDragged, mLastChangedParam);
    });
    // Reset outside the guarded work, so a failing step cannot leave the drag marked as still
    // under way.
    mDrag = false;
    mLastChangedParam = -1;
}

void TutorialAction::onSmartComponentMouseDrag(SmartComponent*, const juce::MouseEvent&)
{
    // kMouseDrag is reported while the drag goes on, whereas kMouseDragged waits for the release
    // in onSmartComponentMouseUp.
    Guarded("mouse drag", [this] { OnCondition(kMouseDrag, -1); });
    mDrag = true;
}

void TutorialAction::onSmartComponentDeleted(SmartComponent* inComponent)
{
    // DetachListenedComponents calls through the pointers in this set, so a destroyed component
    // has to leave it.
    mListened.erase(inComponent);
    if (mFocused == inComponent)
        mFocused = nullptr;
}

void TutorialAction::UpdateViewFromModel(int32_t inParamId)
{
    // Changes outside a drag are not remembered, so automation or a preset load cannot pass for
    // the result of a later drag.
    if (mDrag)
        mLastChangedParam = inParamId;
    Guarded("parameter change", [&] { OnCondition(kParamChangedOnly, inParamId); });
}

void TutorialAction::timerCallback()
{
    // JUCE timers repeat until stopped. This one is meant for a single delay, and it is stopped
    // before ShowStep so that a timer started while the new step is shown is not cancelled.
    stopTimer();
    Guarded("timer", [this] { ShowStep(); });
}

} // namespace Norvane::JuceNorvaneLib
