/*
 * Opens and closes interface components, and keeps voice settings within a budget, as parameters
 * change. Each of the four actions has a Create function that reads parameter ids from an XML
 * element, checks their number and hands the new object to the caller, who owns it. The order of
 * the ids carries their meaning: the selector or mode comes first, and the others are found by
 * position. The three actions that show components set their first view once the interface is
 * loaded, then follow changes through UpdateViewFromModel. The fourth also writes corrected values
 * back to its own parameters and signals which items to disable.
 */
#include "GUIActions/wiring/EnvelopePanels.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// A list of ids takes precedence over a single id. With neither, the result is empty, which the
// callers' CheckCount then rejects because each of them expects at least one parameter.
std::vector<int32_t> ListedIds(XmlNode* inElement, const std::string& inTitle, DUI::UIBuilderContext& ioContext)
{
    const DUI::ParametersAttributes parameters(inElement, inTitle, ioContext, "param");
    if (!parameters.mIds.empty())
        return parameters.mIds;
    return parameters.mId >= 0 ? std::vector<int32_t>{parameters.mId} : std::vector<int32_t>{};
}

// A missing attribute gives the default, but one that is present must be a whole number. Negative
// numbers pass, so range checks are left to the callers.
int32_t DecimalAttribute(const XmlNode* inElement, const char* inName, int32_t inDefault, const std::string& inTitle)
{
    const XmlAttribute* attribute = inElement->first_attribute(inName);
    if (!attribute)
        return inDefault;
    // A rapidxml value may lack a terminating zero, depending on the parse flags, so the string is
    // built from its explicit size.
    const std::string text(attribute->value(), attribute->value_size());
    try
    {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        // std::stoi stops quietly at the first character that is not a digit. For "4x" it returns
        // 4 with used at 1, which differs from the size of 2, so the text is refused. Empty or
        // overflowing text makes stoi throw and ends in the same error below.
        if (used == text.size())
            return value;
    }
    catch (const std::exception&)
    {
    }
    NTHROW(inTitle + " : invalid " + inName + " " + text);
}

// The component named by the child's attribute among the descendants of the root component.
DUI::SmartComponent* FindBelowRoot(const XmlNode* inChild, const char* inAttribute, DUI::UIBuilderContext& ioContext,
                                   const std::string& inPrefix)
{
    const XmlAttribute* attribute = inChild->first_attribute(inAttribute);
    xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inAttribute);
    // String constants are substituted before the lookup, so the attribute may hold a constant in
    // place of a literal component name.
    const std::string name = ApplyStringConstants(std::string(attribute->value(), attribute->value_size()),
                                                  ioContext.mStringConstants);
    DUI::SmartComponent* found = ioContext.mRootComponent ? ioContext.mRootComponent->GetChildComponent(name, true)
                                                          : nullptr;
    // The context's own lookup is the second chance, and the only one while there is no root
    // component. A name unknown to both throws, so callers always receive a non-null pointer.
    if (!found)
        found = ioContext.FindComponent(name);
    if (!found)
        NTHROW(inPrefix + " Component " + name + " does not exist.");
    return found;
}

// Too many parameters are refused as well as too few, since the actions tell their parameters
// apart by position.
void CheckCount(const std::string& inPrefix, size_t inExpected, size_t inActual)
{
    if (inExpected != inActual)
        NTHROW(inPrefix + " Wrong number of parameters, expected : " + std::to_string(inExpected) +
               ", actual : " + std::to_string(inActual));
}

// The slot is set to null instead of being erased. Erasing would shift the later components to
// other indices, and the index is what a parameter's choice is compared with; it would also change
// the list size that the ChooseFrom methods test.
void Forget(std::vector<DUI::SmartComponent*>& ioList, DUI::SmartComponent* inComponent)
{
    std::replace(ioList.begin(), ioList.end(), inComponent, static_cast<DUI::SmartComponent*>(nullptr));
}

// A null entry stands for a component that has been deleted, and is skipped.
void OpenOrClose(DUI::SmartComponent* inComponent, bool inOpen)
{
    if (inComponent)
        inComponent->OpenOrClose(inOpen ? 1 : 0);
}

// Used by the destructors so that components still alive drop their listener before it goes away.
// Slots emptied by Forget have nothing left to detach from.
void Unlisten(const std::vector<DUI::SmartComponent*>& inList, DUI::ISmartComponentListener* inListener)
{
    for (DUI::SmartComponent* component : inList)
        if (component)
            component->RemoveListener(inListener);
}

