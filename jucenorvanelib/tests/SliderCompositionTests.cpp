// The slider factory and its type table, the composition's hook protocol, the composed attribute
// tables of the features, and the MIDI-learn tint of bound widgets.
#include "SliderTestSupport.h"
#include "widgets/sliders/SliderViews.h"

#include <gtest/gtest.h>

#include <typeindex>

using namespace slidertest;

namespace {

// The composition of an element (null when the factory refused it).
UI::SliderComposition* CompositionOf(Rig& inRig)
{
    return dynamic_cast<UI::SliderComposition*>(inRig.mComponent.get());
}

std::vector<UI::SliderFeatureKind> KindsOf(const UI::SliderComposition& inComposition)
{
    std::vector<UI::SliderFeatureKind> kinds;
    for (const auto& feature : inComposition.GetFeatures())
        kinds.push_back(feature->GetKind());
    return kinds;
}

} // namespace

TEST(SliderFactory, TheElementChoosesTheViewAndTheTypeTheFeatures)
{
    struct Case
    {
        const char* mXml;
        std::type_index mView;
        const char* mTag;
    };
    const Case cases[] = {
        {R"(<softknob param="p1"/>)", typeid(UI::SliderComposer<UI::SoftKnob>), "NoFeature"},
        {R"(<slider param="p1" view="textslider" type="fader"/>)", typeid(UI::SliderComposer<UI::TextSlider>), "Fader"},
        {R"(<softbar param="p1" view="textslider"/>)", typeid(UI::SliderComposer<UI::SoftBar>), "NoFeature"},
        {R"(<slider param="p1"/>)", typeid(UI::SliderComposer<UI::ISlider>), "NoFeature"},
        {R"(<softknob param="p1" type="slider"/>)", typeid(UI::SliderComposer<UI::SoftKnob>), "NoFeature"},
        {R"(<imagetextslider param="p1" type="doublemodfader"/>)", typeid(UI::SliderComposer<UI::ImageTextSlider>),
         "DoubleModulationFader"},
        {R"(<slidingknob param="p1" type="magneticfaderswitch"/>)", typeid(UI::SliderComposer<UI::SlidingKnob>),
         "MagneticFaderSwitch"},
    };
    for (const Case& c : cases)
    {
        Rig rig(c.mXml);
        ASSERT_NE(rig.mComponent, nullptr) << c.mXml;
        EXPECT_EQ(std::type_index(typeid(*rig.mComponent)), c.mView) << c.mXml;
        EXPECT_STREQ(CompositionOf(rig)->GetTypeRow().mTagName, c.mTag) << c.mXml;
    }
}

// Every type of the table on every view: the features of the row, in its order.
TEST(SliderFactory, EveryViewTakesEveryType)
{
    for (const char* view : {"slider", "softbar", "softknob", "softimageknob", "slidingknob", "imageslider",
                             "textslider", "imagetextslider"})
        for (const UI::SliderTypeRow& row : UI::GetSliderTypeTable())
        {
            // The image knob needs its centre image (a fixture image).
            const std::string image =
                std::string(view) == "softimageknob" ? (uitest::FixtureFolder(), R"( center-image="hover.png")") : "";
            Rig rig(std::string("<") + view + R"( param="p1" type=")" + row.mType + "\"" + image + "/>");
            UI::SliderComposition* composition = CompositionOf(rig);
            ASSERT_NE(composition, nullptr) << view << " " << row.mType;
            EXPECT_EQ(&composition->GetTypeRow(), &row);
            EXPECT_EQ(KindsOf(*composition),
                      std::vector<UI::SliderFeatureKind>(row.mFeatures.begin(), row.mFeatures.begin() + row.mFeatureCount))
                << view << " " << row.mType;
            EXPECT_EQ(UI::GetAttributeEntry(rig.mSlider->GetAttributes(), "type").mGetter(*rig.mSlider).ToString(),
                      row.mType);
        }
}

TEST(SliderFactory, UnknownViewsAndTypesStopTheBuild)
{
    struct Case
    {
        const char* mXml;
        const char* mMessage;
    };
    const Case cases[] = {
        {R"(<softknob param="p1" type="Fader"/>)", "ISlider: slider unknown. view:'softknob', type='Fader'"},
        {R"(<slider param="p1" view="dial"/>)", "ISlider: view unknown:'dial'"},
        {R"(<slider param="p1" view="dial" type="fader"/>)", "ISlider: slider unknown. view:'dial', type='fader'"},
    };
    for (const Case& c : cases)
    {
        const std::string error = BuildError(c.mXml);
        EXPECT_NE(error.find(c.mMessage), std::string::npos) << error;
    }
}

