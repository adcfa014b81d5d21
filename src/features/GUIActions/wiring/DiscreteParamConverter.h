#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// What a converter emits for an item index, read from "type".
enum DiscreteConverterType : int32_t
{
    kDiscreteString = 0,
    kDiscreteColor = 1,
    kDiscreteInt = 2,
    kDiscreteStringInt = 3,
    kDiscreteIntInt = 4,
};

// One row of a converter's table.
struct DiscreteChildInfo
{
    std::string mText;
    std::string mColourText; // AARRGGBB, upper case
    int32_t mInt1 = 0;
    int32_t mInt2 = 0;
    bool mIgnore = false;
};

// Turns an item index received on "Convert" into the text, colour, number or pair of its table
// row, emitted on the output signal of its type. "ConvertVoid" emits every row in turn;
// "ChangeChildValue" edits a row.
class DiscreteSignalConverter : public DeclarativeUI::Signals,
                                public DeclarativeUI::Slots,
                                public DeclarativeUI::ISmartComponentListener
{
public:
    DiscreteSignalConverter(const std::string& inTitle, int32_t inType, std::vector<DiscreteChildInfo> inTable);
    ~DiscreteSignalConverter() override;

    // Reads "type" and the "child" rows; throws CException for a malformed element.
    static void GetTypeAndChildrenInfo(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                       DeclarativeUI::UIBuilderContext& ioContext, int32_t& outType,
                                       std::vector<DiscreteChildInfo>& outTable, bool inParameter = false);
    // The output signal of a type; empty for a type out of 0 to 4.
    static std::string GetSignalName(int32_t inType);

    void Convert(int inIndex);
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    int32_t GetType() const { return mType; }
    const std::vector<DiscreteChildInfo>& GetTable() const { return mTable; }

protected:
    bool IsRow(int inIndex) const { return inIndex >= 0 && static_cast<size_t>(inIndex) < mTable.size(); }

    int32_t mType;
    std::vector<DiscreteChildInfo> mTable;
    DeclarativeUI::Signal<void(int, int)> mIntIntChanged;
    DeclarativeUI::Signal<void(const std::string&, int)> mStringIntChanged;
    DeclarativeUI::SignalString mStringChanged;
    DeclarativeUI::SignalString mColorChanged;
    DeclarativeUI::SignalInt mIntChanged;
};

// The converter driven by one or two discrete parameters: a change converts the item index (two
// parameters combine only for "int_int"); "SetParamValue" and "SetParamValue_<i>" set an item.
class DiscreteParamConverter : public DeclarativeUI::IViewControlled, public DiscreteSignalConverter
{
public:
    static DiscreteParamConverter* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                          DeclarativeUI::UIBuilderContext& ioContext);

    DiscreteParamConverter(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds, int32_t inType,
                           std::vector<DiscreteChildInfo> inTable);
    ~DiscreteParamConverter() override;

    void SetSignalOnParamChanged(bool inOn) { mSignalOnParamChanged = inOn; }
    void SetParamFromIndex(int inIndex);
    void ConvertAndSignalParam();

    void UpdateViewFromModel(int32_t inParamId) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;

private:
    int32_t IndexOf(int32_t inParamId);

    bool mSignalOnParamChanged = true;
};

} // namespace Norvane::JuceNorvaneLib