// Every parameter of the list reaches UpdateViewFromModel.
void NotifyAll(DUI::IViewControlled& ioAction, size_t inCount)
{
    // Notification is switched on by position in the id list, not by parameter id.
    for (size_t i = 0; i < inCount; ++i)
        ioAction.SetParamNotified(static_cast<int32_t>(i), 1);
}

// The list position of the parameter to choose a panel from: the selector's item for the
// selector, the envelope's own position when it is the current one; -1 when nothing is chosen.
// The current envelope follows the selector.
int64_t PanelSourcePosition(DUI::IViewControlled& ioAction, const std::vector<int32_t>& inIds, int32_t inParamId,
                            int32_t& ioCurrentEnvelope, const char* inName)
{
    const auto found = std::find(inIds.begin(), inIds.end(), inParamId);
    if (found == inIds.end())
        return -1;
    const auto position = static_cast<size_t>(found - inIds.begin());
    // Position 0 is the selector and envelope n sits at position n + 1, so the selector's item
    // serves directly as a list position. Item 3 returns position 3 and makes envelope 2 current.
    // Item 0 stores -1, which matches no envelope position in the test further down.
    if (position == 0)
    {
        const int32_t item = ioAction.GetParameterController(inParamId)->GetDiscreteIndex();
        // An item beyond the list is logged and leaves the current envelope as it was, so the
        // panels stay unchanged.
        if (item < 0 || static_cast<size_t>(item) >= inIds.size())
        {
            NLOG("gui", kLogError, inName, " : envelope ", item, " outside the ", inIds.size() - 1, " envelopes");
            return -1;
        }
        ioCurrentEnvelope = item - 1;
        return item;
    }
    // A change to an envelope that is not current must not disturb the panels. With envelope 2
    // current, position 3 is returned as it is, while a change at position 1 gives -1. Both sides
    // are widened to signed 64 bits so that a current envelope of -1 compares correctly.
    return static_cast<int64_t>(position) == static_cast<int64_t>(ioCurrentEnvelope) + 1
               ? static_cast<int64_t>(position)
               : -1;
}

} // namespace

// ---- EnvelopePanelManager ----------------------------------------------------------------------

EnvelopePanelManager* EnvelopePanelManager::Create(XmlNode* inElement, const std::string& inTitle,
                                                   DUI::UIBuilderContext& ioContext,
                                                   DUI::IParameterControllerGenerator* inGenerator)
{
    const int32_t count = DecimalAttribute(inElement, "nb-env", 0, inTitle);
    const std::vector<int32_t> ids = ListedIds(inElement, inTitle, ioContext);
    // One id is expected for the selector plus one per envelope, so "nb-env" of 4 needs 5 ids. The
    // max keeps a negative count from turning into a huge size_t.
    CheckCount("[Envelope Panel Manager]", static_cast<size_t>(std::max(count, 0)) + 1, ids.size());
    // The unique_ptr owns the manager while the panels are looked up, because both FindBelowRoot
    // and AddPanel can throw. In that case the destructor detaches it from the panels already
    // added.
    auto manager = std::make_unique<EnvelopePanelManager>(inTitle, inGenerator, ids, count);
    DUI::UIBuilderUtils::BuildExpandedChildren(
        inElement, ioContext, "panel",
        [&](XmlNode* inChild) { manager->AddPanel(FindBelowRoot(inChild, "name", ioContext, "[Env Panel Manager]")); },
        0);
    return manager.release();
}

EnvelopePanelManager::EnvelopePanelManager(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                                           const std::vector<int32_t>& inParamIds, int32_t inEnvelopeCount)
    : DUI::IViewControlled(inGenerator, inParamIds, nullptr),
      DUI::ISmartComponentListener(inTitle),
      mParamIds(inParamIds),
      mEnvelopeCount(inEnvelopeCount)
{
    NotifyAll(*this, inParamIds.size());
}

EnvelopePanelManager::~EnvelopePanelManager() { Unlisten(mPanels, this); }

// The order of the calls matters: a panel's place in the list is the parameter index that opens
// it. A fourth panel throws.
void EnvelopePanelManager::AddPanel(DUI::SmartComponent* inPanel)
{
    if (mPanels.size() >= 3)
        NTHROW("[Envelope Panel Manager] Trying to have more than 3 panels.");
    mPanels.push_back(inPanel);
    if (inPanel)
        inPanel->AddListener(this);
}

