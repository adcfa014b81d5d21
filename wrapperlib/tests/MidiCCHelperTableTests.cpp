// The MIDI-CC helper parameters served by the helper table: every answer the host can ask for is
// the one an object made from the helper's descriptor gives, a helper gets an object only when some
// part of the plug-in asks for one, and that object then answers for it.
#include "ControllerTestTools.h"

#include "Params/InstrumentParamDesc.h"
#include "Params/MidiCCHelperTable.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/VstParam.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;

namespace {

// A plain VstParam serves as the yardstick: an input goes to a helper, through the controller or
// straight to the table, and to a reference object made from the same descriptor, and the two
// answers are compared. The fixture writes the parameter file, initializes a controller through a
// test host and takes the index of the first helper, from which the ids are computed. Object
// counts are checked between the steps, because a comparison would prove little if an object had
// been made on the way and had answered. The last test leaves the controller out and uses a table
// of its own from several threads.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal values, or both not a number.
bool Same(double inLeft, double inRight)
{
    // NaN is unequal to itself, so == alone would fail where both sides hold NaN. NaN against a
    // number still counts as different.
    return inLeft == inRight || (std::isnan(inLeft) && std::isnan(inRight));
}

// Reads up to the terminating zero, so the text must have one. Characters from 0x80 up all turn
// into '?', so two different titles can come out alike; comparing narrowed text alone would miss
// that.
std::string Narrow(const Vst::TChar* inText)
{
    std::string text;
    for (size_t i = 0; inText[i]; ++i)
        text += inText[i] < 0x80 ? static_cast<char>(inText[i]) : '?';
    return text;
}

std::u16string Wide(const std::string& inText)
{
    return std::u16string(inText.begin(), inText.end());
}

// The object the controller made for a host parameter before the helper table existed.
IPtr<VstParam> MakeReference(uint32_t inId, const ParamDescriptor& inDescriptor)
{
    const float defaultValue = inDescriptor.mDefaultValue.IsFloat() ? inDescriptor.mDefaultValue.GetFloat() : 0.0f;
    return owned(new VstParam(inId, inDescriptor.mIsDiscrete, inDescriptor.mDisplayName, inDescriptor.mUnit,
                              defaultValue, inDescriptor.mVstFlags, inDescriptor.mItemTexts, inDescriptor.mVstUnitId,
                              inDescriptor.mMapping));
}

void ExpectSameInfo(const Vst::ParameterInfo& inActual, const Vst::ParameterInfo& inExpected)
{
    EXPECT_EQ(inActual.id, inExpected.id);
    EXPECT_EQ(Narrow(inActual.title), Narrow(inExpected.title));
    // Compares the full array, so characters behind the terminator count too: both sides must
    // leave the same content there, not just the same text. The narrowed comparison before it
    // gives readable output on failure.
    EXPECT_EQ(std::memcmp(inActual.title, inExpected.title, sizeof inActual.title), 0);
    EXPECT_EQ(std::memcmp(inActual.shortTitle, inExpected.shortTitle, sizeof inActual.shortTitle), 0);
    EXPECT_EQ(std::memcmp(inActual.units, inExpected.units, sizeof inActual.units), 0);
    EXPECT_EQ(inActual.stepCount, inExpected.stepCount);
    EXPECT_EQ(inActual.defaultNormalizedValue, inExpected.defaultNormalizedValue);
    EXPECT_EQ(inActual.unitId, inExpected.unitId);
    EXPECT_EQ(inActual.flags, inExpected.flags);
}

// The folder is declared before the host and so outlives it on destruction. mController is a plain
// pointer to the host's controller and holds no reference of its own.
class MidiCCHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder.WriteParamFile();
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
        mFirst = mController->GetDescProxy().GetFirstMIDICCHelperVstIndex();
        ASSERT_NE(mFirst, MidiCCHelperTable::kNone);
        mHost.Handler().Clear();
    }
    const MidiCCHelperTable& Table() const { return mController->GetSlot(0).mMidiCCHelpers; }
    const ParamDescriptor& Descriptor(uint32_t inId) const
    {
        return mController->GetDescProxy().GetDescriptorFromSlot(0, inId);
    }
    // Each channel has a block of 130 helpers and channels count from 0, while the names count
    // them from 1: Helper(7, 1) is mFirst + 137 and is called "MIDI CC helper 7 [2]".
    uint32_t Helper(uint32_t inMidiCC, uint32_t inChannel) const { return mFirst + inMidiCC + inChannel * 130; }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
    uint32_t mFirst = 0;
};

} // namespace

