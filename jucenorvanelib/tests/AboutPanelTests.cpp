// The about panel: the texts it fills in its named children, and the clicks and keys that close it.
#include "UITestSupport.h"

#include "widgets/AboutPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

const AboutPanel::Texts kTexts{"Brisquel 2", "2.5.0.3410", "64", "_DEVBUILD"};

// An editor of 800 x 500 with the about panel laid out as a GUI file lays it out: the content
// holds the name and the version, and a scrollable part deeper down the architecture and the
// build time.
class AboutPanelFixture : public ::testing::Test
{
protected:
    AboutPanelFixture() : mEditor((uitest::EnsureJuceGui(), "editor")) { mEditor.setBounds(0, 0, 800, 500); }

    AboutPanel& Build(const std::string& inPresetName = std::string())
    {
        mPanel = new AboutPanel("AboutPanel", kTexts);
        mPanel->setBounds(200, 100, 400, 300);
        mContent = Add(*mPanel, "AboutPanel_Content", 0, 0, 400, 300);
        Add(*mContent, "AboutPanel_Name", 20, 20, 360, 40)->SetText(inPresetName);
        Add(*mContent, "AboutPanel_Version", 20, 70, 360, 30);
        DUI::SmartComponent* page = Add(*mContent, "Credits Page", 0, 120, 400, 180);
        mScrollable = Add(*page, "AboutPanel_ScrollableContent", 0, 0, 400, 180);
        Add(*mScrollable, "AboutPanel_BuildArch", 20, 20, 100, 30);
        Add(*mScrollable, "AboutPanel_BuildTime", 140, 20, 200, 30);
        mEditor.RegisterChild(mPanel);
        mPanel->UpdateAfterChildrenLoading();
        return *mPanel;
    }
    static DUI::SmartComponent* Add(DUI::SmartComponent& ioParent, const std::string& inName, int inX, int inY, int inW,
                                    int inH)
    {
        auto* child = new DUI::SmartComponent(inName);
        child->setBounds(inX, inY, inW, inH);
        ioParent.RegisterChild(child);
        return child;
    }
    std::string TextOf(const std::string& inName) const
    {
        DUI::SmartComponent* child = mPanel->GetChildComponent(inName, true);
        return child ? child->GetText() : "<none>";
    }
    // A press and a release at the middle of the component, as JUCE delivers them.
    static void Click(DUI::SmartComponent& inComponent)
    {
        const auto event = uitest::EventAt(inComponent, inComponent.getWidth() / 2.0f, inComponent.getHeight() / 2.0f);
        inComponent.mouseDown(event);
        inComponent.mouseUp(event);
    }

    DUI::SmartComponent mEditor;
    AboutPanel* mPanel = nullptr;
    DUI::SmartComponent* mContent = nullptr;
    DUI::SmartComponent* mScrollable = nullptr;
};

} // namespace

TEST_F(AboutPanelFixture, FillsTheNamedChildrenThatHaveNoTextOfTheirOwn)
{
    Build();
    EXPECT_EQ(TextOf("AboutPanel_Name"), "Brisquel 2");
    EXPECT_EQ(TextOf("AboutPanel_Version"), "2.5.0.3410");
    EXPECT_EQ(TextOf("AboutPanel_BuildArch"), "64");
    EXPECT_EQ(TextOf("AboutPanel_BuildTime"), "_DEVBUILD");
}

TEST_F(AboutPanelFixture, ANameChildWithATextKeepsIt)
{
    Build("Brisquel 2 Studio");
    EXPECT_EQ(TextOf("AboutPanel_Name"), "Brisquel 2 Studio");
    EXPECT_EQ(TextOf("AboutPanel_Version"), "2.5.0.3410");
}

TEST(AboutPanel, TheModulesTextsNameThisBuild)
{
    const AboutPanel::Texts texts = AboutPanel::ModuleTexts();
    EXPECT_EQ(texts.mBuildArch, std::to_string(sizeof(void*) * 8));
#ifdef NDEBUG
    // A release build shows no development mark.
    EXPECT_FALSE(texts.mBuildTime.empty());
    EXPECT_EQ(texts.mBuildTime.find("DEVBUILD"), std::string::npos) << texts.mBuildTime;
#else
    EXPECT_EQ(texts.mBuildTime, "_DEVBUILD");
#endif
}

TEST_F(AboutPanelFixture, AClickOnTheDarkenedAreaOrOnTheContentOrEscapeClosesIt)
{
    Build();
    const struct
    {
        const char* mWhat;
        std::function<void()> mAct;
    } closers[] = {
        {"darkened area", [&] { Click(mPanel->GetTransparentPanel()); }},
        {"content", [&] { Click(*mContent); }},
        {"scrollable content", [&] { Click(*mScrollable); }},
        {"Escape", [&] { mPanel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }},
    };
    for (const auto& closer : closers)
    {
        SCOPED_TRACE(closer.mWhat);
        mPanel->Open(std::string());
        ASSERT_TRUE(mPanel->isVisible());
        ASSERT_TRUE(mPanel->GetTransparentPanel().isVisible());
        closer.mAct();
        EXPECT_FALSE(mPanel->isVisible());
        EXPECT_FALSE(mPanel->GetTransparentPanel().isVisible());
    }
}

// Opened before the editor is laid out (everything 0 x 0), the panel and its covering panel stay
// at the origin and the editor paints.
TEST_F(AboutPanelFixture, OpeningAndPaintingAtSizeZeroKeepEveryBoundFinite)
{
    mEditor.setBounds(0, 0, 0, 0);
    Build();
    mPanel->setBounds(0, 0, 0, 0);
    mPanel->Open(std::string());
    EXPECT_EQ(mPanel->GetTransparentPanel().getBounds(), juce::Rectangle<int>(0, 0, 0, 0));
    EXPECT_EQ(mPanel->getPosition(), juce::Point<int>(0, 0));
    mEditor.setBounds(0, 0, 10, 10);
    const juce::Image image = mEditor.createComponentSnapshot(mEditor.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(image.isValid());
}