// A selector change and a change of the current envelope both end in ChooseFrom; for anything else
// the position is -1 and the panels keep their state.
void EnvelopePanelManager::UpdateViewFromModel(int32_t inParamId)
{
    const int64_t position = PanelSourcePosition(*this, mParamIds, inParamId, mCurrentEnvelope, "EnvelopePanelManager");
    if (position >= 0)
        ChooseFrom(static_cast<size_t>(position));
}

void EnvelopePanelManager::ChooseFrom(size_t inPosition)
{
    // An incomplete set of panels is left alone. Deleted panels still count here, since Forget
    // keeps their slots.
    if (mPanels.size() != 3)
        return;
    const int32_t panel = GetParameterController(mParamIds[inPosition])->GetDiscreteIndex();
    // Exactly the panel whose place equals the index opens: index 1 closes panels 0 and 2 and
    // opens panel 1. An index outside 0 to 2 closes all three.
    for (size_t j = 0; j < mPanels.size(); ++j)
        OpenOrClose(mPanels[j], static_cast<int32_t>(j) == panel);
    mShownPanel = panel;
}

void EnvelopePanelManager::onSmartComponentDeleted(DUI::SmartComponent* inComponent) { Forget(mPanels, inComponent); }

// Updating through the selector sets both the current envelope and the first visible panel.
// front() needs a non-empty list, which the count check in Create ensures.
void EnvelopePanelManager::InitAfterAllGUILoaded(DUI::UIBuilder*) { UpdateViewFromModel(mParamIds.front()); }

// ---- MsegPanelManager --------------------------------------------------------------------------

MsegPanelManager* MsegPanelManager::Create(XmlNode* inElement, const std::string& inTitle,
                                           DUI::UIBuilderContext& ioContext,
                                           DUI::IParameterControllerGenerator* inGenerator)
{
    const int32_t count = DecimalAttribute(inElement, "nb-envs", 0, inTitle);
    const std::vector<int32_t> ids = ListedIds(inElement, inTitle, ioContext);
    // The ids are laid out as for EnvelopePanelManager, with the selector first and then one id
    // per envelope.
    CheckCount("[Envelope Panel Manager]", static_cast<size_t>(std::max(count, 0)) + 1, ids.size());
    auto manager = std::make_unique<MsegPanelManager>(inTitle, inGenerator, ids, count);
    DUI::UIBuilderUtils::BuildExpandedChildren(
        inElement, ioContext, std::string(),
        [&](XmlNode* inChild) {
            // Panels and presets arrive through the same callback and are told apart by element
            // name; children with other names are ignored.
            const std::string name(inChild->name(), inChild->name_size());
            if (name == "panel")
                manager->AddPanel(FindBelowRoot(inChild, "name", ioContext, "[Mseg Panel Manager]"));
            else if (name == "presets")
                manager->AddPresets(FindBelowRoot(inChild, "name", ioContext, "[Mseg Panel Manager]"));
        },
        0);
    return manager.release();
}

MsegPanelManager::MsegPanelManager(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                                   const std::vector<int32_t>& inParamIds, int32_t inEnvelopeCount)
    : DUI::IViewControlled(inGenerator, inParamIds, nullptr),
      DUI::ISmartComponentListener(inTitle),
      mParamIds(inParamIds),
      mEnvelopeCount(inEnvelopeCount)
{
    NotifyAll(*this, inParamIds.size());
}

MsegPanelManager::~MsegPanelManager()
{
    Unlisten(mPanels, this);
    Unlisten(mPresets, this);
}

void MsegPanelManager::AddPanel(DUI::SmartComponent* inPanel)
{
    if (mPanels.size() >= 2)
        NTHROW("[Envelope Panel Manager] Trying to have more than 2 panels.");
    mPanels.push_back(inPanel);
    if (inPanel)
        inPanel->AddListener(this);
}

// Presets are optional companions of the panels: the one at index j opens and closes together with
// panel j. A third throws.
void MsegPanelManager::AddPresets(DUI::SmartComponent* inPresets)
{
    if (mPresets.size() >= 2)
        NTHROW("[Envelope Panel Manager] Trying to have more than 2 presets.");
    mPresets.push_back(inPresets);
    if (inPresets)
        inPresets->AddListener(this);
}

void MsegPanelManager::UpdateViewFromModel(int32_t inParamId)
{
    const int64_t position = PanelSourcePosition(*this, mParamIds, inParamId, mCurrentEnvelope, "MsegPanelManager");
    if (position >= 0)
        ChooseFrom(static_cast<size_t>(position));
}