TEST_F(MidiCCHelpers, EveryHelperAnswersTheHostAsItsOwnObjectWould)
{
    // Nothing on the way through initialize asked a helper for an object.
    EXPECT_EQ(Table().CountObjects(), 0u);
    // The helpers are the last parameters of the list, so the index just behind them has to be
    // refused at the end of this test. Index and id are the same number here, which lets the loop
    // use one for both.
    ASSERT_EQ(mController->getParameterCount(), static_cast<int32>(mFirst + kNbMIDICCHelperParams));

    const double points[] = {0.0, 0.37, 0.5, 1.0, -0.25, 1.5, kNaN};
    for (uint32_t offset = 0; offset < kNbMIDICCHelperParams; ++offset)
    {
        const uint32_t id = mFirst + offset;
        SCOPED_TRACE(id);
        // Looks into the slot's array directly, because GetParameter would make the object whose
        // absence is checked.
        ASSERT_EQ(mController->GetSlot(0).mVstParameters[id].get(), nullptr);
        const IPtr<VstParam> reference = MakeReference(id, Descriptor(id));

        Vst::ParameterInfo info{};
        ASSERT_EQ(mController->getParameterInfo(static_cast<int32>(id), info), kResultTrue);
        ExpectSameInfo(info, reference->getInfo());
        // The controller answers with float precision, so the object's double is rounded in the
        // same way before the exact comparison.
        EXPECT_EQ(mController->getParamNormalized(id),
                  static_cast<double>(static_cast<float>(reference->getNormalized())));

        for (const double point : points)
        {
            Vst::String128 shown{};
            Vst::String128 expected{};
            ASSERT_EQ(mController->getParamStringByValue(id, point, shown), kResultTrue);
            reference->toString(point, expected);
            EXPECT_EQ(std::memcmp(shown, expected, sizeof shown), 0) << Narrow(shown) << " at " << point;
            EXPECT_TRUE(Same(mController->normalizedParamToPlain(id, point), reference->toPlain(point))) << point;
            // Gives plain values from -2.5 to 15, well past both ends, and NaN again for the NaN
            // point.
            const double plain = point * 10.0;
            EXPECT_TRUE(Same(mController->plainParamToNormalized(id, plain), reference->toNormalized(plain))) << plain;
        }
        for (const std::string& text : {std::string("0.370"), std::string("12.5"), std::string("-3"),
                                        std::string("abc"), std::string("")})
        {
            std::u16string wide = Wide(text);
            // Both results start at the same value, which none of the texts stands for, so a text
            // that does not parse shows whether the controller treats the output just as the
            // object does.
            Vst::ParamValue read = -7.0;
            Vst::ParamValue expected = -7.0;
            const bool parsed = reference->fromString(reinterpret_cast<const Vst::TChar*>(wide.c_str()), expected);
            EXPECT_EQ(mController->getParamValueByString(id, reinterpret_cast<Vst::TChar*>(wide.data()), read),
                      parsed ? kResultTrue : kResultFalse)
                << text;
            EXPECT_TRUE(Same(read, expected)) << text;
        }
    }
    // Still no objects: answering the host makes none.
    EXPECT_EQ(Table().CountObjects(), 0u);
    // Past the helpers there is nothing.
    Vst::ParameterInfo info{};
    EXPECT_EQ(mController->getParameterInfo(static_cast<int32>(mFirst + kNbMIDICCHelperParams), info), kResultFalse);
}

