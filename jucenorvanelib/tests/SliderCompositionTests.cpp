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
    // The pointer is borrowed from the rig and ends with it. The cast also gives null for a
    // component that is no composition, so callers that dereference the result without a check
    // must hand in an element the factory accepts.
    return dynamic_cast<UI::SliderComposition*>(inRig.mComponent.get());
}

// Keeps the order and any duplicates of the composition's feature list, so comparing the result
// with a type row checks which features exist, how many there are and the order they were added
// in.
std::vector<UI::SliderFeatureKind> KindsOf(const UI::SliderComposition& inComposition)
{
    std::vector<UI::SliderFeatureKind> kinds;
    for (const auto& feature : inComposition.GetFeatures())
        kinds.push_back(feature->GetKind());
    return kinds;
}

} // namespace

// The view is checked by the dynamic type of the created component, the features by the tag name
// of the type row the composition refers to.
TEST(SliderFactory, TheElementChoosesTheViewAndTheTypeTheFeatures)
{
    // Called for its effect, with the result dropped; it has to come before the rig whose element
    // names an image file.
    uitest::FixtureFolder(); // the image text slider's strip
    struct Case
    {
        const char* mXml;
        std::type_index mView;
        const char* mTag;
    };
    // The "view" attribute redirects a "slider" element only: slider with view="textslider"
    // becomes a TextSlider, while softbar with the same attribute stays a SoftBar. A type of
    // "slider" gives the same "NoFeature" row as no type at all.
    const Case cases[] = {
        {R"(<softknob param="p1"/>)", typeid(UI::SliderComposer<UI::SoftKnob>), "NoFeature"},
        {R"(<slider param="p1" view="textslider" type="fader" fader-size="8"/>)", typeid(UI::SliderComposer<UI::TextSlider>), "Fader"},
        {R"(<softbar param="p1" view="textslider"/>)", typeid(UI::SliderComposer<UI::SoftBar>), "NoFeature"},
        {R"(<slider param="p1"/>)", typeid(UI::SliderComposer<UI::ISlider>), "NoFeature"},
        {R"(<softknob param="p1" type="slider"/>)", typeid(UI::SliderComposer<UI::SoftKnob>), "NoFeature"},
        {R"(<imagetextslider param="p1" type="doublemodfader" image="strip.png" fader-size="8"><multiple_params param="p2" title="secondary"/><multiple_params param="p3" title="mod-amount"/></imagetextslider>)",
         typeid(UI::SliderComposer<UI::ImageTextSlider>), "DoubleModulationFader"},
        {R"(<slidingknob param="p1" type="magneticfaderswitch" fader-size="8"><zone from="0" to="1" val="0.5"/><multiple_params param="p2" title="Switch"/></slidingknob>)",
         typeid(UI::SliderComposer<UI::SlidingKnob>), "MagneticFaderSwitch"},
    };
    for (const Case& c : cases)
    {
        Rig rig(c.mXml);
        // This must stop the test on null: typeid of a dereferenced null pointer throws, and
        // CompositionOf would return null for the line after it.
        ASSERT_NE(rig.mComponent, nullptr) << c.mXml;
        // typeid on the dereferenced pointer yields the most derived class, so a composer around a
        // base view would not pass for one around the derived view.
        EXPECT_EQ(std::type_index(typeid(*rig.mComponent)), c.mView) << c.mXml;
        EXPECT_STREQ(CompositionOf(rig)->GetTypeRow().mTagName, c.mTag) << c.mXml;
    }
}

namespace {

// What the features of every type need: a "secondary", a "constrain-upper" and a "mod-amount"
// parameter and a zone (the fader's size is an attribute of every element).
constexpr const char* kFeatureNeeds =
    R"(<multiple_params param="p2" title="secondary"/><multiple_params param="p3" title="constrain-upper"/>)"
    R"(<multiple_params param="p4" title="mod-amount"/>)"
    R"(<multiple_params param="p5" title="Switch"/><multiple_params param="p6" title="highlighted-region"/>)"
    R"(<zone from="0" to="0.5" val="0.25"/>)";

// The highlighted region's parameter: 8 bytes of data, no region.
std::map<int32_t, ParamModel> FeatureModels()
{
    // The map key 6 has to agree with param="p6", which kFeatureNeeds gives the title
    // "highlighted-region". Renumber one and the other must follow.
    ParamModel region;
    region.mIsData = true;
    region.mData.assign(8, 0);
    return {{6, region}};
}

// A slider element of a view and a type with the given children.
std::string SliderElement(const std::string& inView, const std::string& inType, const std::string& inChildren)
{
    // The image knob needs its centre image, the image strip views their strip (fixture images).
    uitest::FixtureFolder();
    // The three image views get their attribute even in a bare element, so a refusal there comes
    // from a feature and not from a view lacking its picture. The other views get an empty string.
    const std::string image = inView == "softimageknob" ? R"( center-image="hover.png")"
                              : inView == "imageslider" || inView == "imagetextslider"
                                  ? R"( image="strip.png" image-nb="3")"
                                  : "";
    // The fader size is given to each element, so fader types need no extra child. For example,
    // view "slider" with an empty type and no children gives: <slider param="p1" fader-size="8"
    // type=""></slider>.
    return "<" + inView + R"( param="p1" fader-size="8" type=")" + inType + "\"" + image + ">" + inChildren + "</" +
           inView + ">";
}

} // namespace

