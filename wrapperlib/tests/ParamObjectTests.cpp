/*
 * Exercises the host-facing parameter built on the VST SDK, the listener mechanism beneath it, and
 * the internal kind of parameter that stores values without a range. A typical test builds a
 * parameter through MakeDiscrete or MakeContinuous, holds it in a VstParamPtr, drives it with
 * SetValue or the SDK's conversion calls, and reads the result back through the SDK's getters.
 * RecordingListener captures what listeners are told, while ObservedVstParam counts what the SDK's
 * own dependents would see. Listeners are registered by address and declared after the parameter,
 * so they die first and have to be removed before the scope ends.
 */
#include "Params/BaseParameter.h"
#include "Params/VstParam.h"

#include "ParamsTestLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace Norvane::WrapperLib;
using Norvane::MappingTools::Mapping;
using Steinberg::Vst::String128;
using Steinberg::Vst::TChar;

namespace {

// Reads up to the first zero unit, so the buffer must be terminated; whatever lies behind the
// terminator plays no part in a comparison. The cast bridges the SDK's own 16-bit character type
// to char16_t.
std::u16string ToU16(const String128 inText)
{
    return std::u16string(reinterpret_cast<const char16_t*>(inText));
}

std::u16string Text(const char16_t* inText)
{
    return std::u16string(inText);
}

// Records every notification; ignores (but counts) the echoes of its own origin, as the widgets'
// controllers do.
class RecordingListener : public IParamListener
{
public:
    // One notification, with the number copied out, so a later change of the parameter cannot
    // alter what was recorded.
    struct Call
    {
        uint32_t mId;
        float mValue;
        uint32_t mOrigin;
    };

    // No test here sends a change with origin 1000, so a listener made with the default treats
    // nothing as its own echo, and mApplied then matches mReceived.
    explicit RecordingListener(uint32_t inOwnOrigin = 1000)
        : mOwnOrigin(inOwnOrigin)
    {
    }

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override
    {
        // A data value has no float to read. It is recorded as -99, which lies outside 0..1 and so
        // cannot be taken for a stored host value.
        mReceived.push_back({inParamId, inValue->IsFloat() ? inValue->GetFloat() : -99.0f, inOrigin});
        if (inOrigin != mOwnOrigin)
            mApplied.push_back(mReceived.back());
        // Runs last, when the call is already recorded, so the callback may change the parameter's
        // listener list. The check is needed because calling an empty std::function throws.
        if (mOnNotify)
            mOnNotify();
    }

    uint32_t mOwnOrigin;
    std::vector<Call> mReceived;
    std::vector<Call> mApplied;
    std::function<void()> mOnNotify;
};

// Counts the SDK's change notifications of the parameter's dependents.
class ObservedVstParam : public VstParam
{
public:
    using VstParam::VstParam;
    // The SDK ends a change message with updateDone, so counting here needs no registered
    // dependent.
    void updateDone(Steinberg::int32) override { ++mChanges; }
    int mChanges = 0;
};

// Returns an object with one reference that the caller has to release, normally by putting it in a
// VstParamPtr. With the four default items a normalized value falls into one of four equal bands,
// while the items themselves sit at 0, 1/3, 2/3 and 1.
VstParam* MakeDiscrete(std::vector<std::string> inItems = {"Off", "Low", "Mid", "High"})
{
    return new VstParam(42, true, "Mode", "", 0.0f, 1, inItems, 3, Mapping());
}

// The limits are plain values but the default of 0.5 is normalized: with -20..300 the parameter
// starts at 140. The id 7 is what the listener tests expect in their notifications. The caller
// owns the returned reference.
VstParam* MakeContinuous(float inMin, float inMax, const std::string& inUnit = "dB")
{
    return new VstParam(7, false, "Gain", inUnit, 0.5f, 1, {}, 0, Mapping(inMin, inMax, nullptr));
}

// SDK parameters are reference counted: release, not delete.
struct Releaser
{
    // unique_ptr calls its deleter only for a non-null pointer, so no check is needed here.
    void operator()(VstParam* inParam) const { inParam->release(); }
};
using VstParamPtr = std::unique_ptr<VstParam, Releaser>;

} // namespace

