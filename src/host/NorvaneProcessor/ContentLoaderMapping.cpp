// The loader's value mappings: the mapping attribute group and versioned "mapping" children.

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/LoaderTools.h"
#include "Params/ParamDescriptor.h"

#include "CException.h"
#include "CLog.h"
#include "math/mapping/PotardMappingUtils.h"
#include "xml_tools.h"

#include <cmath>

namespace Norvane::WrapperLib {

using namespace LoaderTools;
using Norvane::MappingTools::Mapping;

std::optional<Mapping> ContentLoader::ReadMappingAttributes(XmlNode* inElement, const std::string& inContextName)
{
    // Looks the attributes up once for both callers: the param node itself and each of its
    // versioned "mapping" children.
    const AttributeLookup attributes(inElement);
    const XmlAttribute* curveAttribute = FindAttribute(attributes, "mapping");
    const XmlAttribute* minAttribute = FindAttribute(attributes, "mapping-min");
    const XmlAttribute* maxAttribute = FindAttribute(attributes, "mapping-max");
    const XmlAttribute* precisionAttribute = FindAttribute(attributes, "mapping-precision");
    const XmlAttribute* finetuneAttribute = FindAttribute(attributes, "mapping-precision-finetune");
    const XmlAttribute* flippedAttribute = FindAttribute(attributes, "mapping-flipped");
    // The curve or one bound is enough to ask for a mapping. Precision and flipped attributes
    // alone do not, so the caller sees nullopt and they have no effect.
    if (!curveAttribute && !minAttribute && !maxAttribute)
        return std::nullopt;

    const std::string curveName = curveAttribute ? ValueOf(curveAttribute) : std::string("linear");
    Norvane::MappingTools::IPotardMapping* curve = Norvane::MappingTools::GetPotardMapping(curveName);

    float minimum = 0.0f;
    float maximum = 0.0f;
    // A curve with absolute output needs no bounds: both stay 0 and any written ones are not read.
    // For other curves both are required.
    if (!curve->IsOutputAbsolute())
    {
        if (!minAttribute)
            xml_tools::CheckRequiredAttribute(minAttribute, NLOG_FILE, __LINE__, "mapping-min", inContextName);
        if (!maxAttribute)
            xml_tools::CheckRequiredAttribute(maxAttribute, NLOG_FILE, __LINE__, "mapping-max", inContextName);
        minimum = ReadStof(minAttribute);
        maximum = ReadStof(maxAttribute);
        // Equal or infinite bounds give no range to map a value into.
        if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum == maximum)
            throw CException(inContextName + ": mapping-min and mapping-max must be two different finite numbers (" +
                                 ValueOf(minAttribute) + ", " + ValueOf(maxAttribute) + ").",
                             NLOG_FILE, __LINE__);
    }

    // -1 stands for no precision given. Precision 2 alone gives 2 and 2; with finetune 4 it gives
    // 2 and 4; a finetune of -1 falls back to the 2. Finetune without a precision is not read.
    int precision = -1;
    int finetune = -1;
    if (precisionAttribute)
    {
        precision = std::stoi(ValueOf(precisionAttribute));
        finetune = precision;
        if (finetuneAttribute)
        {
            const int value = std::stoi(ValueOf(finetuneAttribute));
            if (value != -1)
                finetune = value;
        }
    }

    const bool flipped =
        flippedAttribute ? xml_tools::GetBoolAttribute(flippedAttribute, std::string(inElement->name(), inElement->name_size()))
                         : false;
    return Mapping(minimum, maximum, curve, flipped, precision, finetune);
}

void ContentLoader::ReadParamMapping(XmlNode* inParamElement, ParamDescriptor& ioDescriptor,
                                     const ContentConstants& inConstants)
{
    const std::string& name = ioDescriptor.mName;
    // Attributes on the param node win and apply to all versions. Having "mapping" children as
    // well is refused instead of ignored, since it would be unclear which of them holds.
    if (std::optional<Mapping> group = ReadMappingAttributes(inParamElement, name))
    {
        ioDescriptor.mMapping = *group;
        if (inParamElement->first_node("mapping"))
            throw CException(name + ": can't have <mapping> child node if the param already has mapping attributes",
                             NLOG_FILE, __LINE__);
        return;
    }

    XmlNode* child = inParamElement->first_node("mapping");
    if (!child)
        return;
    for (; child; child = child->next_sibling("mapping"))
    {
        const std::string versionText = RequiredValue(child, "version", name, __FILE__, __LINE__);
        VersionedEntry entry;
        // String constants are replaced before parsing, so a version can be written as a constant
        // from the file.
        entry.mVersion = ParseVersion(ApplyStringConstants(versionText, inConstants.mStringConstants));
        std::optional<Mapping> mapping = ReadMappingAttributes(child, name);
        if (!mapping)
            throw CException(name + ": missing mapping info in <mapping> child node.", NLOG_FILE, __LINE__);
        // The same ascending order as for versioned item lists, and for the same reason: the last
        // entry has to be the highest version. At this point the vector holds mappings alone,
        // because ReadDiscreteParamAttributes refuses a versioned list beside any other element.
        if (!ioDescriptor.mVersionedItems.empty() && entry.mVersion < ioDescriptor.mVersionedItems.back().mVersion)
            throw CException("Versionned mappings must be ordered by version number", NLOG_FILE, __LINE__);
        entry.mMapping = *mapping;
        ioDescriptor.mVersionedItems.push_back(std::move(entry));
    }
    // The highest version serves as the current mapping, which ReadDefaultValues then uses to
    // convert defaultvalmapped. back() is valid because the loop ran at least once and each pass
    // either added an entry or threw.
    ioDescriptor.mMapping = ioDescriptor.mVersionedItems.back().mMapping;
}

} // namespace Norvane::WrapperLib
