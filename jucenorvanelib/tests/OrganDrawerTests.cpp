// The organ drawer driven by the synthetic mouse: a level drag sets every slider, Ctrl keeps the
// drag on the pressed slider, a double click resets one slider (all with Shift); the slider
// pictures' places, the inert drawer and a drawer loaded before it had a width.
#include "CException.h"
#include "GestureTestSupport.h"
#include "SyntheticMouse.h"
#include "UITestSupport.h"
#include "BoundControlTestSupport.h"
#include "widgets/meters/CalveroWaveDrawer.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// At the usual width of 180 each slider takes 20 units, so x = 40 falls on slider 3 and x = 100 on
// slider 6.
constexpr int kSliders = 9;
// Differs from 0 and from each multiple of 0.1 set in the double click test, so a reset can't be
// mistaken for an untouched slider.
constexpr float kDefault = 0.25f;

// Controllers whose default value is kDefault.
struct DefaultsGenerator : gesturetest::Generator
{
    // The base generator builds the controller and only its default is changed here. The cast is
    // unchecked, so the base must go on making gesturetest::Controller objects.
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent* inComponent,
                                                                    DUI::IViewControlled* inOwner) override
    {
        auto controller = gesturetest::Generator::CreateParameterController(inId, inComponent, inOwner);
        static_cast<gesturetest::Controller&>(*controller).mDefault = kDefault;
        return controller;
    }
};

