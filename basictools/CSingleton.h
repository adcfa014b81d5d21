#pragma once

#include <atomic>
#include <memory>
#include <mutex>

// A lazily created process-wide instance. T derives from CSingleton<T> and has a default
// constructor. Creation and destruction are serialised by a mutex of T's own; the instance's own
// operations are not.
template <class T>
class CSingleton
{
public:
    virtual ~CSingleton() = default;

    static T* GetInstance()
    {
        T* instance = sInstance.load(std::memory_order_acquire);
        if (instance)
            return instance;
        std::lock_guard<std::mutex> lock(sMutex);
        (void)&sHolder;
        instance = sInstance.load(std::memory_order_relaxed);
        if (!instance)
        {
            instance = new T();
            sInstance.store(instance, std::memory_order_release);
        }
        return instance;
    }

    static void DestroyInstance()
    {
        if (!sInstance.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(sMutex);
        T* instance = sInstance.exchange(nullptr, std::memory_order_acq_rel);
        delete instance;
    }

    // True when an instance exists now (no creation).
    static bool HasInstance() { return sInstance.load(std::memory_order_acquire) != nullptr; }

protected:
    CSingleton() = default;

private:
    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

    // Deletes a remaining instance when the module is unloaded.
    struct Holder
    {
        ~Holder() { delete sInstance.exchange(nullptr); }
    };

    static inline std::atomic<T*> sInstance{nullptr};
    static inline std::mutex sMutex;
    static inline Holder sHolder;
};
