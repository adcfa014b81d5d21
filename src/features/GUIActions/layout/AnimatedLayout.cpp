/*
 * Moves the items of a layout to new places over time instead of all at once. An arrangement pass,
 * PlaceItems, walks the items and hands each place to a callback, which either sets it directly or
 * queues a MoveTask through AddTask. A timer then steps the queued tasks by elapsed time in
 * timerCallback and StepMove, and clears them together once the last has finished. A container
 * shrink is held back meanwhile, so that items still gliding are not cut off, and is applied when
 * a move ends or when nothing was queued.
 */
#include "GUIActions/layout/AnimatedLayout.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::SmartComponent;

// The product is formed in double because ticks times 1e9 would overflow int64_t early: at
// 10,000,000 ticks per second, after about 922 seconds.
AnimationClock DefaultAnimationClock()
{
    return []() {
        const int64_t ticks = juce::Time::getHighResolutionTicks();
        const int64_t perSecond = juce::Time::getHighResolutionTicksPerSecond();
        return static_cast<int64_t>(static_cast<double>(ticks) * 1.0e9 / static_cast<double>(perSecond));
    };
}

namespace {

// Moves from inFrom toward inTo by the fraction, never past inTo.
int Between(int inFrom, int inTo, double inFraction)
{
    // The cast drops the fractional part, and the clamp works on the inTo side only. From 100 to
    // 300, a fraction of 0.25 gives 150, while 1.2 would give 340 and is held at 300. A late frame
    // therefore cannot overshoot.
    const int value = static_cast<int>((inTo - inFrom) * inFraction + inFrom);
    return inTo >= inFrom ? std::min(value, inTo) : std::max(value, inTo);
}

std::string Text(const rapidxml::xml_attribute<char>* inAttribute)
{
    // Copies by length, so the value needs no terminating zero in the parsed buffer.
    return std::string(inAttribute->value(), inAttribute->value_size());
}

} // namespace

// ---- MovingLayout -----------------------------------------------------------------------------

MovingLayout::MovingLayout(const std::string& inTitle, LayoutAttributes inAttributes)
    : Layout(inTitle, std::move(inAttributes)), mClock(DefaultAnimationClock())
{
}

MovingLayout::~MovingLayout()
{
    // The callback uses mTasks and mClock, which are destroyed before the juce::Timer base, so the
    // timer has to stop here.
    stopTimer();
}

// The timing is shared by all moves of the layout, so the last call wins. A negative duration
// becomes 0, which ends a move at its first frame. The step count is stored as given, and
// timerCallback raises it to at least 1 before dividing by it.
void MovingLayout::SetTiming(int inDurationMs, int inStepCount)
{
    mDuration = std::max(0, inDurationMs);
    mStepCount = inStepCount;
}

// Returns whether the component may change its visibility now. Without a tabbed group the row is
// re-arranged first and the change is allowed. In a tabbed group showing is allowed, but hiding a
// component that is still visible is refused; the end of the moves in timerCallback sets each item
// to its mRequestedVisibility.
bool MovingLayout::canSmartComponentChangeVisibility(SmartComponent* inComponent, bool inVisible)
{
    if (!mListenComps)
        return true;
    if (!mTabbedGroup)
    {
        ResizeLayout(inComponent);
        return true;
    }
    return inVisible || !inComponent->isVisible();
}

void MovingLayout::SetLayoutSize(int inWidth, int inHeight)
{
    if (!mComponent)
        return;
    // One smaller dimension is enough to hold back the whole request: going from 300x100 to
    // 200x150 changes neither side yet. While initialising, sizes go through directly.
    if (!mInitialising && (inWidth < mComponent->getWidth() || inHeight < mComponent->getHeight()))
    {
        mPendingWidth = inWidth;
        mPendingHeight = inHeight;
        return;
    }
    // A request that goes through replaces any held shrink, which would otherwise undo it when a
    // move ends.
    mPendingWidth = -1;
    mPendingHeight = -1;
    mComponent->SetSize(inWidth, inHeight);
}