TEST_F(MidiCCHelpers, HostWritesAndPostedValuesLeaveTheValuesAnObjectWouldHold)
{
    // Controllers without assignment (bank select and 32 left out: they act on the browser).
    const uint32_t helpers[] = {Helper(1, 0), Helper(75, 3), Helper(129, 15)};
    for (const uint32_t id : helpers)
    {
        SCOPED_TRACE(id);
        const IPtr<VstParam> reference = MakeReference(id, Descriptor(id));
        // The host's values: only those in [0, 1] reach the helper; -1 and NaN are answered
        // kResultOk, other values outside kResultFalse.
        for (const double value : {0.3, 1.0, 0.0, 0.8125, 1.5, -0.2, kNaN, -1.0, 0.6})
        {
            const tresult result = mController->setParamNormalized(id, value);
            mHost.Pump();
            // NaN fails both comparisons and lands in the other branch. The reference is not
            // written there, so after 1.5 it still holds 0.8125, and the controller must too.
            if (value >= 0.0 && value <= 1.0)
            {
                EXPECT_EQ(result, kResultOk);
                reference->setNormalized(value);
            }
            else
            {
                // || binds tighter than ?:, so the condition is the whole expression before the
                // question mark: -1 and NaN expect kResultOk, 1.5 and -0.2 expect kResultFalse.
                EXPECT_EQ(result, value == -1.0 || std::isnan(value) ? kResultOk : kResultFalse) << value;
            }
            // 0.3 comes back as the nearest float widened to double, about 0.300000012; against
            // the plain double the exact comparison would fail.
            EXPECT_EQ(mController->getParamNormalized(id),
                      static_cast<double>(static_cast<float>(reference->getNormalized())))
                << value;
        }
    }
    EXPECT_EQ(Table().CountObjects(), 0u);

    // The table's own paths against an object's, values outside [0, 1] and NaN included: the
    // host's path (setNormalized) and the plug-in's posted values with each origin (OnValueSet).
    MidiCCHelperTable& table = mController->GetSlot(0).mMidiCCHelpers;
    const uint32_t id = Helper(20, 2);
    const IPtr<VstParam> reference = MakeReference(id, Descriptor(id));
    for (const double value : {0.25, 1.5, -0.5, 0.75, kNaN, 0.5})
    {
        EXPECT_EQ(table.SetNormalized(id, value), reference->setNormalized(value)) << value;
        EXPECT_TRUE(Same(table.GetNormalized(id), reference->getNormalized())) << value;
    }
    // Runs through the origins from 0 to kFirstListener inclusive, without a reset in between:
    // both sides go on from the value the previous origin left.
    for (uint32_t origin = 0; origin <= ParamChangeOrigin::kFirstListener; ++origin)
        for (const float value : {0.4f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), 0.9f})
        {
            table.ApplyValue(id, value, origin);
            reference->OnValueSet(ParamValue(value), origin);
            EXPECT_TRUE(Same(table.GetNormalized(id), reference->getNormalized())) << value << " origin " << origin;
        }
}

TEST_F(MidiCCHelpers, AutomatingAnAssignedParameterResetsItsHelperWithoutAnObject)
{
    uint32_t brightness = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Brightness", brightness));
    Norvane::JuceNorvaneLib::IMidiAssignmentManager& manager = *mController;
    ASSERT_TRUE(manager.SetMIDICCAssigned(static_cast<int32_t>(brightness), 74, 0, false));
    // Moves the helper away from 0 first, as a reset to 0 would otherwise not be visible. 0.75 has
    // an exact float form, so it can be compared without rounding.
    ASSERT_EQ(mController->setParamNormalized(Helper(74, 0), 0.75), kResultOk);
    mHost.Pump();
    EXPECT_EQ(mController->getParamNormalized(Helper(74, 0)), 0.75);

    // The plug-in posts -1 to the helper, which an object holds as 0.
    ASSERT_EQ(mController->setParamNormalized(brightness, 0.3), kResultOk);
    mHost.Pump();
    EXPECT_EQ(mController->getParamNormalized(Helper(74, 0)), 0.0);
    EXPECT_EQ(Table().CountObjects(), 0u);
}

