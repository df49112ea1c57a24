#include "game/achievement/action_button.h"

KX_DTI_DEFINE(cActionButtonEntry, KxObject, 0, 0)
KX_DTI_DEFINE(sActionButton, cSystem, 0, 0)

sActionButton* sActionButton::mpInstance = nullptr;

sActionButton::sActionButton()
{
    mEntries.setAutoDelete(true);
    mpInstance = this;
}

sActionButton::~sActionButton()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

cActionButtonEntry* sActionButton::addButton(const Request& request)
{
    auto* entry = new cActionButtonEntry;
    if (!entry)
        return nullptr;
    if (!mEntries.push(entry)) {
        delete entry;
        return nullptr;
    }
    entry->mpOwner = request.owner;
    entry->mPlayer = request.player;
    entry->mPromptClass = request.promptClass;
    entry->mKind = request.kind;
    entry->mMessageId = request.messageId;
    entry->mMashCount = request.mashCount;
    entry->mpAreaHit = request.areaHit;
    entry->mpPress = request.press;
    entry->mpPressContext = request.pressContext;
    entry->mpVisible = request.visible;
    entry->mpVisibleContext = request.visibleContext;
    return entry;
}

bool sActionButton::removeButton(cActionButtonEntry* entry)
{
    return entry && mEntries.remove(entry);
}

void sActionButton::press(cActionButtonEntry* entry)
{
    if (!entry || !entry->mEnable)
        return;
    entry->mPressed = 1;
    if (entry->mpPress)
        entry->mpPress(entry->mpPressContext, entry->mPlayer);
}

void sActionButton::move()
{
    for (KxObject* entry : mEntries.elements())
        static_cast<cActionButtonEntry*>(entry)->mPressed = 0;
}