TEST(VstParam, ConstructionFillsTheSdkInfo)
{
    // The default of 1.5 lies outside 0..1 on purpose, to tell the value that is kept as given
    // from the one that is clamped. The name is UTF-8, where the accented letter takes two bytes,
    // but the SDK's title must hold it as one 16-bit unit.
    VstParamPtr param(new VstParam(60005, true, "Caf\xC3\xA9 Mode", "s-ms", 1.5f, 0x10001,
                                   {"A", "B", "C"}, 12, Mapping()));
    const auto& info = param->getInfo();
    EXPECT_EQ(info.id, 60005u);
    EXPECT_EQ(ToU16(info.title), u"Café Mode");
    EXPECT_EQ(ToU16(info.shortTitle), u"Café Mode");
    // The SDK counts steps, not items: three items are two steps apart.
    EXPECT_EQ(info.stepCount, 2);
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 1.0); // the host takes normalized values only
    EXPECT_EQ(info.unitId, 12);
    EXPECT_EQ(info.flags, 0x10001);
    EXPECT_EQ(param->getPrecision(), 4);
    EXPECT_DOUBLE_EQ(param->getNormalized(), 1.0); // the default clamped
    // The parameter's own getter still gives the default as it was passed in, although the host's
    // info and the current value both hold 1.0.
    EXPECT_FLOAT_EQ(param->GetDefaultValue(), 1.5f);
    EXPECT_FLOAT_EQ(param->GetValue()->GetFloat(), 1.0f);
    EXPECT_EQ(param->GetName(), "Café Mode");
    EXPECT_EQ(param->GetId(), 60005u);
    EXPECT_TRUE(param->IsDiscrete());
    EXPECT_EQ(param->GetNbItems(), 3u);

    // The lower end clamps as well, -0.5 becoming 0. Without items the step count is 0, which
    // tells the host that the parameter is continuous.
    VstParamPtr noItems(new VstParam(1, false, "x", "", -0.5f, 1, {}, 0, Mapping()));
    EXPECT_EQ(noItems->getInfo().stepCount, 0);
    EXPECT_DOUBLE_EQ(noItems->getNormalized(), 0.0);

    // The MIDI CC helpers' "unassigned" -1 is shown to the host as the 0 they start with.
    VstParamPtr helper(new VstParam(2, false, "MIDI CC helper 7 [1]", "", -1.0f, 0x10, {}, 0, Mapping()));
    EXPECT_DOUBLE_EQ(helper->getInfo().defaultNormalizedValue, 0.0);
    EXPECT_DOUBLE_EQ(helper->getNormalized(), 0.0);
    EXPECT_FLOAT_EQ(helper->GetDefaultValue(), -1.0f);
}

TEST(VstParam, UnitsShownToTheHost)
{
    // The host sees the part before the first dash, so "s-ms-x" gives "s", and a unit without a
    // dash is shown whole. GetUnit still returns the full text.
    const std::vector<std::tuple<std::string, std::u16string>> cases = {
        {"s-ms", u"s"}, {"s-ms-x", u"s"}, {"ms-s", u"ms"}, {"dB", u"dB"}, {"", u""}, {"ms", u"ms"}, {"Hz", u"Hz"},
    };
    for (const auto& [unit, shown] : cases)
    {
        VstParamPtr param(MakeContinuous(0, 1, unit));
        EXPECT_EQ(ToU16(param->getInfo().units), shown) << unit;
        EXPECT_EQ(param->GetUnit(), unit);
    }
}

TEST(VstParam, NamesAreCutTo127Characters)
{
    // String128 has 128 units and one of them is the terminator, which leaves 127 for the text.
    // Only the host's copies are cut; GetName gives back all 200 characters.
    const std::string longName(200, 'n');
    VstParamPtr param(MakeContinuous(0, 1));
    param->SetName(longName);
    EXPECT_EQ(param->GetName(), longName);
    EXPECT_EQ(ToU16(param->getInfo().title), std::u16string(127, u'n'));
    EXPECT_EQ(ToU16(param->getInfo().shortTitle), std::u16string(127, u'n'));

    // A character outside the basic plane is never cut in half.
    std::string withPair(126, 'a');
    // 126 letters and a pair make 128 units, one too many. The first half of the pair would still
    // fit as unit 127, but half a pair is not valid text, so the whole character is dropped and
    // 126 units remain.
    withPair += "\xF0\x9D\x84\x9E"; // one character, two UTF-16 units
    param->SetName(withPair);
    EXPECT_EQ(ToU16(param->getInfo().title), std::u16string(126, u'a'));
}