// The slider pictures "drawbar/1.png" .. "drawbar/9.png" (16 x 60) in the fixture folder.
void WriteSliderImages()
{
    const juce::File folder(uitest::FixtureFolder() + "drawbar");
    folder.createDirectory();
    for (int i = 1; i <= kSliders; ++i)
    {
        // A file from an earlier run is kept, since FileOutputStream would append to it. After a
        // change of the picture size the old files must be deleted for the new size to count.
        const juce::File file = folder.getChildFile(juce::String(i) + ".png");
        if (file.existsAsFile())
            continue;
        juce::Image image(juce::Image::ARGB, 16, 60, true);
        image.clear(image.getBounds(), juce::Colours::white);
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
}

class OrganDrawerTest : public ::testing::Test
{
protected:
    OrganDrawerTest()
    {
        uitest::EnsureJuceGui();
        WriteSliderImages();
        // Has to be set before Make hands the context to a drawer. The tests hold their drawers as
        // locals, so these go before the generator does.
        mContext.mGenerator = &mGenerator;
    }
    // A drawer over p1 .. p9, 180 x 100 (or the width given) when its sliders are made.
    std::unique_ptr<CalveroWaveDrawer> Make(int inSliders = kSliders, int inWidth = 180)
    {
        // All nine parameters are listed whatever inSliders says: with 8 the counts differ and the
        // drawer stays unbound. No bar.png is written, as the attribute only gives the folder in
        // which 1.png and the others are found.
        std::string xml = "<calvero-wavedrawer image=\"drawbar/bar.png\" nb-sliders=\"" + std::to_string(inSliders) + "\">";
        for (int i = 1; i <= kSliders; ++i)
            xml += "<multiple_params param=\"p" + std::to_string(i) + "\"/>";
        uitest::XmlFragment fragment(xml + "</calvero-wavedrawer>");
        std::unique_ptr<CalveroWaveDrawer> drawer(CalveroWaveDrawer::Create(fragment.Node(), "Organ", mContext));
        // The bounds come before the loading step, so a width of 0 gives a drawer that loads
        // without one.
        drawer->setBounds(0, 0, inWidth, 100);
        drawer->UpdateAfterChildrenLoading();
        return drawer;
    }
    float Value(int32_t inId) { return mGenerator.mParams.mValues[inId]; }
    // A drag from the left edge to the right edge at one height.
    void Sweep(testsupport::SyntheticMouse& ioMouse, int inY)
    {
        // Steps of 4 over sliders 20 wide put about five events on each, so none is jumped over.
        // The last drag is at 178, where the button is released.
        ioMouse.Down(2, inY);
        for (int x = 6; x < 180; x += 4)
            ioMouse.Drag(x, inY);
        ioMouse.Up(178, inY);
    }

    DefaultsGenerator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

} // namespace

TEST_F(OrganDrawerTest, ALevelDragSetsAllNineInOneGesture)
{
    const auto drawer = Make();
    testsupport::SyntheticMouse mouse(*drawer);
    // Values grow upwards while y grows downwards: y = 30 of 100 gives 1 - 0.3 = 0.7.
    Sweep(mouse, 30);
    for (int32_t id = 1; id <= kSliders; ++id)
        EXPECT_FLOAT_EQ(Value(id), 0.7f) << "slider " << id;
    const std::vector<std::string> log = mGenerator.mParams.Take();
    // Keeps the indexing below inside the log: with fewer than 18 entries the begins and ends
    // would overlap or run out of range.
    ASSERT_GE(log.size(), 2u * kSliders);
    for (int i = 0; i < kSliders; ++i)
    {
        // The nine gestures all begin before the first write and end after the last one. With 27
        // entries the begins are at 0 to 8, the writes at 9 to 17 and the ends at 18 to 26.
        EXPECT_EQ(log[static_cast<std::size_t>(i)], "begin " + std::to_string(i + 1));
        EXPECT_EQ(log[log.size() - kSliders + static_cast<std::size_t>(i)], "end " + std::to_string(i + 1));
    }
    EXPECT_EQ(mGenerator.mParams.mOpenGestures, 0);
    // Each slider wrote once: the same value again is no write.
    EXPECT_EQ(log.size(), 3u * kSliders);
}

TEST_F(OrganDrawerTest, CtrlAtThePressKeepsTheDragOnSliderOne)
{
    const auto drawer = Make();
    testsupport::SyntheticMouse mouse(*drawer);
    mouse.SetModifiers(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    Sweep(mouse, 20);
    EXPECT_FLOAT_EQ(Value(1), 0.8f);
    for (int32_t id = 2; id <= kSliders; ++id)
        EXPECT_FLOAT_EQ(Value(id), 0.0f) << "slider " << id;
    // The lock is a zero-based index, so 0 means parameter 1. It outlasts the release, which Sweep
    // has already sent.
    EXPECT_EQ(drawer->GetLockedSlider(), 0);

    // Without Ctrl the lock goes at the next press, and the hit slider is taken.
    mouse.SetModifiers({});
    // x = 100 gives index 100 / 20 = 5, which is parameter 6, and y = 50 gives 0.5.
    mouse.Down(100, 50);
    mouse.Up(100, 50);
    EXPECT_EQ(drawer->GetLockedSlider(), -1);
    EXPECT_FLOAT_EQ(Value(1), 0.8f);
    EXPECT_FLOAT_EQ(Value(6), 0.5f);
    EXPECT_EQ(mGenerator.mParams.mOpenGestures, 0);
}

TEST_F(OrganDrawerTest, ADoubleClickResetsOneSliderAndWithShiftAll)
{
    const auto drawer = Make();
    for (int32_t id = 1; id <= kSliders; ++id)
        mGenerator.mParams.SetFromOutside(id, 0.1f * static_cast<float>(id));
    testsupport::SyntheticMouse mouse(*drawer);
    // A plain press at y = 50 would leave 0.5, so ending on 0.25 shows that the reset has the last
    // word.
    mouse.DoubleClick(40, 50); // slider 3
    EXPECT_FLOAT_EQ(Value(3), kDefault);
    EXPECT_FLOAT_EQ(Value(2), 0.2f);
    EXPECT_FLOAT_EQ(Value(4), 0.4f);

    mouse.SetModifiers(juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    mouse.DoubleClick(100, 50);
    for (int32_t id = 1; id <= kSliders; ++id)
        EXPECT_FLOAT_EQ(Value(id), kDefault) << "slider " << id;
    EXPECT_EQ(mGenerator.mParams.mOpenGestures, 0);
}

TEST_F(OrganDrawerTest, SliderPicturesStandByTheirValues)
{
    // A picture 60 high in a drawer of 100 has 40 units of travel, so y = (1 - value) * 40: 1.0
    // stands at 0, 0.5 at 20 and 0.0 at 40.
    const auto drawer = Make();
    const struct
    {
        int32_t mId;
        float mValue;
        juce::Rectangle<int> mBounds; // in reference units
    } cases[] = {
        {1, 1.0f, {0, 0, 16, 60}},
        {9, 1.0f, {157, 0, 16, 60}},
        {9, 0.0f, {159, 40, 16, 60}}, // its lower edge on the drawer's, 1.5 % further right
        {5, 0.5f, {78, 20, 16, 60}},
    };
    for (const auto& c : cases)
    {
        // The order of the rows matters for slider 9: it must end at 0.0, because the checks after
        // the resize start from that place.
        mGenerator.mParams.SetFromOutside(c.mId, c.mValue);
        EXPECT_EQ(drawer->GetSlider(c.mId - 1)->getBounds(), c.mBounds) << c.mId << " at " << c.mValue;
    }
    // Twice as wide: the pictures scale with the width and keep their places.
    drawer->setSize(360, 200);
    // getBoundsInParent includes a component's transform, so the last place of slider 9 shows
    // doubled: 159 and 40 become 318 and 80, 16 x 60 becomes 32 x 120.
    EXPECT_EQ(drawer->GetSlider(8)->getBoundsInParent(), juce::Rectangle<int>(318, 80, 32, 120));
    // Equal columns of 40 would give 318 / 40 = 7.95, index 7. The expected 8 follows the left
    // edge of the picture itself.
    EXPECT_EQ(drawer->HitTest(318.0f, 150.0f), 8);
}

TEST_F(OrganDrawerTest, WhileALearnHighlightShowsTheMouseIsForTheLearn)
{
    const auto drawer = Make();
    // Index 4 is slider 5. One highlighted entry is enough to hold back the mouse for the whole
    // drawer, so the sweep over the other eight must log nothing either.
    drawer->GetEntries().at(4).mMidi.mLearnShown = true;
    testsupport::SyntheticMouse mouse(*drawer);
    Sweep(mouse, 30);
    mouse.SetModifiers(juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    mouse.DoubleClick(50, 50);
    EXPECT_TRUE(mGenerator.mParams.Take().empty());
}

TEST_F(OrganDrawerTest, AnUnboundDrawerStandsAtTheMiddleAndIgnoresTheMouse)
{
    const auto drawer = Make(8);
    ASSERT_TRUE(drawer->IsUnbound());
    // 20 is half of the 40 units of travel, the place of the value 0.5.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(drawer->GetSlider(i)->getY(), 20) << i;
    testsupport::SyntheticMouse mouse(*drawer);
    Sweep(mouse, 30);
    mouse.SetModifiers(juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    mouse.DoubleClick(50, 50);
    EXPECT_TRUE(mGenerator.mParams.Take().empty());
}

TEST_F(OrganDrawerTest, LoadedBeforeItHadAWidth)
{
    const auto drawer = Make(kSliders, 0);
    testsupport::SyntheticMouse mouse(*drawer);
    // There is no width to divide by yet, and the hit test must still answer with a valid index.
    EXPECT_EQ(drawer->HitTest(10.0f, 10.0f), 0);
    drawer->setSize(180, 100);
    mGenerator.mParams.SetFromOutside(9, 1.0f);
    EXPECT_EQ(drawer->GetSlider(8)->getBoundsInParent(), juce::Rectangle<int>(157, 0, 16, 60));
    // Slider 9 comes down from 1.0 to 0.7 here, and the mouse was made before the drawer had a
    // size.
    Sweep(mouse, 30);
    for (int32_t id = 1; id <= kSliders; ++id)
        EXPECT_FLOAT_EQ(Value(id), 0.7f) << "slider " << id;
}

TEST_F(OrganDrawerTest, RequiredAttributesAndImages)
{
    // The third row asks for x.png but the error names 1.png, since the slider's number replaces
    // the file name.
    const struct
    {
        const char* mXml;
        const char* mError;
    } cases[] = {
        {"<calvero-wavedrawer param=\"p1\" nb-sliders=\"1\"/>", "(image) required not defined"},
        {"<calvero-wavedrawer param=\"p1\" image=\"drawbar/x.png\"/>", "(nb-sliders) required not defined"},
        {"<calvero-wavedrawer param=\"p1\" image=\"nowhere/x.png\" nb-sliders=\"1\"/>",
         "Can't find image nowhere/1.png for calvero-wavedrawer Organ"},
    };
    for (const auto& c : cases)
    {
        // Covers creation and loading together, so a row passes whichever of the two steps throws.
        try
        {
            uitest::XmlFragment fragment(c.mXml);
            std::unique_ptr<CalveroWaveDrawer> drawer(CalveroWaveDrawer::Create(fragment.Node(), "Organ", mContext));
            drawer->setBounds(0, 0, 100, 100);
            drawer->UpdateAfterChildrenLoading();
            // Reached only when nothing was thrown. An exception of another type isn't caught
            // below and fails the test through GoogleTest.
            ADD_FAILURE() << c.mXml << " was accepted";
        }
        catch (const Norvane::CException& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.mError), std::string::npos) << e.what();
        }
    }
}
