#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "NDrawable.h"

namespace Norvane::JuceNorvaneLib {

// A drawable that paints a skin image into its area ("drawable-image" among a component's
// drawables): its background, the image (clipped to the drawable's rounded corners when it has a
// corner size), an optional tint over it, its border and its text.
class DrawableImage : public NDrawable
{
public:
    explicit DrawableImage(const std::string& inName) : NDrawable(inName) {}
    DrawableImage(const DrawableImage&) = default;

    void Draw(juce::Graphics& g) override;
    void DrawImage(juce::Graphics& g);

    // Stores the resolved path; an empty path is stored as it is. False (nothing changed) when the
    // path resolves to no file.
    bool SetImagePath(const std::string& inPath);
    const std::string& GetImagePath() const { return mImagePath; }

    // Reads the drawable's attributes, then "bg-image" and the tint "fg-color".
    static void GetDrawableImageAttribute(rapidxml::xml_node<char>* inNode, DrawableImage& ioImage,
                                          DeclarativeUI::UIBuilderContext& inContext);

    // 0x00FFFFFF: no tint.
    juce::Colour mTint{0x00ffffffu};

private:
    std::string mImagePath;
};

} // namespace Norvane::JuceNorvaneLib