void MovingLayout::ApplyPendingSize()
{
    if (!HasPendingSize())
        return;
    // Goes to the component directly, since SetLayoutSize would see a smaller size and hold it
    // back again.
    if (mComponent)
        mComponent->SetSize(mPendingWidth, mPendingHeight);
    mPendingWidth = -1;
    mPendingHeight = -1;
}

void MovingLayout::ApplyPendingSizeWhenIdle()
{
    // With tasks left, StepMove applies the held size when a move ends.
    if (mTasks.empty())
        ApplyPendingSize();
}

// The 1 ms timer brings the first frame almost at once. push_back may relocate the vector, so
// references into mTasks do not survive this call.
void MovingLayout::AddTask(const MoveTask& inTask)
{
    stopTimer();
    mTasks.push_back(inTask);
    startTimer(1);
}

// Advances one task by the time since its last frame. With a duration of 500 ms, an elapsed 125 ms
// puts an item going from 0 to 200 at 50. A task without a distance to cover, or with an index
// outside mItems, finishes at once without touching a component.
void MovingLayout::StepMove(MoveTask& ioTask, int64_t inNow)
{
    const bool moves = ioTask.mFromX != ioTask.mToX || ioTask.mFromY != ioTask.mToY;
    const bool validItem = ioTask.mItemIndex >= 0 && ioTask.mItemIndex < static_cast<int>(mItems.size());
    if (moves && validItem)
    {
        ioTask.mElapsedMs += static_cast<double>((inNow - ioTask.mLastFrameTime) / 1000000);
        ioTask.mLastFrameTime = inNow;
        // A zero duration ends the move at once, at its target.
        const double fraction = mDuration > 0 ? ioTask.mElapsedMs / mDuration : 1.0;
        SmartComponent* component = mItems[static_cast<size_t>(ioTask.mItemIndex)].mComponent;
        component->setTopLeftPosition(Between(ioTask.mFromX, ioTask.mToX, fraction),
                                      Between(ioTask.mFromY, ioTask.mToY, fraction));
        component->repaint();
        // Reaching the duration exactly still counts as running; the move finishes on the first
        // frame beyond it.
        if (mDuration > 0 && ioTask.mElapsedMs <= mDuration)
        {
            ++ioTask.mStepCount;
            return;
        }
        // The first move to end releases the held shrink, even if others are still under way.
        ApplyPendingSize();
    }
    // A default task has mStepCount -1, which marks it finished. It is reset rather than erased
    // because timerCallback is iterating over mTasks.
    ioTask = MoveTask();
    ioTask.mElapsedMs = 0.0;
}

void MovingLayout::timerCallback()
{
    try
    {
        if (mTasks.empty())
        {
            stopTimer();
            return;
        }
        const int64_t now = mClock();
        bool running = false;
        for (MoveTask& task : mTasks)
        {
            if (task.mStepCount == -1)
                continue;
            // Zero means not yet started. The clock of a move begins at its first frame, so the
            // wait between AddTask and that frame is not counted.
            if (task.mLastFrameTime == 0)
                task.mLastFrameTime = now;
            StepMove(task, now);
            running = running || task.mStepCount != -1;
        }
        if (running)
        {
            // A timer started by AddTask is already running and keeps its 1 ms interval. The
            // interval computed here, 500 / 10 = 50 ms with the default timing, is used only when
            // the callback was called with the timer stopped.
            if (!isTimerRunning())
                startTimer(std::max(1, mDuration / std::max(1, mStepCount)));
            return;
        }
        // Finished tasks stay in the list until none is running, then go together.
        mTasks.clear();
        stopTimer();
        // The qualified call bypasses any override of setVisible, so the requested state is set on
        // the JUCE component itself.
        for (const LayoutItem& item : mItems)
            item.mComponent->juce::Component::setVisible(item.mComponent->mRequestedVisibility);
    }
    catch (const std::exception& inError)
    {
        // A failure abandons the remaining moves, leaving the items where their last frame put
        // them.
        mTasks.clear();
        stopTimer();
        NLOG("gui", kLogError, NLOG_LOCATION, inError.what());
    }
}

