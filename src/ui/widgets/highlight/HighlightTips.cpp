/*
 * Lets controls carry a highlighted value region, the "tip", and shows, edits and removes these
 * regions. A HighlightContainer wraps one target control, reads its region and the on, edit and
 * hover parameters, and lights the target, a label and an edit button from them. A
 * HighlightOverlay is the cover that dims the rest of the window, leaving holes over the
 * containers that have a region; containers register with it as they are created, so it has to
 * exist before them. HighlightMenu is the button that writes the shared on, edit and hover
 * parameters. Its writes reach the containers through UpdateViewFromModel, not through direct
 * calls.
 */
#include "widgets/highlight/HighlightTips.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "StringTools.h"
#include "dialogs/MessagePopup.h"
#include "widgets/ControlUtils.h"
#include "widgets/sliders/Sliders.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;

namespace {

// Built at their first use, not at every load.
const std::vector<std::string>& MenuRoles()
{
    // Create checks the bindings by position in this list, and the same HighlightRole values are
    // used to look up roles here and in the containers, so the order matters as much as the names.
    static const std::vector<std::string> sRoles = {"highlight-on", "highlight-edit", "highlight-hover"};
    return sRoles;
}

const std::vector<std::string>& ContainerRoles()
{
    // Starts with the three names of MenuRoles() in the same order, so that on, edit and hover
    // keep the same position in both classes. The region is a container matter and comes last.
    static const std::vector<std::string> sRoles = {"highlight-on", "highlight-edit", "highlight-hover",
                                                    "highlighted-region"};
    return sRoles;
}
constexpr const char* kBulbImage = "bitmap/predefined/Bulb.svg";
// Position x and y, then width and height, used for those bounds of the edit button that the
// element leaves at -1.
constexpr int kDefaultEditBounds[4] = {8, 8, 20, 30};

XmlNode* StyleOf(XmlNode* inNode, const UIBuilderContext& inContext)
{
    // The result can be null when there is no style to use, so a caller that looks inside the
    // style has to test it first, as TipParams does.
    return UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                  inContext.mPredefinedStyles, inContext.mStringConstants);
}

// The tip parameters of an element: its own "multiple_params", else its predefined style's.
ParamListInfo TipParams(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    // The list comes whole from one source: an element with its own "multiple_params" takes
    // nothing from the style's list, and the two are not merged.
    XmlNode* source = inNode;
    if (!inNode->first_node("multiple_params"))
        if (XmlNode* style = StyleOf(inNode, ioContext); style && style->first_node("multiple_params"))
            source = style;
    ParamListInfo info(ParametersAttributes(source, inName, ioContext, "param"));
    // The binding needs a controller: one unbound entry when the element names no parameter.
    if (info.mGivenIds.empty())
        info.mGivenIds.push_back(-1);
    return info;
}

// One write of a value inside its own edit gesture.
void WriteInGesture(IParameterController* inController, float inValue, bool inNotify)
{
    inController->BeginEdit();
    inController->SetValue(inValue, inNotify);
    inController->EndEdit();
}

} // namespace

// ---- Overlay ----

HighlightOverlay::HighlightOverlay(const std::string& inName, std::vector<std::string> inIndicatorNames)
    : OpenGLRenderedSmartComponent(inName)
    , mIndicatorNames(std::move(inIndicatorNames))
{
    // Saves reallocations while containers register; it is not a limit, and a 301st container
    // still fits.
    mContainers.reserve(300);
    // The mouse goes through to the controls that can carry a tip and to the tips button (hitTest);
    // a click on the rest of the cover dismisses it.
    setInterceptsMouseClicks(true, false);
    // A click that dismisses the cover leaves the keyboard focus where it was.
    setMouseClickGrabsKeyboardFocus(false);
}

// The window's list of key listeners holds a plain pointer to the cover, so the cover has to leave
// that list before it goes.
HighlightOverlay::~HighlightOverlay()
{
    ListenToKeys(false);
}

// The callback runs at the start of Dismiss(), and the area of inKeepsClicks is left out of
// hitTest so that this component stays clickable under the cover. HighlightMenu passes itself for
// both purposes.
void HighlightOverlay::SetOnDismiss(std::function<void()> inDismiss, juce::Component* inKeepsClicks)
{
    mOnDismiss = std::move(inDismiss);
    mKeepsClicks = inKeepsClicks;
}

// Returning false hands the click to whatever lies below. The containers are tested here whether
// or not they have a region, because one without a region is painted over yet must still receive
// the click that creates its tip. Visible indicators need no test of their own, since
// GetUncoveredArea() already cuts them out.
bool HighlightOverlay::hitTest(int inX, int inY)
{
    const juce::Point<int> at(inX, inY);
    if (mKeepsClicks != nullptr && mKeepsClicks->isShowing() &&
        getLocalArea(mKeepsClicks.getComponent(), mKeepsClicks->getLocalBounds()).contains(at))
        return false;
    // Every control that can carry a tip keeps its clicks (its bulb makes or removes the tip).
    for (HighlightContainer* container : GetContainers())
        if (container->isShowing() && getLocalArea(container, container->getLocalBounds()).contains(at))
            return false;
    return isVisible() && GetUncoveredArea().containsPoint(at);
}

void HighlightOverlay::mouseDown(const juce::MouseEvent&)
{
    Guard("mouseDown", [this] { Dismiss(); });
}

