/*
 * Gives the controller tests their surroundings: resource files laid out under the module's name,
 * a host side for one controller, and helpers that make value messages and check recorded calls. A
 * test writes its files first, then has the host create, initialise and connect a controller, and
 * afterwards reads what the component handler and the peer recorded. The calls the handler kept
 * can be reduced to kind and parameter pairs, which the gesture check then walks.
 */
#include "ControllerTestTools.h"

#include "FileTools.h"
#include "NorvaneProcessor/WrapperMessage.h"
#include "X11HostWindow.h"
#include "juce/ModuleMessageThread.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include <unistd.h>

namespace ControllerTests {

using namespace Steinberg;
namespace fs = std::filesystem;

ControllerFolder::ControllerFolder() = default;

ControllerFolder::~ControllerFolder() = default;

std::string ControllerFolder::ModuleBaseName()
{
    // The folder goes first, so that the lib prefix stands at the start of the text when it is
    // removed.
    return Norvane::RemoveFileExtension(Norvane::RemoveLibPrefix(Norvane::GetFileNameOfPath(Norvane::GetDyLibFullPath())));
}

void ControllerFolder::WriteParamFile(const std::vector<std::pair<std::string, std::string>>& inEdits)
{
    Write("BrisquelDemoEngine", inEdits);
}

void ControllerFolder::WriteParamFileWithExtraParams(const std::string& inExtraInternal)
{
    WriteWithExtraParams(inExtraInternal);
}

void ControllerFolder::WriteFile(const std::string& inRelativePath, const std::string& inText)
{
    const fs::path path = GetPath() / inRelativePath;
    // An output stream makes no folders, so the parents must exist before it opens. The temporary
    // stream closes at the end of its statement, so the text is on disk on return.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << inText;
}

void ControllerFolder::WriteProductActionsFile()
{
    const fs::path resources = BRISQUEL_PRODUCT_RESOURCES_DIR;
    // Without an overwrite option the copy throws when the target exists, so this works once per
    // folder.
    fs::copy_file(resources / "Brisquel 2_actions.xml", GetPath() / (ModuleBaseName() + "_actions.xml"));
    fs::copy(resources / "velocity", GetPath() / "velocity", fs::copy_options::recursive);
}

void ControllerFolder::WriteProductEditorFiles()
{
    const fs::path resources = BRISQUEL_PRODUCT_RESOURCES_DIR;
    // Overwriting lets this replace a GUI file the test wrote earlier under the same name.
    fs::copy_file(resources / "Brisquel 2_gui.xml", GetPath() / (ModuleBaseName() + "_gui.xml"),
                  fs::copy_options::overwrite_existing);
    for (const char* folder : {"gui_xml", "images", "fonts", "local_presets", "tutorials"})
        fs::copy(resources / folder, GetPath() / folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// ---------------------------------------------------------------------------------------------

float RecordingPeer::Message::AsFloat() const
{
    float value = 0.0f;
    // Only a block of exactly four bytes is read as a float; other sizes give 0. The copy avoids
    // reading a float through a byte pointer.
    if (mData.size() == 4)
        std::memcpy(&value, mData.data(), 4);
    return value;
}

tresult PLUGIN_API RecordingPeer::notify(Vst::IMessage* inMessage)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The id is kept before the message is parsed, so messages that carry no parameter value still
    // show up in MessageIds. A null message or id is stored as "", since a string can't be built
    // from a null pointer.
    mIds.push_back(inMessage && inMessage->getMessageID() ? inMessage->getMessageID() : "");
    uint32_t paramId = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    if (!ReadWrapperParamMessage(inMessage, paramId, data, size))
        return kResultOk;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied because the data belongs to the message, which may be gone once notify
    // returns.
    mMessages.push_back({paramId, std::vector<uint8_t>(bytes, bytes + size)});
    return kResultOk;
}

tresult PLUGIN_API RecordingPeer::queryInterface(const TUID inIid, void** outObject)
{
    QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Vst::IConnectionPoint)
    QUERY_INTERFACE(inIid, outObject, Vst::IConnectionPoint::iid, Vst::IConnectionPoint)
    *outObject = nullptr;
    return kNoInterface;
}

std::vector<RecordingPeer::Message> RecordingPeer::Messages()
{
    // Returns a copy made under the lock, so a test can walk it while notify adds more.
    std::lock_guard<std::mutex> lock(mMutex);
    return mMessages;
}

std::vector<std::string> RecordingPeer::MessageIds()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mIds;
}

// ---------------------------------------------------------------------------------------------

ControllerHost::ControllerHost(bool inOfferRunLoop)
    : mRunLoop(inOfferRunLoop ? owned(new Norvane::TestHost::RunLoop) : nullptr)
    , mContext(owned(new Norvane::TestHost::HostApplication("Norvane Test Host")))
    , mHandler(owned(new Norvane::TestHost::ComponentHandler))
{
    mContext->SetRunLoop(mRunLoop);
}

ControllerHost::~ControllerHost()
{
    if (mController)
    {
        // Undoes what Initialize attached, while the peer, a member, is still alive. A controller
        // that never initialised has nothing to detach and is only released.
        if (mInitialized)
        {
            mController->disconnect(&mPeer);
            mController->setComponentHandler(nullptr);
            mController->terminate();
        }
        mController->release();
    }
}

