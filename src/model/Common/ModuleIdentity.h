#pragma once

namespace Norvane::WrapperLib {

// What makes a product's module its own, compiled into the module from the product's folder.
// Class identifiers are 16 characters used as raw bytes (no terminating zero is read).
struct ProductIdentity
{
    const char* mVendor;
    const char* mVendorUrl;
    const char* mVendorEmail; // with the "mailto:" scheme
    const char* mProcessorClassId;
    const char* mControllerClassId;
    const char* mProductName;
    const char* mClassVersion;
    const char* mSdkVersion;
    const char* mProcessorSubCategories;
};

// The identity the module's factory was made with (GetModuleFactory records it); null before.
const ProductIdentity* GetModuleProductIdentity();
// Records the module's identity on the first call, which must give one that lives as long as the
// module; later calls keep it. Answers the recorded identity.
const ProductIdentity& RecordModuleProductIdentity(const ProductIdentity& inIdentity);

} // namespace Norvane::WrapperLib