bool HighlightOverlay::keyPressed(const juce::KeyPress& inKey, juce::Component*)
{
    // The mask drops the mouse button flags, so a held mouse button does not spoil the match,
    // while Shift, Ctrl or Alt with Escape does. A key that is refused here goes on to the other
    // listeners.
    const int mods = inKey.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    if (!isVisible() || inKey.getKeyCode() != juce::KeyPress::escapeKey || mods != 0)
        return false;
    Guard("keyPressed", [this] { Dismiss(); });
    return true;
}

void HighlightOverlay::Dismiss()
{
    // The callback goes first because it may close the cover itself by switching the button off.
    // Visibility is therefore tested afterwards, and Close runs here just when the cover is still
    // open.
    if (mOnDismiss)
        mOnDismiss();
    if (isVisible())
        Close(std::string());
}

// Escape reaches the window's key listeners after every control on its way had its chance.
void HighlightOverlay::ListenToKeys(bool inListen)
{
    // The old source is released before a new one is taken, so a second call with true cannot
    // register the cover twice, and a cover that has moved to another window follows it.
    if (mKeySource != nullptr)
        mKeySource->removeKeyListener(this);
    mKeySource = nullptr;
    if (!inListen)
        return;
    // A component without a parent is its own top-level component. In that case there is no window
    // to listen to, and the source stays null.
    mKeySource = getTopLevelComponent();
    if (mKeySource != nullptr && mKeySource != this)
        mKeySource->addKeyListener(this);
    else
        mKeySource = nullptr;
}

HighlightOverlay* HighlightOverlay::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    // Containers and the menu find the cover by this fixed name, so under another name they would
    // not find it.
    if (inName != kName)
        NTHROW(std::string("highlight_overlay") + ": must be named " + kName);
    const std::string leds = UIBuilderUtils::GetStringAttribute("leds", inNode, StyleOf(inNode, ioContext),
                                                                std::string(), ioContext.mStringConstants);
    // Empty pieces are skipped, so "A,,B" gives the two names A and B, and an absent "leds"
    // attribute gives no indicator at all. The names are resolved later, in InitAfterAllGUILoaded.
    std::vector<std::string> names;
    for (const std::string& name : SplitAt(leds, ','))
        if (!name.empty())
            names.push_back(name);
    return new HighlightOverlay(inName, std::move(names));
}

void HighlightOverlay::Register(HighlightContainer* inContainer)
{
    // Removing first keeps a container from being listed twice when it registers again.
    Unregister(inContainer);
    mContainers.emplace_back(inContainer);
}

void HighlightOverlay::Unregister(HighlightContainer* inContainer)
{
    mContainers.erase(std::remove_if(mContainers.begin(), mContainers.end(),
                                     [inContainer](const auto& inEntry) {
                                         // Entries whose container has already been destroyed are
                                         // swept out along with the one asked for.
                                         return inEntry == nullptr || inEntry.getComponent() == inContainer;
                                     }),
                      mContainers.end());
}

// Returns plain pointers to the containers alive at this moment. Use the list at once and do not
// keep it, as nothing in it notices a later deletion.
std::vector<HighlightContainer*> HighlightOverlay::GetContainers() const
{
    std::vector<HighlightContainer*> alive;
    for (const auto& entry : mContainers)
        if (entry != nullptr)
            alive.push_back(entry.getComponent());
    return alive;
}

// The indicators can sit anywhere in the tree, so they are looked up once the whole interface is
// there. Clearing the list first lets this run again without duplicates. A listed name that is not
// found throws, and so does any listed name when there is no root.
void HighlightOverlay::InitAfterAllGUILoaded(UIBuilder* inBuilder)
{
    OpenGLRenderedSmartComponent::InitAfterAllGUILoaded(inBuilder);
    SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    mIndicators.clear();
    for (const std::string& name : mIndicatorNames)
    {
        SmartComponent* indicator = root ? root->GetChildComponent(name, true) : nullptr;
        if (!indicator)
            NTHROW(std::string("highlight_overlay") + ": component " + name + " not found.");
        mIndicators.emplace_back(indicator);
    }
}

// Computes the part of the cover that is painted: the full bounds minus the containers that have a
// region and the visible indicators. For example, a cover of 100 by 100 with one such container of
// 20 by 20 inside it keeps 9600 of its 10000 pixels. PaintBackground and hitTest both use it, so
// the holes in the picture are also holes for the mouse.
juce::RectangleList<int> HighlightOverlay::GetUncoveredArea() const
{
    juce::RectangleList<int> area;
    if (getWidth() == 0 || getHeight() == 0)
        return area;
    area.add(getLocalBounds());
    for (HighlightContainer* container : GetContainers())
        if (container->isVisible() && container->isShowing() && container->ReadRegion().IsSet())
            area.subtract(getLocalArea(container, container->getLocalBounds()));
    for (const auto& indicator : mIndicators)
        if (indicator != nullptr && indicator->isVisible() && indicator->isShowing())
            area.subtract(getLocalArea(indicator.getComponent(), indicator->getLocalBounds()));
    return area;
}

void HighlightOverlay::PaintBackground(juce::Graphics& g)
{
    // The rectangles of a RectangleList do not overlap, so a translucent colour is laid down once
    // per pixel and shows no darker seams.
    g.setColour(mBgColour);
    for (const juce::Rectangle<int>& r : GetUncoveredArea())
        g.fillRect(r);
}

