/*
 * Paints a skin image over a background, then an optional tint, the border and the text on top.
 * The XML reader resolves the image path into a key, and each paint looks the image up by that
 * key. A path that does not resolve leaves the former key in place.
 */
#include "DeclarativeUI/DrawableImage.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NorvaneImageManager.h"

namespace Norvane::JuceNorvaneLib {

namespace {

constexpr juce::uint32 kNoColour = 0x00ffffffu;

} // namespace

void DrawableImage::Draw(juce::Graphics& g)
{
    DrawBackground(g, false, false, juce::Colour(kNoColour), false);
    DrawImage(g);
    // The whole ARGB value is compared, so a fully transparent black still counts as a tint.
    if (mTint.getARGB() != kNoColour)
        DrawBackground(g, false, false, mTint, false);
    DrawBorderIfAny(g);
    PaintText(g, false);
}

void DrawableImage::DrawImage(juce::Graphics& g)
{
    if (mImagePath.empty())
        return;
    NorvaneImageManager* images = NorvaneImageManager::GetInstance();
    juce::Image* image = images->GetLoadedImage(mImagePath);
    // When the lookup gives null, the image is reloaded and fetched again; if that fails too,
    // nothing is drawn and the next paint retries.
    if (!image)
    {
        images->ReloadImage(mImagePath);
        image = images->GetOrLoadImage(mImagePath);
    }
    if (!image || !image->isValid())
        return;
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    // The inner casts drop fractions so the image lands on whole pixels: a width of 101 with mRelW
    // 0.5 gives 50.
    const juce::Rectangle<float> area(static_cast<float>(static_cast<int>(width * mRelX)),
                                      static_cast<float>(static_cast<int>(height * mRelY)),
                                      static_cast<float>(static_cast<int>(width * mRelW)),
                                      static_cast<float>(static_cast<int>(height * mRelH)));
    // The corner size is a fraction of the image's width: 200 * 0.5 * 0.1 gives a radius of 10.
    // Without a positive width it is used as it stands.
    const float corner = width > 0.0f && mRelW > 0.0f ? width * mRelW * mCornerSize : mCornerSize;
    if (corner > 0.0f)
    {
        // Restores the clip on return; otherwise the tint, border and text drawn next would be cut
        // to the image's rounded shape.
        juce::Graphics::ScopedSaveState state(g);
        juce::Path clip;
        clip.addRoundedRectangle(area, corner);
        g.reduceClipRegion(clip);
        g.drawImage(*image, area);
        return;
    }
    g.drawImage(*image, area);
}

bool DrawableImage::SetImagePath(const std::string& inPath)
{
    if (inPath.empty())
    {
        mImagePath = inPath;
        return true;
    }
    std::string key;
    if (!NorvaneImageManager::GetInstance()->ResolveImagePath(inPath, key, false, true))
        return false;
    mImagePath = key;
    return true;
}

void DrawableImage::GetDrawableImageAttribute(rapidxml::xml_node<char>* inNode, DrawableImage& ioImage,
                                              DeclarativeUI::UIBuilderContext& inContext)
{
    using namespace DeclarativeUI::UIBuilderUtils;
    ioImage.GetDrawableAttribute(inNode, inContext, false);
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), inContext.mPredefinedStyles,
                                            inContext.mStringConstants);
    if (GetAttribute("bg-image", inNode, style))
        ioImage.SetImagePath(GetStringAttribute("bg-image", inNode, style, std::string(), inContext.mStringConstants));
    if (XmlAttribute* tint = GetAttribute("fg-color", inNode, style))
        ioImage.mTint = NColour::GetColourFromAttribute(tint, inContext);
}

} // namespace Norvane::JuceNorvaneLib
