#pragma once

#include "widgets/NTopLevelComponent.h"

#include <string>

namespace Norvane::JuceNorvaneLib {

// The editor's about panel (element "aboutpanel"): a pop-up over a darkened editor that shows the
// product's name, version, architecture and build time in its children named after the panel with
// "_Name", "_Version", "_BuildArch" and "_BuildTime", and closes on any click (on the darkened
// area, on "AboutPanel_Content" or on "AboutPanel_ScrollableContent") or Escape.
class AboutPanel : public NTopLevelComponent
{
public:
    struct Texts
    {
        std::string mName;
        std::string mVersion;
        std::string mBuildArch;
        std::string mBuildTime;
    };

    explicit AboutPanel(const std::string& inTitle, Texts inTexts = ModuleTexts());
    ~AboutPanel() override;

    // The covering panel first, then the texts (a child that already has a text keeps it) and the
    // listening to the content children.
    void UpdateAfterChildrenLoading() override;
    // Any listened component closes the panel.
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    // The texts of this build of the module: the product's name and version from the identity the
    // module's factory was made with (without one, the name of the instrument's resources and no
    // version), the pointer width in bits and the build's time mark.
    static Texts ModuleTexts();
    const Texts& GetTexts() const { return mTexts; }

private:
    void SetTextOfChild(const std::string& inSuffix, const std::string& inText);
    void StopListening();

    Texts mTexts;
    DeclarativeUI::SmartComponent* mContent = nullptr;
    DeclarativeUI::SmartComponent* mScrollableContent = nullptr;
};

} // namespace Norvane::JuceNorvaneLib