TEST(VstParam, InstancesShareTheTextsOfADescriptorUntilOneChangesThem)
{
    // Two instances' objects of one descriptor show one record of texts.
    const int descriptor = 0;
    const std::vector<std::string> items = {"Soft", "Hard"};
    // The record is looked up by the descriptor's address together with the texts. Asking again
    // with the same ones returns the same pointer, not merely an equal record.
    auto texts = SharedParamTexts(&descriptor, "Mode", "s-ms", items);
    EXPECT_EQ(SharedParamTexts(&descriptor, "Mode", "s-ms", items), texts);
    VstParamPtr first(new VstParam(3, true, texts, 0.0f, 1, 0, Mapping()));
    VstParamPtr second(new VstParam(3, true, SharedParamTexts(&descriptor, "Mode", "s-ms", items), 1.0f, 1, 0, Mapping()));
    // Compares addresses: both objects refer to one record and one item list, although they were
    // built with different defaults.
    EXPECT_EQ(first->LoadTexts(), second->LoadTexts());
    EXPECT_EQ(&first->GetItemTexts(), &second->GetItemTexts());

    // A rename or a new unit is the changed object's own; the other keeps what it showed.
    first->SetName("Touch");
    // The second change must build on the first: after SetUnit the name is still "Touch", and the
    // items are carried over too.
    first->SetUnit("ms-s");
    EXPECT_EQ(ToU16(first->getInfo().title), u"Touch");
    EXPECT_EQ(ToU16(first->getInfo().shortTitle), u"Touch");
    EXPECT_EQ(ToU16(first->getInfo().units), u"ms");
    EXPECT_EQ(first->GetItemTexts(), items);
    EXPECT_EQ(second->GetName(), "Mode");
    EXPECT_EQ(ToU16(second->getInfo().title), u"Mode");
    EXPECT_EQ(ToU16(second->getInfo().units), u"s");
    EXPECT_EQ(second->GetUnit(), "s-ms");

    // A descriptor whose texts changed since gets a record of its own, which later objects share;
    // the objects made before keep theirs.
    auto changed = SharedParamTexts(&descriptor, "Mode", "dB", items);
    // The record already held by the first caller is left alone, because objects made earlier
    // still point to it.
    EXPECT_NE(changed, texts);
    EXPECT_EQ(changed->mUnit, "dB");
    EXPECT_EQ(SharedParamTexts(&descriptor, "Mode", "dB", items), changed);
    // The items count towards the match too: a shorter list gives yet another record, even with
    // the same name and unit.
    EXPECT_NE(SharedParamTexts(&descriptor, "Mode", "dB", {"Soft"}), changed);
    EXPECT_EQ(second->GetUnit(), "s-ms");
    EXPECT_EQ(second->GetNbItems(), 2u);

    // Another descriptor with the same texts has a record of its own.
    const int other = 0;
    // Both integers hold 0, so their values could not tell them apart; it is the address that
    // makes them two descriptors.
    EXPECT_NE(SharedParamTexts(&other, "Mode", "s-ms", items), texts);
}

// The flags and the default the host reads can change after construction.
TEST(VstParam, TheInfoFollowsFlagsAndDefault)
{
    VstParamPtr param(MakeContinuous(0, 1));
    // SetFlags takes the complete set, so the present flags are combined with the new one. Passing
    // kIsReadOnly alone would drop the 1 given at construction.
    param->SetFlags(param->GetFlags() | Steinberg::Vst::ParameterInfo::kIsReadOnly);
    param->SetDefaultValue(0.25f);
    // Taken by value, as a snapshot made after both setters have run.
    const Steinberg::Vst::ParameterInfo info = param->getInfo();
    EXPECT_EQ(info.flags, 1 | Steinberg::Vst::ParameterInfo::kIsReadOnly);
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.25);
    EXPECT_FLOAT_EQ(param->GetDefaultValue(), 0.25f);
    EXPECT_DOUBLE_EQ(param->getNormalized(), 0.5); // the value stays
    // The host gets the float's exact value, also for one that is no binary fraction.
    param->SetDefaultValue(0.1f);
    // Compared exactly, without tolerance: 0.1f widened to double differs from the double 0.1, and
    // the host must get the widened float.
    EXPECT_EQ(param->getInfo().defaultNormalizedValue, static_cast<double>(0.1f));
}

