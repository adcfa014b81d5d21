/*
 * Shows the progress and text of a running operation in three kinds of bar. ShowStatus is the
 * common entry: StatusBar builds a fresh JUCE bar as its child, while the polling bars keep a
 * pointer to the progress and repaint from a timer. HideStatus undoes this and is also what the
 * hide timer calls. StatusBarControlled sits on top of either kind, copies parameter values into
 * mProgress and mStatusText, and decides from them when to show and when to start the hide timer.
 */
#include "widgets/meters/StatusBars.h"

#include "DeclarativeUI/UIBuilderUtils.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// A data parameter's bytes as text, up to the first zero byte.
std::string DataAsText(ParamDataView inData)
{
    const char* bytes = static_cast<const char*>(inData.mData);
    // The length is bounded by the data's size, so text that fills its buffer without a zero byte
    // is not read past the end. Null data gives an empty string.
    return bytes ? std::string(bytes, strnlen(bytes, inData.mSize)) : std::string();
}

} // namespace

// ---- IStatusBar ----------------------------------------------------------------------------------

IStatusBar::~IStatusBar()
{
    stopTimer(kHideTimer);
}

void IStatusBar::HideStatus()
{
    stopTimer(kHideTimer);
}

void IStatusBar::SetProgress(double inValue)
{
    mProgress = inValue;
    // OwnProgress is a pointer that owns nothing but is not null, so ShowStatus treats it like a
    // caller's value. It must not outlive this bar.
    ShowStatus(OwnProgress(), false, std::string());
}

void IStatusBar::StartHideTimer(int inMilliseconds)
{
    repaint();
    startTimer(kHideTimer, inMilliseconds);
}

void IStatusBar::timerCallback(int inTimerId)
{
    Guard("timerCallback", [&] { OnTimer(inTimerId); });
}

void IStatusBar::OnTimer(int inTimerId)
{
    if (inTimerId == kHideTimer)
        HideStatus();
}

// ---- StatusBar -----------------------------------------------------------------------------------

StatusBar::~StatusBar()
{
    RemoveBar();
}

void StatusBar::RemoveBar()
{
    // The order matters: the bar leaves the component tree, is destroyed, and only then is the
    // value it reads by reference let go.
    if (!mBar)
        return;
    removeChildComponent(mBar.get());
    mBar.reset();
    mShownProgress.reset();
}

void StatusBar::HideStatus()
{
    IStatusBar::HideStatus();
    RemoveBar();
}

void StatusBar::ShowStatus(std::shared_ptr<double> inProgress, bool inShowPercentage, const std::string& inText)
{
    // JUCE's bar is tied to its value at construction, so a new status needs a new bar. A hide
    // still pending for the old status must not take away the new one.
    if (mBar)
    {
        stopTimer(kHideTimer);
        RemoveBar();
    }
    // JUCE's bar reads the value by reference: the shared value stays while the bar lives.
    mShownProgress = inProgress ? std::move(inProgress) : OwnProgress();
    mBar = std::make_unique<juce::ProgressBar>(*mShownProgress);
    // Transparent white stands for no colour set and leaves the bar with its look-and-feel colour.
    if (mForegroundColour.getARGB() != 0x00ffffffu)
        mBar->setColour(juce::ProgressBar::foregroundColourId, mForegroundColour);
    mBar->setPercentageDisplay(inShowPercentage);
    // Setting a text turns JUCE's percentage display off, so it is done only when no percentage is
    // wanted.
    if (!inShowPercentage)
        mBar->setTextToDisplay(inText);
    mBar->setBounds(0, 1, getWidth() - 1, getHeight() - 2);
    mBar->setVisible(true);
    addAndMakeVisible(mBar.get());
}

// ---- IPollingStatusBar ---------------------------------------------------------------------------