TEST(SliderFactory, TypeFromAStyleAndTheRecordOfUsedComponents)
{
    DUI::UIBuilderContext context = MakeContext();
    uitest::XmlFragment style(R"(<style type="ghost"/>)");
    context.mPredefinedStyles["knobs"] = style.Node();
    context.mRecordUsedComponents = true;
    Params params;
    Generator generator(params);
    struct Case
    {
        const char* mXml;
        const char* mTag;
    };
    for (const Case c : {Case{R"(<softknob param="p1" predefined-style="knobs"/>)", "Ghost"},
                         Case{R"(<softknob param="p1" predefined-style="knobs" type="fader"/>)", "Fader"}})
    {
        uitest::XmlFragment xml(c.mXml);
        std::unique_ptr<DUI::SmartComponent> slider(UI::CreateSlider(nullptr, xml.Node(), "s", context, &generator));
        EXPECT_STREQ(dynamic_cast<UI::SliderComposition&>(*slider).GetTypeRow().mTagName, c.mTag);
    }
    EXPECT_EQ(context.mUsedComponents, (std::set<std::string>{"ISlider", "ghost_softknob", "fader_softknob"}));
}

// ---- The hook protocol ----

namespace {

// A feature answering what a test sets, recording what it is asked.
struct ProbeFeature : UI::SliderFeature
{
    ProbeFeature(UI::ISlider& inSlider, std::vector<std::string>& ioCalls, std::string inName)
        : SliderFeature(inSlider), mCalls(ioCalls), mName(std::move(inName))
    {
    }
    UI::SliderFeatureKind GetKind() const override { return UI::SliderFeatureKind::Magnetism; }
    void Paint(juce::Graphics&) override { mCalls.push_back(mName + " paint"); }
    bool HandleMouse(int inKind, const juce::MouseEvent&, int& ioParamId) override
    {
        mCalls.push_back(mName + " mouse " + std::to_string(inKind));
        if (mSwitchParamTo != -1)
            ioParamId = mSwitchParamTo;
        return mConsume;
    }
    float GetDragSensitivity(const juce::MouseEvent&, int inParamId) override
    {
        return inParamId == mSensitivityParam ? mSensitivity : UI::ISlider::kBuiltInSensitivity;
    }
    UI::DraggedValue FilterDraggedValue(float, float, int) override { return {mFiltered, false}; }
    void FillTooltip(std::vector<UI::ParamTooltipEntry>& ioEntries) override
    {
        UI::ParamTooltipEntry entry;
        entry.mParamId = 2;
        entry.mValue = mName;
        ioEntries.push_back(entry);
    }

    std::vector<std::string>& mCalls;
    std::string mName;
    bool mConsume = false;
    int mSwitchParamTo = -1;
    int mSensitivityParam = -1;
    float mSensitivity = UI::ISlider::kBuiltInSensitivity;
    float mFiltered = -1.0f;
};

struct ProbedRig : Rig
{
    explicit ProbedRig(const std::string& inXml) : Rig(inXml, 50, 200, ParamModel{0.5f, 0.0f})
    {
        auto first = std::make_unique<ProbeFeature>(*mSlider, mCalls, "a");
        auto second = std::make_unique<ProbeFeature>(*mSlider, mCalls, "b");
        mFirst = first.get();
        mSecond = second.get();
        CompositionOf(*this)->AddFeature(std::move(first));
        CompositionOf(*this)->AddFeature(std::move(second));
    }
    std::vector<std::string> mCalls;
    ProbeFeature* mFirst;
    ProbeFeature* mSecond;
};

} // namespace

TEST(SliderComposition, FirstAnswerWins)
{
    ProbedRig rig(R"(<softknob param="p1"/>)");
    const juce::MouseEvent event = rig.Event(10, 10);

    // Sensitivity: -1000 negates the built-in step for that parameter only; another answer is the step.
    rig.mSecond->mSensitivityParam = 2;
    rig.mSecond->mSensitivity = -UI::ISlider::kBuiltInSensitivity;
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDragStep(event, 2), -0.004f);
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDragStep(event, 1), 0.004f);
    rig.mFirst->mSensitivityParam = 2;
    rig.mFirst->mSensitivity = 0.01f;
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDragStep(rig.Event(10, 10, juce::ModifierKeys::ctrlModifier), 2), 0.01f);

    // Dragged values: the first filter that decides; the view's sum when none does.
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDraggedValue(0.25f, 0.5f, 1).mValue, 0.75f);
    rig.mSecond->mFiltered = 0.1f;
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDraggedValue(0.25f, 0.5f, 1).mValue, 0.1f);
    rig.mFirst->mFiltered = 0.7f;
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDraggedValue(0.25f, 0.5f, 1).mValue, 0.7f);
}

