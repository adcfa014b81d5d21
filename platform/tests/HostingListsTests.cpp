/*
 * Fills the parameter change and event lists through their VST3 interfaces and reads them back.
 * Capacities are fixed at construction: a full list refuses a new entry and Clear empties it for
 * reuse. A parameter's queue orders its points by offset, while the event list keeps the order of
 * arrival. The last test checks interface queries and that reference counts do not govern the
 * lists' lifetime.
 */
#include "vst3/EventList.h"
#include "vst3/ParameterChanges.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Steinberg;
using Norvane::Vst3::EventList;
using Norvane::Vst3::ParameterChanges;

namespace {

// Reads the points in index order for comparison as a whole. Offset and value start at -1, so a
// getPoint that succeeds without writing them shows up in the result.
std::vector<std::pair<int32, double>> Points(Vst::IParamValueQueue* inQueue)
{
    std::vector<std::pair<int32, double>> points;
    for (int32 i = 0; i < inQueue->getPointCount(); ++i)
    {
        int32 offset = -1;
        Vst::ParamValue value = -1.0;
        EXPECT_EQ(inQueue->getPoint(i, offset, value), kResultTrue);
        points.emplace_back(offset, value);
    }
    return points;
}

} // namespace

TEST(ParameterChanges, OneQueuePerParameterUpToTheCapacity)
{
    // Room for two parameters, with up to four points each.
    ParameterChanges changes(2, 4);
    // No call is expected to give -5, so the 0 checked below must have been written by
    // addParameterData.
    int32 index = -5;
    Vst::IParamValueQueue* first = changes.addParameterData(7, index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(first->getParameterId(), 7u);

    // The same parameter again gives its existing queue.
    EXPECT_EQ(changes.addParameterData(7, index), first);
    EXPECT_EQ(index, 0);

    Vst::IParamValueQueue* second = changes.addParameterData(9, index);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(changes.getParameterData(1), second);

    // A third parameter exceeds the capacity of two: the result is null and index becomes -1
    // instead of keeping the 1 of the last success.
    EXPECT_EQ(changes.addParameterData(11, index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    EXPECT_EQ(changes.getParameterData(-1), nullptr);

    // A cleared list reuses its queues without the old points.
    int32 point = 0;
    first->addPoint(3, 0.25, point);
    changes.Clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    Vst::IParamValueQueue* reused = changes.addParameterData(42, index);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->getParameterId(), 42u);
    EXPECT_EQ(reused->getPointCount(), 0);
}

TEST(ParameterChanges, PointsStayOrderedAndAnOffsetIsHeldOnce)
{
    ParameterChanges changes(1, 3);
    int32 index = 0;
    Vst::IParamValueQueue* queue = changes.addParameterData(1, index);
    ASSERT_NE(queue, nullptr);

    EXPECT_EQ(queue->addPoint(10, 0.1, index), kResultTrue);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(queue->addPoint(30, 0.3, index), kResultTrue);
    EXPECT_EQ(index, 1);
    // Offset 20 belongs between 10 and 30, so it is given index 1 and the point at 30 moves to
    // index 2.
    EXPECT_EQ(queue->addPoint(20, 0.2, index), kResultTrue);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(queue->addPoint(20, 0.25, index), kResultTrue); // replaces, the queue being full
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Points(queue), (std::vector<std::pair<int32, double>>{{10, 0.1}, {20, 0.25}, {30, 0.3}}));

    // All three places are taken and no point has offset 40, so there is nothing to replace and
    // the point is refused.
    EXPECT_EQ(queue->addPoint(40, 0.4, index), kResultFalse);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(queue->getPointCount(), 3);

    int32 offset = 99;
    Vst::ParamValue value = 9.0;
    // Valid indices are 0 to 2. A failed read must leave the caller's offset at 99.
    EXPECT_NE(queue->getPoint(3, offset, value), kResultTrue);
    EXPECT_NE(queue->getPoint(-1, offset, value), kResultTrue);
    EXPECT_EQ(offset, 99);
}

TEST(EventList, KeepsOrderAndRefusesPastItsCapacity)
{
    EventList events(2);
    Vst::Event event{};
    event.type = Vst::Event::kNoteOnEvent;
    event.sampleOffset = 5;
    event.noteOn.pitch = 60;
    EXPECT_EQ(events.addEvent(event), kResultTrue);
    // The second event has an earlier offset, 2 after 5, yet is read back second: the list does
    // not sort by sampleOffset.
    event.sampleOffset = 2;
    event.noteOn.pitch = 64;
    EXPECT_EQ(events.addEvent(event), kResultTrue);
    EXPECT_NE(events.addEvent(event), kResultTrue);
    EXPECT_EQ(events.getEventCount(), 2);

    Vst::Event read{};
    ASSERT_EQ(events.getEvent(0, read), kResultTrue);
    EXPECT_EQ(read.sampleOffset, 5);
    EXPECT_EQ(read.noteOn.pitch, 60);
    ASSERT_EQ(events.getEvent(1, read), kResultTrue);
    EXPECT_EQ(read.noteOn.pitch, 64);
    EXPECT_NE(events.getEvent(2, read), kResultTrue);

    events.Clear();
    EXPECT_EQ(events.getEventCount(), 0);
    EXPECT_NE(events.getEvent(0, read), kResultTrue);
}

TEST(HostingLists, AnswerTheirInterfacesAndNeverDeleteThemselves)
{
    ParameterChanges changes(1, 1);
    EventList events(1);

    void* object = nullptr;
    ASSERT_EQ(changes.queryInterface(Vst::IParameterChanges::iid, &object), kResultOk);
    // The expected pointer is cast to the interface first, as a base class part may lie at another
    // address than the whole object.
    EXPECT_EQ(object, static_cast<Vst::IParameterChanges*>(&changes));
    // Gives back the reference that a successful queryInterface takes.
    static_cast<FUnknown*>(object)->release();
    ASSERT_EQ(events.queryInterface(FUnknown::iid, &object), kResultOk);
    EXPECT_EQ(object, static_cast<Vst::IEventList*>(&events));
    static_cast<FUnknown*>(object)->release();
    EXPECT_EQ(events.queryInterface(Vst::IParameterChanges::iid, &object), kNoInterface);
    // object still held the pointer of the query before, so a refused query has to overwrite it
    // with null.
    EXPECT_EQ(object, nullptr);

    int32 index = 0;
    Vst::IParamValueQueue* queue = changes.addParameterData(3, index);
    ASSERT_EQ(queue->queryInterface(Vst::IParamValueQueue::iid, &object), kResultOk);
    EXPECT_EQ(object, queue);
    // Releasing more references than were taken leaves the owned objects alive.
    queue->release();
    // The release before this one answers the queryInterface; this one and the next two answer
    // nothing. Both lists live on the stack, where deleting themselves would be undefined
    // behaviour.
    queue->release();
    changes.release();
    events.release();
    EXPECT_EQ(changes.getParameterCount(), 1);
    EXPECT_EQ(events.getEventCount(), 0);
}