// ---- AnimatedLayout ---------------------------------------------------------------------------

AnimatedLayout* AnimatedLayout::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                       DeclarativeUI::UIBuilderContext& ioContext)
{
    // Held in a unique_ptr so that the throw for an unknown child element frees it; the caller
    // owns the pointer released at the end.
    auto layout = std::make_unique<AnimatedLayout>(inTitle, GetLayoutAttribute(inElement, ioContext));
    for (rapidxml::xml_node<char>* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        if (name != "smartcomponent")
            throw CException("[LAYOUT] Unknown node " + name, "Norvane::JuceNorvaneLib::AnimatedLayout::Create",
                             __LINE__);
        const auto* title = child->first_attribute("title");
        const auto* time = child->first_attribute("time-ms");
        const auto* steps = child->first_attribute("nb-step");
        // An entry lacking one of the three attributes is ignored.
        if (!title || !time || !steps)
            continue;
        // The timing counts only if the title names an item of this layout, and it then applies to
        // all items, so the last match wins. Text that is not a number reads as 0.
        for (const LayoutItem& item : layout->GetItems())
            if (item.mComponent->getName().toStdString() == Text(title))
                layout->SetTiming(std::atoi(Text(time).c_str()), std::atoi(Text(steps).c_str()));
    }
    return layout.release();
}

// Works in two passes: the first updates the relative bounds of the items, the second hands out
// the actual places through inPlace. Only the coordinate along the row is computed; the other one
// and the size are taken from the item.
void MovingLayout::PlaceItems(const std::function<void(SmartComponent*, int, int, int, int)>& inPlace)
{
    const int main = mHorizontal ? GetLayoutWidth() : GetLayoutHeight();
    if (mHorizontal)
        mComponent->NDrawable::SetSize(main, mComponent->getHeight());
    else
        mComponent->NDrawable::SetSize(mComponent->getWidth(), main);
    int toolbarOffset = 0;
    for (const LayoutItem& item : mItems)
    {
        SmartComponent* child = item.mComponent;
        if (mHorizontal)
            mComponent->UpdateChildRelativeBounds(child, toolbarOffset, child->getY(), child->getWidth(),
                                                  child->getHeight());
        else
            mComponent->UpdateChildRelativeBounds(child, child->getX(), toolbarOffset, child->getWidth(),
                                                  child->getHeight());
        // In this pass only a visible "toolbarfile" moves the offset. If it is 30 long, the items
        // after it are all registered at 30, not one behind the other.
        if (IsItemVisible(item) && child->getName() == "toolbarfile")
            toolbarOffset += MainLength(child);
    }
    // Growth takes effect before the items are placed; a shrink may be held back until they have
    // arrived.
    if (mHorizontal)
        SetLayoutSize(main, mComponent->getHeight());
    else
        SetLayoutSize(mComponent->getWidth(), main);
    int position = 0;
    for (const LayoutItem& item : mItems)
    {
        SmartComponent* child = item.mComponent;
        if (mHorizontal)
            inPlace(child, position, child->getY(), child->getWidth(), child->getHeight());
        else
            inPlace(child, child->getX(), position, child->getWidth(), child->getHeight());
        // A hidden item gets a place but takes up no length. Lengths of 40, 30 (hidden) and 50
        // give the positions 0, 40 and 40.
        if (IsItemVisible(item))
        {
            position += MainLength(child);
            NLOG("gui", kLogError, NLOG_LOCATION, mHorizontal ? "update width of layout " : "update height of layout ",
                 position, " by adding component ", child->getName().toStdString());
        }
    }
    // If inPlace queued no move, no later frame would release a held shrink.
    ApplyPendingSizeWhenIdle();
}

