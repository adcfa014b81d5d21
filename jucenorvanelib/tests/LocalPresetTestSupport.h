#pragma once

// Parameters with data values and preset flags over the wiring bank, an undo history, temporary
// folders and the files of local presets, for the local preset and A/B tests.
#include "Preset/UndoSystem.h"
#include "PresetManagerTestSupport.h"
#include "WiringTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace presettest {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::JuceNorvaneLib::IParameterController;
using Norvane::JuceNorvaneLib::IPresetManager;
using Norvane::JuceNorvaneLib::UndoSystem;

// An undo history whose clock moves a second per reading, so that changes never merge.
struct UndoManager : PresetManagerTests::TestManager
{
    UndoManager() : mHistory([this] { return mNow += 1'000'000'000; }) {}
    IUndoSystem* GetUndoSystem() override { return &mHistory; }
    int64_t mNow = 0;
    UndoSystem mHistory;
};

class Bank;

// A bank controller that knows data parameters and preset flags, and records its writes into the
// undo history while recording is on, as the edit controller does.
class Controller : public wiringtest::BankController
{
public:
    Controller(int32_t inParamId, Bank& inBank, DUI::IViewControlled* inOwner);
    bool IsData() override;
    bool IsStored() override;
    bool IsIgnoredOnLoad() override;
    void SetValue(float inValue, bool inNotify) override;

private:
    Bank& mPresetBank;
};

class Bank : public wiringtest::Bank
{
public:
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled* inOwner) override
    {
        if (mMissing.count(inParamId) != 0)
            return nullptr;
        auto controller = std::make_unique<Controller>(inParamId, *this, inOwner);
        mControllers.push_back(controller.get());
        return controller;
    }
    IPresetManager* GetPresetManager() override { return mWithUndo ? &mUndo : nullptr; }
    Norvane::JuceNorvaneLib::DeclarativeUI::IUndoSystem* GetUndoSystem() override
    {
        return GetPresetManager() ? GetPresetManager()->GetUndoSystem() : nullptr;
    }

    std::set<int32_t> mData;
    std::set<int32_t> mNotStored;
    std::set<int32_t> mIgnoredOnLoad;
    std::set<int32_t> mMissing;
    bool mWithUndo = false;
    UndoManager mUndo;
    // Called after each write through a controller (an engine's answer to it).
    std::function<void(int32_t)> mOnWrite;
};

inline Controller::Controller(int32_t inParamId, Bank& inBank, DUI::IViewControlled* inOwner)
    : BankController(inParamId, inBank, inOwner), mPresetBank(inBank)
{
}
inline bool Controller::IsData() { return mPresetBank.mData.count(GetParamId()) != 0; }
inline bool Controller::IsStored() { return mPresetBank.mNotStored.count(GetParamId()) == 0; }
inline bool Controller::IsIgnoredOnLoad() { return mPresetBank.mIgnoredOnLoad.count(GetParamId()) != 0; }
inline void Controller::SetValue(float inValue, bool inNotify)
{
    UndoSystem& history = mPresetBank.mUndo.mHistory;
    if (mPresetBank.mWithUndo && history.IsEnabled())
    {
        Bank* bank = &mPresetBank;
        const int32_t id = GetParamId();
        const float before = bank->mParams[id].mValue;
        history.AddLambdaChange([bank, id, inValue] { return bank->Change(id, inValue), true; },
                                [bank, id, before] { return bank->Change(id, before), true; }, "edit");
    }
    BankController::SetValue(inValue, inNotify);
    if (mPresetBank.mOnWrite)
        mPresetBank.mOnWrite(GetParamId());
}

// A folder removed with its content at the end of the test.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "localpresets-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        mPath = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(mPath, error);
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

inline void WriteText(const std::string& inPath, const std::string& inText)
{
    std::filesystem::create_directories(std::filesystem::path(inPath).parent_path());
    std::ofstream(inPath, std::ios::binary) << inText;
}

inline std::string ReadText(const std::string& inPath)
{
    std::ifstream stream(inPath, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// A preset file of the given "param" elements (written as given) and flag.
inline std::string PresetText(const std::string& inParams, int inCount, const std::string& inFlag = "User")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n\t<protection flag=\"" + inFlag +
           "\"/>\n\t<size nb-params=\"" + std::to_string(inCount) + "\"/>\n" + inParams + "</rootnode>\n";
}

} // namespace presettest
