/*
 * Fills a pop-up with the module's texts and closes it when a component it listens to is clicked.
 * The texts are fixed at construction and reach the child components once these are loaded, which
 * is also when the panel registers as listener on its two content children. Those are held as
 * plain pointers, so they are cleared when a child is deleted or listening stops.
 */
#include "widgets/AboutPanel.h"

#include "Common/ModuleIdentity.h"
#include "Resources.h"

#include <utility>

namespace Norvane::JuceNorvaneLib {

namespace {

// Debug builds carry this mark instead of their time; a release build (NDEBUG) shows when it
// was compiled.
#ifdef NDEBUG
constexpr char kBuildTime[] = __DATE__ " " __TIME__;
#else
constexpr char kBuildTime[] = "_DEVBUILD";
#endif

} // namespace

AboutPanel::AboutPanel(const std::string& inTitle, Texts inTexts)
    : NTopLevelComponent(inTitle, true, true, false, false, true)
    , mTexts(std::move(inTexts))
{
}

AboutPanel::~AboutPanel()
{
    // Children that outlive the panel must not keep a pointer to it as their listener.
    StopListening();
}

AboutPanel::Texts AboutPanel::ModuleTexts()
{
    Texts texts;
    if (const WrapperLib::ProductIdentity* identity = WrapperLib::GetModuleProductIdentity())
    {
        // A null name or version becomes an empty text, since a std::string must not be built from
        // a null pointer.
        texts.mName = identity->mProductName ? identity->mProductName : "";
        texts.mVersion = identity->mClassVersion ? identity->mClassVersion : "";
    }
    else
    {
        texts.mName = Resources::GetInstance()->GetProductName();
    }
    // Pointer size in bits: 8 bytes give "64", 4 bytes give "32".
    texts.mBuildArch = std::to_string(sizeof(void*) * 8);
    texts.mBuildTime = kBuildTime;
    return texts;
}

void AboutPanel::SetTextOfChild(const std::string& inSuffix, const std::string& inText)
{
    // The child's name is the panel's own name plus the suffix, so a panel named "About" looks for
    // "About_Version". A missing child is skipped.
    DeclarativeUI::SmartComponent* child = GetChildComponent(getName().toStdString() + inSuffix, true);
    if (child && child->GetText().empty())
        child->SetText(inText);
}

void AboutPanel::UpdateAfterChildrenLoading()
{
    NTopLevelComponent::UpdateAfterChildrenLoading();
    SetTextOfChild("_Version", mTexts.mVersion);
    SetTextOfChild("_Name", mTexts.mName);
    SetTextOfChild("_BuildArch", mTexts.mBuildArch);
    SetTextOfChild("_BuildTime", mTexts.mBuildTime);

    // Drops earlier registrations before the pointers are overwritten, so a repeated call leaves
    // no old child still listened to.
    StopListening();
    mContent = GetChildComponent("AboutPanel_Content", false);
    if (mContent)
        mContent->AddListener(this);
    mScrollableContent = GetChildComponent("AboutPanel_ScrollableContent", true);
    if (mScrollableContent)
        mScrollableContent->AddListener(this);
}

void AboutPanel::onSmartComponentClicked(DeclarativeUI::SmartComponent* /*inComponent*/,
                                         const juce::MouseEvent& /*inEvent*/)
{
    Close(std::string());
}

void AboutPanel::onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent)
{
    NTopLevelComponent::onSmartComponentDeleted(inComponent);
    // Without this, StopListening would later call RemoveListener on a deleted child.
    if (inComponent == mContent)
        mContent = nullptr;
    if (inComponent == mScrollableContent)
        mScrollableContent = nullptr;
}

void AboutPanel::StopListening()
{
    if (mContent)
        mContent->RemoveListener(this);
    if (mScrollableContent)
        mScrollableContent->RemoveListener(this);
    mContent = nullptr;
    mScrollableContent = nullptr;
}

} // namespace Norvane::JuceNorvaneLib