TEST_F(MidiCCHelpers, AHelperAskedForAsAnObjectGetsOneThatTakesOverItsValueAndAnswers)
{
    const uint32_t id = Helper(74, 0);
    // Written while the table still holds the value; the object made below must start with this
    // 0.625 and not with its default.
    ASSERT_EQ(mController->setParamNormalized(id, 0.625), kResultOk);
    mHost.Pump();
    Vst::ParameterInfo before{};
    ASSERT_EQ(mController->getParameterInfo(static_cast<int32>(id), before), kResultTrue);

    BaseParameter* parameter = mController->GetParameter(id);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(mController->GetParameter(id), parameter); // made once
    EXPECT_EQ(Table().CountObjects(), 1u);
    auto* object = dynamic_cast<VstParam*>(parameter);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetId(), id);
    EXPECT_EQ(object->GetName(), "MIDI CC helper 74 [1]");
    EXPECT_FLOAT_EQ(object->GetDefaultValue(), -1.0f);
    EXPECT_EQ(object->getNormalized(), 0.625);
    Vst::ParameterInfo after{};
    ASSERT_EQ(mController->getParameterInfo(static_cast<int32>(id), after), kResultTrue);
    ExpectSameInfo(after, before);

    // From now on the object is the helper: host writes and the plug-in's values reach it, and its
    // listeners hear of the latter.
    ValueRecorder listener;
    mController->RegisterParamListener(id, &listener);
    ASSERT_EQ(mController->setParamNormalized(id, 0.25), kResultOk);
    mHost.Pump();
    EXPECT_EQ(object->getNormalized(), 0.25);
    EXPECT_EQ(mController->getParamNormalized(id), 0.25);
    // The name is changed on the object alone, so reading it back through the controller shows
    // that the answer no longer comes from the table.
    object->SetName("Renamed");
    ASSERT_EQ(mController->getParameterInfo(static_cast<int32>(id), after), kResultTrue);
    EXPECT_EQ(Narrow(after.title), "Renamed");

    uint32_t brightness = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Brightness", brightness));
    Norvane::JuceNorvaneLib::IMidiAssignmentManager& manager = *mController;
    ASSERT_TRUE(manager.SetMIDICCAssigned(static_cast<int32_t>(brightness), 74, 0, false));
    ASSERT_EQ(mController->setParamNormalized(brightness, 0.3), kResultOk);
    mHost.Pump();
    EXPECT_EQ(mController->getParamNormalized(id), 0.0);
    ASSERT_FALSE(listener.mValues.empty());
    EXPECT_EQ(listener.mValues.back(), 0.0f);
    EXPECT_EQ(listener.mOrigins.back(), ParamChangeOrigin::kProgram);
    // The listener is a local and the controller lives on in the fixture, so it must be taken off
    // before the test returns.
    mController->UnregisterParamListener(id, &listener);

    // The other helpers still have none.
    EXPECT_EQ(Table().CountObjects(), 1u);
}