void HighlightOverlay::Open(const std::string& inName)
{

    // Raises the cover above its siblings for as long as it is open; Close takes this back and
    // stops the key listening that begins below.
    setAlwaysOnTop(true);
    OpenGLRenderedSmartComponent::Open(inName);
    ListenToKeys(true);
}

void HighlightOverlay::Close(const std::string& inName)
{
    ListenToKeys(false);
    setAlwaysOnTop(false);
    OpenGLRenderedSmartComponent::Close(inName);
}

// ---- Container ----

namespace {

// The edit button: its background follows its state in the container's colours.
class TipEditButton : public Button
{
public:
    using Button::Button;
    void SetColours(juce::Colour inOn, juce::Colour inOff)
    {
        mColourOn = inOn;
        mColourOff = inOff;
        repaint();
    }
    // The whole lamp takes the click (it has no image whose alpha would decide).
    bool hitTest(int inX, int inY) override { return juce::Component::hitTest(inX, inY); }
    void PaintBackground(juce::Graphics& g) override
    {
        // The image is optional: the container's constructor tries to load it and merely logs when
        // that fails, which leads to the drawn lamp below.
        if (HasImage("bg-image"))
        {
            Button::PaintBackground(g);
            return;
        }
        // Without the bulb image: a rounded lamp in the state's colour.
        g.setColour(GetToggleState() ? mColourOn : mColourOff);
        g.fillRoundedRectangle(getLocalBounds().toFloat().reduced(1.0f), 4.0f);
    }

private:
    juce::Colour mColourOn{0xffffff00u};
    juce::Colour mColourOff{0x80ffff00u};
};

} // namespace

// Watches the pointer while it is inside a container, through the desktop's mouse polling.
class HighlightContainerWatcher : public juce::MouseListener
{
public:
    explicit HighlightContainerWatcher(HighlightContainer& inContainer) : mContainer(inContainer) {}
    void mouseMove(const juce::MouseEvent& inEvent) override
    {
        // A global listener receives moves over other components too, so the position is taken in
        // screen coordinates and converted to the container's own.
        const juce::Point<int> local = mContainer.getLocalPoint(nullptr, inEvent.getScreenPosition());
        // This can only end the "inside" state, never begin it. SetMouseInside(false) takes this
        // watcher off the desktop's list during its own callback, so it must unregister the
        // watcher but not destroy it.
        if (!mContainer.getLocalBounds().contains(local))
            mContainer.SetMouseInside(false);
    }
    HighlightContainer& mContainer;
};

namespace {
// Number of containers now registered with the desktop. It has to change together with each
// mGlobalListener change, in SetMouseInside and in the destructor.
int gLiveGlobalListeners = 0;
} // namespace

int HighlightContainer::GetLiveGlobalListeners()
{
    return gLiveGlobalListeners;
}

HighlightContainer::HighlightContainer(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                       ParamListInfo&& inParams)
    : SmartComponent(inName)
    , IViewControlledWithParamList(inGenerator, this,
                                   ParamListInfo::CopyWithLeadingNames(inParams, ContainerRoles()))
{
    // The container owns the button until UpdateAfterChildrenLoading hands it over as a child.
    // mEditButton points to it before and after, so the other methods use that pointer.
    mOwnedEditButton = std::make_unique<TipEditButton>(inName + " Edit", true);
    mEditButton = mOwnedEditButton.get();
    if (!mEditButton->AddImage("bg-image", kBulbImage, false))
        NLOG("gui", kLogInfo, inName, ": no ", kBulbImage, ", the edit button draws a lamp");
    ApplyButtonColours();
    // Makes the removal available by name, so that a signal can clear this container's region.
    Slots::RegisterSlot("RemoveHighlight", std::function<void()>([this] { RemoveHighlight(); }));
}

HighlightContainer::~HighlightContainer()
{
    // Never leave the desktop with a listener that is gone.
    if (mGlobalListener)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener(mWatcher.get());
        --gLiveGlobalListeners;
    }
    // The cover and the listened components may be destroyed before the container, hence the null
    // tests. Those still alive must forget this listener now.
    if (mOverlay != nullptr)
        mOverlay->Unregister(this);
    for (auto& listened : mListened)
        if (listened != nullptr)
            listened->RemoveListener(this);
    mEditButton->RemoveListener(this);
}

HighlightContainer* HighlightContainer::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    XmlNode* style = StyleOf(inNode, ioContext);
    auto container = std::make_unique<HighlightContainer>(inName, ioContext.mGenerator, TipParams(inNode, inName, ioContext));
    // The default target is the container's own name with each " bg" cut out: "Cutoff bg" wraps
    // "Cutoff", and "Osc bg 2" wraps "Osc 2". The default label then adds " Text", as in "Cutoff
    // Text". The "comp" and "label" attributes override these.
    std::string target = inName;
    for (std::size_t at; (at = target.find(" bg")) != std::string::npos;)
        target.erase(at, 3);
    container->mTargetName =
        UIBuilderUtils::GetStringAttribute("comp", inNode, style, target, ioContext.mStringConstants);
    container->mLabelName = UIBuilderUtils::GetStringAttribute("label", inNode, style, container->mTargetName + " Text",
                                                               ioContext.mStringConstants);
    container->ReadHighlightAttributes(style, inNode, inName, ioContext);

    // The cover must already have been created at this point. It is looked for under its usual
    // name, then under a second one, and the container is refused when neither exists or the type
    // is wrong.
    SmartComponent* overlay = ioContext.FindComponent(HighlightOverlay::kName);
    if (!overlay)
        overlay = ioContext.FindComponent("SD Tips Overlay");
    if (!overlay)
        NTHROW(std::string("highlightcontainer") + ": can't find component \"" + HighlightOverlay::kName + "\"");
    auto* typed = dynamic_cast<HighlightOverlay*>(overlay);
    if (!typed)
        NTHROW(std::string("highlightcontainer") + ": component \"" + HighlightOverlay::kName +
               "\" doesn't have the right type.");
    typed->Register(container.get());
    container->mOverlay = typed;
    return container.release();
}