// Every view with every type. A bare element is created, or refused with the message of the first
// feature that lacks what it needs; with those needs given, every pair is created with the row's
// features in its order, and its "type" entry reads the type.
TEST(SliderFactory, EveryViewAndTypePair)
{
    const std::string secondary = "(s) WithSecondaryParam requires a multiple-param with title \"secondary\" ";
    const std::string zone = "(s) WithMagnetism: need at least one <zone>.";
    const std::string amount = "(s) : WithModulationDisplay requires a multiple-param with title \"mod-amount\" ";
    // Keyed by type name; a type absent from this map must be accepted bare. Where a type lacks
    // several things, the entry also pins which check comes first: "doubleandmod" reports the
    // missing "mod-amount" and not "secondary", and "magneticfaderswitch" reports the zone and not
    // the switch parameter.
    const std::map<std::string, std::string> bareErrors = {
        {"double", secondary},
        {"doublemagnetic", secondary},
        {"doubleandmod", amount},
        {"doublemodfader", amount},
        {"modulation", amount},
        {"modfader", amount},
        {"modulationhighlight", amount},
        {"magnetic", zone},
        {"magneticfader", zone},
        {"magneticmodulation", zone},
        {"magneticmodulationhighlight", zone},
        {"magneticswitch", zone},
        {"magneticfaderswitch", zone},
        {"constrained",
         "(s) WithParamConstrainer requires at least a multiple-param with title \"constrain-upper\" or "
         "\"constrain-lower\""},
        {"mouseupnotifier", "(s) WithNotifyOnMouseUp requires a multiple-param with title \"secondary\" "},
        {"switch", "Can't find switch parameter for component s"},
        {"highlight", "WithHighlightedRegion: Can't find highlighted-region parameter for component s"},
    };
    // The view is the outer loop and the type table the inner one, so a row added to the table is
    // tested with these eight views at once. If its features need something, the new row also
    // needs an entry in bareErrors, and perhaps a child in kFeatureNeeds.
    for (const char* view : {"slider", "softbar", "softknob", "softimageknob", "slidingknob", "imageslider",
                             "textslider", "imagetextslider"})
        for (const UI::SliderTypeRow& row : UI::GetSliderTypeTable())
        {
            SCOPED_TRACE(std::string(view) + " '" + row.mType + "'");
            const auto refusal = bareErrors.find(row.mType);
            const std::string error = BuildError(SliderElement(view, row.mType, ""));
            if (refusal == bareErrors.end())
                EXPECT_EQ(error, "accepted");
            else
                EXPECT_EQ(error, refusal->second + "(jucenorvanelib/src/widgets/sliders/SliderFeatures::Line " +
                                     error.substr(error.rfind(' ') + 1));

            // The models are passed for each type, though only the highlighted region reads as
            // data; the other parameters keep what the rig gives them.
            Rig rig(SliderElement(view, row.mType, kFeatureNeeds), 50, 200, {}, FeatureModels());
            UI::SliderComposition* composition = CompositionOf(rig);
            ASSERT_NE(composition, nullptr);
            // Compares addresses: the composition must refer to the row in the table, not to a
            // copy. The loop variable therefore has to stay a reference.
            EXPECT_EQ(&composition->GetTypeRow(), &row);
            // mFeatures is a fixed array of which only the first mFeatureCount places are
            // meaningful, so the expected list is cut at that count.
            EXPECT_EQ(KindsOf(*composition),
                      std::vector<UI::SliderFeatureKind>(row.mFeatures.begin(), row.mFeatures.begin() + row.mFeatureCount));
            EXPECT_EQ(UI::GetAttributeEntry(rig.mSlider->GetAttributes(), "type").mGetter(*rig.mSlider).ToString(),
                      row.mType);
        }
}

// A zone given only by the element's predefined style counts; so does one made by a template.
TEST(SliderFactory, ZonesFromTheStyleOrATemplate)
{
    // The context is built by hand because the style has to be in it before CreateSlider looks up
    // "predefined-style". The style fragment lives in the test's scope and so stays alive for both
    // creations.
    DUI::UIBuilderContext context = MakeContext();
    uitest::XmlFragment style(R"(<style><zone from="0" to="1" val="0.5"/></style>)");
    context.mPredefinedStyles["zoned"] = style.Node();
    Params params;
    Generator generator(params);
    // The second element has no direct zone child: its loop runs from 1 to 1 and so makes a single
    // zone. A check that looked only at direct children would refuse it, and one zone is all the
    // magnetic type asks for.
    for (const char* xml : {R"(<softknob param="p1" type="magnetic" predefined-style="zoned"/>)",
                            R"(<softknob param="p1" type="magnetic"><for src="I" from="1" to="1"><zone from="0" to="1" val="0.5"/></for></softknob>)"})
    {
        uitest::XmlFragment element(xml);
        std::unique_ptr<DUI::SmartComponent> slider(UI::CreateSlider(nullptr, element.Node(), "s", context, &generator));
        EXPECT_NE(slider, nullptr) << xml;
    }
}

// Type names are matched with their case, so "Fader" is unknown although "fader" exists. An
// unknown view is reported alone when no type is given, but together with the type when there is
// one, even if that type is valid.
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
        // Searches for the text instead of comparing the whole message, which leaves room for
        // whatever surrounds it, such as a source position.
        EXPECT_NE(error.find(c.mMessage), std::string::npos) << error;
    }
}

TEST(SliderFactory, TypeFromAStyleAndTheRecordOfUsedComponents)
{
    DUI::UIBuilderContext context = MakeContext();
    uitest::XmlFragment style(R"(<style type="ghost"/>)");
    context.mPredefinedStyles["knobs"] = style.Node();
    // Recording has to be on before the first creation. Both passes of the loop use this one
    // context, so the names add up in a single set that is checked after the loop.
    context.mRecordUsedComponents = true;
    Params params;
    Generator generator(params);
    struct Case
    {
        const char* mXml;
        const char* mTag;
    };
    // Both elements use the style whose type is "ghost". The first takes that type; the second
    // states its own type, which wins over the style's.
    for (const Case c : {Case{R"(<softknob param="p1" predefined-style="knobs"/>)", "Ghost"},
                         Case{R"(<softknob param="p1" predefined-style="knobs" type="fader" fader-size="8"/>)", "Fader"}})
    {
        uitest::XmlFragment xml(c.mXml);
        std::unique_ptr<DUI::SmartComponent> slider(UI::CreateSlider(nullptr, xml.Node(), "s", context, &generator));
        EXPECT_STREQ(dynamic_cast<UI::SliderComposition&>(*slider).GetTypeRow().mTagName, c.mTag);
    }
    // A typed slider is recorded as type, underscore, view, beside the general "ISlider". As the
    // names are in a set, the second creation adds only "fader_softknob".
    EXPECT_EQ(context.mUsedComponents, (std::set<std::string>{"ISlider", "ghost_softknob", "fader_softknob"}));
}