// Needs exactly two panels, of which one is opened and the other closed.
void MsegPanelManager::ChooseFrom(size_t inPosition)
{
    if (mPanels.size() != 2)
        return;
    // The choice is made on the raw value: 0 picks the first panel, and anything above it, such as
    // 0.25, picks the second.
    const int32_t choice = GetParameterController(mParamIds[inPosition])->GetValue() > 0.0f ? 1 : 0;
    for (size_t j = 0; j < 2; ++j)
    {
        OpenOrClose(mPanels[j], static_cast<int32_t>(j) == choice);
        // There may be fewer presets than panels, so the index is tested before use.
        if (j < mPresets.size())
            OpenOrClose(mPresets[j], static_cast<int32_t>(j) == choice);
    }
}

// The callback does not tell which list held the component, so both are cleared of it.
void MsegPanelManager::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    Forget(mPanels, inComponent);
    Forget(mPresets, inComponent);
}

void MsegPanelManager::InitAfterAllGUILoaded(DUI::UIBuilder*) { UpdateViewFromModel(mParamIds.front()); }

// ---- EnvelopeTabbedGroup -----------------------------------------------------------------------

EnvelopeTabbedGroup* EnvelopeTabbedGroup::Create(XmlNode* inElement, const std::string& inTitle,
                                                 DUI::UIBuilderContext& ioContext,
                                                 DUI::IParameterControllerGenerator* inGenerator)
{
    // The group counts as synced unless the attribute says otherwise.
    bool synced = true;
    if (const XmlAttribute* attribute = inElement->first_attribute("synced-param"))
        synced = xml_tools::GetBoolAttribute(attribute, inTitle);
    const std::vector<int32_t> ids = ListedIds(inElement, inTitle, ioContext);
    // A synced group takes the selector followed by the sync parameter; an unsynced one takes the
    // selector alone.
    CheckCount("[Envelope tabbed group]", synced ? 2 : 1, ids.size());
    auto group = std::make_unique<EnvelopeTabbedGroup>(inTitle, inGenerator, ids, synced);
    DUI::UIBuilderUtils::BuildExpandedChildren(
        inElement, ioContext, "envelope",
        [&](XmlNode* inChild) {
            group->AddComponent(FindBelowRoot(inChild, "component", ioContext, "[EnvTabbedGroup]"));
        },
        0);
    // Every choice of the selector names a component: a short list would leave choices that open
    // nothing and close the shown page.
    size_t held = 0;
    // Counts the required slots that were filled, so components beyond the required number do not
    // affect the check.
    for (size_t i = 0; i < group->RequiredComponents(); ++i)
        held += i < group->mComponents.size() ? 1 : 0;
    if (held < group->RequiredComponents())
        NTHROW("[Envelope tabbed group] Wrong number of envelope components, expected : " +
               std::to_string(group->RequiredComponents()) + ", actual : " + std::to_string(held));
    return group.release();
}

EnvelopeTabbedGroup::EnvelopeTabbedGroup(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                                         const std::vector<int32_t>& inParamIds, bool inSyncedParam)
    : DUI::IViewControlled(inGenerator, inParamIds, nullptr),
      DUI::ISmartComponentListener(inTitle),
      mParamIds(inParamIds),
      mSyncedParam(inSyncedParam)
{
    NotifyAll(*this, inParamIds.size());
}

EnvelopeTabbedGroup::~EnvelopeTabbedGroup() { Unlisten(mComponents, this); }

// Only the first four components are kept and listened to. Further ones are dropped without an
// error, unlike in the panel managers, which throw.
void EnvelopeTabbedGroup::AddComponent(DUI::SmartComponent* inComponent)
{
    if (mComponents.size() >= 4)
        return;
    mComponents.push_back(inComponent);
    if (inComponent)
        inComponent->AddListener(this);
}

// An index past the end is ignored, so callers can address all possible pages without knowing how
// many were added.
void EnvelopeTabbedGroup::SetOpen(size_t inIndex, bool inOpen)
{
    if (inIndex < mComponents.size())
        OpenOrClose(mComponents[inIndex], inOpen);
}