void HighlightContainer::ReadHighlightAttributes(XmlNode* inStyle, XmlNode* inNode, const std::string& inName,
                                                 UIBuilderContext& ioContext)
{
    mHighlightColour =
        NColour::GetColourAttribute("highlight-color", inNode, inStyle, mHighlightColour, ioContext);
    ApplyButtonColours();
    // Turns a word into its position in the list: "border" gives 1, and an absent attribute gives
    // 0, the first choice. The order of the words must therefore match the method constants that
    // the results are compared with. An unknown word throws.
    const auto method = [&](const char* inAttribute, std::initializer_list<const char*> inValues) {
        const std::string text =
            UIBuilderUtils::GetStringAttribute(inAttribute, inNode, inStyle, std::string(), ioContext.mStringConstants);
        if (text.empty())
            return 0;
        int index = 0;
        for (const char* value : inValues)
        {
            if (text == value)
                return index;
            ++index;
        }
        NTHROW(inName + ": highlight-method unknown: " + text);
    };
    mMethod = method("highlight-method", {"knob", "border", "none"});
    mLabelMethod = method("label-highlight-method", {"text-colour", "toggle", "open-close"});
    mHoverOnly = UIBuilderUtils::GetBoolAttribute("hover-only", inNode, inStyle, false, ioContext);
    // A bound of -1 counts as not given, and UpdateAfterChildrenLoading replaces it on its own,
    // without touching the other three.
    const char* names[4] = {"enable-x", "enable-y", "enable-w", "enable-h"};
    for (int i = 0; i < 4; ++i)
        mEditButtonBounds[i] = UIBuilderUtils::GetIntAttributeBounded(names[i], inNode, inStyle, int32_t{-1}, ioContext);
}

void HighlightContainer::ApplyButtonColours()
{
    // The off colour is the highlight colour at half its alpha, rounded: 255 gives 127.5 and so
    // 128.
    const int halfAlpha = std::min(255, static_cast<int>(std::lround(mHighlightColour.getAlpha() * 0.5)));
    if (auto* button = dynamic_cast<TipEditButton*>(mEditButton))
        button->SetColours(mHighlightColour, mHighlightColour.withAlpha(static_cast<juce::uint8>(halfAlpha)));
}

void HighlightContainer::UpdateAfterChildrenLoading()
{
    SmartComponent::UpdateAfterChildrenLoading();
    mOwnBorderColour = mBorderColour;
    // The target has to be a descendant of this container, which is why the search waits until the
    // children are loaded. Unlike the label, it is mandatory.
    SmartComponent* target = GetChildComponent(mTargetName, true);
    if (!target)
        NTHROW("HighlightContainer: can't find component '" + mTargetName + "'");
    mTarget = target;
    if (mMethod == kMethodKnob)
    {
        // With the knob method the slider itself owns the highlight. The container's region entry
        // is then pointed at the parameter the slider reports, so that both read and write the
        // same region.
        mHighlightable = FindSliderFeature<Highlightable>(target);
        if (!mHighlightable)
            NTHROW("HighlightContainer: comp '" + mTargetName + "' is not highlightable.");
        const uint64_t controller = GetRoleControllerIndex(kHighlightedRegion);
        if (controller != kNoController)
            SetParamIdForIndexAndUpdate(static_cast<int32_t>(controller), mHighlightable->GetHighlightParamId());
    }
    else if (mMethod == kMethodBorder)
    {
        // The colour saved here is what UpdateHighlightDisplay puts back when the tip is not lit,
        // so it must be read before the first display update.
        if (target->mBorder)
            mSavedTargetBorderColour = target->mBorderColour;
        else
        {
            // Two pixels: as a fraction of the width when the target's border resizes with it (a
            // width not known yet converts the pixels when it comes).
            target->mBorder = true;
            const int width = target->GetDrawingWidth();
            // With a drawing width of 200 and an mRelW of 0.5, the fraction is 2 / (200 * 0.5) =
            // 0.02. The tests on width and mRelW also keep the division away from zero.
            target->mBorderThickness = target->mBorderResize && width != 0 && target->mRelW > 0.0f
                                           ? 2.0f / (static_cast<float>(width) * target->mRelW)
                                           : 2.0f;
            // Fully transparent, so the border added here stays invisible until the highlight
            // colour replaces it, and disappears again when the saved colour returns.
            target->mBorderColour = juce::Colour(0x00ffffffu);
            mSavedTargetBorderColour = juce::Colour(0x00ffffffu);
        }
    }
    // Each bound falls back separately: with just "enable-x" set to 4, the button gets 4, 8, 20,
    // 30.
    int bounds[4];
    for (int i = 0; i < 4; ++i)
        bounds[i] = mEditButtonBounds[i] == -1 ? kDefaultEditBounds[i] : mEditButtonBounds[i];
    mEditButton->setBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    ApplyButtonColours();
    mEditButton->setVisible(false);
    // Ownership goes to the child list here, and mOwnedEditButton is empty from then on, which
    // also prevents a second registration.
    if (mOwnedEditButton)
        RegisterChild(mOwnedEditButton.release());
    UpdateChildRelativeBounds(mEditButton, bounds[0], bounds[1], bounds[2], bounds[3]);
    // The button is subscribed here and skipped by ListenTo; otherwise a single click would be
    // reported twice and handled twice.
    mEditButton->AddListener(this);
    ListenTo(this, true);
    UpdateEditButton();
}