std::string IPollingStatusBar::PercentText(const std::string& inText, double inValue) const
{
    // For "Loading" and 0.256 this gives "Loading: 26%", or just "26%" without the prefix. An
    // unknown progress adds no number.
    std::string text = mConcatenatePercentAndStatus ? inText + ": " : std::string();
    if (IsKnownProgress(inValue))
        text += std::to_string(std::lround(inValue * 100.0)) + "%";
    return text;
}

void IPollingStatusBar::ShowStatus(std::shared_ptr<double> inProgress, bool inShowPercentage,
                                   const std::string& inText)
{
    stopTimer(kHideTimer);
    stopTimer(kPollTimer);
    mProgressPointer = std::move(inProgress);
    mShown = true;
    // Without a progress pointer the text counts from 0, but the paint methods draw no progress at
    // all. The value is remembered so that Poll can notice a change.
    mLastPolled = mProgressPointer ? *mProgressPointer : 0.0;
    mShowPercentage = inShowPercentage;
    // The polls write the percentage after this status: a free bar's caller gives it only here.
    if (&inText != &mStatusText)
        mStatusText = inText;
    SetText(inShowPercentage ? PercentText(inText, mLastPolled) : inText);
    // For a hidden bar the state set above is enough: visibilityChanged sees mShown and starts the
    // polling once the bar appears.
    if (!isVisible())
        return;
    // The bar's own known progress changes only through a new call: no poll for it.
    if (!(mProgressPointer.get() == &mProgress && IsKnownProgress(mProgress)))
        startTimer(kPollTimer, kPollingInterval);
    repaint();
}

void IPollingStatusBar::HideStatus()
{
    stopTimer(kHideTimer);
    mShown = false;
    // A later status on the bar's own value does not begin with the old progress. mStatusText is
    // kept.
    mProgress = 0.0;
    stopTimer(kPollTimer);
    mProgressPointer.reset(); // the caller's value is no longer read
}

void IPollingStatusBar::visibilityChanged()
{
    SmartComponent::visibilityChanged();
    // The poll also catches up with a bound bar's own progress, which UpdateViewFromModel may have
    // changed without a ShowStatus while the bar was hidden. The hide timer is left alone and can
    // run out on a hidden bar.
    if (isVisible() && mShown)
        startTimer(kPollTimer, kPollingInterval);
    else
        stopTimer(kPollTimer);
}

// This replaces the base version, so the hide timer has to be handled here too.
void IPollingStatusBar::OnTimer(int inTimerId)
{
    if (inTimerId == kHideTimer)
        HideStatus();
    else if (inTimerId == kPollTimer)
        Poll();
}

void IPollingStatusBar::Poll()
{
    // A value that is not a number differs even from itself, so it takes this branch at each poll
    // and still gets the repaint its moving block needs.
    if (mProgressPointer && *mProgressPointer != mLastPolled)
    {
        mLastPolled = *mProgressPointer;
        // When the progress turns unknown, the text keeps its last percentage.
        if (mShowPercentage && IsKnownProgress(mLastPolled))
            SetText(PercentText(mStatusText, mLastPolled));
        repaint();
    }
    else if (!IsKnownProgress(mLastPolled))
        repaint(); // the moving block of an unknown progress
}

// ---- ProgressBar ---------------------------------------------------------------------------------

juce::Range<float> ProgressBar::BlockOf(double inProgress, float inWidth, int64_t inNowMs)
{
    if (IsKnownProgress(inProgress))
        return {0.0f, std::min(static_cast<float>(inProgress) * inWidth, inWidth)};
    // Milliseconds within a 2 s cycle: a block 0.4 of the width sweeps past the right edge.
    const int64_t ticks = inNowMs * 10000;
    // The remainder is the milliseconds within the cycle, so a runs from 0 to almost 1.4 and the
    // block starts again as it has left on the right. At width 200, 500 ms gives a = 0.35 and a
    // block from 0 to 70, 1000 ms gives 60 to 140 and 1500 ms gives 130 to 200.
    const float a = static_cast<float>((ticks % 20000000) / 10000) * 0.0007f;
    return {std::max((a - 0.4f) * inWidth, 0.0f), std::min(a * inWidth, inWidth)};
}