// ---- The hook protocol ----

namespace {

// A feature answering what a test sets, recording what it is asked.
struct ProbeFeature : UI::SliderFeature
{
    // Both probes of a rig receive the same list, so it shows the order of calls across features
    // and not just within one. The list is held by reference and must outlive the probe's last
    // call.
    ProbeFeature(UI::ISlider& inSlider, std::vector<std::string>& ioCalls, std::string inName)
        : SliderFeature(inSlider), mCalls(ioCalls), mName(std::move(inName))
    {
    }
    UI::SliderFeatureKind GetKind() const override { return UI::SliderFeatureKind::Magnetism; }
    void Paint(juce::Graphics&) override { mCalls.push_back(mName + " paint"); }
    // The call is logged before anything else, so a consuming probe still shows up. The new id is
    // written even when the event is not consumed, which is how one feature hands another
    // parameter on.
    bool HandleMouse(int inKind, const juce::MouseEvent&, int& ioParamId) override
    {
        mCalls.push_back(mName + " mouse " + std::to_string(inKind));
        if (mSwitchParamTo != -1)
            ioParamId = mSwitchParamTo;
        return mConsume;
    }
    // Returning the built-in constant means "no answer": the slider then asks the next feature.
    // Only the one parameter the test chose gets a different value.
    float GetDragSensitivity(const juce::MouseEvent&, int inParamId) override
    {
        return inParamId == mSensitivityParam ? mSensitivity : UI::ISlider::kBuiltInSensitivity;
    }
    // A negative value stands for "undecided". With the initial -1 in both probes the slider falls
    // back to its own sum.
    UI::DraggedValue FilterDraggedValue(float, float, int) override { return {mFiltered, false}; }
    // The entry claims parameter 2, so a test can hover that id and see which entry is flagged.
    void FillTooltip(std::vector<UI::ParamTooltipEntry>& ioEntries) override
    {
        UI::ParamTooltipEntry entry;
        entry.mParamId = 2;
        entry.mValue = mName;
        ioEntries.push_back(entry);
    }

    std::vector<std::string>& mCalls;
    std::string mName;
    // The initial values below make a probe neutral: it consumes nothing, switches no id, answers
    // no sensitivity and filters no value. Each test turns on just what it needs.
    bool mConsume = false;
    int mSwitchParamTo = -1;
    int mSensitivityParam = -1;
    float mSensitivity = UI::ISlider::kBuiltInSensitivity;
    float mFiltered = -1.0f;
};

// A rig with two probes added to its composition, "a" before "b"; the tests depend on that order.
// As a member, mCalls is destroyed before the base Rig and the probes it owns, so a probe must not
// write to the log from its destructor.
struct ProbedRig : Rig
{
    // The base is built first, so mSlider and the composition exist when the body runs. The model
    // value 0.5 is what the tooltip test later reads as "0.50". The element must be a valid one,
    // as CompositionOf is dereferenced unchecked.
    explicit ProbedRig(const std::string& inXml) : Rig(inXml, 50, 200, ParamModel{0.5f, 0.0f})
    {
        auto first = std::make_unique<ProbeFeature>(*mSlider, mCalls, "a");
        auto second = std::make_unique<ProbeFeature>(*mSlider, mCalls, "b");
        // The raw pointers are taken before the moves, which hand ownership to the composition.
        // Moving a unique_ptr does not move the object, so they stay good as long as the rig
        // lives.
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
    // Only b has an answer here, and only for parameter 2, so parameter 1 keeps the step 0.004 and
    // parameter 2 gets -0.004.
    rig.mSecond->mSensitivity = -UI::ISlider::kBuiltInSensitivity;
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDragStep(event, 2), -0.004f);
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDragStep(event, 1), 0.004f);
    rig.mFirst->mSensitivityParam = 2;
    // Now a answers for the same parameter and is asked first, so b's negation no longer counts.
    // The answer 0.01 is used as it stands, with ctrl held too.
    rig.mFirst->mSensitivity = 0.01f;
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDragStep(rig.Event(10, 10, juce::ModifierKeys::ctrlModifier), 2), 0.01f);

    // Dragged values: the first filter that decides; the view's sum when none does.
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDraggedValue(0.25f, 0.5f, 1).mValue, 0.75f);
    // Only b decides, so its 0.1 replaces the sum 0.25 + 0.5. Below, a is set to 0.7 and wins
    // although b still has its value, which shows that the order of adding settles it.
    rig.mSecond->mFiltered = 0.1f;
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDraggedValue(0.25f, 0.5f, 1).mValue, 0.1f);
    rig.mFirst->mFiltered = 0.7f;
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDraggedValue(0.25f, 0.5f, 1).mValue, 0.7f);
}

// A feature consuming the press leaves the slider idle: no gesture, no value change by the drag;
// the parameter id a feature hands on reaches the next one.
TEST(SliderComposition, AConsumedPressLeavesTheSliderIdle)
{
    // First half: a real press through the rig. The log holds a's call alone, so consuming also
    // keeps b from seeing the event, and no gesture has begun.
    ProbedRig rig(R"(<softknob param="p1"/>)");
    rig.mFirst->mConsume = true;
    rig.Down(10, 100);
    EXPECT_EQ(rig.mParams.mBegins, 0);
    EXPECT_EQ(rig.mCalls, (std::vector<std::string>{"a mouse 0"}));

    // Second half: the hook is called directly with the id in a local variable. Probe a changes it
    // from 1 to 2 and b leaves it alone, so 2 comes back, and the result is false as neither
    // consumes. The log is cleared first, since it still holds the press.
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
    // Run with the slider's own tooltip line on and off, to show that the switch does not touch
    // the features' entries.
    for (const bool standard : {true, false})
    {
        ProbedRig rig(std::string(R"(<softknob param="p1" show-standard-tooltip=")") + (standard ? "1" : "0") + "\"/>");
        rig.mSlider->mValueDisplayMode = 1;
        juce::Image image(juce::Image::ARGB, 50, 200, true);
        juce::Graphics g(image);
        rig.mSlider->PaintBackground(g);
        EXPECT_EQ(rig.mCalls, (std::vector<std::string>{"a paint", "b paint"}));

        // Both probes' entries carry the hovered id 2, yet only a's ends up flagged: the first
        // match gets the mark. The slider's own entry belongs to another parameter and stays
        // unmarked.
        rig.mSlider->mHoveredParamId = 2;
        std::vector<UI::ParamTooltipEntry> entries;
        rig.mSlider->FillTooltip(entries);
        std::vector<std::string> values;
        // The flag is folded into the text as a star, so one list of strings checks values, order
        // and marks together.
        for (const UI::ParamTooltipEntry& entry : entries)
            values.push_back(entry.mValue + (entry.mFlag ? "*" : ""));
        EXPECT_EQ(values, standard ? (std::vector<std::string>{"0.50", "a*", "b"})
                                   : (std::vector<std::string>{"a*", "b"}));
    }
}

