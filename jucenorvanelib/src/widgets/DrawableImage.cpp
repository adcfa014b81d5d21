/*
 * Resolves an image path while the XML is parsed and draws that image stretched over the
 * drawable's rectangle, drawing nothing when there is no path or no image.
 */
#include "widgets/DrawableImage.h"

#include "NorvaneImageManager.h"

namespace Norvane::JuceNorvaneLib {

void DrawableImage::Draw(juce::Graphics& g)
{
    if (mImagePath.empty())
        return;
    juce::Image* image = NorvaneImageManager::GetInstance()->GetOrLoadImage(mImagePath);
    if (!image)
        return;
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    g.setOpacity(mImageAlpha);
    // The rectangle is kept as fractions: mRelX 0.25 with mWidth 400 starts at pixel 100.
    g.drawImage(*image, juce::Rectangle<float>(mRelX * width, mRelY * height, mRelW * width, mRelH * height));
}

void DrawableImage::GetDrawableImageAttribute(rapidxml::xml_node<char>* inNode, DrawableImage& ioImage,
                                              DeclarativeUI::UIBuilderContext& inContext)
{
    ioImage.GetDrawableAttribute(inNode, inContext, false);
    if (const auto* path = inNode->first_attribute("image"))
    {
        std::string key;
        // A path that does not resolve leaves mImagePath as it was.
        if (NorvaneImageManager::GetInstance()->ResolveImagePath(path->value(), key, false, true))
            ioImage.mImagePath = key;
    }
}

} // namespace Norvane::JuceNorvaneLib
