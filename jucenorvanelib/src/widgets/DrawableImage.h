/*
 * Adds an image and its opacity to the rectangle that NDrawable describes.
 */
#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "NDrawable.h"

namespace Norvane::JuceNorvaneLib {

// A drawable that shows an image file inside its rectangle.
class DrawableImage : public NDrawable
{
public:
    explicit DrawableImage(const std::string& inName) : NDrawable(inName) {}
    DrawableImage(const DrawableImage&) = default;

    void Draw(juce::Graphics& g) override;

    static void GetDrawableImageAttribute(rapidxml::xml_node<char>* inNode, DrawableImage& ioImage,
                                          DeclarativeUI::UIBuilderContext& inContext);

    // The key that ResolveImagePath gave, not the raw attribute text; Draw does nothing while it
    // is empty.
    std::string mImagePath;
    // 1 draws the image opaque.
    float mImageAlpha = 1.0f;
};

} // namespace Norvane::JuceNorvaneLib