void HighlightContainer::ListenTo(juce::Component* inComponent, bool inListen)
{
    // Goes through the whole tree, including plain JUCE components, because a SmartComponent may
    // sit below one. Nested controls receive the mouse instead of the container, so their events
    // are needed to know that the pointer is still inside. The components are remembered so that
    // the destructor can unsubscribe.
    for (juce::Component* child : inComponent->getChildren())
    {
        if (child == mEditButton)
            continue;
        if (auto* smart = dynamic_cast<SmartComponent*>(child))
        {
            if (inListen)
            {
                smart->AddListener(this);
                mListened.emplace_back(smart);
            }
        }
        ListenTo(child, inListen);
    }
}

void HighlightContainer::InitAfterAllGUILoaded(UIBuilder* inBuilder)
{
    SmartComponent::InitAfterAllGUILoaded(inBuilder);
    if (mLabelName.empty() || !inBuilder || !inBuilder->GetRootComponent())
        return;
    // The label can be anywhere in the interface and is optional: when it is not found, the
    // container works without one.
    mLabel = inBuilder->GetRootComponent()->GetChildComponent(mLabelName, true);
    if (mLabel == nullptr)
        return;
    // Must be saved before UpdateHighlightDisplay, which may overwrite the label's colour and uses
    // the saved one both for blending and for restoring.
    mSavedLabelColour = mLabel->mTextColour;
    UpdateHighlightDisplay();
}

float HighlightContainer::RoleValue(HighlightRole inRole)
{
    const int32_t id = GetRoleParamId(inRole);
    // An unbound role reads as 0, which the callers take as "off".
    return id == -1 ? 0.0f : GetParameterController(id)->GetValue();
}

HighlightRegion HighlightContainer::ReadRegion()
{
    const int32_t id = GetRoleParamId(kHighlightedRegion);
    // Without a region parameter the result is a default region, the same value that
    // RemoveHighlight writes.
    if (id == -1)
        return {};
    const ParamDataView data = GetParameterController(id)->GetData();
    return HighlightRegion::FromData(data.mData, data.mSize);
}

bool HighlightContainer::IsHighlightActive()
{
    const bool hover = RoleValue(kHighlightHover) > 0.5f;
    // A hover-only container ignores the "on" parameter unless tips are being edited. With on = 1,
    // edit = 0 and hover = 0 it is inactive; setting edit to 1 makes it active, so that its tip
    // can be reached for editing.
    if (mHoverOnly && !(RoleValue(kHighlightEdit) > 0.5f))
        return hover;
    return RoleValue(kHighlightOn) > 0.5f || hover;
}

bool HighlightContainer::IsLit()
{
    return IsHighlightActive() && ReadRegion().IsSet();
}

void HighlightContainer::WriteRegion(HighlightRegion inRegion)
{
    const int32_t id = GetRoleParamId(kHighlightedRegion);
    if (id == -1)
        return;
    // The region is stored as two floats in a row, minimum then maximum, 8 bytes in all.
    // HighlightRegion::FromData decodes this block in ReadRegion, so the two must agree on the
    // layout.
    const float bounds[2] = {inRegion.mMin, inRegion.mMax};
    IParameterController* controller = GetParameterController(id);
    controller->BeginEdit();
    controller->SetData({bounds, sizeof(bounds)}, true);
    controller->EndEdit();
    repaint();
}

void HighlightContainer::RemoveHighlight()
{
    WriteRegion({});
}

void HighlightContainer::UpdateBackground()
{
    // The dark background belongs to the hover preview; tips that are merely switched on leave the
    // container transparent.
    if (RoleValue(kHighlightHover) > 0.0f && ReadRegion().IsSet())
    {
        mBgColour = juce::Colour(0x90000000u);
        mCornerFlags = 0;
    }
    else
    {
        mBgColour = juce::Colour(0x00000000u);
        mCornerFlags = 15;
    }
    repaint();
}

void HighlightContainer::UpdateEditButton()
{
    // While editing, a control that has a tip shows its button all the time, and one without a tip
    // shows it just while the pointer is inside, as an offer to create one.
    const bool visible = IsHighlightActive() && RoleValue(kHighlightEdit) > 0.5f && (ReadRegion().IsSet() || mMouseInside);
    mEditButton->setVisible(visible);
    repaint();
}

