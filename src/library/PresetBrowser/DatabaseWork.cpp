/*
 * Runs each piece of work on a thread of its own and keeps the threads in one list for the whole
 * module until they are joined. Starting a piece also takes out and joins those that have ended,
 * so finished threads do not pile up; joining empties the list again and again until nothing is
 * left in it. The mutex guards the list alone: joins happen outside it, so a piece may start
 * another one while it is being waited for.
 */
#include "PresetBrowser/DatabaseWork.h"

#include "CLog.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace {

class Pieces
{
public:
    ~Pieces() { JoinAll(); }

    void Start(std::function<void()> inWork)
    {
        std::vector<Piece> ended;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Running pieces go to the front, ended ones behind them. The ended are moved out
            // before the erase, because destroying a thread that is still joinable terminates the
            // process.
            const auto running = std::partition(mPieces.begin(), mPieces.end(),
                                                [](const Piece& inPiece) { return !inPiece.mEnded->load(); });
            std::move(running, mPieces.end(), std::back_inserter(ended));
            mPieces.erase(running, mPieces.end());
            auto endedFlag = std::make_shared<std::atomic<bool>>(false);
            std::thread thread([endedFlag, work = std::move(inWork)] {
                // An exception that left the thread's function would terminate the process. Both
                // handlers fall through to the flag, so a failed piece is joined like any other.
                try
                {
                    work();
                }
                catch (const std::exception& exception)
                {
                    NLOG("database", kLogError, "The preset database's background work stopped: ", exception.what());
                }
                catch (...)
                {
                    NLOG("database", kLogError, "The preset database's background work stopped on an unknown exception");
                }
                endedFlag->store(true);
            });
            mPieces.push_back(Piece{std::move(thread), std::move(endedFlag)});
        }
        // Each has left its work: the join only waits for its last instructions.
        for (Piece& piece : ended)
            piece.mThread.join();
    }

    void JoinAll()
    {
        for (;;)
        {
            // A joined piece may have started another one meanwhile, so the list is taken again
            // until it comes back empty.
            std::vector<Piece> pieces;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                pieces.swap(mPieces);
            }
            if (pieces.empty())
                return;
            for (Piece& piece : pieces)
                piece.mThread.join();
        }
    }

private:
    struct Piece
    {
        std::thread mThread;
        std::shared_ptr<std::atomic<bool>> mEnded; // its work returned
    };

    std::mutex mMutex;
    std::vector<Piece> mPieces;
};

Pieces& GetPieces()
{
    static Pieces pieces;
    return pieces;
}

} // namespace

void StartDatabaseWork(std::function<void()> inWork)
{
    GetPieces().Start(std::move(inWork));
}

void JoinDatabaseWork()
{
    GetPieces().JoinAll();
}

} // namespace Norvane::JuceNorvaneLib
