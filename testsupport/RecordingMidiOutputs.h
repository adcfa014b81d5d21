/*
 * Replaces real MIDI outputs with an in-memory recorder that a test can fill, make fail and read
 * back. The device object and the ports it opens share one Record: a port appends what it is
 * given, and the accessors return copies taken under the Record's mutex, so one thread can look
 * while another sends. The two functions at the end build whole frames as byte vectors, the form
 * SentBytes returns, so the two compare directly.
 */
#pragma once

// MIDI output devices for tests: a list of device names, and every frame sent through an opened
// one, with the device's rank and the thread it was sent on.

#include "MidiConfig/MidiOutputDevices.h"
#include "MidiConfig/OutputMidiManager.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RecordingMidiOutputs : public Norvane::JuceNorvaneLib::IMidiOutputDevices
{
public:
    struct Sent
    {
        // The index given to OpenDevice; a later SetDevices does not change it, so it refers to
        // the list at opening time.
        int mDevice;
        std::vector<uint8_t> mBytes;
        std::thread::id mThread;
    };

    explicit RecordingMidiOutputs(std::vector<std::string> inDevices = {})
        : mRecord(std::make_shared<Record>())
    {
        mRecord->mDevices = std::move(inDevices);
    }

    void SetDevices(std::vector<std::string> inDevices)
    {
        std::lock_guard<std::mutex> lock(mRecord->mMutex);
        // Ports already open keep recording under their old index, since they never look at this
        // list.
        mRecord->mDevices = std::move(inDevices);
    }
    // Opening fails from now on (the device is listed but busy).
    void FailOpening() { mRecord->mFailOpen = true; }

    std::vector<Sent> SentFrames() const
    {
        std::lock_guard<std::mutex> lock(mRecord->mMutex);
        return mRecord->mSent;
    }
    std::vector<std::vector<uint8_t>> SentBytes() const
    {
        std::vector<std::vector<uint8_t>> bytes;
        // SentFrames takes the lock and returns a copy. Locking here as well would deadlock, as
        // std::mutex is not recursive.
        for (const Sent& sent : SentFrames())
            bytes.push_back(sent.mBytes);
        return bytes;
    }
    // Successful openings in order: a device opened twice appears twice, a refused one not at all.
    std::vector<int> OpenedDevices() const
    {
        std::lock_guard<std::mutex> lock(mRecord->mMutex);
        return mRecord->mOpened;
    }
    // The device list, the opening failure and the listing count stay as they are.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mRecord->mMutex);
        mRecord->mSent.clear();
        mRecord->mOpened.clear();
    }

    // How often the devices were listed.
    int Listings() const
    {
        std::lock_guard<std::mutex> lock(mRecord->mMutex);
        return mRecord->mListings;
    }

    std::vector<std::string> GetDeviceNames() override
    {
        std::lock_guard<std::mutex> lock(mRecord->mMutex);
        ++mRecord->mListings;
        return mRecord->mDevices;
    }

    std::unique_ptr<Norvane::JuceNorvaneLib::IMidiOutputPort> OpenDevice(int inIndex) override
    {
        std::lock_guard<std::mutex> lock(mRecord->mMutex);
        // With two devices, 0 and 1 open; -1 and 2 give null and leave no trace in mOpened.
        if (mRecord->mFailOpen || inIndex < 0 || static_cast<size_t>(inIndex) >= mRecord->mDevices.size())
            return nullptr;
        mRecord->mOpened.push_back(inIndex);
        // The port shares ownership of the Record, so it may outlive this object and still send.
        return std::make_unique<Port>(mRecord, inIndex);
    }

private:
    struct Record
    {
        mutable std::mutex mMutex;
        std::vector<std::string> mDevices;
        std::vector<Sent> mSent;
        std::vector<int> mOpened;
        bool mFailOpen = false;
        int mListings = 0;
    };

    class Port : public Norvane::JuceNorvaneLib::IMidiOutputPort
    {
    public:
        Port(std::shared_ptr<Record> inRecord, int inDevice)
            : mRecord(std::move(inRecord)), mDevice(inDevice)
        {
        }
        void SendMessageNow(const uint8_t* inBytes, size_t inSize) override
        {
            std::lock_guard<std::mutex> lock(mRecord->mMutex);
            // The bytes are copied, so the caller may reuse its buffer once the call returns.
            mRecord->mSent.push_back({mDevice, std::vector<uint8_t>(inBytes, inBytes + inSize),
                                      std::this_thread::get_id()});
        }

    private:
        std::shared_ptr<Record> mRecord;
        int mDevice;
    };

    std::shared_ptr<Record> mRecord;
};

// A system-exclusive frame of the hardware output: F0, our manufacturer bytes, the body, F7.
inline std::vector<uint8_t> HardwareFrame(std::initializer_list<uint8_t> inBody)
{
    const auto& id = Norvane::JuceNorvaneLib::kHardwareManufacturerId;
    std::vector<uint8_t> frame = {0xF0, id[0], id[1], id[2]};
    frame.insert(frame.end(), inBody);
    frame.push_back(0xF7);
    return frame;
}

// The display frame of two lines (written as sent: line 2 already padded).
inline std::vector<uint8_t> HardwareDisplayFrame(const std::string& inLine1, const std::string& inLine2)
{
    std::vector<uint8_t> frame = HardwareFrame({0x7F, 0x42, 0x04, 0x00, 0x60, 0x01});
    // Takes off the closing F7 so the text can follow the body; the last insert puts it back.
    // Lines "AB" and "CD" give 10 bytes of head, then 41 42 00 02 43 44 00 F7: 18 in all.
    frame.pop_back();
    frame.insert(frame.end(), inLine1.begin(), inLine1.end());
    frame.insert(frame.end(), {0x00, 0x02});
    frame.insert(frame.end(), inLine2.begin(), inLine2.end());
    frame.insert(frame.end(), {0x00, 0xF7});
    return frame;
}

} // namespace testsupport
