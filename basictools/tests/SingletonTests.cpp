/*
 * Exercises CSingleton through a probe class: concurrent first calls must build one object, a
 * destroyed instance can be built anew, and a throwing constructor leaves nothing behind. The
 * probe reports through file-wide atomic counters that the fixture resets before each test.
 */
#include "CSingleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

std::atomic<int> gConstructed{0};
std::atomic<int> gDestroyed{0};
std::atomic<bool> gFailNextConstruction{false};

class Counted : public CSingleton<Counted>
{
public:
    Counted()
    {
        // The exchange reads and clears the flag in one step, so one construction fails and the
        // retry succeeds. Throwing before the increment keeps the failed attempt out of
        // gConstructed.
        if (gFailNextConstruction.exchange(false))
            throw std::runtime_error("construction failed");
        // A slow constructor, so that a second thread arrives while the first is still building.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++gConstructed;
    }
    ~Counted() override { ++gDestroyed; }
};

class SingletonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Destroy first, then zero: removing a leftover instance increments gDestroyed, which
        // would otherwise start the test at 1.
        Counted::DestroyInstance();
        gConstructed = 0;
        gDestroyed = 0;
    }
    void TearDown() override { Counted::DestroyInstance(); }
};

} // namespace

TEST_F(SingletonTest, TwoThreadsGetOneInstance)
{
    std::atomic<bool> go{false};
    Counted* seen[2] = {nullptr, nullptr};
    std::thread first([&] {
        while (!go)
            std::this_thread::yield();
        seen[0] = Counted::GetInstance();
    });
    std::thread second([&] {
        while (!go)
            std::this_thread::yield();
        seen[1] = Counted::GetInstance();
    });
    // Both threads spin until this store, so their first calls to GetInstance fall close together.
    go = true;
    first.join();
    second.join();
    // Without this check two null pointers would compare equal below.
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(gConstructed, 1);
}

TEST_F(SingletonTest, DestroyThenGetCreatesANewInstance)
{
    Counted::GetInstance();
    EXPECT_TRUE(Counted::HasInstance());
    Counted::DestroyInstance();
    EXPECT_FALSE(Counted::HasInstance());
    EXPECT_EQ(gDestroyed, 1);
    Counted::GetInstance();
    EXPECT_EQ(gConstructed, 2);

    Counted::DestroyInstance();
    Counted::DestroyInstance(); // on an empty holder: nothing happens
    EXPECT_EQ(gDestroyed, 2);
}

TEST_F(SingletonTest, ThrowingConstructorLeavesTheHolderEmpty)
{
    gFailNextConstruction = true;
    EXPECT_THROW(Counted::GetInstance(), std::runtime_error);
    EXPECT_FALSE(Counted::HasInstance());
    // The mutex was released: the next call creates the instance.
    EXPECT_NE(Counted::GetInstance(), nullptr);
    EXPECT_EQ(gConstructed, 1);
}
