#include "engine/core/memory/allocator_category_list.h"

#include <cstring>

#include "engine/core/memory/allocator.h"
#include "engine/core/object/object.h"

namespace {

constexpr uint32_t kScratchSize = 512;

KxAllocator* defaultAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::DEFAULT);
}

// Writes the category into the record and every record below it.
void setCategoryBelow(KxDTI* record, uint32_t category)
{
    record->setAllocatorIndex(category);
    for (KxDTI* child = record->getChild(); child; child = child->getNext())
        setCategoryBelow(child, category);
}

// Cuts the innermost enclosing scope off a name in place: the last "::"
// outside angle brackets. False when there is none.
bool stripScope(char* name)
{
    const long length = static_cast<long>(std::strlen(name));
    int depth = 0;
    for (long i = length - 1; i >= 1; --i) {
        if (name[i] == '>')
            ++depth;
        else if (name[i] == '<')
            --depth;
        else if (name[i] == ':' && depth == 0) {
            name[name[i - 1] == ':' ? i - 1 : i] = '\0';
            return true;
        }
    }
    return false;
}

} // namespace

KxAllocatorCategoryList::KxAllocatorCategoryList(uint32_t capacity) : mCapacity(capacity)
{
    void* p = defaultAllocator()->allocate(capacity * static_cast<uint32_t>(sizeof(Entry*)), 16);
    mpEntries = static_cast<Entry**>(p);
    if (!mpEntries)
        mCapacity = 0;
}

KxAllocatorCategoryList::~KxAllocatorCategoryList()
{
    KxAllocator* allocator = defaultAllocator();
    for (uint32_t i = 0; i < mCount; ++i) {
        allocator->free(mpEntries[i]->name);
        allocator->free(mpEntries[i]);
    }
    allocator->free(mpEntries);
}

int32_t KxAllocatorCategoryList::addBuffer(uint32_t length, uint32_t category)
{
    if (mCount >= mCapacity)
        return -1;
    KxAllocator* allocator = defaultAllocator();
    Entry* entry = static_cast<Entry*>(allocator->allocate(sizeof(Entry), 16));
    char* name = static_cast<char*>(allocator->allocate(length + 1, 16));
    if (!entry || !name) {
        allocator->free(entry);
        allocator->free(name);
        return -1;
    }
    std::memset(name, 0, length + 1);
    *entry = Entry{name, length, category};
    mpEntries[mCount] = entry;
    return static_cast<int32_t>(mCount++);
}

int32_t KxAllocatorCategoryList::add(const char* name, uint32_t category)
{
    if (!name)
        return -1;
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    const int32_t index = addBuffer(length, category);
    if (index >= 0)
        std::memcpy(mpEntries[index]->name, name, length);
    return index;
}

uint32_t KxAllocatorCategoryList::find(const char* name) const
{
    if (!name)
        return kNotFound;
    for (uint32_t i = 0; i < mCount; ++i)
        if (std::strcmp(mpEntries[i]->name, name) == 0)
            return mpEntries[i]->category;
    return kNotFound;
}

char* KxAllocatorCategoryList::getName(uint32_t index) const
{
    return index < mCount ? mpEntries[index]->name : nullptr;
}

// The record's own name, then its ancestors' up to (not including) KxObject.
uint32_t KxAllocatorCategoryList::findFromRecord(const KxDTI* record) const
{
    const KxDTI* top = &KxObject::DTI();
    for (const KxDTI* r = record; r && !r->isSameClass(top); r = r->getParent()) {
        const uint32_t category = find(r->getName());
        if (category != kNotFound)
            return category;
    }
    return kNotFound;
}

void KxAllocatorCategoryList::apply() const
{
    KxDTI* top = &KxObject::DTI();
    const uint32_t rootCategory = find(top->getName());
    if (rootCategory != kNotFound)
        setCategoryBelow(top, rootCategory);

    char* scratch = static_cast<char*>(defaultAllocator()->allocate(kScratchSize, 16));
    if (!scratch)
        return;
    for (KxDTI* child = top->getChild(); child; child = child->getNext())
        applyTo(child, scratch);
    defaultAllocator()->free(scratch);
}

void KxAllocatorCategoryList::applyTo(KxDTI* record, char* scratch) const
{
    uint32_t category = findFromRecord(record);
    if (category == kNotFound && record->getName()) {
        std::strncpy(scratch, record->getName(), kScratchSize - 1);
        scratch[kScratchSize - 1] = '\0';
        while (category == kNotFound && stripScope(scratch)) {
            category = find(scratch);
            if (category == kNotFound)
                category = findFromRecord(KxDTI::findByName(scratch, &KxDTI::root()));
        }
    }
    if (category != kNotFound)
        setCategoryBelow(record, category);
    for (KxDTI* child = record->getChild(); child; child = child->getNext())
        applyTo(child, scratch);
}
