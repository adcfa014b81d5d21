#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One signal connection made inside every new row, between components named relative to the row.
struct DynaListConnection
{
    std::string mSrc;
    std::string mSignal;
    std::string mDest;
    std::string mSlot;
};

struct DynaListAttributes
{
    int32_t mPadding = 0;
    std::string mTemplateName;
    uint64_t mInitialCount = 0;
    std::vector<DynaListConnection> mConnections;
};

// A vertical list of rows, each a deep copy of the hidden template child whose components carry
// the row number as a name prefix; the rows are stacked from the top with a padding, take the
// list's width, follow their own height changes, and the list's height follows them. The slots
// "Resize" (int), "EmplaceBack" and "DeleteBack" change the number of rows. Message thread only.
class DynaList : public DeclarativeUI::SmartComponent,
                 public DeclarativeUI::ISmartComponentListener,
                 public DynaListAttributes
{
public:
    // More rows than this at once is a mistake (a negative count read as unsigned, say): refused.
    static constexpr uint64_t kMaxRows = 10000;

    static DynaList* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                            DeclarativeUI::UIBuilderContext& ioContext);
    static DynaListAttributes ReadDynaListAttributes(rapidxml::xml_node<char>* inElement,
                                                     DeclarativeUI::UIBuilderContext& ioContext);
    static DynaListConnection ReadConnection(rapidxml::xml_node<char>* inElement,
                                             DeclarativeUI::UIBuilderContext& ioContext);

    DynaList(const std::string& inName, DynaListAttributes inAttributes);
    ~DynaList() override;

    // Finds and hides the template, then makes the initial rows. Throws CException without the template.
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;

    // Refuses (logged) a negative count or one above kMaxRows.
    bool Resize(int64_t inCount);
    void EmplaceBack();
    void DeleteBack(std::size_t inCount);
    void Relayout(std::size_t inFrom);

    const std::vector<DeclarativeUI::SmartComponent*>& GetRows() const { return mRows; }
    DeclarativeUI::SmartComponent* GetTemplate() const { return mTemplate; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentResized(DeclarativeUI::SmartComponent* inComponent) override;

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;
    // A copy of a kind the list does not know; null by default.
    virtual DeclarativeUI::SmartComponent* CloneCustomComponent(DeclarativeUI::SmartComponent* inComponent,
                                                                const std::string& inName);

private:
    DeclarativeUI::SmartComponent* CloneComponent(DeclarativeUI::SmartComponent* inModel, const std::string& inPrefix);
    int Gap() const;
    void SetListHeight(int inHeight);

    bool mRelayout = false;
    std::vector<DeclarativeUI::SmartComponent*> mRows;
    DeclarativeUI::SmartComponent* mTemplate = nullptr;
};

} // namespace Norvane::JuceNorvaneLib