void EnvelopeTabbedGroup::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId == mParamIds.front())
    {
        const int32_t item = GetParameterController(inParamId)->GetDiscreteIndex();
        // In a synced group the third choice has two components, 2 for unsynced and 3 for synced.
        // Selector item 2 therefore closes 0 and 1 and opens one of the pair: with mSynced true,
        // component 3 opens and the shown index becomes 3. Items above 2 change nothing.
        if (mSyncedParam && item >= 2)
        {
            if (item > 2)
                return;
            SetOpen(0, false);
            SetOpen(1, false);
            SetOpen(3, mSynced);
            SetOpen(2, !mSynced);
            mShownIndex = mSynced ? 3 : 2;
            return;
        }
        // A synced group must reach index 3 as well, so that leaving the third choice closes both
        // of its variants. Item 1 then opens component 1 and closes 0, 2 and 3.
        const size_t last = mSyncedParam ? 3 : 2;
        for (size_t j = 0; j <= last; ++j)
            SetOpen(j, static_cast<int32_t>(j) == item);
        mShownIndex = item;
        return;
    }
    if (mSyncedParam && mParamIds.size() > 1 && inParamId == mParamIds[1])
    {
        // The state is stored even while another page is shown, because the selector branch reads
        // it when the third choice is made later.
        mSynced = GetParameterController(inParamId)->GetValue() >= 0.5f;
        // Shown indices 2 and 3 both stand for the third choice, the only one that has to swap
        // components when the sync state flips.
        if (mShownIndex >= 2)
        {
            SetOpen(2, !mSynced);
            SetOpen(3, mSynced);
        }
    }
}

void EnvelopeTabbedGroup::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    Forget(mComponents, inComponent);
}

void EnvelopeTabbedGroup::InitAfterAllGUILoaded(DUI::UIBuilder*)
{
    // The sync parameter goes first so that mSynced is up to date when the selector picks between
    // components 2 and 3.
    if (mSyncedParam && mParamIds.size() > 1)
        UpdateViewFromModel(mParamIds[1]);
    UpdateViewFromModel(mParamIds.front());
}

// ---- UnisonPolyConstrainer ---------------------------------------------------------------------

UnisonPolyConstrainer* UnisonPolyConstrainer::Create(XmlNode* inElement, const std::string& inTitle,
                                                     DUI::UIBuilderContext& ioContext,
                                                     DUI::IParameterControllerGenerator* inGenerator)
{
    const std::vector<int32_t> ids = ListedIds(inElement, inTitle, ioContext);
    // The three ids are, in order, the mode, the unison voices and the polyphony.
    CheckCount("[Unison Poly Constrainer]", 3, ids.size());
    bool invert = false;
    if (const XmlAttribute* attribute = inElement->first_attribute("invert-poly-mode"))
        invert = xml_tools::GetBoolAttributeWithConstants(attribute, inTitle, ioContext.mNumericConstants);
    const int32_t maximum = DecimalAttribute(inElement, "max-unison-voices", 4, inTitle);
    // No voice at all would divide the budget by zero.
    if (maximum < 1)
        NTHROW("[Unison Poly Constrainer] " + inTitle + " : max-unison-voices must be at least 1, not " +
               std::to_string(maximum));
    return new UnisonPolyConstrainer(inTitle, inGenerator, ids, invert, maximum);
}

UnisonPolyConstrainer::UnisonPolyConstrainer(const std::string& inTitle,
                                             DUI::IParameterControllerGenerator* inGenerator,
                                             const std::vector<int32_t>& inParamIds, bool inInvertPolyMode,
                                             int32_t inMaxUnisonVoices)
    : DUI::ISmartComponentListener(inTitle),
      DUI::IViewControlled(inGenerator, inParamIds, nullptr),
      mParamIds(inParamIds),
      mInvertPolyMode(inInvertPolyMode),
      mMaxUnisonVoices(std::max(inMaxUnisonVoices, 1))
{
    // Repeats the count check of Create for objects constructed directly, since the updates index
    // positions 0 to 2 without testing them.
    if (mParamIds.size() != 3)
        NTHROW("[Unison Poly Constrainer] Wrong number of parameters, expected : 3, actual : " +
               std::to_string(mParamIds.size()));
    NotifyAll(*this, inParamIds.size());
    DUI::Signals::RegisterSignal("DisableItem", &mDisableItem);
}

