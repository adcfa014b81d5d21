/*
 * Keeps a short history of angles and draws it as a clock hand with a trail. UpdateViewFromModel
 * puts the controller's value, turned into an angle, at the front of mAngles; Paint only reads
 * that list, so an extra repaint changes nothing. Dial, mark, trail and hand are painted in that
 * order, later ones on top.
 */
#include "widgets/meters/LiveClock.h"

#include "widgets/BoundController.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

constexpr float kTwoPi = 6.2831855f;

} // namespace

LiveClock::LiveClock(const std::string& inName, IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
{
}

LiveClock::~LiveClock()
{
    ExpireSlotConnections();
}

void LiveClock::UpdateViewFromModel(int32_t /*inParamId*/)
{
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return;
    const float angle = controller->GetValue() * kTwoPi;
    // Pushed first, so the wrap test below compares it with mAngles[1], the previous angle. From
    // 0.95 to 0.05 of a turn, 5.97 - 0.31 exceeds half a turn: the older angles drop by 2π, 5.97
    // becomes -0.31, and the newest slice spans a tenth of a turn.
    mAngles.push_front(angle);
    if (mAngles.size() > kHistory)
        mAngles.pop_back();
    // A wrap from near 1 to near 0 (a step back by more than half a turn): the trail stays
    // continuous across twelve o'clock. A small step back is a step back, not a wrap.
    if (mAngles.size() > 1 && mAngles[1] - angle > kTwoPi * 0.5f)
        for (std::size_t i = 1; i < mAngles.size(); ++i)
            mAngles[i] -= kTwoPi;
    repaint();
}

void LiveClock::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void LiveClock::Paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const juce::PathStrokeType stroke(w * 0.11f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour(mBgColour);
    g.fillEllipse(0.0f, 0.0f, w, h);

    const auto darker = [](juce::uint8 inChannel) {
        return static_cast<juce::uint8>(static_cast<float>(inChannel) * 0.71428573f);
    };
    juce::Path mark;
    mark.startNewSubPath(w * 0.5f, 1.0f);
    mark.lineTo(w * 0.5f, h * 0.5f);
    g.setColour(juce::Colour(darker(mBgColour.getRed()), darker(mBgColour.getGreen()), darker(mBgColour.getBlue()),
                             mBgColour.getAlpha()));
    g.strokePath(mark, stroke);

    const std::size_t n = mAngles.size();
    if (n == 0)
        return;
    const float u = 0.1f * w;
    // Oldest pair first, so newer slices lie on top. With 16 angles, i = 1 joins entries 15 and 14
    // at 1/16 of the colour's alpha and i = 15 joins entries 1 and 0 at 15/16; a single angle
    // draws no slice.
    for (std::size_t i = 1; i < n; ++i)
    {
        juce::Path slice;
        slice.addPieSegment(u, u, w - 2.0f * u, h - 2.0f * u, mAngles[n - i], mAngles[n - 1 - i], 0.0f);
        const int alpha = std::min(
            255, static_cast<int>(std::lround(static_cast<double>(mForegroundColour.getAlpha()) *
                                              static_cast<double>(i) / static_cast<double>(n))));
        g.setColour(mForegroundColour.withAlpha(static_cast<juce::uint8>(alpha)));
        g.fillPath(slice);
    }
    const float theta = mAngles.front();
    juce::Path hand;
    hand.startNewSubPath(w * 0.5f, h * 0.5f);
    // Screen y grows downwards, hence the minus: angle 0 points up and a quarter turn points
    // right.
    hand.lineTo(w * 0.5f + std::sin(theta) * (w * 0.5f - u), h * 0.5f - std::cos(theta) * (h * 0.5f - u));
    g.setColour(mForegroundColour);
    g.strokePath(hand, stroke);
}

} // namespace Norvane::JuceNorvaneLib