// A feature consuming the press leaves the slider idle: no gesture, no value change by the drag;
// the parameter id a feature hands on reaches the next one.
TEST(SliderComposition, AConsumedPressLeavesTheSliderIdle)
{
    ProbedRig rig(R"(<softknob param="p1"/>)");
    rig.mFirst->mConsume = true;
    rig.Down(10, 100);
    EXPECT_EQ(rig.mParams.mBegins, 0);
    EXPECT_EQ(rig.mCalls, (std::vector<std::string>{"a mouse 0"}));

    rig.mFirst->mConsume = false;
    rig.mFirst->mSwitchParamTo = 2;
    rig.mCalls.clear();
    int id = 1;
    EXPECT_FALSE(rig.mSlider->HandleFeatureMouseEvent(UI::ISlider::kMouseDragHook, rig.Event(10, 10), id));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(rig.mCalls, (std::vector<std::string>{"a mouse 2", "b mouse 2"}));
}

TEST(SliderComposition, PaintAndTooltip)
{
    for (const bool standard : {true, false})
    {
        ProbedRig rig(std::string(R"(<softknob param="p1" show-standard-tooltip=")") + (standard ? "1" : "0") + "\"/>");
        rig.mSlider->mValueDisplayMode = 1;
        juce::Image image(juce::Image::ARGB, 50, 200, true);
        juce::Graphics g(image);
        rig.mSlider->PaintBackground(g);
        EXPECT_EQ(rig.mCalls, (std::vector<std::string>{"a paint", "b paint"}));

        rig.mSlider->mHoveredParamId = 2;
        std::vector<UI::ParamTooltipEntry> entries;
        rig.mSlider->FillTooltip(entries);
        std::vector<std::string> values;
        for (const UI::ParamTooltipEntry& entry : entries)
            values.push_back(entry.mValue + (entry.mFlag ? "*" : ""));
        EXPECT_EQ(values, standard ? (std::vector<std::string>{"0.50", "a*", "b"})
                                   : (std::vector<std::string>{"a*", "b"}));
    }
}

// ---- The composed attribute tables ----

TEST(SliderAttributeTables, FeatureEntriesFollowTheView)
{
    Rig fader(R"(<softbar param="p1" type="fader"/>)");
    const UI::AttributeRegistry& table = fader.mSlider->GetAttributes();
    EXPECT_TRUE(UI::GetAttributeEntry(table, "jump-to-mouse").mDefaultValue.TruthValue());
    EXPECT_DOUBLE_EQ(UI::GetAttributeEntry(table, "fader-glow-size").mDefaultValue.ToDouble(), 17.0);
    EXPECT_NE(table.Find("horizontal"), nullptr);
    EXPECT_NE(table.Find("show-standard-tooltip"), nullptr);

    // The entries reach the feature's state of this slider.
    const UI::AttributeEntry& size = UI::GetAttributeEntry(table, "fader-size");
    size.mSetter(*fader.mSlider, UI::AttributeValue(12.5));
    EXPECT_FLOAT_EQ(CompositionOf(fader)->FindFeature<UI::FaderBase>()->mFaderSize, 12.5f);
    EXPECT_DOUBLE_EQ(size.mGetter(*fader.mSlider).ToDouble(), 12.5);

    struct Presence
    {
        const char* mType;
        const char* mEntry;
        bool mPresent;
    };
    const Presence presences[] = {
        {"modulation", "feedback-color", true}, {"modulation", "mod-dead-zone", true},
        {"double", "feedback-color", false},    {"double", "mod-color", false},
        {"double", "secondary-color", true},    {"", "ghost-color", false},
        {"ghostfader", "ghost-color", true},    {"constrained", "constrain-lower-margin", true},
        {"switch", "switch-img", true},         {"hiddenandvarying", "alpha-origin", true},
        {"highlight", "highlight-edit-range", true},
    };
    for (const Presence& p : presences)
    {
        Rig rig(std::string(R"(<softknob param="p1" type=")") + p.mType + "\"/>");
        EXPECT_EQ(rig.mSlider->GetAttributes().Find(p.mEntry) != nullptr, p.mPresent) << p.mType << " " << p.mEntry;
    }

    // "type" answers the type name; writing it changes nothing.
    Rig both(R"(<softbar param="p1" type="doubleandmod"/>)");
    const UI::AttributeEntry& type = UI::GetAttributeEntry(both.mSlider->GetAttributes(), "type");
    type.mSetter(*both.mSlider, UI::AttributeValue(std::string("fader")));
    EXPECT_EQ(type.mGetter(*both.mSlider).ToString(), "doubleandmod");
}