// ---- The composed attribute tables ----

TEST(SliderAttributeTables, FeatureEntriesFollowTheView)
{
    Rig fader(R"(<softbar param="p1" type="fader" fader-size="8"/>)");
    const UI::AttributeRegistry& table = fader.mSlider->GetAttributes();
    EXPECT_TRUE(UI::GetAttributeEntry(table, "jump-to-mouse").mDefaultValue.TruthValue());
    EXPECT_DOUBLE_EQ(UI::GetAttributeEntry(table, "fader-glow-size").mDefaultValue.ToDouble(), 17.0);
    EXPECT_NE(table.Find("horizontal"), nullptr);
    EXPECT_NE(table.Find("show-standard-tooltip"), nullptr);

    // The entries reach the feature's state of this slider.
    const UI::AttributeEntry& size = UI::GetAttributeEntry(table, "fader-size");
    // The table is shared by the sliders of one view and type, so the setter is given the slider
    // and finds that slider's feature through it. 12.5 is exact in float and double alike and
    // survives the trip into mFaderSize and back unchanged.
    size.mSetter(*fader.mSlider, UI::AttributeValue(12.5));
    EXPECT_FLOAT_EQ(CompositionOf(fader)->FindFeature<UI::FaderBase>()->mFaderSize, 12.5f);
    EXPECT_DOUBLE_EQ(size.mGetter(*fader.mSlider).ToDouble(), 12.5);

    struct Presence
    {
        const char* mType;
        const char* mEntry;
        bool mPresent;
    };
    // "feedback-color" and "ghost-color" appear both as present and as absent, so an entry put
    // into each table regardless of type would be caught, as would one that is missing.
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
        Rig rig(SliderElement("softknob", p.mType, kFeatureNeeds), 50, 200, {}, FeatureModels());
        EXPECT_EQ(rig.mSlider->GetAttributes().Find(p.mEntry) != nullptr, p.mPresent) << p.mType << " " << p.mEntry;
    }

    // "type" answers the type name; writing it changes nothing.
    Rig both(SliderElement("softbar", "doubleandmod", kFeatureNeeds), 50, 200, {}, FeatureModels());
    const UI::AttributeEntry& type = UI::GetAttributeEntry(both.mSlider->GetAttributes(), "type");
    // The type was settled when the features were composed, so the setter accepts the text without
    // an error and ignores it; the getter below must still give the old name.
    type.mSetter(*both.mSlider, UI::AttributeValue(std::string("fader")));
    EXPECT_EQ(type.mGetter(*both.mSlider).ToString(), "doubleandmod");
}