// Places the whole row; inComponent only has to be non-null.
void AnimatedLayout::ResizeLayout(SmartComponent* inComponent)
{
    if (!mComponent || !inComponent)
        return;
    // Restoring the earlier value keeps the flag set for an outer call when calls are nested.
    const bool wasResizing = mResizing;
    mResizing = true;
    PlaceItems([this](SmartComponent* inChild, int inX, int inY, int inWidth, int inHeight) {
        SetChildBounds(inChild, inX, inY, inWidth, inHeight);
    });
    mResizing = wasResizing;
}

void AnimatedLayout::SetChildBounds(SmartComponent* inComponent, int inX, int inY, int inWidth, int inHeight)
{
    if (inComponent->getBounds() == juce::Rectangle<int>(inX, inY, inWidth, inHeight))
        return;
    const int index = ItemIndexByName(inComponent);
    // Gliding is for visible items after the first, once initialising is over. The others take
    // their bounds at once.
    if (index > 0 && inComponent->isVisible() && !mInitialising)
    {
        // The size changes immediately; only the position glides.
        inComponent->setSize(inWidth, inHeight);
        MoveTask task;
        task.mFromX = inComponent->getX();
        task.mFromY = inComponent->getY();
        task.mToX = inX;
        task.mToY = inY;
        // Any value but -1 marks the task as live; with the default, timerCallback would skip it.
        task.mStepCount = 0;
        task.mItemIndex = index;
        AddTask(task);
        return;
    }
    inComponent->setBounds(inX, inY, inWidth, inHeight);
}

// ---- ComponentAnimator ------------------------------------------------------------------------

ComponentAnimator::ComponentAnimator(const std::string& inTitle, LayoutAttributes inAttributes)
    : MovingLayout(inTitle, std::move(inAttributes))
{
    for (LayoutItem& item : mItems)
        item.mComponent->mRelativeBoundsMode = 1;
    // The slot captures this, so it must not be called after the animator is gone.
    RegisterSlot("animate", std::function<void()>([this]() { AnimateLayout(); }));
}

ComponentAnimator* ComponentAnimator::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                             DeclarativeUI::UIBuilderContext& ioContext)
{
    // Element names are checked before anything is built, so an unknown one throws without leaving
    // a half-made animator.
    for (rapidxml::xml_node<char>* child = inElement->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element &&
            std::string(child->name(), child->name_size()) != "smartcomponent")
            throw CException("[ComponentAnimator] Unknown node " + std::string(child->name(), child->name_size()),
                             "Norvane::JuceNorvaneLib::ComponentAnimator::Create", __LINE__);
    auto animator = std::make_unique<ComponentAnimator>(inTitle, GetLayoutAttribute(inElement, ioContext));
    // A missing position counts as 0. Otherwise the string constants are replaced first and the
    // result is evaluated as an expression.
    const auto fraction = [&](rapidxml::xml_node<char>* inChild, const char* inName) {
        const auto* attribute = inChild->first_attribute(inName);
        if (!attribute)
            return 0.0f;
        return static_cast<float>(ArithmeticExpression::evaluate(
            ::ApplyStringConstants(Text(attribute), ioContext.mStringConstants), ioContext.GetConstantsAndVariables()));
    };
    for (rapidxml::xml_node<char>* child = inElement->first_node("smartcomponent"); child;
         child = child->next_sibling("smartcomponent"))
    {
        const auto* title = child->first_attribute("title");
        const auto* time = child->first_attribute("time-ms");
        const auto* steps = child->first_attribute("nb-step");
        if (!title || !time || !steps)
            continue;
        // The order must follow the fields of Points: initial x and y, then final x and y.
        const Points points{fraction(child, "initial-pos-x"), fraction(child, "initial-pos-y"),
                            fraction(child, "final-pos-x"), fraction(child, "final-pos-y")};
        animator->AddComponent(Text(title), std::atoi(Text(time).c_str()), std::atoi(Text(steps).c_str()), points);
    }
    return animator.release();
}