TEST(SliderAttributeTables, TextParsers)
{
    Rig rig(R"(<softknob param="p1" type="modfader"/>)");
    const UI::AttributeRegistry& table = rig.mSlider->GetAttributes();
    struct Case
    {
        const char* mEntry;
        const char* mText;
        int mValue;         // -1: refused
        const char* mError; // the end of the message when refused
    };
    const Case cases[] = {
        {"fader-shape", "circle", 1, ""},
        {"fader-shape", "rectangle", 0, ""},
        {"fader-shape", "Circle", -1, "ctx: Fader shape Circle doesn't exists."},
        {"feedback-data-type", "byte", 1, ""},
        {"feedback-data-type", "double", -1, "ctx: feedback-data-type unknown: double"},
        {"drag-release-pos", "clip-to-bounds", 3, ""},
    };
    for (const Case& c : cases)
    {
        const UI::AttributeEntry& entry = UI::GetAttributeEntry(table, c.mEntry);
        ASSERT_TRUE(entry.mParser) << c.mEntry;
        try
        {
            EXPECT_EQ(entry.mParser(c.mText, "ctx").ToInt(), c.mValue) << c.mText;
        }
        catch (const std::exception& e)
        {
            EXPECT_EQ(c.mValue, -1) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.mError), std::string::npos) << e.what();
        }
    }
}

// ---- The MIDI-learn tint ----

TEST(SliderHighlight, TintByLearnAndMappingStates)
{
    uitest::EnsureJuceGui();
    juce::Component widget;
    widget.setSize(40, 40);
    int managerStandIn = 0;
    auto* manager = reinterpret_cast<UI::IMidiAssignmentManager*>(&managerStandIn);

    struct Case
    {
        const char* mName;
        std::function<void(UI::MidiAssignable&)> mSet;
        bool mPaints;
        juce::uint32 mColour;
    };
    const Case cases[] = {
        {"learn on an unassigned parameter", [](UI::MidiAssignable& m) { m.mAssignable = m.mLearnShown = true; }, true, 0x7f8a2be2u},
        {"learn on an assigned parameter", [](UI::MidiAssignable& m) { m.mAssignable = m.mLearnShown = true; m.mController = 74; }, true, 0x7fff0000u},
        {"mapping mode on a mappable", [](UI::MidiAssignable& m) { m.mMappable = m.mMapAssignShown = true; }, true, 0xd9008b8bu},
        {"mapping mode, selected", [](UI::MidiAssignable& m) { m.mMappable = m.mMapAssignShown = m.mSelectedForAssignment = true; }, true, 0x7fff0000u},
        {"target mode, the selected target", [](UI::MidiAssignable& m) { m.mMacroAssignShown = m.mMappedHighlight = true; }, true, 0x7fff0000u},
        {"target mode, another target", [](UI::MidiAssignable& m) { m.mMappable = m.mMacroAssignShown = true; }, true, 0x7f008b8bu},
        {"learn on a parameter that takes no part", [](UI::MidiAssignable& m) { m.mLearnShown = true; }, true, 0x00ffffffu},
        {"nothing shown", [](UI::MidiAssignable& m) { m.mAssignable = true; }, false, 0x00ffffffu},
        {"no manager", [](UI::MidiAssignable& m) { m.mAssignable = m.mLearnShown = true; m.mManager = nullptr; }, false, 0x7f8a2be2u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        UI::MidiAssignable record;
        record.mManager = manager;
        record.mParent = &widget;
        c.mSet(record);
        EXPECT_EQ(UI::GetSliderHighlightColour(record).getARGB(), c.mColour);
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        juce::Graphics g(image);
        EXPECT_EQ(UI::PaintSliderHighlight(record, g), c.mPaints);
    }

    // A disabled widget shows no tint, whatever the states.
    UI::MidiAssignable record;
    record.mManager = manager;
    record.mParent = &widget;
    record.mAssignable = record.mLearnShown = true;
    widget.setEnabled(false);
    juce::Image image(juce::Image::ARGB, 40, 40, true);
    juce::Graphics g(image);
    EXPECT_FALSE(UI::PaintSliderHighlight(record, g));
    EXPECT_EQ(UI::GetSliderHighlightColour(record).getAlpha(), 0);
}

// The parameter selected for assignment gets a black outline under its tint.
TEST(SliderHighlight, TheSelectedParameterIsOutlined)
{
    uitest::EnsureJuceGui();
    juce::Component widget;
    widget.setSize(40, 40);
    int managerStandIn = 0;
    for (const bool selected : {true, false})
    {
        UI::MidiAssignable record;
        record.mManager = reinterpret_cast<UI::IMidiAssignmentManager*>(&managerStandIn);
        record.mParent = &widget;
        record.mAssignable = record.mLearnShown = true;
        record.mSelectedForAssignment = selected;
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g(image);
            ASSERT_TRUE(UI::PaintSliderHighlight(record, g));
            g.fillRect(10, 10, 20, 20);
        }
        EXPECT_EQ(image.getPixelAt(1, 20).getAlpha() > 200, selected) << selected;
        EXPECT_TRUE(uitest::Near(image.getPixelAt(20, 20), juce::Colour(0x7f8a2be2u), 3));
    }
}
