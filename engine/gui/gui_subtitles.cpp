#include "engine/gui/gui_subtitles.h"

#include <cstring>

#include "engine/core/base/string.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "engine/gui/gui_inst_message.h"
#include "engine/gui/gui_inst_root.h"
#include "engine/gui/gui_message.h"
#include "engine/gui/gui_system.h"

KX_DTI_DEFINE(uGUISubtitles, uGUI, 0, 0)
KX_DTI_DEFINE(uGUISubtitles::Subtitles, KxObject, 0, 0)

namespace {

// The layout's language slot (LanguageSettingNo).
uint32_t languageSlot(const rGUI* layout)
{
    return (layout->getSettings() >> 4) & 3;
}

} // namespace

// ---- Entries ----

void uGUISubtitles::Subtitles::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    using C = uGUISubtitles::Subtitles;
    list->addProperty(P::member<P::TYPE_U32>(this, "Language", mLanguage));
    list->addProperty(P::accessor<P::TYPE_STRING, &C::getIndexName, &C::setIndexName>(this, "IndexName"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getVisible, &C::setVisible>(this, "Visible"));
}

bool uGUISubtitles::Subtitles::applies() const
{
    const sGUI* gui = sGUI::mpInstance;
    if (!mpOwner || !mpOwner->getResource() || !gui)
        return false;
    const uint32_t language = gui->getLanguage(languageSlot(mpOwner->getResource()));
    return ((mLanguage >> (language & 31)) & 1) != 0;
}

void uGUISubtitles::Subtitles::setIndexName(const char* text)
{
    strcpyNext(mIndexName, kTextSize, text ? text : "");
    if (applies())
        mpOwner->setText(mIndexName);
}

void uGUISubtitles::Subtitles::setVisible(bool on)
{
    mVisible = on;
    if (applies())
        mpOwner->setMessageVisible(on);
}

// ---- Unit ----

uGUISubtitles::uGUISubtitles()
{
    for (Subtitles& entry : mSubtitles)
        entry.mpOwner = this;
}

uGUISubtitles::~uGUISubtitles()
{
    releaseMessage();
}

void uGUISubtitles::registerProperties(KxPropertyList* list)
{
    uGUI::registerProperties(list);
    using P = KxProperty;
    using C = uGUISubtitles;
    list->addProperty(P::accessor<P::TYPE_STRING, &C::getMessageResourcePath, &C::setMessageResourcePath>(
        this, "MessageResourcePath"));
    list->addProperty(P::member<P::TYPE_U32>(this, "MessageInstanceId", mMessageInstanceId));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "Subtitles", mSubtitles));
}

void uGUISubtitles::releaseMessage()
{
    mMessageResourcePath[0] = '\0';
    if (mpMessage)
        mpMessage->release();
    mpMessage = nullptr;
}

void uGUISubtitles::releaseResource()
{
    releaseMessage();
    uGUI::releaseResource();
}

void uGUISubtitles::setMessageResourcePath(const char* path)
{
    if (!mpResource || !path)
        return;
    const sGUI* gui = sGUI::mpInstance;
    char local[cResource::kPathSize * 4];
    if (!gui || !gui->localizeLanguagePath(local, sizeof(local), path, languageSlot(mpResource)))
        strcpyNext(local, sizeof(local), path);
    if (mpMessage && std::strcmp(mpMessage->getPath(), local) == 0)
        return;
    releaseMessage();
    sResource* resources = sResource::mpInstance;
    if (!resources)
        return;
    cResource* found = resources->getResource(&rGUIMessage::DTI(), local, sResource::FLAG_FIND_ONLY);
    if (!found)
        found = resources->getResource(&rGUIMessage::DTI(), path, sResource::FLAG_LOAD_NOW);
    if (found && !found->isLoaded()) {
        found->release();
        found = nullptr;
    }
    if (!found)
        return;
    mpMessage = static_cast<rGUIMessage*>(found);
    strcpyNext(mMessageResourcePath, kTextSize, mpMessage->getPath());
}

cGUIInstMessage* uGUISubtitles::findMessageInstance() const
{
    cGUIInstance* instance = mpRoot ? mpRoot->findInstance(mMessageInstanceId) : nullptr;
    if (!instance || !instance->getDTI()->isKindOf(&cGUIInstMessage::DTI()))
        return nullptr;
    return static_cast<cGUIInstMessage*>(instance);
}

void uGUISubtitles::setText(const char* label)
{
    if (!mpMessage || !mpRoot || !label)
        return;
    cGUIInstMessage* instance = findMessageInstance();
    const int32_t number = instance ? mpMessage->getIndex(label) : -1;
    if (number < 0)
        return;
    const char* text = mpMessage->getMessage(uint32_t(number));
    instance->setMessage(text, uint32_t(std::strlen(text)));
}

void uGUISubtitles::setMessageVisible(bool on)
{
    if (!mpResource)
        return;
    if (cGUIInstMessage* instance = findMessageInstance())
        instance->setVisible(on);
}