// A title that matches no item is ignored. Points are kept per title, whereas the timing is
// shared, so the last matching entry sets it for all.
void ComponentAnimator::AddComponent(const std::string& inTitle, int inTimeMs, int inStepCount, const Points& inPoints)
{
    for (const LayoutItem& item : mItems)
        if (item.mComponent->getName().toStdString() == inTitle)
        {
            SetTiming(inTimeMs, inStepCount);
            mPoints[inTitle] = inPoints;
        }
}

// Reports the present size of the container, so that PlaceItems asks for no change of length.
int ComponentAnimator::GetLayoutHeight()
{
    return mComponent ? mComponent->getHeight() : 0;
}

int ComponentAnimator::GetLayoutWidth()
{
    return mComponent ? mComponent->getWidth() : 0;
}

void ComponentAnimator::AnimateLayout()
{
    if (!mComponent)
        return;
    PlaceItems([this](SmartComponent* inChild, int inX, int inY, int inWidth, int inHeight) {
        MoveComponent(inChild, inX, inY, inWidth, inHeight);
    });
}

// Starts, reverses or skips the glide of one component. Stored points take precedence over the
// place in the row that the caller passes.
void ComponentAnimator::MoveComponent(SmartComponent* inComponent, int inX, int inY, int inWidth, int inHeight)
{
    const int index = ItemIndexByName(inComponent);
    inComponent->setSize(inWidth, inHeight);
    for (MoveTask& task : mTasks)
        if (task.mStepCount != -1 && task.mItemIndex == index)
        {
            // A move under way turns back from where it is.
            std::swap(task.mFromX, task.mToX);
            std::swap(task.mFromY, task.mToY);
            // Mirrors the elapsed time so that the position does not jump. With 500 ms from 0 to
            // 200, 125 ms in is at 50; after the swap, 375 ms from 200 to 0 is at 50 too.
            task.mElapsedMs = std::max(0.0, mDuration - task.mElapsedMs);
            return;
        }
    MoveTask task;
    task.mFromX = inComponent->getX();
    task.mFromY = inComponent->getY();
    task.mToX = inX;
    task.mToY = inY;
    const auto points = mPoints.find(inComponent->getName().toStdString());
    if (points != mPoints.end() && mComponent)
    {
        // Points are fractions of the container, taken at its present size: 0.25 of a width of 400
        // is 100.
        const float width = static_cast<float>(mComponent->getWidth());
        const float height = static_cast<float>(mComponent->getHeight());
        const int x0 = static_cast<int>(width * points->second.mInitialX);
        const int y0 = static_cast<int>(height * points->second.mInitialY);
        const int x1 = static_cast<int>(width * points->second.mFinalX);
        const int y1 = static_cast<int>(height * points->second.mFinalY);
        // Within 10 pixels of the initial point on both axes counts as being there. With points at
        // 0 and 100, a component at 8 goes from 0 to 100, while one at 40 goes from 100 back to 0.
        const bool atStart = std::abs(inComponent->getX() - x0) <= 10 && std::abs(inComponent->getY() - y0) <= 10;
        task.mFromX = atStart ? x0 : x1;
        task.mFromY = atStart ? y0 : y1;
        task.mToX = atStart ? x1 : x0;
        task.mToY = atStart ? y1 : y0;
    }
    if (inComponent->getX() == task.mToX && inComponent->getY() == task.mToY)
        return;
    // A task finds its component by its index in mItems, so a component outside the list goes
    // straight to its target.
    if (index < 0)
    {
        inComponent->setTopLeftPosition(task.mToX, task.mToY);
        return;
    }
    task.mStepCount = 0;
    task.mItemIndex = index;
    AddTask(task);
}

} // namespace Norvane::JuceNorvaneLib
