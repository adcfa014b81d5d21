/*
 * Acts as a drag target around a playlist view and keeps the button that opens the panel in step
 * with the drag. UpdateAfterChildrenLoading finds and stores both. A drag then runs from
 * DragStartedFromResultList, which records the button's state in mButtonWasOn, through the item
 * callbacks, which switch the button on and hand converted positions to the view, to
 * DragEndedFromResultList. That one posts a message, and handleMessage uses the recorded state to
 * decide whether to switch the button off. Slot and drag callbacks run inside Guarded, so an
 * exception is logged and does not reach their caller.
 */
#include "widgets/playlists/PlaylistWorkflowEnhancer.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "widgets/Button.h"
#include "widgets/PlaylistComponent.h"

namespace Norvane::JuceNorvaneLib {

namespace {

constexpr const char* kLocation = "Norvane::JuceNorvaneLib::PlaylistWorkflowEnhancer::UpdateAfterChildrenLoading";

// Runs inWork at once and swallows whatever it throws after logging it under the callback's name.
// Work that throws halfway keeps the changes it had made so far, and a result it was to set keeps
// its earlier value.
template <typename Work>
void Guarded(const char* inCallback, Work&& inWork)
{
    try
    {
        inWork();
    }
    catch (const std::exception& exception)
    {
        NLOG("gui", kLogError, "PlaylistWorkflowEnhancer ", inCallback, " failed: ", exception.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "PlaylistWorkflowEnhancer ", inCallback, " failed");
    }
}

} // namespace

PlaylistWorkflowEnhancer::PlaylistWorkflowEnhancer(const std::string& inName, std::string inButtonName)
    : SmartComponent(inName), ISmartComponentListener(inName), mButtonName(std::move(inButtonName))
{
    // The signal carries an int, so the slot must accept one to match, though the value is not
    // used.
    RegisterSlot("DragStartedFromRL", std::function<void(int)>([this](int) {
                     Guarded("DragStartedFromRL", [this] { DragStartedFromResultList(); });
                 }));
    RegisterSlot("DragEndedFromRL", std::function<void()>([this] {
                     Guarded("DragEndedFromRL", [this] { DragEndedFromResultList(); });
                 }));
}

PlaylistWorkflowEnhancer::~PlaylistWorkflowEnhancer()
{
    // Null when the button was deleted first, see onSmartComponentDeleted.
    if (mOpenButton)
        mOpenButton->RemoveListener(this);
}

namespace {

// The playlist view among the components below inParent, wherever they hold it.
PlaylistComponent* FindPlaylistView(juce::Component& inParent)
{
    for (juce::Component* child : inParent.getChildren())
    {
        // Both the type and the name must match, and a child is tested before its own children, so
        // the first match in depth-first order wins.
        if (auto* view = dynamic_cast<PlaylistComponent*>(child);
            view && view->getName() == PlaylistWorkflowEnhancer::kPlaylistViewName)
            return view;
        if (PlaylistComponent* found = FindPlaylistView(*child))
            return found;
    }
    return nullptr;
}

} // namespace

PlaylistWorkflowEnhancer* PlaylistWorkflowEnhancer::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                           DeclarativeUI::UIBuilderContext& ioContext)
{
    const auto* style = DeclarativeUI::UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    std::string button = DeclarativeUI::UIBuilderUtils::GetRequiredStringAttribute("button-name", inNode, style,
                                                                                   ioContext.mStringConstants, inName);
    return new PlaylistWorkflowEnhancer(inName, std::move(button));
}

void PlaylistWorkflowEnhancer::UpdateAfterChildrenLoading()
{
    // The container lets clicks in its empty areas through, while its children still get theirs; a
    // drag changes this for as long as it lasts.
    setInterceptsMouseClicks(false, true);
    mOpenButton = dynamic_cast<Button*>(GetChildComponent(mButtonName, true));
    if (!mOpenButton)
        throw CException("[PlaylistWorkflowEnhancer] cannot find open button " + mButtonName, kLocation, 46);
    mOpenButton->AddListener(this);
    mPlaylistComponent = dynamic_cast<PlaylistComponent*>(GetChildComponent(kPlaylistViewName, true));
    if (!mPlaylistComponent)
        mPlaylistComponent = FindPlaylistView(*this); // e.g. inside a scroll area, which holds it apart
    if (!mPlaylistComponent)
        throw CException("[PlaylistWorkflowEnhancer] could not find PlaylistComponent child named Playlists Filter",
                         kLocation, 53);
}

// Forgets the button when it is destroyed before the enhancer; otherwise SwitchButton and the
// destructor would use a dangling pointer.
void PlaylistWorkflowEnhancer::onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent)
{
    if (inComponent == mOpenButton)
        mOpenButton = nullptr;
}

void PlaylistWorkflowEnhancer::DragStartedFromResultList()
{
    // The whole area takes the drag while it lasts.
    setInterceptsMouseClicks(true, true);
    // Must be read before itemDragEnter switches the button on, or the panel would count as open
    // beforehand and stay open afterwards. A missing button counts as off.
    mButtonWasOn = mOpenButton && mOpenButton->GetToggleState();
    ScrollIntoView();
}

