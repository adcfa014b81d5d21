#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The plug-in's undo history, as the widgets and actions that record steps see it. Message
// thread only.
class IUndoSystem
{
public:
    // Told after every visible change of the history.
    class Listener
    {
    public:
        virtual ~Listener();
        virtual void OnUndoSystemChanged() = 0;

    private:
        friend class IUndoSystem;
        IUndoSystem* mUndoSystem = nullptr; // the system listened to, removed from in the destructor
    };

    IUndoSystem() = default;
    virtual ~IUndoSystem();
    IUndoSystem(const IUndoSystem&) = delete;
    IUndoSystem& operator=(const IUndoSystem&) = delete;

    virtual void AddLambdaChange(std::function<bool()> inRedo, std::function<bool()> inUndo,
                                 const std::string& inDescription) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool inEnabled) = 0;
    virtual int32_t GetCurrentTransactionIdx() const = 0;
    virtual int32_t GetNbTransactions() const = 0;
    // 0 is "Initial State"; N names transaction N - 1.
    virtual std::string GetTransactionName(int32_t inIndex) const = 0;
    virtual void Undo() = 0;
    virtual bool CanUndo() const = 0;
    virtual void Redo() = 0;
    virtual bool CanRedo() const = 0;
    virtual bool IsBusy() const = 0;
    virtual void Clear() = 0;
    virtual void GoToTransaction(int32_t inIndex) = 0;
    virtual void BeginTransaction(const std::string& inName, bool inReverseUndo) = 0;
    virtual void EndTransaction(bool inAllowMerge) = 0;
    virtual void ReopenTransaction() = 0;
    virtual bool IsInTransaction() const = 0;
    virtual void SetReverseUndo(bool inReverseUndo) = 0;

    // A listener is kept until it is removed or destroyed.
    void AddListener(Listener* inListener);
    void RemoveListener(Listener* inListener);
    void NotifyListeners();

protected:
    std::set<Listener*> mListeners;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
