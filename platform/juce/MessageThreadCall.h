#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace Norvane::Platform {

// How a call carried to JUCE's message thread ended.
enum class CallOutcome
{
    Ran,       // it ran to its end before the caller went on
    Withdrawn, // the wait ended before the message thread took it up: it never runs
    Queued,    // the wait ended first: it stays queued and runs when the message thread gets to it
    NotPosted, // JUCE is not running (or no longer takes messages): nothing was posted
};

// What happens to a call the message thread has not taken up when the caller's wait ends.
enum class OnTimeout
{
    Withdraw,    // it is withdrawn; one already under way is waited for to its end
    LeaveQueued, // it stays queued (the caller goes on at once)
};

// Runs inWork on JUCE's message thread: at once when called there, otherwise posted and waited for
// at most inWait. Whatever inWork uses must be captured by value or shared: with LeaveQueued it
// may run after the caller has returned. An exception from inWork reaches the caller when the
// caller saw it end (Ran); one thrown after the caller went on is dropped.
CallOutcome CallOnMessageThread(std::function<void()> inWork, std::chrono::milliseconds inWait,
                                OnTimeout inOnTimeout);

// Held by JUCE's message thread while it runs a call in place. A thread that takes JUCE's message
// thread over (a host's loop pumped on a thread of its own) does it only while it holds the turn
// too, so never in the middle of such a call: two threads would otherwise build or destroy the
// same components at once.
std::recursive_mutex& MessageThreadTurn();

// The turn, held, when the calling thread is JUCE's message thread: code that finds itself there
// and so runs work in place keeps it to the work's end, so that the host's thread does not take
// JUCE over in the middle. Empty otherwise: JUCE not running, another thread runs it, or another
// thread is taking it over at this moment (the caller then posts its work as any other thread
// does). It never waits: callers may hold locks of their own, and the audio thread reaching a
// dispatch never blocks on it; a thread that is not the message thread never holds the turn.
std::unique_lock<std::recursive_mutex> TakeTurnIfMessageThread();

} // namespace Norvane::Platform
