#pragma once

#include "widgets/sliders/ISlider.h"

// The slider views. A view not drawn yet is an ISlider under its final name: it draws nothing
// but binds its parameters and reacts to the mouse like every slider.

namespace Norvane::JuceNorvaneLib {

class SoftBar : public ISlider
{
public:
    using ISlider::ISlider;
};

class SoftKnob : public ISlider
{
public:
    using ISlider::ISlider;
};

class SoftImageKnob : public SoftKnob
{
public:
    using SoftKnob::SoftKnob;
};

class SlidingKnob : public SoftKnob
{
public:
    using SoftKnob::SoftKnob;
};

class ImageSlider : public ISlider
{
public:
    using ISlider::ISlider;
};

class TextSlider : public ISlider
{
public:
    using ISlider::ISlider;
};

class ImageTextSlider : public ImageSlider
{
public:
    using ImageSlider::ImageSlider;
};

} // namespace Norvane::JuceNorvaneLib