// Translates the parameter's discrete item into a voice count through the table. An item outside
// the table is logged and gives -1, which the callers take as a reason to keep their previous
// count. The cast is there to call GetParameterController from a const method.
int32_t UnisonPolyConstrainer::VoicesOf(int32_t inParamId) const
{
    auto* self = const_cast<UnisonPolyConstrainer*>(this);
    const int32_t item = self->GetParameterController(inParamId)->GetDiscreteIndex();
    if (item < 0 || static_cast<size_t>(item) >= kVoiceCounts.size())
    {
        NLOG("gui", kLogError, "UnisonPolyConstrainer ", GetListenerName(), " : voice item ", item, " outside 0 to ",
             kVoiceCounts.size() - 1);
        return -1;
    }
    return kVoiceCounts[static_cast<size_t>(item)];
}

void UnisonPolyConstrainer::Write(int32_t inParamId, float inValue)
{
    // The constrainer's own correction of the user's choice: one gesture of its own.
    IParameterController* controller = GetParameterController(inParamId);
    controller->BeginEdit();
    SetParamValue(inParamId, inValue, false);
    controller->EndEdit();
}

// Keeps local copies of the mode and both counts, so that a change to one parameter can be judged
// against the last known state of the other two.
void UnisonPolyConstrainer::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId == mParamIds[0])
    {
        const float value = GetParameterController(inParamId)->GetValue();
        // The two polarities use different thresholds. A value of 1 means unison normally and not
        // when inverted; a value of 0 gives the opposite.
        mUnisonMode = mInvertPolyMode ? value < 0.5f : value > 0.0f;
        Apply();
    }
    else if (inParamId == mParamIds[1])
    {
        const int32_t voices = VoicesOf(inParamId);
        if (voices < 0)
            return;
        mUnisonVoices = voices;
        if (mUnisonVoices > mMaxUnisonVoices)
        {
            // The parameter's items follow the voice table: write the item of the largest count within the
            // limit (its last item would be 32 voices).
            size_t item = 0;
            // Relies on the table being in ascending order: the walk stops at the last entry that
            // does not exceed the limit, and stays at item 0 if the second entry is already too
            // large.
            while (item + 1 < kVoiceCounts.size() && kVoiceCounts[item + 1] <= mMaxUnisonVoices)
                ++item;
            // The count is stored before the write, so a notification caused by the write would
            // find it already corrected.
            mUnisonVoices = kVoiceCounts[item];
            // Dividing by 9 turns the item into the parameter's value: item 3 is written as about
            // 0.333 and item 9 as 1.
            Write(inParamId, static_cast<float>(item) / 9.0f);
        }
        // Outside unison mode the count is only remembered, ready for the moment the mode changes.
        if (mUnisonMode)
            Apply();
    }
    else if (inParamId == mParamIds[2])
    {
        const int32_t voices = VoicesOf(inParamId);
        if (voices < 0)
            return;
        mPolyphony = voices;
        // The limit worked out in Apply depends on the unison voices and not on the polyphony, so
        // a polyphony that fits the budget needs no new calculation.
        if (mUnisonMode && mUnisonVoices * mPolyphony > kMaxVoices)
            Apply();
    }
}

void UnisonPolyConstrainer::Apply()
{
    // The budget is shared among the unison voices and the fraction is dropped, so the product
    // cannot exceed it. A budget of 32 over 3 voices, for instance, would allow 10.
    const auto allowed = static_cast<int32_t>(static_cast<double>(kMaxVoices) / static_cast<double>(mUnisonVoices));
    // These starting values stand when the allowance reaches the table's last count: the last item
    // stays available and nothing gets disabled.
    size_t item = kVoiceCounts.size() - 1;
    int32_t limit = allowed;
    // Looks for the neighbouring counts that enclose the allowance and takes the lower one,
    // because the polyphony can only be set to a count in the table.
    for (size_t i = 0; i + 1 < kVoiceCounts.size(); ++i)
        if (kVoiceCounts[i] <= allowed && allowed < kVoiceCounts[i + 1])
        {
            item = i;
            limit = kVoiceCounts[i];
            break;
        }
    // Polyphony is only ever lowered here; a looser limit does not raise it again. As with the
    // unison count, the field is updated before the parameter is written.
    if (mPolyphony > limit)
    {
        mPolyphony = limit;
        Write(mParamIds[2], static_cast<float>(item) / 9.0f);
    }
    // Each item is signalled on every pass, with 1 above the limit and 0 up to it, so items
    // disabled under a tighter limit are released when it loosens.
    for (size_t j = 0; j < kVoiceCounts.size(); ++j)
        mDisableItem(static_cast<int>(j), j > item ? 1 : 0);
}

} // namespace Norvane::JuceNorvaneLib