void HighlightContainer::SetMouseInside(bool inInside)
{
    if (inInside == mMouseInside)
        return;
    mMouseInside = inInside;
    // The watcher is made at the first change of state and then kept, so that it can be
    // unregistered from inside its own callback.
    if (!mWatcher)
        mWatcher = std::make_unique<HighlightContainerWatcher>(*this);
    HighlightContainerWatcher* watcher = mWatcher.get();
    // mGlobalListener is kept apart from mMouseInside because UpdateViewFromModel clears the
    // latter without touching the desktop registration. Testing both prevents adding the listener
    // twice or removing it when it is not there.
    if (inInside && !mGlobalListener)
    {
        juce::Desktop::getInstance().addGlobalMouseListener(watcher);
        mGlobalListener = true;
        ++gLiveGlobalListeners;
    }
    else if (!inInside && mGlobalListener)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener(watcher);
        mGlobalListener = false;
        --gLiveGlobalListeners;
    }
    UpdateEditButton();
}

bool HighlightContainer::IsWithin(const juce::MouseEvent& inEvent, int inInset) const
{
    // The event may come from a nested control, so its position is converted first. With a width
    // of 100, an inset of 0 accepts x from 0 to 99 and an inset of 1 accepts 1 to 98.
    const juce::Point<int> p = getLocalPoint(inEvent.eventComponent, inEvent.getPosition());
    return p.x >= inInset && p.x < getWidth() - inInset && p.y >= inInset && p.y < getHeight() - inInset;
}

void HighlightContainer::mouseEnter(const juce::MouseEvent& inEvent)
{
    Guard("mouseEnter", [&] {
        if (inEvent.eventComponent != this)
            return;
        SmartComponent::mouseEnter(inEvent);
        // A first entry turns the state on wherever the event lies; when the state is already on,
        // a position outside the bounds turns it off.
        SetMouseInside(!(mMouseInside && !IsWithin(inEvent, 0)));
    });
}

void HighlightContainer::mouseExit(const juce::MouseEvent& inEvent)
{
    Guard("mouseExit", [&] {
        if (inEvent.eventComponent != this)
            return;
        SmartComponent::mouseExit(inEvent);
        // Moving from the container onto one of its children is also an exit, so the position
        // decides. A pointer already counted as inside may use the full bounds, while one that is
        // not must be at least a pixel from the edge: an exit at x = 0 keeps the first inside and
        // the second outside.
        SetMouseInside(mMouseInside ? IsWithin(inEvent, 0) : IsWithin(inEvent, 1));
    });
}

void HighlightContainer::onSmartComponentMouseEnter(SmartComponent* inComponent, const juce::MouseEvent&)
{
    // The container listens to the edit button for its clicks, so the button's enter and exit
    // events arrive here as well and are left out.
    if (inComponent != mEditButton)
        SetMouseInside(true);
}

void HighlightContainer::onSmartComponentMouseExit(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    // The inset of 1 makes an exit on the outermost pixel count as leaving, which matters for a
    // child that reaches the container's edge.
    if (inComponent != mEditButton)
        SetMouseInside(IsWithin(inEvent, 1));
}

void HighlightContainer::onSmartComponentDeleted(SmartComponent* inComponent)
{
    // mHighlightable was obtained from the target and is a plain pointer, so it must not be used
    // once the target goes; the click handler tests it.
    if (inComponent == mTarget.getComponent())
        mHighlightable = nullptr;
}

void HighlightContainer::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (inComponent != mEditButton)
        return;
    // The button's toggle state is taken as the wanted result: on creates a tip, off clears it.
    // With the knob method the slider chooses its own default region; with the others the region
    // starts as the full range from 0 to 1.
    if (mEditButton->GetToggleState())
    {
        if (mMethod == kMethodKnob)
        {
            if (mHighlightable)
                mHighlightable->AddDefaultHighlight();
        }
        else
            WriteRegion({0.0f, 1.0f});
    }
    else
        WriteRegion({});
    repaint();
}

void HighlightContainer::UpdateHighlightDisplay()
{
    const bool lit = IsLit();
    // Just the border method changes the target here. The label below follows the tip with all
    // three methods, "none" included.
    if (mMethod == kMethodBorder && mTarget != nullptr)
    {
        mTarget->mBorderColour = lit ? mHighlightColour : mSavedTargetBorderColour;
        mTarget->repaint();
    }
    if (mLabel == nullptr)
        return;
    // Four parts highlight colour to one part of the label's own colour, always computed from the
    // saved colour so that repeated updates do not drift.
    const juce::Colour litColour = mHighlightColour.interpolatedWith(mSavedLabelColour, 0.2f);
    // Null when the label is not a Button, in which case the toggle method has nothing to switch.
    auto* button = dynamic_cast<Button*>(mLabel.getComponent());
    switch (mLabelMethod)
    {
    case kLabelTextColour: mLabel->SetTextColour(lit ? litColour : mSavedLabelColour); break;
    case kLabelToggle:
        if (button)
            button->SetToggleState(lit);
        break;
    case kLabelOpenClose: mLabel->OpenOrClose(lit ? 1 : 0); break;
    default: break;
    }
    mLabel->repaint();
}

void HighlightContainer::UpdateHasHighlight()
{
    // Having a region is not enough: tips must be under active editing or in hover preview. Tips
    // that are simply shown give 0.
    const bool value = ((IsHighlightActive() && RoleValue(kHighlightEdit) > 0.5f) || RoleValue(kHighlightHover) != 0.0f) &&
                       ReadRegion().IsSet();
    // The signal fires on a change and not on every update. The state is recorded even when no
    // signal exists yet.
    if (value == mHasHighlight)
        return;
    mHasHighlight = value;
    if (mHasHighlightSignal)
        (*mHasHighlightSignal)(value ? 1 : 0);
}