TEST(VstParam, DiscreteConversions)
{
    VstParamPtr param(MakeDiscrete());
    // The index is the normalized value times the item count, rounded down and capped at the last
    // item: 0.74 * 4 = 2.96 gives 2, while 1.0 * 4 = 4 is capped to 3. Values outside 0..1 end at
    // the nearest item, and NaN gives the first.
    const std::vector<std::pair<double, double>> toPlain = {
        {0.0, 0}, {0.24, 0}, {0.25, 1}, {0.5, 2}, {0.74, 2}, {0.99, 3}, {1.0, 3}, {1.7, 3}, {-0.3, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [normalized, plain] : toPlain)
        EXPECT_DOUBLE_EQ(param->toPlain(normalized), plain) << normalized;

    EXPECT_DOUBLE_EQ(param->toNormalized(0), 0.0);
    // The way back divides by the count less one, so item 2 becomes 2/3, and 2/3 * 4 = 2.67 leads
    // to item 2 again. The expected value is divided in float first, since a double 2/3 would
    // differ by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(param->toNormalized(2), static_cast<double>(2.0f / 3.0f));
    // A fraction is cut off, not rounded: 2.9 still means item 2.
    EXPECT_DOUBLE_EQ(param->toNormalized(2.9), static_cast<double>(2.0f / 3.0f));
    EXPECT_DOUBLE_EQ(param->toNormalized(3), 1.0);

    String128 text;
    // Uses the same bands as toPlain: 0.3 * 4 = 1.2 is item 1, "Low", and 0.6 * 4 = 2.4 is item 2,
    // "Mid".
    const std::vector<std::pair<double, std::u16string>> toText = {
        {0.0, u"Off"}, {0.3, u"Low"}, {0.6, u"Mid"}, {1.0, u"High"},
    };
    for (const auto& [normalized, expected] : toText)
    {
        param->toString(normalized, text);
        EXPECT_EQ(ToU16(text), expected) << normalized;
    }

    // A text is accepted as an item's exact text, case and length included, or as an item index.
    // The index may follow a space and may have other characters behind it, so "1x" means item 1.
    // It must lie in 0..3, and a number too large for an integer is refused rather than wrapped.
    const std::vector<std::tuple<std::u16string, bool, double>> fromText = {
        {u"Off", true, 0.0},
        {u"Low", true, static_cast<double>(1.0f / 3.0f)},
        {u"High", true, 1.0},
        {u"3", true, 1.0},
        {u" 2", true, static_cast<double>(2.0f / 3.0f)},
        {u"1x", true, static_cast<double>(1.0f / 3.0f)},
        {u"4", false, 0},
        {u"-1", false, 0}, // no item has a negative index
        {u"", false, 0},
        {u"low", false, 0},
        {u"Hig", false, 0},
        {u"Highs", false, 0},
        {u"99999999999999999999", false, 0},
    };
    for (const auto& [input, ok, expected] : fromText)
    {
        // -7 can come from no conversion, so finding it afterwards shows that a refused text
        // leaves the caller's value untouched.
        double normalized = -7.0;
        EXPECT_EQ(param->fromString(reinterpret_cast<const TChar*>(input.c_str()), normalized), ok)
            << std::string(input.begin(), input.end());
        if (ok)
            EXPECT_DOUBLE_EQ(normalized, expected) << std::string(input.begin(), input.end());
        else
            EXPECT_DOUBLE_EQ(normalized, -7.0);
    }
    double unused = 0;
    // A null text is refused like any text that does not match.
    EXPECT_FALSE(param->fromString(nullptr, unused));
}

TEST(VstParam, DiscreteItemTextsMatchOnlyIn7Bits)
{
    VstParamPtr param(MakeDiscrete({"Caf\xC3\xA9", "Tea"}));
    double normalized = -1;
    // The typed letter is one unit above 7 bits while the stored item has two UTF-8 bytes for it,
    // so there is no match.
    EXPECT_FALSE(param->fromString(reinterpret_cast<const TChar*>(u"Café"), normalized));
    // These two units have the same numbers as the item's UTF-8 bytes. A comparison of units with
    // raw bytes would accept them, which must not happen.
    EXPECT_FALSE(param->fromString(reinterpret_cast<const TChar*>(u"Caf\u00C3\u00A9"), normalized));
    EXPECT_TRUE(param->fromString(reinterpret_cast<const TChar*>(u"Tea"), normalized));
    EXPECT_DOUBLE_EQ(normalized, 1.0);

    String128 text;
    // Towards the host the item is converted properly, so it can be displayed even though it
    // cannot be typed in.
    param->toString(0.0, text);
    EXPECT_EQ(ToU16(text), u"Café");
}

TEST(VstParam, DiscreteWithFewItems)
{
    // With a single item the divisor, count less one, is 0. The result has to be 0 and not the NaN
    // that 0/0 would give.
    VstParamPtr one(MakeDiscrete({"Only"}));
    EXPECT_DOUBLE_EQ(one->toPlain(0.9), 0.0);
    EXPECT_DOUBLE_EQ(one->toNormalized(0), 0.0);
    double normalized = -1;
    EXPECT_TRUE(one->fromString(reinterpret_cast<const TChar*>(u"0"), normalized));
    EXPECT_DOUBLE_EQ(normalized, 0.0);

    VstParamPtr none(MakeDiscrete({}));
    String128 text;
    // Puts something in the buffer first, so the empty result proves that toString wrote a
    // terminator even though there was no item to show.
    text[0] = u'x';
    none->toString(0.5, text);
    EXPECT_EQ(ToU16(text), u"");
    EXPECT_DOUBLE_EQ(none->toPlain(0.5), 0.0);
    EXPECT_FALSE(none->fromString(reinterpret_cast<const TChar*>(u"x"), normalized));
}

TEST(VstParam, ContinuousConversions)
{
    VstParamPtr param(MakeContinuous(-20.0f, 300.0f));
    // The test's own inverse of the mapping over a span of 320: 140 gives 160 / 320 = 0.5.
    auto normalizedOf = [](double inPlain) { return (inPlain + 20.0) / 320.0; };

    EXPECT_NEAR(param->toPlain(0.5), 140.0, 1e-4);
    EXPECT_NEAR(param->toPlain(1.5), 300.0, 1e-4); // the mapping clamps
    EXPECT_NEAR(param->toNormalized(140.0), 0.5, 1e-6);
    EXPECT_NEAR(param->toNormalized(1000.0), 1.0, 1e-6);

    String128 text;
    // The number of decimals falls as the size grows, keeping three significant digits: three
    // below 1, two below 10, one below 100 and none from 100 on. The sign does not count, and the
    // unit is not part of the text.
    const std::vector<std::pair<double, std::u16string>> toText = {
        {12.345, u"12.3"}, {0.5, u"0.500"}, {250.0, u"250"}, {-12.3, u"-12.3"}, {1.234, u"1.23"},
        {-5.0, u"-5.00"}, {100.0, u"100"}, {0.0, u"0.000"},
    };
    for (const auto& [plain, expected] : toText)
    {
        param->toString(normalizedOf(plain), text);
        EXPECT_EQ(ToU16(text), expected) << plain;
    }

    // The number at the start of the text is read, with leading spaces, a sign or an exponent
    // allowed, and what follows it is ignored. "+60.0" gives 80 / 320 = 0.25. A text that starts
    // with the unit, or has no digits, is refused.
    const std::vector<std::tuple<std::u16string, bool, double>> fromText = {
        {u"140", true, 0.5},     {u"  140 dB", true, 0.5}, {u"-20", true, 0.0}, {u"1e2", true, normalizedOf(100)},
        {u"+60.0", true, 0.25},  {u"dB 12", false, 0},     {u"", false, 0},     {u"-", false, 0},
    };
    for (const auto& [input, ok, expected] : fromText)
    {
        double normalized = -7.0;
        EXPECT_EQ(param->fromString(reinterpret_cast<const TChar*>(input.c_str()), normalized), ok)
            << std::string(input.begin(), input.end());
        if (ok)
            EXPECT_NEAR(normalized, expected, 1e-6) << std::string(input.begin(), input.end());
    }
}

TEST(VstParam, SetValueStoresWithinTheUnitRange)
{
    // One write to a fresh parameter that starts at 0.5, with the stored value and the number of
    // SDK changes it should cause.
    struct Case
    {
        uint32_t mOrigin;
        float mValue;
        double mStored;
        int mSdkChanges; // the SDK's dependents are informed only for origins other than 0 and 1
    };
    const std::vector<Case> cases = {
        {0, 0.25f, 0.25, 0}, {0, 1.5f, 1.0, 0},  {1, -0.5f, 0.0, 0},
        {2, 0.25f, 0.25, 1}, {2, 1.5f, 1.0, 1},  {3, -2.0f, 0.0, 1},
        {6, 0.5f, 0.5, 0}, // unchanged: the SDK tells nobody
    };
    for (const Case& c : cases)
    {
        // The owning pointer has the base type, so the raw one is kept beside it to reach
        // mChanges; it must not be released separately.
        auto* raw = new ObservedVstParam(1, false, "p", "", 0.5f, 1, {}, 0, Mapping());
        VstParamPtr param(raw);
        RecordingListener listener;
        param->AddListener(&listener);
        param->SetValue(ParamValue(c.mValue), c.mOrigin);
        EXPECT_DOUBLE_EQ(param->getNormalized(), c.mStored) << c.mOrigin << " " << c.mValue;
        EXPECT_EQ(raw->mChanges, c.mSdkChanges) << c.mOrigin << " " << c.mValue;
        // Listeners are told once whatever the origin, even when the value did not change, and
        // they get the clamped value instead of the requested one: 1.5 arrives as 1.0.
        ASSERT_EQ(listener.mReceived.size(), 1u);
        EXPECT_FLOAT_EQ(listener.mReceived[0].mValue, static_cast<float>(c.mStored));
        EXPECT_EQ(listener.mReceived[0].mOrigin, c.mOrigin);
        param->RemoveListener(&listener);
    }

    VstParamPtr param(MakeContinuous(0, 1));
    param->SetValue(ParamValue(0.75f), 0);
    // NaN cannot be clamped into the range, so the stored 0.75 stays. Both kinds of origin are
    // tried, the one that skips the SDK's dependents and the one that informs them.
    param->SetValue(ParamValue(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_DOUBLE_EQ(param->getNormalized(), 0.75);
    param->SetValue(ParamValue(std::numeric_limits<float>::quiet_NaN()), 2);
    EXPECT_DOUBLE_EQ(param->getNormalized(), 0.75);
}

// A host stores an edit and may read it back at once, while the delivery of its previous edit is
// still on its way to the listeners: that older delivery never shows its value in place of the
// newer one, whether the newer edit came before the delivery wrote its value or after.
TEST(VstParam, AnOlderHostEditsDeliveryLeavesTheNewerEditInPlace)
{
    VstParamPtr param(MakeContinuous(0, 1));
    RecordingListener listener;
    param->AddListener(&listener);

    // The edit is readable at once. The number returned identifies it, so that its later delivery
    // can be told from that of a newer edit.
    const uint32_t older = param->StoreHostEdit(0.5);
    {
        // While this object lives, a SetValue counts as the delivery of that edit, so it has to
        // enclose the call.
        const VstParam::HostEditDelivery delivery(*param, older);
        param->StoreHostEdit(1.0); // the host's next edit, before the older one is delivered
        // The delivery carries 0.5, but the store of 1.0 has overtaken it, so nothing is written.
        param->SetValue(ParamValue(0.5f), 0);
        EXPECT_DOUBLE_EQ(param->getNormalized(), 1.0);
    }
    // The listeners are told of the delivery with the value in place: the newer edit.
    ASSERT_EQ(listener.mReceived.size(), 1u);
    EXPECT_FLOAT_EQ(listener.mReceived[0].mValue, 1.0f);

    // A delivery that is still the latest edit writes its value, as does a change from elsewhere.
    const uint32_t latest = param->StoreHostEdit(0.25);
    {
        const VstParam::HostEditDelivery delivery(*param, latest);
        param->SetValue(ParamValue(0.25f), 0);
        EXPECT_DOUBLE_EQ(param->getNormalized(), 0.25);
    }
    // The delivery object is gone by now, so this is an ordinary change and writes its value,
    // although its origin is 0 like the deliveries above.
    param->SetValue(ParamValue(0.75f), 0);
    EXPECT_DOUBLE_EQ(param->getNormalized(), 0.75);
    param->RemoveListener(&listener);
}

// A data value handed to a host parameter is a type error: with logging on it is logged as a failed
// assertion and read as 0, never thrown.
TEST(VstParam, ADataValueIsLoggedAndReadAsZero)
{
    ScopedLogCapture log;
    // Origins 0 and 2 stand for the two ways of storing, without and with a message to the SDK's
    // dependents.
    for (uint32_t origin : {0u, 2u})
    {
        VstParamPtr param(MakeContinuous(0, 1));
        // Starts from 0.75, so the 0 read afterwards must come from the data value and not from
        // what was there before.
        param->SetValue(ParamValue(0.75f), origin);
        ParamValue data;
        const uint8_t bytes[12] = {1, 2, 3};
        data.SetData(bytes, sizeof bytes);
        EXPECT_NO_THROW(param->SetValue(data, origin)) << origin;
        EXPECT_DOUBLE_EQ(param->getNormalized(), 0.0) << origin;
        EXPECT_TRUE(param->GetValue()->IsFloat());
    }
    EXPECT_THAT(log.Messages(), testing::Contains(testing::StartsWith("assert fail  => false\n")));
}

TEST(BaseParameter, ListenersAreToldOncePerRegistrationInOrder)
{
    VstParamPtr param(MakeContinuous(0, 1));
    std::vector<std::string> order;
    RecordingListener first;
    RecordingListener second;
    first.mOnNotify = [&] { order.push_back("first"); };
    second.mOnNotify = [&] { order.push_back("second"); };

    // AddListener and RegisterListener feed the same list, and adding a listener twice makes two
    // entries, hence two calls per change.
    param->AddListener(&first);
    param->RegisterListener(&second);
    param->AddListener(&first);
    param->SetValue(ParamValue(0.25f), 9);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first"}));
    ASSERT_EQ(first.mReceived.size(), 2u);
    EXPECT_EQ(first.mReceived[0].mId, 7u);
    EXPECT_FLOAT_EQ(first.mReceived[0].mValue, 0.25f);
    EXPECT_EQ(first.mReceived[0].mOrigin, 9u);

    // Removing takes out the first entry only, keeping the order of the others.
    order.clear();
    // From first, second, first the leading entry goes, leaving second, first. A listener added
    // twice therefore has to be removed twice.
    EXPECT_TRUE(param->RemoveListener(&first));
    param->SetValue(ParamValue(0.5f), 9);
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));

    order.clear();
    EXPECT_TRUE(param->UnregisterListener(&first));
    EXPECT_TRUE(param->RemoveListener(&second));
    param->SetValue(ParamValue(0.75f), 9);
    EXPECT_TRUE(order.empty());
}

TEST(BaseParameter, TheOriginReachesEveryListenerUnchanged)
{
    // A widget controller sets the value with its own origin: the parameter tells everybody, the
    // controller recognises its echo and ignores it, the other listener applies the change.
    VstParamPtr param(MakeContinuous(0, 1));
    // The two own origins must differ, since the origin is all a listener has to recognise its own
    // change by.
    RecordingListener widget(5);
    RecordingListener undo(8);
    param->AddListener(&widget);
    param->AddListener(&undo);

    param->SetValue(ParamValue(0.4f), widget.mOwnOrigin);
    ASSERT_EQ(widget.mReceived.size(), 1u);
    EXPECT_EQ(widget.mReceived[0].mOrigin, 5u);
    EXPECT_TRUE(widget.mApplied.empty());
    ASSERT_EQ(undo.mApplied.size(), 1u);
    EXPECT_EQ(undo.mApplied[0].mOrigin, 5u);

    param->SetValue(ParamValue(0.6f), undo.mOwnOrigin);
    // Now the roles are swapped: the widget applies its first change, while the undo listener's
    // count stays at the 1 from before.
    EXPECT_EQ(widget.mApplied.size(), 1u);
    EXPECT_EQ(undo.mApplied.size(), 1u);
    param->RemoveListener(&widget);
    param->RemoveListener(&undo);
}

TEST(BaseParameter, NotifyWithShowsAValueWithoutStoringIt)
{
    VstParamPtr param(MakeContinuous(0, 1));
    // Stored before the listener is added, so the single notification counted below can only come
    // from NotifyListenersWith.
    param->SetValue(ParamValue(0.2f), 2);
    RecordingListener listener;
    param->AddListener(&listener);
    param->NotifyListenersWith(ParamValue(0.9f), 6);
    ASSERT_EQ(listener.mReceived.size(), 1u);
    EXPECT_FLOAT_EQ(listener.mReceived[0].mValue, 0.9f);
    EXPECT_EQ(listener.mReceived[0].mOrigin, 6u);
    EXPECT_FLOAT_EQ(static_cast<float>(param->getNormalized()), 0.2f);
    EXPECT_FLOAT_EQ(param->GetValue()->GetFloat(), 0.2f);
    param->RemoveListener(&listener);
}

TEST(BaseParameter, TheWalkCoversTheListenersPresentAtItsStart)
{
    VstParamPtr param(MakeContinuous(0, 1));
    RecordingListener late;
    RecordingListener first;
    RecordingListener second;
    // Changes the list from inside a notification, removing a listener still waiting for its turn
    // and adding a new one.
    first.mOnNotify = [&] {
        param->RemoveListener(&second);
        param->AddListener(&late);
    };
    param->AddListener(&first);
    param->AddListener(&second);
    param->SetValue(ParamValue(0.3f), 2);
    EXPECT_EQ(first.mReceived.size(), 1u);
    // The removed listener is still told in this round. It must therefore stay alive until the
    // walk is over, not just until RemoveListener returns.
    EXPECT_EQ(second.mReceived.size(), 1u);
    EXPECT_TRUE(late.mReceived.empty());
    first.mOnNotify = nullptr;
    param->RemoveListener(&first);
    param->RemoveListener(&late);
}

TEST(BaseParameter, RemovingAnUnknownListenerWarns)
{
    ScopedLogCapture log;
    VstParamPtr param(MakeContinuous(0, 1));
    RecordingListener listener;
    EXPECT_FALSE(param->RemoveListener(&listener));
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mCategory, "internal");
    EXPECT_EQ(entries[0].mLevel, "warning");
    // The whole message has to match, trailing space included. The line number is left open, but
    // renaming the source file or RemoveListener changes the text.
    EXPECT_THAT(entries[0].mMessage,
                testing::MatchesRegex("could not find listener to remove BaseParameter\\.cpp:[0-9]+ \\[ "
                                      "Norvane::WrapperLib::BaseParameter::RemoveListener \\] "));
}