void ProgressBar::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void ProgressBar::Paint(juce::Graphics& g)
{
    // With mFullHide an idle bar leaves out even its background; otherwise the background stays
    // when no status shows.
    if (mFullHide && !mShown)
        return;
    DrawBackground(g, false, false, juce::Colour(0x00ffffffu), false);
    if (!mProgressPointer || !mShown)
        return;
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    const juce::Range<float> block = BlockOf(*mProgressPointer, width, juce::Time::currentTimeMillis());
    // Saved before the clip is narrowed and restored on return, so the rounded clip covers both
    // the block and the text but does not leak to the caller.
    juce::Graphics::ScopedSaveState state(g);
    if (mCornerFlags != 0)
    {
        // Each flag names a side, and a corner is rounded when either of its sides is set. Flags 1
        // round both top corners; 5, top and left, round all but the bottom right.
        const bool top = mCornerFlags & 1, bottom = mCornerFlags & 2, left = mCornerFlags & 4, right = mCornerFlags & 8;
        const float corner = GetCornerPixels();
        juce::Path clip;
        clip.addRoundedRectangle(0.0f, 0.0f, width, height, corner, corner, top || left, top || right,
                                 bottom || left, bottom || right);
        g.reduceClipRegion(clip);
    }
    g.setColour(mForegroundColour);
    g.fillRect(juce::Rectangle<float>(block.getStart(), 0.0f, block.getLength(), height));
    PaintText(g, false);
}

// ---- CircularStatusBar ---------------------------------------------------------------------------

CircularStatusBar* CircularStatusBar::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                             UIBuilderContext& ioContext)
{
    using namespace UIBuilderUtils;
    // About the largest float: both attributes are read as doubles with this limit and then
    // narrowed.
    constexpr double kMaxFloat = 3.4028235e38;
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                            ioContext.mStringConstants);
    const auto radius =
        static_cast<float>(GetRequiredBoundedDoubleAttribute("radius", inNode, style, ioContext, inName, kMaxFloat));
    const auto thickness =
        static_cast<float>(GetRequiredBoundedDoubleAttribute("thickness", inNode, style, ioContext, inName, kMaxFloat));
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    std::unique_ptr<CircularStatusBar> bar;
    // Neither parameter ids nor a parameter name means a free bar, driven from outside through
    // ShowStatus. Otherwise the bound subclass is built, and its raw pointer is owned here until
    // the release.
    if (parameters.mIds.empty() && parameters.mName.empty())
        bar = std::make_unique<CircularStatusBar>(inName);
    else
        bar.reset(StatusBarControlled<CircularStatusBar>::Create(inNode, inName, ioContext, parameters));
    bar->mRadius = radius;
    bar->mThickness = thickness;
    return bar.release();
}

void CircularStatusBar::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void CircularStatusBar::Paint(juce::Graphics& g)
{
    DrawBackground(g, false, false, juce::Colour(0x00ffffffu), false);
    if (!mProgressPointer || !mShown)
        return;
    const double p = *mProgressPointer;
    // An unknown progress has no arc to draw and shows the text instead; a known one shows the arc
    // without text.
    if (!IsKnownProgress(p))
    {
        PaintText(g, false);
        return;
    }
    const float scale = GetScale();
    const float radius = scale * mRadius;
    juce::Path arc;
    // Angle 0 is twelve o'clock, so 0.25 ends the arc at three o'clock. Radius and thickness are
    // stored unscaled and multiplied at each paint, so a changed scale needs no update of the
    // fields.
    arc.addCentredArc(static_cast<float>(getWidth()) * 0.5f, static_cast<float>(getHeight()) * 0.5f, radius, radius,
                      0.0f, 0.0f, static_cast<float>(p) * juce::MathConstants<float>::twoPi, true);
    g.setColour(mForegroundColour);
    g.strokePath(arc, juce::PathStrokeType(scale * mThickness, juce::PathStrokeType::mitered,
                                           juce::PathStrokeType::butt));
}

