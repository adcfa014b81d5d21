#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {

// A GUI action class whose behaviour is not built yet: named by its title, with named signals and
// slots that can be wired (none registered); the first one made of each class logs that the class
// is not built yet.
class PendingAction : public DeclarativeUI::ISmartComponentListener,
                      public DeclarativeUI::Signals,
                      public DeclarativeUI::Slots
{
public:
    PendingAction(const std::string& inTitle, const char* inClassName);
    ~PendingAction() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    const char* GetPendingClassName() const { return mClassName; }

private:
    const char* mClassName;
};

} // namespace Norvane::JuceNorvaneLib

// Declares an action class that is not built yet: any construction from a title (the other inputs
// of its final constructor are accepted and not read) and a creator of the same shape.
#define NORVANE_PENDING_ACTION(ClassName)                                                                   \
    class ClassName : public ::Norvane::JuceNorvaneLib::PendingAction                                       \
    {                                                                                                       \
    public:                                                                                                 \
        template <typename... Inputs>                                                                       \
        explicit ClassName(const std::string& inTitle, Inputs&&...)                                         \
            : ::Norvane::JuceNorvaneLib::PendingAction(inTitle, #ClassName)                                 \
        {                                                                                                   \
        }                                                                                                   \
        template <typename... Inputs>                                                                       \
        static ClassName* Create(rapidxml::xml_node<char>*, const std::string& inTitle, Inputs&&...)       \
        {                                                                                                   \
            return new ClassName(inTitle);                                                                  \
        }                                                                                                   \
    };

// The attribute record of an action whose reader is not built yet: reading it reads nothing.
#define NORVANE_PENDING_ATTRIBUTES(ReaderName)                                                              \
    struct ReaderName##Record                                                                               \
    {                                                                                                       \
    };                                                                                                      \
    template <typename... Inputs>                                                                           \
    static ReaderName##Record ReaderName(Inputs&&...)                                                       \
    {                                                                                                       \
        return {};                                                                                          \
    }