// Each view names its compositions' tables (the image text slider too, over the image slider's
// entries); a table is one per view and type; the composition's own entries and the entries it
// registers for single-attribute features.
TEST(SliderAttributeTables, NamesDefaultsAndFlags)
{
    uitest::FixtureFolder();
    Rig imageText(R"(<imagetextslider param="p1" type="fader" image="strip.png" fader-size="8"/>)");
    Rig image(R"(<imageslider param="p1" type="fader" image="strip.png" image-nb="3" fader-size="8"/>)");
    // A second slider of the same view and type as the one before, made to compare table
    // addresses: equal view and type share one table, while another view with the same type has
    // its own.
    Rig imageTwice(R"(<imageslider param="p1" type="fader" image="strip.png" image-nb="3" fader-size="8"/>)");
    const UI::AttributeRegistry& imageTextTable = imageText.mSlider->GetAttributes();
    EXPECT_EQ(imageTextTable.GetName(), "imagetextslider");
    EXPECT_EQ(image.mSlider->GetAttributes().GetName(), "imageslider");
    EXPECT_NE(&imageTextTable, &image.mSlider->GetAttributes());
    EXPECT_EQ(&imageTwice.mSlider->GetAttributes(), &image.mSlider->GetAttributes());
    // The cast to the base view, with the qualified call in the loop below, bypasses the virtual
    // override and reaches the image slider's plain table. Each of its entries must turn up in the
    // composed one.
    auto& imageTextView = dynamic_cast<UI::ImageSlider&>(*imageText.mSlider);
    for (const auto& item : imageTextView.UI::ImageSlider::GetAttributes().GetEntries())
        EXPECT_NE(imageTextTable.Find(item.first), nullptr) << item.first;
    for (const char* entry : {"fader-size", "show-standard-tooltip", "type"})
        EXPECT_NE(imageTextTable.Find(entry), nullptr) << entry;

    // A feature without entries adds nothing beyond the composition's own two.
    Rig magnetic(SliderElement("slider", "magnetic", kFeatureNeeds), 50, 200, {}, FeatureModels());
    // The qualified call gives the view's table without the composition's additions. If that has N
    // entries, the composed one must have N + 2: "type" and "show-standard-tooltip".
    EXPECT_EQ(magnetic.mSlider->GetAttributes().GetEntries().size(),
              magnetic.mSlider->UI::ISlider::GetAttributes().GetEntries().size() + 2);

    const UI::AttributeEntry& type = UI::GetAttributeEntry(magnetic.mSlider->GetAttributes(), "type");
    EXPECT_EQ(type.mFlags, 3u);
    EXPECT_EQ(type.mDefaultValue.ToString(), "");
    const UI::AttributeEntry& standard = UI::GetAttributeEntry(magnetic.mSlider->GetAttributes(), "show-standard-tooltip");
    EXPECT_EQ(standard.mFlags, 0u);
    EXPECT_TRUE(standard.mDefaultValue.TruthValue());

    // The default is kept as text so that integers, colours, booleans and floats fit in one
    // column; the lambda in the loop turns real values into the same form.
    struct Entry
    {
        const char* mType;
        const char* mName;
        UI::AttributeType mKind;
        std::string mDefault;
    };
    const Entry entries[] = {
        {"ghostfader", "steps", UI::kAttributeInt, "-1"},
        {"discretized", "steps", UI::kAttributeInt, "-1"},
        {"hiddenandvarying", "hidding-color", UI::kAttributeColour, "ff555555"},
        {"mapped_sensitivity", "bipolar-sensitivity", UI::kAttributeBool, "0"},
        {"customreset", "custom-reset-value", UI::kAttributeFloat, "0.5"},
    };
    for (const Entry& e : entries)
    {
        Rig rig(SliderElement("softbar", e.mType, kFeatureNeeds), 50, 200, {}, FeatureModels());
        const UI::AttributeEntry& entry = UI::GetAttributeEntry(rig.mSlider->GetAttributes(), e.mName);
        EXPECT_EQ(entry.mType, e.mKind) << e.mName;
        // Renders a value according to the expected kind: a colour as lower-case hex with its
        // alpha, such as "ff555555", a false boolean as "0", a float with one decimal, such as
        // "0.5", and the rest as an integer, such as "-1".
        const auto text = [&e](const UI::AttributeValue& inValue) -> std::string {
            switch (e.mKind)
            {
            case UI::kAttributeColour: return inValue.ToColour().toDisplayString(true).toLowerCase().toStdString();
            case UI::kAttributeBool: return std::to_string(inValue.TruthValue());
            case UI::kAttributeFloat: return juce::String(inValue.ToDouble(), 1).toStdString();
            default: return std::to_string(inValue.ToInt());
            }
        };
        EXPECT_EQ(text(entry.mDefaultValue), e.mDefault) << e.mName;
        // The entry reaches the slider's own feature state, which starts at the default.
        EXPECT_EQ(text(entry.mGetter(*rig.mSlider)), e.mDefault) << e.mName;
    }

    // "show-standard-tooltip" takes truth values; a text is refused and changes nothing.
    auto* composition = CompositionOf(magnetic);
    struct Write
    {
        UI::AttributeValue mValue;
        bool mShown;
    };
    // Zero means off and a nonzero number on, whatever its sign or type. The order matters: the
    // last write, -0.5, leaves the flag on for the refused write after the loop.
    const Write writes[] = {{UI::AttributeValue(false), false}, {UI::AttributeValue(int64_t{5}), true},
                            {UI::AttributeValue(0.0), false}, {UI::AttributeValue(-0.5), true}};
    for (std::size_t index = 0; index < std::size(writes); ++index)
    {
        standard.mSetter(*magnetic.mSlider, writes[index].mValue);
        EXPECT_EQ(composition->mShowStandardTooltip, writes[index].mShown) << index;
    }
    // The text "0" would switch the flag off if it were converted. The flag is on at this point,
    // so finding it still on shows that nothing was written before the throw.
    EXPECT_ANY_THROW(standard.mSetter(*magnetic.mSlider, UI::AttributeValue(std::string("0"))));
    EXPECT_TRUE(composition->mShowStandardTooltip);
}

// A table whose build failed is built again by the next request, whole.
TEST(SliderAttributeTables, AFailedBuildIsBuiltAgain)
{
    // A row of its own, alive for the process as the cached tables are.
    static UI::SliderTypeRow row{"probe", "Probe", 1, {static_cast<UI::SliderFeatureKind>(99)}};
    Rig any(R"(<slider param="p1"/>)");
    // The plain view table serves as the base for both builds below, so only the row differs
    // between them.
    const UI::AttributeRegistry& view = any.mSlider->UI::ISlider::GetAttributes();
    // The row's only feature kind is 99, which the build cannot handle, so it throws partway.
    EXPECT_ANY_THROW(UI::GetComposedAttributes(view, "slider", row));
    // The row is corrected in place, so the second request uses the same view, name and row as the
    // failed one. Had an unfinished table been kept, it would be returned here without
    // "fader-size".
    row.mFeatures[0] = UI::SliderFeatureKind::Fader;
    const UI::AttributeRegistry& table = UI::GetComposedAttributes(view, "slider", row);
    EXPECT_NE(table.Find("fader-size"), nullptr);
    // The slider passed in was created without a type and still answers "probe": the getter takes
    // the name from the row the table was built for, not from the slider.
    EXPECT_EQ(UI::GetAttributeEntry(table, "type").mGetter(*any.mSlider).ToString(), "probe");
}