void PlaylistWorkflowEnhancer::ScrollIntoView()
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    juce::Component* content = viewport ? viewport->getViewedComponent() : nullptr;
    if (!content)
        return;
    // Both the area and the view position are now in the content's coordinates, so they can be
    // compared directly.
    const juce::Rectangle<int> area = content->getLocalArea(this, getLocalBounds());
    juce::Point<int> position = viewport->getViewPosition();
    // With a view at y 100 and height 300, an area from 350 to 500 ends below 400, so the view
    // moves to 200.
    if (area.getBottom() > position.y + viewport->getViewHeight())
        position.y = area.getBottom() - viewport->getViewHeight();
    // Tested last so that the top wins when the area is taller than the view: for 350 to 800 and
    // height 300, the step above gives 500 and this one brings it back to 350.
    if (area.getY() < position.y)
        position.y = area.getY();
    viewport->setViewPosition(position);
}

void PlaylistWorkflowEnhancer::DragEndedFromResultList()
{
    setInterceptsMouseClicks(false, true);
    // The panel closes once this message arrives, after the drag's own callbacks.
    postMessage(new PWEMessage(getName().toStdString()));
}

void PlaylistWorkflowEnhancer::handleMessage(const juce::Message& inMessage)
{
    Guarded("message", [&] {
        if (dynamic_cast<const PWEMessage*>(&inMessage) && !mButtonWasOn)
            SwitchButton(false);
    });
}

void PlaylistWorkflowEnhancer::SwitchButton(bool inOn)
{
    if (mOpenButton)
        mOpenButton->SetToggleState(inOn);
}

// Needs a non-null mPlaylistComponent, which the callers check first. The description and the
// source component are passed on unchanged.
juce::DragAndDropTarget::SourceDetails PlaylistWorkflowEnhancer::Forwarded(const SourceDetails& inDetails) const
{
    return SourceDetails(inDetails.description, inDetails.sourceComponent.get(),
                         mPlaylistComponent->getLocalPoint(this, inDetails.localPosition));
}

bool PlaylistWorkflowEnhancer::IsOverPlaylistView(const SourceDetails& inDetails) const
{
    const juce::Component* parent = mPlaylistComponent ? mPlaylistComponent->getParentComponent() : nullptr;
    if (!parent)
        return false;
    const juce::Point<int> point = parent->getLocalPoint(this, inDetails.localPosition);
    // The right and bottom edges are outside: with a width of 200, x from 0 to 199 counts. The
    // parent's area decides, not the view's own, which may be larger or smaller, for instance
    // inside a scroll area.
    return point.x >= 0 && point.y >= 0 && point.x < parent->getWidth() && point.y < parent->getHeight();
}

bool PlaylistWorkflowEnhancer::isInterestedInDragSource(const SourceDetails& inDetails)
{
    // Stays false if the test below throws, so the drag is then refused.
    bool interested = false;
    Guarded("isInterestedInDragSource", [&] {
        // Result list rows are accepted without asking the playlist view, provided they really
        // come from a result list; for other drags the view decides.
        if (inDetails.description.toString() == PresetBrowserResultList::kRowDragDescription)
            interested = dynamic_cast<const PresetBrowserResultList*>(inDetails.sourceComponent.get()) != nullptr;
        else
            interested = mPlaylistComponent && mPlaylistComponent->isInterestedInDragSource(Forwarded(inDetails));
    });
    return interested;
}

void PlaylistWorkflowEnhancer::itemDragEnter(const SourceDetails&)
{
    Guarded("itemDragEnter", [&] {
        if (!mButtonWasOn)
            SwitchButton(true);
    });
}

void PlaylistWorkflowEnhancer::itemDragMove(const SourceDetails& inDetails)
{
    Guarded("itemDragMove", [&] {
        // Switches the button on again if it went off during the drag. Testing its state first
        // avoids setting it on every move.
        if (!mButtonWasOn && mOpenButton && !mOpenButton->GetToggleState())
            SwitchButton(true);
        if (!mPlaylistComponent)
            return;
        if (IsOverPlaylistView(inDetails))
        {
            mPlaylistComponent->itemDragMove(Forwarded(inDetails));
            // Records that the view has seen this drag, so that leaving its area, or the whole
            // enhancer, sends it one itemDragExit and later moves outside send none.
            mForwardingToPlaylist = true;
        }
        else if (mForwardingToPlaylist)
        {
            mPlaylistComponent->itemDragExit(Forwarded(inDetails));
            mForwardingToPlaylist = false;
        }
    });
}

void PlaylistWorkflowEnhancer::itemDragExit(const SourceDetails& inDetails)
{
    Guarded("itemDragExit", [&] {
        if (mPlaylistComponent && mForwardingToPlaylist)
        {
            mPlaylistComponent->itemDragExit(Forwarded(inDetails));
            mForwardingToPlaylist = false;
        }
    });
}

void PlaylistWorkflowEnhancer::itemDropped(const SourceDetails& inDetails)
{
    Guarded("itemDropped", [&] {
        // A drop elsewhere in the enhancer is ignored.
        if (mPlaylistComponent && IsOverPlaylistView(inDetails))
            mPlaylistComponent->itemDropped(Forwarded(inDetails));
    });
}

} // namespace Norvane::JuceNorvaneLib