BaseController* ControllerHost::Create()
{
    // The cast steps through IEditController because the controller inherits FUnknown by several
    // interfaces, which makes a direct cast down ambiguous.
    return Create(static_cast<BaseController*>(
        static_cast<Vst::IEditController*>(BaseController::createInstance(nullptr))));
}

BaseController* ControllerHost::Create(BaseController* inController)
{
    // Takes over the caller's reference. A pointer held before is overwritten without a release,
    // so call Create once per host.
    mController = inController;
    return mController;
}

tresult ControllerHost::Initialize()
{
    if (!mController)
        Create();
    const tresult result = mController->initialize(mContext);
    // Once set, the flag stays set: a later initialize that fails must not make the destructor
    // skip terminate.
    mInitialized = mInitialized || result == kResultOk;
    if (result == kResultOk)
    {
        mController->setComponentHandler(mHandler);
        mController->connect(&mPeer);
        // Delivers what initialisation and connection posted, so the test starts from a settled
        // state.
        Pump();
    }
    return result;
}

void ControllerHost::Pump()
{
    Norvane::Platform::ModuleMessageThread::Flush(2000);
}

// ---------------------------------------------------------------------------------------------

ValueMessage::ValueMessage(uint32_t inParamId, const void* inData, uint32_t inSize)
    : mMessage(new Vst::HostMessage)
{
    WriteWrapperParamMessage(inParamId, inData, inSize, mMessage);
}

ValueMessage::~ValueMessage()
{
    // Drops the reference the message was created with. Get adds none, so its pointer must not be
    // used after this object unless the caller took a reference.
    mMessage->release();
}

Vst::IMessage* ValueMessage::Get() const
{
    return mMessage;
}

float FloatOf(const ParamValue* inValue)
{
    // -100 lies outside the normalised range, so a null or non-float value can't pass for a real
    // one.
    return inValue && inValue->IsFloat() ? inValue->GetFloat() : -100.0f;
}

std::vector<int> FindInOrder(const std::vector<std::string>& inLines, const std::vector<std::string>& inTexts)
{
    std::vector<int> positions;
    size_t from = 0;
    for (const std::string& text : inTexts)
    {
        // A text that isn't found leaves the start where it was, so later texts can still match.
        // Lines "load a", "load b", "done" with texts "load", "c", "done" give 0, -1, 2. A matched
        // line is used up and can't serve the next text.
        int found = -1;
        for (size_t i = from; i < inLines.size(); ++i)
            if (inLines[i].find(text) != std::string::npos)
            {
                found = static_cast<int>(i);
                from = i + 1;
                break;
            }
        positions.push_back(found);
    }
    return positions;
}

std::vector<Norvane::TestHost::ComponentHandler::Edit> EditsOfKind(const Norvane::TestHost::ComponentHandler& inHandler,
                                                                   Norvane::TestHost::ComponentHandler::Kind inKind)
{
    std::vector<Norvane::TestHost::ComponentHandler::Edit> edits;
    for (const auto& edit : inHandler.GetEdits())
        if (edit.mKind == inKind)
            edits.push_back(edit);
    return edits;
}

std::string Unbalanced(const std::vector<std::pair<char, uint32_t>>& inCalls, uint32_t inParamId, bool inNeedValues)
{
    bool open = false;
    int values = 0;
    for (const auto& [kind, id] : inCalls)
    {
        // Calls of other parameters are skipped, so gestures of different parameters may overlap.
        if (id != inParamId)
            continue;
        if (kind == 'b' && open)
            return "a gesture opened inside another";
        if (kind == 'e' && !open)
            return "a gesture closed that was not open";
        if (kind == 'v' && !open)
            return "a value set outside a gesture";
        values += kind == 'v';
        // A value leaves the gesture open: b, v, v, e passes with two values, while b, b stops at
        // the second b.
        open = kind == 'b' ? true : kind == 'e' ? false : open;
    }
    if (open)
        return "a gesture left open";
    // With no calls for the parameter the result is "no value set", or "" when values aren't
    // needed.
    return values == 0 && inNeedValues ? "no value set" : "";
}

std::vector<std::pair<char, uint32_t>> HostCalls(const Norvane::TestHost::ComponentHandler& inHandler)
{
    using Norvane::TestHost::ComponentHandler;
    std::vector<std::pair<char, uint32_t>> calls;
    for (const ComponentHandler::Edit& edit : inHandler.GetEdits())
    {
        // Other kinds, such as a component restart, are left out, so the list has the form
        // EditRecorder keeps and Unbalanced takes.
        if (edit.mKind == ComponentHandler::Kind::BeginEdit)
            calls.push_back({'b', edit.mId});
        else if (edit.mKind == ComponentHandler::Kind::EndEdit)
            calls.push_back({'e', edit.mId});
        else if (edit.mKind == ComponentHandler::Kind::PerformEdit)
            calls.push_back({'v', edit.mId});
    }
    return calls;
}

bool PrepareTestDisplay()
{
    const char* display = std::getenv("DISPLAY");
    // An unset and an empty DISPLAY both count as no display, and no atoms are made then.
    if (!display || !*display)
        return false;
    Norvane::TestHost::X11HostWindow::CreateWindowManagerAtoms();
    return true;
}

} // namespace ControllerTests