TEST(SliderAttributeTables, TextParsers)
{
    // "modfader" brings fader and modulation entries into one table, so a single rig serves the
    // cases except "thumb-position".
    Rig rig(R"(<softknob param="p1" type="modfader" fader-size="8"><multiple_params param="p2" title="mod-amount"/></softknob>)");
    const UI::AttributeRegistry& table = rig.mSlider->GetAttributes();
    struct Case
    {
        const char* mEntry;
        const char* mText;
        int mValue;         // -1: refused
        const char* mError; // the end of the message when refused
    };
    // Names are matched with their case, so "circle" is accepted and "Circle" refused. The "ctx:"
    // at the head of several messages is the context text passed to the parser below.
    const Case cases[] = {
        {"fader-shape", "circle", 1, ""},
        {"fader-shape", "rectangle", 0, ""},
        {"fader-shape", "Circle", -1, "ctx: Fader shape Circle doesn't exists."},
        {"feedback-data-type", "byte", 1, ""},
        {"feedback-data-type", "double", -1, "ctx: feedback-data-type unknown: double"},
        {"drag-release-pos", "clip-to-bounds", 3, ""},
        {"mod-amount-click", "shift", 1, ""},
        {"mod-base-click", "ctrl+left", 18, ""},
        {"mod-base-click", "wheel", -1, "unknown mouse modifier 'wheel'"},
        {"thumb-position", "left", 2, ""},
        {"thumb-position", "up", -1, "ctx: thumb-position unknown: 'up'."},
    };
    // The thumb position is looked up in a sliding knob's table, so those cases switch to this
    // second rig.
    Rig knob(R"(<slidingknob param="p1"/>)");
    for (const Case& c : cases)
    {
        const bool onKnob = std::string(c.mEntry) == "thumb-position";
        const UI::AttributeEntry& entry =
            UI::GetAttributeEntry(onKnob ? knob.mSlider->GetAttributes() : table, c.mEntry);
        // Checked ahead of the try block, so an entry without a parser is reported as that and not
        // mistaken for a refused text.
        ASSERT_TRUE(entry.mParser) << c.mEntry;
        try
        {
            // For a text that should be refused, a normal return lands here and is compared with
            // -1, so a missing throw normally fails. In the catch the same -1 is demanded, so an
            // unexpected throw for a good text fails too.
            EXPECT_EQ(entry.mParser(c.mText, "ctx").ToInt(), c.mValue) << c.mText;
        }
        catch (const std::exception& e)
        {
            EXPECT_EQ(c.mValue, -1) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.mError), std::string::npos) << e.what();
        }
    }
}

// The feedback counts are whole 64-bit values; "precision-displayed" is unsigned: a negative
// precision is refused and the old one kept.
TEST(SliderAttributeTables, CountsAndUnsignedEntries)
{
    Rig rig(R"(<softknob param="p1" type="modfader" fader-size="8"><multiple_params param="p2" title="mod-amount"/></softknob>)");
    // 2^40 + 3 is 1099511627779. Cut to 32 bits it would come back as 3, and a float would lose
    // the 3, so the round trip shows that the count is stored whole.
    const uint64_t big = (uint64_t{1} << 40) + 3;
    for (const char* name : {"feedback-history-size", "feedback-data-offset", "feedback-data-size"})
    {
        const UI::AttributeEntry& entry = UI::GetAttributeEntry(rig.mSlider->GetAttributes(), name);
        EXPECT_EQ(entry.mType, UI::kAttributeUnsigned) << name;
        entry.mSetter(*rig.mSlider, UI::AttributeValue(big));
        EXPECT_EQ(entry.mGetter(*rig.mSlider).ToUInt64(), big) << name;
    }

    Rig text(R"(<textslider param="p1"/>)");
    const UI::AttributeEntry& precision = UI::GetAttributeEntry(text.mSlider->GetAttributes(), "precision-displayed");
    EXPECT_EQ(precision.mType, UI::kAttributeUnsigned);
    // A signed value is accepted by the unsigned entry as long as it is not negative. The 5 must
    // be written first: if -1 wrapped round, the final read would give a huge number instead of 5.
    precision.mSetter(*text.mSlider, UI::AttributeValue(int64_t{5}));
    EXPECT_ANY_THROW(precision.mSetter(*text.mSlider, UI::AttributeValue(int64_t{-1})));
    EXPECT_EQ(precision.mGetter(*text.mSlider).ToUInt64(), 5u);
}

// ---- The MIDI-learn tint ----

TEST(SliderHighlight, TintByLearnAndMappingStates)
{
    uitest::EnsureJuceGui();
    juce::Component widget;
    widget.setSize(40, 40);
    int managerStandIn = 0;
    // The pointer is merely non-null; no manager object lives behind it. The tested functions may
    // compare it with null, but a call through it would be undefined behaviour.
    auto* manager = reinterpret_cast<UI::IMidiAssignmentManager*>(&managerStandIn);

    struct Case
    {
        const char* mName;
        std::function<void(UI::MidiAssignable&)> mSet;
        // Painting and colour are checked separately because they can disagree. Without a manager
        // nothing is painted, though the colour is still worked out; a parameter that takes no
        // part counts as painted, but with a fully transparent white.
        bool mPaints;
        juce::uint32 mColour;
    };
    // The colours are ARGB. A set controller turns the learn tint from violet to red, and
    // selection does the same to the mapping tint. An unselected mappable gets alpha d9 in mapping
    // mode, but only 7f in target mode.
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
        // A new record for each case, so no flag carries over from the one before.
        UI::MidiAssignable record;
        record.mManager = manager;
        record.mParent = &widget;
        // Runs after the manager and the parent are set, because the "no manager" case works by
        // clearing mManager again.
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
    // The flags above are those of the first case in the table, which does paint, so disabling the
    // widget is the only difference that can stop the tint.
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
            // The graphics context ends with this block, before the pixels are read, as some JUCE
            // renderers finish drawing into the image only then.
            juce::Graphics g(image);
            ASSERT_TRUE(UI::PaintSliderHighlight(record, g));
            // No colour is set here: the fill uses the one PaintSliderHighlight left in the
            // context. Had that call filled the middle as well, two layers of alpha 127 would add
            // up to about 191 and the check at (20, 20) would not find the tint.
            g.fillRect(10, 10, 20, 20);
        }
        // The point (1, 20) lies left of the filled square, which covers 10 to 29, so it shows the
        // outline alone. The tint's alpha of 127 stays under the limit of 200; only a nearly
        // opaque line passes it.
        EXPECT_EQ(image.getPixelAt(1, 20).getAlpha() > 200, selected) << selected;
        EXPECT_TRUE(uitest::Near(image.getPixelAt(20, 20), juce::Colour(0x7f8a2be2u), 3));
    }
}

// ---- Creation ----

namespace {

// A parameter tooltip manager that tells how many widgets it holds.
struct CountingTooltipManager : UI::ParamTooltipManager
{
    using ParamTooltipManager::ParamTooltipManager;
    // Deriving from the manager gives access to its list, so the tests can count registrations
    // without changing the class.
    std::size_t Registered() const { return mRegistered.size(); }
};

} // namespace