bool HighlightContainer::CreateSignalOnDemand(const std::string& inName)
{
    // This signal is built when something asks for it by name, so mHasHighlightSignal can be null
    // and is tested before it is fired.
    if (inName == "HasHighlight")
        return CreateBuiltInSignal(mHasHighlightSignal, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

void HighlightContainer::UpdateViewFromModel(int32_t inParamId)
{
    Guard("UpdateViewFromModel", [&] {
        const auto is = [&](HighlightRole inRole) {
            const int32_t id = GetRoleParamId(inRole);
            // The test for -1 keeps an unbound role from matching an update that itself carries
            // -1.
            return id != -1 && id == inParamId;
        };
        if (is(kHighlightedRegion))
        {
            UpdateBackground();
            UpdateEditButton();
            // The region can change without a click on the button, for instance through the
            // RemoveHighlight slot, so the toggle state is set again from the stored region.
            mEditButton->Button::SetToggleState(ReadRegion().IsSet());
            UpdateHighlightDisplay();
            UpdateHasHighlight();
            return;
        }
        const bool onOrHover = is(kHighlightOn) || is(kHighlightHover);
        if (!onOrHover && !is(kHighlightEdit))
            return;
        // A change of mode forgets the pointer, so the button of a control without a tip stays
        // hidden until the pointer enters again. This has to come before UpdateEditButton, which
        // reads the flag.
        mMouseInside = false;
        UpdateBackground();
        UpdateEditButton();
        // The edit parameter affects whether a tip is lit just in hover-only containers, so for
        // the others a change of edit alone needs no new colours.
        if (onOrHover || mHoverOnly)
            UpdateHighlightDisplay();
        UpdateHasHighlight();
    });
}

// ---- Menu ----

HighlightMenu::HighlightMenu(const std::string& inName, IParameterControllerGenerator* inGenerator,
                             ParamListInfo&& inParams, std::string inTargetName)
    : Button(inName, true)
    , IViewControlledWithParamList(inGenerator, this, ParamListInfo::CopyWithLeadingNames(inParams, MenuRoles()))
    , mTargetName(std::move(inTargetName))
{
    // Fired when the user confirms "Remove All"; the menu itself does not touch the regions.
    Signals::RegisterSignal("RemoveAll", &mRemoveAllSignal);
}

HighlightMenu::~HighlightMenu()
{
    if (mTarget != nullptr)
        mTarget->RemoveListener(this);
}

HighlightMenu* HighlightMenu::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    const ButtonToggleAttributes toggle = Button::GetToggleAttribute(inNode, ioContext);
    XmlNode* style = StyleOf(inNode, ioContext);
    ParamListInfo params = TipParams(inNode, inName, ioContext);
    const std::string target =
        UIBuilderUtils::GetRequiredStringAttribute("button", inNode, style, ioContext.mStringConstants, inName);
    auto menu = std::make_unique<HighlightMenu>(inName, ioContext.mGenerator, std::move(params), target);
    // The check covers all three of the menu's roles, whereas a container accepts unbound roles
    // and reads them as 0.
    for (std::size_t role = 0; role < MenuRoles().size(); ++role)
        menu->CheckRequiredParam(inName, role);
    menu->SetToggleAttributes(toggle);
    return menu.release();
}

void HighlightMenu::InitAfterAllGUILoaded(UIBuilder* inBuilder)
{
    Button::InitAfterAllGUILoaded(inBuilder);
    SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    if (root)
        if (SmartComponent* target = root->GetChildComponent(mTargetName, true))
        {
            // The button is optional: without it the menu still works, but there is no hover
            // preview.
            mTarget = target;
            target->AddListener(this);
        }
    mMessagePopup = MessagePopup::FindMandatory(inBuilder);
    if (root)
        if (auto* overlay = dynamic_cast<HighlightOverlay*>(root->GetChildComponent(HighlightOverlay::kName, true)))
        {
            // The cover keeps this callback and may outlive the menu, so the callback holds a safe
            // pointer and does nothing once the menu is gone.
            juce::Component::SafePointer<HighlightMenu> self(this);
            // Passing the menu as the second argument leaves a hole for its clicks, so the tips
            // menu can be opened while the cover is up.
            overlay->SetOnDismiss(
                [self] {
                    if (self != nullptr)
                        self->HideTips();
                },
                this);
        }
}

void HighlightMenu::HideTips()
{
    // Editing is switched off as well, and each parameter is written just when it is on, so no
    // empty edit gesture is made.
    if (RoleValue(kHighlightEdit) > 0.5f)
        WriteRole(kHighlightEdit, 0.0f);
    if (RoleValue(kHighlightOn) > 0.5f)
        WriteRole(kHighlightOn, 0.0f);
    // The writes do not come back to the writer; the button's ToggleOff closes the cover.
    Button::SetToggleState(false);
}

float HighlightMenu::RoleValue(HighlightRole inRole)
{
    const int32_t id = GetRoleParamId(inRole);
    return id == -1 ? 0.0f : GetParameterController(id)->GetValue();
}

void HighlightMenu::WriteRole(HighlightRole inRole, float inValue)
{
    const int32_t id = GetRoleParamId(inRole);
    // The false means that this component is not told of its own write, so callers have to refresh
    // the button themselves, as HideTips and HandleMenuResult do.
    if (id != -1)
        WriteInGesture(GetParameterController(id), inValue, false);
}

void HighlightMenu::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId == GetRoleParamId(kHighlightOn))
        Button::SetToggleState(RoleValue(kHighlightOn) > 0.5f);
}