// ---- StatusBarControlled -------------------------------------------------------------------------

template <typename Bar>
StatusBarControlled<Bar>::StatusBarControlled(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                              const std::vector<int32_t>& inParamIds)
    : Bar(inName)
    , IViewControlled(inGenerator, inParamIds, this)
{
}

template <typename Bar>
StatusBarControlled<Bar>::~StatusBarControlled()
{
    // Done in the body, while this object is still whole, before the members and base classes are
    // destroyed.
    this->ExpireSlotConnections();
}

template <typename Bar>
StatusBarControlled<Bar>* StatusBarControlled<Bar>::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                           UIBuilderContext& ioContext,
                                                           const ParametersAttributes& inAttributes)
{
    const int32_t timeToHide = UIBuilderUtils::GetIntAttributeBounded("time-to-hide", inNode, nullptr, int32_t{1000},
                                                                      ioContext);
    std::vector<int32_t> ids = inAttributes.mIds;
    // The list may be empty when a single parameter was given; after this it holds at least one
    // id, which the front() calls below rely on.
    if (ids.empty())
        ids.push_back(inAttributes.mId);
    auto bar = std::make_unique<StatusBarControlled>(inName, ioContext.mGenerator, ids);
    bar->mTimeToHide = timeToHide;
    const auto& entries = bar->GetEntries();
    bar->mProgressParamId = ids.front();
    // The two checks differ: a progress parameter without a controller is accepted, a status
    // parameter without one is refused. On a throw the unique_ptr frees the bar.
    if (entries.front().mController && entries.front().mController->IsData())
        throw std::runtime_error("StatusBar first param should be a float (Progress)");
    // With any other number of ids mStatusParamId stays -1 and the further parameters are not used
    // as text.
    if (ids.size() == 2)
    {
        bar->mStatusParamId = ids[1];
        if (!entries[1].mController || !entries[1].mController->IsData())
            throw std::runtime_error("StatusBar first param should be data (Status)");
    }
    InitFromParametersAttributes(inNode, inName, ioContext, inAttributes, bar.get(), false);
    return bar.release();
}

template <typename Bar>
void StatusBarControlled<Bar>::UpdateViewFromModel(int32_t inParamId)
{
    // Bar is a template parameter, so its members are found only through this->.
    if (inParamId == mProgressParamId)
        this->mProgress = GetParameterController(inParamId)->GetValue();
    else if (inParamId == mStatusParamId)
        this->mStatusText = DataAsText(GetParameterController(inParamId)->GetData());
    if (!this->isVisible())
        return;
    const double p = this->mProgress;
    // Strictly between 0 and 1 the operation is running: 0.4 shows the percentage. At 0, at 1 or
    // when unknown, a text is shown without percentage, and from 1 on it is due to be hidden.
    // Without a text nothing new is shown and the bar is just due to be hidden.
    const bool inside = p > 0.0 && p < 1.0;
    if (!this->mStatusText.empty() && !inside)
    {
        // Shown before the hide timer starts, because ShowStatus stops a pending hide when it
        // replaces a status.
        this->ShowStatus(this->OwnProgress(), false, this->mStatusText);
        if (p >= 1.0 && !this->isTimerRunning(IStatusBar::kHideTimer))
            this->StartHideTimer(mTimeToHide);
    }
    else if (inside)
        this->ShowStatus(this->OwnProgress(), true, this->mStatusText);
    else if (!this->isTimerRunning(IStatusBar::kHideTimer))
        this->StartHideTimer(mTimeToHide);
    this->repaint();
}

// The template's members are defined in this source file and the header declares these
// instantiations extern. A further kind of bar needs a line in both places, or its users will not
// link.
template class StatusBarControlled<StatusBar>;
template class StatusBarControlled<ProgressBar>;
template class StatusBarControlled<CircularStatusBar>;

} // namespace Norvane::JuceNorvaneLib