// "show-standard-tooltip" comes from the element alone: a style's value is not read, a numeric
// constant counts, a text other than 0 or 1 stops the creation naming the element's tag.
TEST(SliderCreation, StandardTooltipFromTheElementOnly)
{
    DUI::UIBuilderContext context = MakeContext();
    uitest::XmlFragment style(R"(<style show-standard-tooltip="0"/>)");
    context.mPredefinedStyles["quiet"] = style.Node();
    // The value is not a whole number, and 0.2 is expected to come out as off. The setter in the
    // attribute table differs: it takes -0.5 as on.
    context.mNumericConstants["OFF"] = 0.2;
    Params params;
    Generator generator(params);
    struct Case
    {
        const char* mXml;
        const char* mResult; // "1", "0" or the start of the error
    };
    // The "quiet" style says 0, yet its element is expected to show the tooltip, which proves that
    // the style is skipped. The last case expects an error that breaks off before the source
    // position.
    const Case cases[] = {
        {R"(<softknob param="p1"/>)", "1"},
        {R"(<softknob param="p1" show-standard-tooltip="0"/>)", "0"},
        {R"(<softknob param="p1" predefined-style="quiet"/>)", "1"},
        {R"(<softknob param="p1" show-standard-tooltip="OFF"/>)", "0"},
        {R"(<softknob param="p1" show-standard-tooltip="yes"/>)",
         "Invalid argument for attribute show-standard-tooltip in node softknob: required 0 or 1 instead of : yes("},
    };
    for (const Case& c : cases)
    {
        uitest::XmlFragment xml(c.mXml);
        // Holds either the flag as "1" or "0" or the text of the exception, so accepted and
        // refused elements go through one comparison.
        std::string result;
        try
        {
            std::unique_ptr<DUI::SmartComponent> slider(UI::CreateSlider(nullptr, xml.Node(), "s", context, &generator));
            result = dynamic_cast<UI::SliderComposition&>(*slider).mShowStandardTooltip ? "1" : "0";
        }
        catch (const std::exception& e)
        {
            result = e.what();
        }
        // rfind with position 0 can match only at the very start, so this is a "begins with" test
        // that ignores the rest of an error message.
        EXPECT_EQ(result.rfind(c.mResult, 0), 0u) << c.mXml << " gave " << result;
    }
}

// A creation that fails after the slider registered with the tooltip manager (a view or a feature
// refusing its attributes) leaves no entry there; the manager then goes without touching it.
TEST(SliderCreation, AFailedCreationLeavesNoRegistration)
{
    DUI::UIBuilderContext context = MakeContext();
    juce::Component display;
    // Held by a unique_ptr so that the test can destroy it at a chosen moment; the context keeps
    // only the raw pointer.
    auto manager = std::make_unique<CountingTooltipManager>(&display);
    context.mParamTooltipManager = manager.get();
    Params params;
    Generator generator(params);

    uitest::XmlFragment good(R"(<softknob param="p1"/>)");
    // This slider stays registered throughout, so the expected count is 1 and not 0. A failed
    // creation that left its entry would give 2, and one that removed too much would give 0.
    std::unique_ptr<DUI::SmartComponent> kept(UI::CreateSlider(nullptr, good.Node(), "kept", context, &generator));
    EXPECT_EQ(manager->Registered(), 1u);

    // Three ways to fail: no "secondary" parameter, no zone, and a view without its centre image.
    // The first two are refused by a feature, the third by the view.
    for (const char* xml : {R"(<softknob param="p1" type="double"/>)",
                            R"(<softknob param="p1" type="magneticfader"/>)",
                            R"(<softimageknob param="p1"/>)"})
    {
        uitest::XmlFragment bad(xml);
        EXPECT_ANY_THROW(UI::CreateSlider(nullptr, bad.Node(), "s", context, &generator)) << xml;
        EXPECT_EQ(manager->Registered(), 1u) << xml;
    }
    // The kept slider is still registered and is destroyed after its manager, so this order is
    // exercised as well. The context now holds a dangling pointer, so no slider may be created
    // with it from here on.
    manager.reset();
}

// The builder's slider test: it takes "slider" and "softbar" by itself and asks for the others.
TEST(SliderFactory, SliderViewTags)
{
    for (const char* tag : {"softknob", "softimageknob", "slidingknob", "imageslider", "textslider", "imagetextslider"})
        EXPECT_TRUE(UI::IsSliderViewTag(tag)) << tag;
    // The match is on the whole tag and its case: a capital letter, a trailing space, a mere part
    // of a tag and the empty string are each refused.
    for (const char* tag : {"slider", "softbar", "Softknob", "softknob ", "knob", ""})
        EXPECT_FALSE(UI::IsSliderViewTag(tag)) << tag;
}

// The dispatch knows the typed compositions only: an empty or "slider" type is the no-feature
// path's, whatever the view.
TEST(SliderFactory, TheDispatchLeavesTheNoFeaturePathAlone)
{
    DUI::UIBuilderContext context = MakeContext();
    Params params;
    Generator generator(params);
    // The fader size is given so that the one valid type at the end can be built from this same
    // element.
    uitest::XmlFragment xml(R"(<softknob param="p1" fader-size="8"/>)");
    // An unmatched type gives null here and no exception, even for "Fader"; stopping the build
    // with a message is left to CreateSlider.
    for (const char* type : {"", "slider", "Fader", "fader "})
        EXPECT_EQ(UI::DispatchSliderView("softknob", type, xml.Node(), "s", nullptr, context, &generator), nullptr)
            << type;
    // The dispatch returns a raw pointer that the caller must own, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<DUI::SmartComponent> fader(
        UI::DispatchSliderView("softknob", "fader", xml.Node(), "s", nullptr, context, &generator));
    EXPECT_NE(fader, nullptr);
}