// After a click, the preview follows the "on" parameter if the pointer is still over the button:
// with on = 1 hover becomes 1, with on = 0 it becomes 0.
void HighlightMenu::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    // The menu's window can take the pointer before the release: the button has had its exit and
    // the hover preview must not come back on after it.
    if (inComponent == mTarget.getComponent() && inComponent != nullptr)
        WriteRole(kHighlightHover, inComponent->isMouseOver(true) ? RoleValue(kHighlightOn) : 0.0f);
}

void HighlightMenu::onSmartComponentMouseEnter(SmartComponent* inComponent, const juce::MouseEvent&)
{
    // The hover parameter is shared with the containers, so this single write previews all the
    // tips bound to it. The null test matters because a missing target would otherwise equal a
    // null argument.
    if (inComponent == mTarget.getComponent() && inComponent != nullptr)
        WriteRole(kHighlightHover, 1.0f);
}

void HighlightMenu::onSmartComponentMouseExit(SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (inComponent == mTarget.getComponent() && inComponent != nullptr)
        WriteRole(kHighlightHover, 0.0f);
}

void HighlightMenu::onSmartComponentDeleted(SmartComponent* inComponent)
{
    if (inComponent == mTarget.getComponent())
        mTarget = nullptr;
}

juce::PopupMenu HighlightMenu::BuildTipsMenu()
{
    // The ticks are read each time the menu is built, so they show the current parameters. The
    // header is a disabled item and serves as a title.
    const bool on = RoleValue(kHighlightOn) > 0.5f;
    const bool edit = RoleValue(kHighlightEdit) > 0.5f;
    juce::PopupMenu menu;
    juce::PopupMenu::Item header("Sound Design Tips");
    header.setID(kHeader).setEnabled(false);
    menu.addItem(header);
    menu.addItem(kShowTips, "Show Tips", true, on);
    menu.addItem(kEditTips, "(Advanced) Edit Tips", true, edit);
    menu.addSeparator();
    menu.addItem(kRemoveAll, "Remove All");
    return menu;
}

void HighlightMenu::HandleMenuResult(int inResult)
{
    const bool on = RoleValue(kHighlightOn) > 0.5f;
    const bool edit = RoleValue(kHighlightEdit) > 0.5f;
    // JUCE reports 0 when the menu is dismissed without a choice. That falls to the default case,
    // but the steps after the switch still run and bring hover and the button back in line.
    switch (inResult)
    {
    case kShowTips: WriteRole(kHighlightOn, on ? 0.0f : 1.0f); break;
    case kEditTips:
        if (edit)
            WriteRole(kHighlightEdit, 0.0f);
        else
        {
            // Editing always shows the tips.
            WriteRole(kHighlightEdit, 1.0f);
            WriteRole(kHighlightOn, 1.0f);
        }
        break;
    case kRemoveAll:
    {
        if (mMessagePopup == nullptr)
            break;
        const std::string message = "Are you sure you want to remove all Sound Design Tips from this preset ?";
        mMessagePopup->Reset();
        mMessagePopup->SetTitle("Remove Tips");
        mMessagePopup->SetMessage(message);
        mMessagePopup->ResizeToMessage(message);
        // The answer arrives after this method has returned, perhaps after the menu is gone, so
        // the button action checks the safe pointer before firing the signal.
        juce::Component::SafePointer<HighlightMenu> self(this);
        mMessagePopup->SetButton(
            0, "Ok",
            [self] {
                if (self != nullptr)
                    self->mRemoveAllSignal();
                return true;
            },
            true);
        mMessagePopup->SetButton(1, "Cancel", [] { return true; }, true);
        mMessagePopup->Open(std::string());
        break;
    }
    default: break;
    }
    // The pointer is on the menu, not on the button: no hover preview outlives the menu.
    if (mTarget != nullptr && !mTarget->isMouseOver(true) && RoleValue(kHighlightHover) != 0.0f)
        WriteRole(kHighlightHover, 0.0f);
    // The writes do not come back to the writer: the button shows the tips' state itself.
    Button::SetToggleState(RoleValue(kHighlightOn) > 0.5f);
}

void HighlightMenu::ShowTipsMenu()
{
    juce::Component::SafePointer<HighlightMenu> self(this);
    BuildTipsMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [self](int inResult) {
        if (self == nullptr)
            return;
        // The menu calls back later from the message loop, when the Guard around ShowTipsMenu has
        // already ended, so exceptions have to be caught here.
        try
        {
            self->HandleMenuResult(inResult);
        }
        catch (const std::exception& e)
        {
            NLOG("gui", kLogError, "HighlightMenu: ", e.what());
        }
    });
}

void HighlightMenu::mouseDown(const juce::MouseEvent& inEvent)
{
    // The menu opens on the press, not on the release, after the base class has handled the press.
    Button::mouseDown(inEvent);
    Guard("mouseDown", [&] { ShowTipsMenu(); });
}

void HighlightMenu::mouseUp(const juce::MouseEvent& inEvent)
{
    // The base class goes first because it may flip the toggle state, which the next step then
    // overwrites.
    Button::mouseUp(inEvent);
    // A click opens the menu; the button keeps showing whether the tips are shown.
    Guard("mouseUp", [&] { Button::SetToggleState(RoleValue(kHighlightOn) > 0.5f); });
}

} // namespace Norvane::JuceNorvaneLib
