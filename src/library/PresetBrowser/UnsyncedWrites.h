#pragma once

#include "PresetBrowser/Database.h"

#include <string>

namespace Norvane::JuceNorvaneLib {

// While it lives, the connection's commits do not wait for the disk ("PRAGMA synchronous = OFF");
// the setting it found comes back when it goes. Only for the first writes of a new, empty file (its
// journal mode, its schema): they hold nothing of the user's, and a file that a stopped machine
// left damaged is found by the check of its next opening and made again. Made outside a
// transaction (SQLite refuses the change inside one).
class UnsyncedWrites
{
public:
    explicit UnsyncedWrites(Database& inDatabase)
        : mDatabase(&inDatabase)
    {
        if (mDatabase->QueryText("PRAGMA synchronous", mPrevious) != 0 || mPrevious.empty() ||
            mPrevious.find_first_not_of("0123456789") != std::string::npos)
        {
            mPrevious.clear();
            return;
        }
        mDatabase->execute("PRAGMA synchronous = OFF");
    }
    ~UnsyncedWrites()
    {
        if (!mPrevious.empty())
            mDatabase->execute("PRAGMA synchronous = " + mPrevious);
    }
    UnsyncedWrites(const UnsyncedWrites&) = delete;
    UnsyncedWrites& operator=(const UnsyncedWrites&) = delete;

private:
    Database* mDatabase;
    std::string mPrevious;
};

} // namespace Norvane::JuceNorvaneLib
