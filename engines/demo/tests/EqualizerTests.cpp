#include "Effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Norvane::DemoEngine::Equalizer;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The analog prototype's magnitude in dB, as the editor's multi-band curve draws it.
double CurveDb(int inBand, double inHertz, double inCentre, double inGainDb, double inQ)
{
    const double a = std::pow(10.0, inGainDb / 40.0);
    const double x = (inHertz / inCentre) * (inHertz / inCentre);
    const double q2 = inQ * inQ;
    double magnitude = 1.0;
    if (inBand == 0)
        magnitude = a * std::sqrt(((a - x) * (a - x) + a * x / q2) / ((1 - a * x) * (1 - a * x) + a * x / q2));
    else if (inBand == 2)
        magnitude = a * std::sqrt(((1 - a * x) * (1 - a * x) + a * x / q2) / ((a - x) * (a - x) + a * x / q2));
    else
    {
        const double p = x / q2;
        magnitude = std::sqrt(((1 - x) * (1 - x) + a * a * p) / ((1 - x) * (1 - x) + p / (a * a)));
    }
    return 20.0 * std::log10(magnitude);
}

// The equaliser's steady gain in dB for a sine at inHertz.
double MeasuredDb(Equalizer& ioEqualizer, double inHertz, float inRate)
{
    const int count = static_cast<int>(inRate); // one second: the filters have settled after the first half
    std::vector<float> left(static_cast<size_t>(count)), right(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2.0 * kPi * inHertz * i / inRate));
    ioEqualizer.Clear();
    for (int start = 0; start < count; start += 256)
        ioEqualizer.Process(left.data() + start, right.data() + start, std::min(256, count - start));
    double in = 0.0, out = 0.0;
    for (int i = count / 2; i < count; ++i)
    {
        const double s = 0.5 * std::sin(2.0 * kPi * inHertz * i / inRate);
        in += s * s;
        out += static_cast<double>(left[static_cast<size_t>(i)]) * left[static_cast<size_t>(i)];
    }
    return 10.0 * std::log10(out / in);
}

} // namespace

// Each band, moved to its own frequency and width, boosts where the editor's curve says: exactly
// at its frequency, and within a decibel an octave away (the digital filter's axis is warped
// towards the top of the band).
TEST(Equalizer, EachBandFollowsTheCurveAtItsFrequencyAndWidth)
{
    struct Case
    {
        int mBand;
        float mHertz, mQ, mGainDb;
    };
    const Case cases[] = {
        {0, 200.0f, 0.7071f, 12.0f}, {1, 4000.0f, 2.0f, 9.0f}, {1, 500.0f, 0.5f, -12.0f}, {2, 6000.0f, 1.5f, 6.0f},
    };
    for (const Case& c : cases)
    {
        constexpr float kRate = 48000.0f;
        Equalizer equalizer;
        equalizer.SetSampleRate(kRate);
        float gains[3] = {0.0f, 0.0f, 0.0f};
        gains[c.mBand] = c.mGainDb;
        equalizer.SetGains(gains[0], gains[1], gains[2]);
        equalizer.SetBand(c.mBand, c.mHertz, c.mQ);
        for (const double factor : {1.0, 0.5, 2.0})
        {
            const double hertz = c.mHertz * factor;
            const double expected = CurveDb(c.mBand, hertz, c.mHertz, c.mGainDb, c.mQ);
            EXPECT_NEAR(MeasuredDb(equalizer, hertz, kRate), expected, factor == 1.0 ? 0.1 : 1.0)
                << "band " << c.mBand << " at " << c.mHertz << " Hz, measured at " << hertz;
        }
    }
}