TEST_F(MidiCCHelpers, AHelperWhoseDescriptionDiffersKeepsAnObjectOfItsOwn)
{
    // A second controller builds its parameters from the descriptors the first one loaded, one of
    // them changed meanwhile.
    ControllerHost otherHost;
    BaseController* other = otherHost.Create();
    ASSERT_NE(other, nullptr);
    const uint32_t odd = Helper(7, 1);
    InstrumentParamDesc& descriptors = mController->GetDescProxy().GetInstrumentParamDesc(0u);
    const std::string unit = descriptors.mVstParamDescriptors[odd].mUnit;
    descriptors.mVstParamDescriptors[odd].mUnit = "cc";
    other->CreateAndAddAllParameters(0, 0);
    // Restored right after the build, because the descriptors are shared with the first controller
    // and the second build below must find this helper regular again.
    descriptors.mVstParamDescriptors[odd].mUnit = unit;

    const MidiCCHelperTable& table = other->GetSlot(0).mMidiCCHelpers;
    ASSERT_EQ(table.GetFirstIndex(), mFirst);
    // The differing helper sits in the slot's own parameter array and not in the table, which is
    // why the table's object count stays 0 further down.
    EXPECT_NE(other->GetSlot(0).mVstParameters[odd].get(), nullptr);
    EXPECT_EQ(other->GetSlot(0).mVstParameters[odd + 1].get(), nullptr);
    Vst::ParameterInfo info{};
    ASSERT_EQ(other->getParameterInfo(static_cast<int32>(odd), info), kResultTrue);
    EXPECT_EQ(Narrow(info.units), "cc");
    EXPECT_EQ(Narrow(info.title), "MIDI CC helper 7 [2]");
    ASSERT_EQ(other->getParameterInfo(static_cast<int32>(odd + 1), info), kResultTrue);
    EXPECT_EQ(Narrow(info.units), unit);
    EXPECT_EQ(Narrow(info.title), "MIDI CC helper 8 [2]");
    EXPECT_EQ(table.CountObjects(), 0u);

    // Built again, the slot's values start over and earlier objects no longer answer.
    ASSERT_NE(other->GetParameter(Helper(3, 0)), nullptr);
    other->GetSlot(0).mMidiCCHelpers.SetNormalized(Helper(9, 0), 0.5);
    EXPECT_EQ(other->getParamNormalized(Helper(9, 0)), 0.5);
    other->CreateAndAddAllParameters(0, 0);
    EXPECT_EQ(table.CountObjects(), 0u);
    EXPECT_EQ(other->GetSlot(0).mVstParameters[odd].get(), nullptr);
    EXPECT_EQ(other->getParamNormalized(Helper(9, 0)), 0.0);
}

TEST(MidiCCHelperTable, ThreadsAskingAtOnceShareOneObject)
{
    const ParamDescriptor descriptor = [] {
        ParamDescriptor helper;
        helper.mName = helper.mDisplayName = "MIDI CC helper 0 [1]";
        helper.mDefaultValue = ParamValue(-1.0f);
        helper.mVstFlags = ParamDescriptor::kVstMidiCCHelper;
        return helper;
    }();
    MidiCCHelperTable table;
    table.Reset(0, 100, MakeReference(100, descriptor));
    // The range starts at the first index, 100, and excludes the index at its end. For an id
    // outside it no object is made.
    EXPECT_FALSE(table.Contains(99));
    EXPECT_TRUE(table.Contains(100 + kNbMIDICCHelperParams - 1));
    EXPECT_FALSE(table.Contains(100 + kNbMIDICCHelperParams));
    EXPECT_EQ(table.MakeObject(99, &descriptor), nullptr);
    // Stored before an object exists; whichever thread makes the object has to carry the value
    // over.
    table.SetNormalized(600, 0.5);

    constexpr int kThreads = 4;
    // Sized up front: each thread writes its own element and the vector does not grow, so no lock
    // is needed, and the joins come before the first read.
    std::vector<VstParam*> made(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&table, &made, &descriptor, i] { made[static_cast<size_t>(i)] = table.MakeObject(600, &descriptor); });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(made[0], nullptr);
    for (VstParam* object : made)
        EXPECT_EQ(object, made[0]);
    EXPECT_EQ(table.FindObject(600), made[0]);
    EXPECT_EQ(made[0]->getNormalized(), 0.5);
    EXPECT_EQ(made[0]->GetName(), "MIDI CC helper 110 [4]"); // 500 = 3 x 130 + 110: channel 4
    EXPECT_EQ(table.CountObjects(), 1u);

    // A table without helpers answers for none.
    table.Reset(0, MidiCCHelperTable::kNone, nullptr);
    // The table has let go of its objects at this point, so the pointers in made are not used any
    // more.
    EXPECT_FALSE(table.Contains(600));
    EXPECT_EQ(table.FindObject(600), nullptr);
    EXPECT_EQ(table.CountObjects(), 0u);
}