TEST(InternalParam, StartsFromItsDefaultValue)
{
    ParamValue data;
    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    data.SetData(bytes, sizeof bytes);
    InternalParam dataParam(0x80000003u, false, "Blob", "", data, {});
    // A data block has no number, so the default reads as 0, while GetValue still returns the
    // whole block.
    EXPECT_FLOAT_EQ(dataParam.GetDefaultValue(), 0.0f);
    EXPECT_TRUE(*dataParam.GetValue() == data);

    InternalParam floatParam(0x80000004u, true, "Choice", "", ParamValue(0.75f), {"a", "b"});
    EXPECT_FLOAT_EQ(floatParam.GetDefaultValue(), 0.75f);
    EXPECT_FLOAT_EQ(floatParam.GetValue()->GetFloat(), 0.75f);
    EXPECT_EQ(floatParam.GetNbItems(), 2u);

    // An internal value is stored as given, data blocks included.
    RecordingListener listener;
    floatParam.AddListener(&listener);
    // 3.5 would be clamped to 1 in a host parameter; here it is kept.
    floatParam.SetValue(ParamValue(3.5f), 0);
    EXPECT_FLOAT_EQ(floatParam.GetValue()->GetFloat(), 3.5f);
    // The same parameter changes from a float to a data block. The listener hears of this too, and
    // records it as -99.
    floatParam.SetValue(data, 2);
    EXPECT_TRUE(*floatParam.GetValue() == data);
    ASSERT_EQ(listener.mReceived.size(), 2u);
    EXPECT_EQ(listener.mReceived[0].mId, 0x80000004u);
    floatParam.RemoveListener(&listener);
}
