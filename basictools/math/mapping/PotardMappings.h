#pragma once

#include "math/mapping/IPotardMapping.h"
#include "math/mapping/InversePotardMapping.h"

namespace Norvane {
namespace MappingTools {

// Identity curve: "linear".
class LinearPotardMapping : public IPotardMapping
{
public:
    float Map(float inX) const override { return inX; }
    float InverseMap(float inY) const override { return inY; }
    void MapBuffer(float*, unsigned) const override {}
    bool IsOutputAbsolute() const override { return false; }
};

// 1 - x: "reverse".
class ReversePotardMapping : public IPotardMapping
{
public:
    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return false; }
};

// (exp(k x) - 1) c with c = 1 / (e^k - 1): "Exp(k)" and "PotA".
class ExponentialPotardMapping : public IPotardMapping
{
public:
    explicit ExponentialPotardMapping(float inK);
    ExponentialPotardMapping(float inK, float inC);

    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return false; }

protected:
    float mK;
    float mC;
};

// Exponential curve mirrored about the centre, through (0, 0), (0.5, 0.5), (1, 1): "BipolarExp(k)".
class BipolarExpPotardMapping : public ExponentialPotardMapping
{
public:
    explicit BipolarExpPotardMapping(float inK);

    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
};

// pow(x, p): "X(p)".
class PolynomialPotardMapping : public IPotardMapping
{
public:
    explicit PolynomialPotardMapping(float inPower);

    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return false; }

protected:
    float mPower;
};

// 1 - pow(1 - x, p): "InvX(p)".
class InvPolynomialPotardMapping : public IPotardMapping
{
public:
    explicit InvPolynomialPotardMapping(float inPower);

    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return false; }

protected:
    float mPower;
};

// Power curve from (0, 0) to (c, c), inverted power curve from (c, c) to (1, 1):
// "BipolarVariableCenterInvPow(p,c)".
class BipolarVariableCenterInvPowPotardMapping : public InvPolynomialPotardMapping
{
public:
    BipolarVariableCenterInvPowPotardMapping(float inPower, float inCenter);

    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;

protected:
    float mCenter;
};

// Power curve mirrored about the centre: "BipolarX(p)".
class BipolarPolynomialPotardMapping : public IPotardMapping
{
public:
    explicit BipolarPolynomialPotardMapping(float inPower);

    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return false; }

protected:
    float mPower;
};

// Three quarters of the travel reach a, the last quarter goes from a to 1: "PiecewiseLinear(a)".
class PiecewiseLinearPotardMapping : public IPotardMapping
{
public:
    explicit PiecewiseLinearPotardMapping(float inKnee);

    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return false; }

protected:
    float mKnee;
};

// Ratio curve with absolute output: 0 -> 1/h, 0.5 -> 1, 1 -> h: "Harmonic(h)".
class HarmonicMapping : public IPotardMapping
{
public:
    explicit HarmonicMapping(float inRatio);

    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return true; }

protected:
    float mRatio;
};

// Frequency in Hz over n - 1 semitones from f0, absolute output: "StToFreq(f0,n)".
class SemiToneToFreqMapping : public IPotardMapping
{
public:
    SemiToneToFreqMapping(float inBaseFrequency, float inNoteCount);

    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return true; }

protected:
    float mF0;
    float mSemitones;        // n - 1
    float mOneTwelfth;       // 1 / 12
    float mInvF0;            // 1 / f0
    float mInvSemitones;     // 1 / (n - 1)
};

// Piecewise-linear envelope time table over 20 equal steps: "EnveloppeTime".
class EnveloppeTimeMapping : public IPotardMapping
{
public:
    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return false; }
};

// Piecewise-linear mixer time table over 9 equal steps: "MixerTime".
class MixerTimeMapping : public IPotardMapping
{
public:
    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return false; }
};

// Meter scale: InverseMap turns a level into a meter position; Map is 1 only for exactly 1.
class VuMeterMapping : public IPotardMapping
{
public:
    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return false; }
};

} // namespace MappingTools
} // namespace Norvane