// The wiring actions find a feature's interface on a component.
TEST(SliderComposition, FeatureInterfacesOnAComponent)
{
    // The type carries both a modulation display and a highlighted region, so one slider can
    // answer for the two interfaces; the fader has neither.
    Rig modulation(SliderElement("softknob", "modulationhighlight", kFeatureNeeds), 50, 200, {}, FeatureModels());
    Rig fader(R"(<softknob param="p1" type="fader" fader-size="8"/>)");
    auto* composition = CompositionOf(modulation);
    // The lookup starts from a plain component pointer. The two sides have different pointer
    // types, and the comparison converts the feature to its interface, so it holds even if the
    // interface is not the feature's first base.
    EXPECT_EQ(UI::FindSliderFeature<UI::ModulationManagerDest>(modulation.mSlider),
              composition->FindFeature<UI::WithModulationDisplay>());
    EXPECT_EQ(UI::FindSliderFeature<UI::Highlightable>(modulation.mSlider),
              composition->FindFeature<UI::WithHighlightedRegion>());
    EXPECT_EQ(UI::FindSliderFeature<UI::ModulationManagerDest>(fader.mSlider), nullptr);
    EXPECT_EQ(UI::FindSliderFeature<UI::Highlightable>(fader.mSlider), nullptr);
    // A component that is no slider, and a null pointer, both give null, so a caller can ask
    // without checking first.
    juce::Component plain;
    EXPECT_EQ(UI::FindSliderFeature<UI::ModulationManagerDest>(&plain), nullptr);
    EXPECT_EQ(UI::FindSliderFeature<UI::ModulationManagerDest>(nullptr), nullptr);
}

// ---- The view slots ----

namespace {

// The signature is given by the caller and must be exactly the one the slot was stored with:
// any_cast does not convert and throws on a mismatch. A missing slot is a fatal failure, but
// ASSERT_TRUE returns from this helper only and the calling test goes on.
template <typename Signature, typename Argument>
void CallSlot(UI::ISlider& ioSlider, const std::string& inName, Argument inArgument)
{
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(ioSlider.GetSlot(inName, entry)) << inName;
    boost::any_cast<std::function<Signature>>(entry.mValue)(inArgument);
}

} // namespace

TEST(SliderSlots, IntegerSlots)
{
    Rig rig(R"(<softknob param="p1"/>)");
    auto& knob = dynamic_cast<UI::SoftKnob&>(*rig.mSlider);
    struct Case
    {
        const char* mSlot;
        int mArgument;
        std::function<bool()> mHolds;
    };
    // The slots read their number differently: -1 counts as on for "ShowSpanOutline", which tests
    // for nonzero, but as off for "Reverse", where 1 turns it on.
    const Case cases[] = {
        {"ShowSpanOutline", -1, [&] { return knob.mShowSpanOutline; }},
        {"ShowSpanOutline", 0, [&] { return !knob.mShowSpanOutline; }},
        {"Reverse", 1, [&] { return knob.mReverse; }},
        {"Reverse", -1, [&] { return !knob.mReverse; }},
        // 0 turns the wheel on and clears the parameter under edit; 2 turns it off and keeps it.
        {"DisableWheel", 0, [&] { return knob.mUseWheel && knob.mDragParamId == -1 && knob.mWheelPosition == 0.0f; }},
        {"DisableWheel", 2, [&] { return !knob.mUseWheel && knob.mDragParamId == 7 && knob.mWheelPosition == 0.0f; }},
    };
    for (const Case& c : cases)
    {
        // Both fields are set again before each call, so the checks see the effect of this slot
        // alone. Each "DisableWheel" case must reset the wheel position from 0.3 to 0, but only
        // the argument 0 may change the 7 to -1.
        knob.mDragParamId = 7;
        knob.mWheelPosition = 0.3f;
        CallSlot<void(int)>(knob, c.mSlot, c.mArgument);
        EXPECT_TRUE(c.mHolds()) << c.mSlot << " " << c.mArgument;
    }
}

// The colour slots read a hexadecimal ARGB number; what is no such number is transparent white.
TEST(SliderSlots, ColourTexts)
{
    // The comma operator runs FixtureFolder first and then yields the file name, so the call is
    // complete before the rig builds the knob from the finished string.
    Rig rig(std::string(R"(<softimageknob param="p1" center-image=")") + (uitest::FixtureFolder(), "hover.png") + "\"/>");
    auto& knob = dynamic_cast<UI::SoftImageKnob&>(*rig.mSlider);
    struct Case
    {
        const char* mText;
        juce::uint32 mColour;
    };
    // Six digits are not given an opaque alpha: "00FF00" is 0000ff00, fully transparent. A leading
    // space and "0x" are accepted, a "#" is not. Nine digits exceed 32 bits and fall back to
    // transparent white. "12zz" is read up to the first character that is no digit, giving
    // 00000012.
    const Case cases[] = {
        {"FF00FF00", 0xff00ff00u}, {"00FF00", 0x0000ff00u},     {" 0x80ff0000", 0x80ff0000u},
        {"green", 0x00ffffffu},    {"#FF00FF00", 0x00ffffffu},  {"1FFFFFFFF", 0x00ffffffu},
        {"", 0x00ffffffu},         {"12zz", 0x00000012u},
    };
    for (const Case& c : cases)
    {
        // The same text goes to three slots, each with its own field, so a slot that wrote to a
        // neighbour's colour or read the text in its own way would be noticed.
        CallSlot<void(const std::string&)>(knob, "SetBorderHoverColor", std::string(c.mText));
        EXPECT_EQ(knob.mBorderHoverColour.getARGB(), c.mColour) << c.mText;
        CallSlot<void(const std::string&)>(knob, "SetBgImageColor", std::string(c.mText));
        EXPECT_EQ(knob.mBgImageColour.getARGB(), c.mColour) << c.mText;
        CallSlot<void(const std::string&)>(knob, "SetSpanHoverImageColor", std::string(c.mText));
        EXPECT_EQ(knob.mSpanHoverImageColour.getARGB(), c.mColour) << c.mText;
    }
    // This slot has the same signature as the colour slots but stores the text unchanged.
    CallSlot<void(const std::string&)>(knob, "SetSliderTooltip", std::string("Cutoff"));
    EXPECT_EQ(knob.mSliderTooltip, "Cutoff");
}
