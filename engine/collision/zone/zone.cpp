#include "engine/collision/zone/zone.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/collision/bvh_collision.h"
#include "engine/collision/grid_collision.h"
#include "engine/collision/zone/layout_element.h"
#include "engine/collision/zone/shape_info_base.h"
#include "engine/collision/zone/zone_contents.h"
#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE(rZone, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rZone::cGroupManager, "rZone::cGroupManager", KxObject, 0, 0, KxDTIFor<rZone::cGroupManager>)

namespace {

using nZone::cContentsPool;
using nZone::cLayoutElement;

constexpr uint32_t kResourceAttr = 18;
constexpr uint32_t kQfsFormat = 0;
constexpr uint32_t kQfsObjects = 65536;
// Smallest records the counts promise, to refuse counts a file cannot hold:
// an element record without shape and extension flag, a base shape record,
// a group's two words, a grid head, one cell's count word, one 16-bit index,
// one object tag of a contents list.
constexpr uint64_t kMinElementBytes = 32;
constexpr uint64_t kMinShapeBytes = 5;
constexpr uint64_t kMinGroupBytes = 8;
constexpr uint64_t kMinGridBytes = 46;
constexpr uint64_t kMinCellBytes = 4;
constexpr uint64_t kMinIndexBytes = 2;
constexpr uint64_t kMinListBytes = 4;
// Room of one grid cell and one index in the data block.
constexpr uint64_t kCellRoom = 8;
constexpr uint64_t kIndexRoom = 4;

// Sizes the data block in the order it is carved (each piece 16-aligned).
struct Room {
    uint64_t used = 0;
    void add(uint64_t size) { used = ((used + 15) & ~uint64_t(15)) + size; }
};

// Every entry below limit.
bool entriesBelow(const uint32_t* entries, uint32_t num, uint32_t limit)
{
    return std::all_of(entries, entries + num, [limit](uint32_t v) { return v < limit; });
}

uint32_t* takeWords(cLoadBlock& block, uint32_t num)
{
    return num ? static_cast<uint32_t*>(block.take(std::size_t(num) * 4)) : nullptr;
}

void readWords(KxStreamReader& r, uint32_t* out, uint32_t num)
{
    for (uint32_t i = 0; i < num; ++i)
        out[i] = r.readU32();
}

void writeWords(KxStreamWriter& w, const uint32_t* words, uint32_t num)
{
    for (uint32_t i = 0; i < num; ++i)
        w.writeU32(words[i]);
}

// Grid counts as the counts record gives them: indices and cells.
void gridCounts(const cGridCollision* grid, uint32_t* indices, uint32_t* cells)
{
    *indices = 0;
    *cells = 0;
    if (!grid)
        return;
    *cells = uint32_t(grid->getNx()) * grid->getNz();
    if (grid->isCompiled()) {
        *indices = grid->getItemNum();
        return;
    }
    for (int32_t x = 0; x < grid->getNx(); ++x)
        for (int32_t z = 0; z < grid->getNz(); ++z)
            if (const cGridCollision::CellList* list = const_cast<cGridCollision*>(grid)->getBuildList(x, z))
                *indices += list->mCount;
}

} // namespace

struct rZone::Counts {
    struct Group {
        uint32_t elementNum = 0;
        uint32_t globalNum = 0;
        uint32_t gridIndexNum = 0;
        uint32_t gridCellNum = 0;
    };
    uint32_t kind = 0;
    std::vector<uint32_t> shapeKinds;
    std::vector<Group> groups;
    uint32_t listNum = 0;
    uint32_t globalNum = 0;
    uint32_t idNum = 0;
    uint32_t gridIndexNum = 0;
    uint32_t gridCellNum = 0;
};

// ---- rZone::cGroupManager ----

rZone::cGroupManager::~cGroupManager() = default;

void rZone::cGroupManager::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mGroupValue", mGroupValue, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_S32>(this, "mGroupID", mGroupID, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mKind", mKind, KX_PROP_READONLY | KX_PROP_TRANSIENT));
}

int32_t rZone::cGroupManager::getElementIndex(uint32_t i) const
{
    return i < mElementNum && mpElementList ? int32_t(mpElementList[i]) : -1;
}

int32_t rZone::cGroupManager::getGlobalElementIndex(uint32_t i) const
{
    return i < mGlobalElementNum && mpGlobalElementList ? int32_t(mpGlobalElementList[i]) : -1;
}

// ---- rZone ----

rZone::rZone()
{
    setAttr(kResourceAttr);
}

rZone::~rZone()
{
    releaseData();
}

void rZone::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mFlags", mFlags, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mKind", mKind, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mElementNum", mElementNum, KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mContentsPool", mContentsPool, KX_PROP_TRANSIENT));
}

int32_t rZone::getGlobalElementIndex(uint32_t i) const
{
    return i < mGlobalElementNum && mpGlobalElementTable ? int32_t(mpGlobalElementTable[i]) : -1;
}

int32_t rZone::getElementIndexById(uint32_t id) const
{
    return id < mIdNum && mpIdTable ? int32_t(mpIdTable[id]) : -1;
}

cLayoutElement* rZone::getElement(uint32_t i) const
{
    return i < mElementNum && mpElements ? &mpElements[i] : nullptr;
}

void rZone::releaseData()
{
    for (uint32_t i = 0; mpElements && i < mElementNum; ++i) {
        cLayoutElement& element = mpElements[i];
        // Shapes live in the block: destroyed here, never freed.
        if (element.mpShapeInfo && element.mIsShapeBorrowed)
            element.mpShapeInfo->~ShapeInfoBase();
        element.mpShapeInfo = nullptr;
        element.~cLayoutElement();
    }
    for (uint32_t i = 0; mpGroups && i < mGroupNum; ++i) {
        if (mpGroups[i].mpGrid)
            mpGroups[i].mpGrid->~cGridCollision();
        mpGroups[i].~cGroupManager();
    }
    if (mpGrid)
        mpGrid->~cGridCollision();
    mContentsPool.clear();
    mContentsPool.mFlgNativeData = false;
    if (mpData)
        DTI().getAllocator()->free(mpData);
    mpData = nullptr;
    mElementNum = 0;
    mpElements = nullptr;
    mGroupNum = 0;
    mpGroups = nullptr;
    mGlobalElementNum = 0;
    mpGlobalElementTable = nullptr;
    mIdNum = 0;
    mpIdTable = nullptr;
    mpGrid = nullptr;
    mpElementBounds = nullptr;
    mKind = 0;
    mNameLength = 0;
    mName[0] = 0;
}

bool rZone::load(KxStream* stream)
{
    if (!stream || !stream->isReadable())
        return false;
    KxStreamReader reader(stream, 4096);
    return read(reader);
}

bool rZone::readCounts(KxStreamReader& r, Counts& c)
{
    const uint32_t n = r.readU32();
    if (uint64_t(n) * 4 > cLoadBlock::remaining(r))
        return false;
    c.shapeKinds.resize(n);
    readWords(r, c.shapeKinds.data(), n);
    const uint32_t g = r.readU32();
    const uint64_t perGroup = c.kind == KIND_GROUPED ? 16 : 8;
    if (uint64_t(g) * perGroup > cLoadBlock::remaining(r))
        return false;
    c.groups.resize(g);
    for (Counts::Group& group : c.groups) {
        group.elementNum = r.readU32();
        group.globalNum = r.readU32();
        if (c.kind == KIND_GROUPED) {
            group.gridIndexNum = r.readU32();
            group.gridCellNum = r.readU32();
        }
    }
    c.listNum = r.readU32();
    c.globalNum = r.readU32();
    c.idNum = r.readU32();
    if (c.kind == KIND_LAYOUT) {
        c.gridIndexNum = r.readU32();
        c.gridCellNum = r.readU32();
    }
    if (r.hasReadPastEnd())
        return false;

    // What the rest of the file must hold at the least.
    uint64_t need = uint64_t(c.listNum) * kMinListBytes + (uint64_t(c.globalNum) + c.idNum) * 4;
    for (uint32_t kind : c.shapeKinds)
        need += kMinElementBytes + (kind <= nZone::SHAPE_GLOBAL ? kMinShapeBytes : 0);
    const auto gridNeed = [](uint64_t cells, uint64_t indices, uint64_t records) {
        return kMinGridBytes + cells * kMinCellBytes + indices * kMinIndexBytes +
               records * nZone::ElementBounds::kFileSize;
    };
    for (const Counts::Group& group : c.groups) {
        need += kMinGroupBytes + (uint64_t(group.elementNum) + group.globalNum) * 4;
        if (group.gridCellNum)
            need += gridNeed(group.gridCellNum, group.gridIndexNum, group.elementNum);
    }
    if (c.kind == KIND_LAYOUT)
        need += gridNeed(c.gridCellNum, c.gridIndexNum, n);
    return need <= cLoadBlock::remaining(r);
}

bool rZone::allocateData(const Counts& c, cLoadBlock& block)
{
    const uint32_t n = uint32_t(c.shapeKinds.size());
    const uint32_t g = uint32_t(c.groups.size());
    Room room;
    room.add(uint64_t(n) * sizeof(cLayoutElement));
    room.add(uint64_t(g) * sizeof(cGroupManager));
    for (const Counts::Group& group : c.groups) {
        room.add(uint64_t(group.elementNum) * 4);
        room.add(uint64_t(group.globalNum) * 4);
    }
    room.add(uint64_t(c.listNum) * sizeof(cContentsPool::cContentsList));
    room.add(uint64_t(c.globalNum) * 4);
    room.add(uint64_t(c.idNum) * 4);
    uint64_t shapeBytes = 0;
    for (uint32_t kind : c.shapeKinds)
        shapeBytes += cLayoutElement::getNativeShapeSize(kind);
    room.add(shapeBytes);
    const auto gridRoom = [&](uint64_t cells, uint64_t indices, uint64_t records) {
        room.add(sizeof(cGridCollision));
        room.add(cells * kCellRoom);
        room.add(indices * kIndexRoom);
        room.add(records * sizeof(nZone::ElementBounds));
    };
    if (c.kind == KIND_GROUPED)
        for (const Counts::Group& group : c.groups)
            if (group.gridCellNum)
                gridRoom(group.gridCellNum, group.gridIndexNum, group.elementNum);
    if (c.kind == KIND_LAYOUT)
        gridRoom(c.gridCellNum, c.gridIndexNum, n);
    room.add(0);
    if (room.used > 0xFFFFFFFFu)
        return false;
    const uint32_t size = uint32_t(room.used ? room.used : 16);
    mpData = DTI().getAllocator()->allocate(size, 16);
    if (!mpData)
        return false;
    block = cLoadBlock(mpData, size);

    // Takes below cannot fail: the room was computed in the same order.
    auto* elements = static_cast<cLayoutElement*>(block.take(std::size_t(n) * sizeof(cLayoutElement)));
    for (uint32_t i = 0; i < n; ++i)
        ::new (&elements[i]) cLayoutElement;
    mpElements = n ? elements : nullptr;
    mElementNum = n;
    auto* groups = static_cast<cGroupManager*>(block.take(std::size_t(g) * sizeof(cGroupManager)));
    for (uint32_t i = 0; i < g; ++i) {
        cGroupManager* group = ::new (&groups[i]) cGroupManager;
        group->mpOwner = this;
        group->mKind = c.kind;
        group->mElementNum = c.groups[i].elementNum;
        group->mpElementList = takeWords(block, group->mElementNum);
        group->mGlobalElementNum = c.groups[i].globalNum;
        group->mpGlobalElementList = takeWords(block, group->mGlobalElementNum);
    }
    mpGroups = g ? groups : nullptr;
    mGroupNum = g;
    void* lists = block.take(std::size_t(c.listNum) * sizeof(cContentsPool::cContentsList));
    if (!mContentsPool.buildNative(lists, c.listNum))
        return false;
    mGlobalElementNum = c.globalNum;
    mpGlobalElementTable = takeWords(block, c.globalNum);
    mIdNum = c.idNum;
    mpIdTable = takeWords(block, c.idNum);
    nZone::NativeShapeBlock shapes{static_cast<uint8_t*>(block.take(std::size_t(shapeBytes))), 0, uint32_t(shapeBytes)};
    for (uint32_t i = 0; i < n; ++i)
        if (!elements[i].createNativeShape(c.shapeKinds[i], shapes))
            return false;
    return true;
}

bool rZone::readContents(KxStreamReader& r, uint32_t listNum)
{
    // The block is read into a scratch array of heap objects, checked, and
    // only then moved into the lists of the data block: a file can neither
    // make the pool delete block memory nor hand one object to two owners.
    KxArray scratch;
    KxQfs qfs(kQfsObjects);
    const KxObject* root = qfs.readBinary(r, kQfsFormat, &scratch);
    bool ok = root == &scratch && qfs.isComplete() && scratch.getLength() <= listNum;
    scratch.setAutoDelete(false);
    std::vector<KxObject*> owned;
    std::vector<cContentsPool::cContentsList*> lists;
    // The file may name the root itself as an entry: refused, never owned.
    for (KxObject* object : scratch.elements()) {
        if (!object)
            continue;
        if (object == &scratch) {
            ok = false;
            continue;
        }
        owned.push_back(object);
        if (!object->isKindOf(&cContentsPool::cContentsList::DTI())) {
            ok = false;
            continue;
        }
        auto* list = static_cast<cContentsPool::cContentsList*>(object);
        lists.push_back(list);
        for (KxObject* content : list->mZoneContentsArray.elements()) {
            if (!content)
                continue;
            if (content == &scratch) {
                ok = false;
                continue;
            }
            owned.push_back(content);
            ok = ok && content->isKindOf(&cZoneContents::DTI());
        }
    }
    std::vector<KxObject*> sorted = owned;
    std::sort(sorted.begin(), sorted.end());
    const bool shared = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    ok = ok && !shared;
    if (ok) {
        for (uint32_t i = 0; i < scratch.getLength(); ++i) {
            auto* source = static_cast<cContentsPool::cContentsList*>(scratch.get(i));
            cContentsPool::cContentsList* target = mContentsPool.getList(int32_t(i));
            if (!source || !target)
                continue;
            target->mGroupID = source->mGroupID;
            target->mFlgNativeData = source->mFlgNativeData;
            KxArray& from = source->mZoneContentsArray;
            KxArray& to = target->mZoneContentsArray;
            if (!to.resize(from.getLength())) {
                ok = false;
                break;
            }
            for (uint32_t k = 0; k < from.getLength(); ++k) {
                to.set(k, from.get(k));
                from.set(k, nullptr);
            }
            to.setAutoDelete(from.isAutoDelete());
        }
        // The scratch lists delete only what was not moved.
        for (cContentsPool::cContentsList* list : lists)
            delete list;
        scratch.clear(true);
        return ok;
    }
    // Every object is deleted exactly once, arrays emptied first so that
    // no object deletes another.
    for (cContentsPool::cContentsList* list : lists) {
        list->mZoneContentsArray.setAutoDelete(false);
        list->mZoneContentsArray.clear(true);
    }
    for (KxObject* object : sorted)
        if (object->isKindOf(&KxArray::DTI()))
            static_cast<KxArray*>(object)->setAutoDelete(false);
    for (KxObject* object : sorted)
        delete object;
    scratch.clear(true);
    return false;
}

bool rZone::readElement(KxStreamReader& r, cLayoutElement& e)
{
    e.mPriority = r.readS32();
    if (e.mpShapeInfo)
        e.mpShapeInfo->load(r);
    e.mContentsPoolID = r.readS32();
    e.setContentsGroupNoDirect(r.readS32());
    e.mIsEnable = r.readU8() == 1;
    e.mIndex = r.readU32();
    e.mLayoutGroupIndex = r.readU32();
    e.mIndexOfLayoutGroup = r.readU32();
    e.mUniqueID = r.readU32();
    e.mGroupID = r.readS32();
    if (r.hasReadPastEnd())
        return false;
    // A flag missing at the very end of the data counts as 0.
    const uint8_t extension = cLoadBlock::remaining(r) ? r.readU8() : 0;
    if (extension != 1)
        return true;
    KxQfs qfs(kQfsObjects);
    KxObject* object = qfs.readBinary(r, kQfsFormat, nullptr);
    if (!object)
        return false;
    if (!qfs.isComplete()) {
        delete object;
        return false;
    }
    e.setExtendObject(object);
    return true;
}

bool rZone::readGrid(KxStreamReader& r, cGridCollision*& grid, const nZone::ElementBounds*& bounds, uint32_t recordNum,
                     uint32_t indexLimit, cLoadBlock& block)
{
    void* at = block.take(sizeof(cGridCollision));
    if (!at)
        return false;
    grid = ::new (at) cGridCollision;
    if (!grid->read(r, &block) || !grid->itemsBelow(indexLimit))
        return false;
    auto* records =
        static_cast<nZone::ElementBounds*>(block.take(std::size_t(recordNum) * sizeof(nZone::ElementBounds)));
    if (recordNum && !records)
        return false;
    for (uint32_t i = 0; i < recordNum; ++i) {
        nZone::ElementBounds* b = ::new (&records[i]) nZone::ElementBounds;
        b->mMin[0] = r.readF32(), b->mMin[1] = r.readF32(), b->mMin[2] = r.readF32();
        b->mValue = r.readS32();
        b->mMax[0] = r.readF32(), b->mMax[1] = r.readF32(), b->mMax[2] = r.readF32();
    }
    bounds = recordNum ? records : nullptr;
    return !r.hasReadPastEnd();
}

bool rZone::readGroup(KxStreamReader& r, cGroupManager& group)
{
    group.mGroupValue = r.readU32();
    group.mGroupID = r.readS32();
    readWords(r, const_cast<uint32_t*>(group.mpElementList), group.mElementNum);
    readWords(r, const_cast<uint32_t*>(group.mpGlobalElementList), group.mGlobalElementNum);
    if (r.hasReadPastEnd() || !entriesBelow(group.mpElementList, group.mElementNum, mElementNum) ||
        !entriesBelow(group.mpGlobalElementList, group.mGlobalElementNum, mElementNum))
        return false;
    return true;
}

bool rZone::read(KxStreamReader& r)
{
    releaseData();
    const uint32_t magic = r.readU32();
    const uint32_t version = r.readU32();
    const uint32_t kind = r.readU32();
    const uint32_t nameLength = r.readU32();
    if (r.hasReadPastEnd() || magic != kMagic || version != kVersion || nameLength > kMaxNameLength)
        return false;
    char name[kMaxNameLength + 1] = {};
    if (r.read(name, nameLength) != nameLength)
        return false;
    const uint32_t spare = r.readU32();
    const uint32_t flags = r.readU32();
    Counts counts;
    counts.kind = kind;
    if (r.hasReadPastEnd() || !readCounts(r, counts))
        return false;
    const auto fail = [this] {
        releaseData();
        return false;
    };
    mKind = kind;
    mFlags = flags;
    mSpare = spare;
    mNameLength = nameLength;
    std::copy(name, name + sizeof(name), mName);
    cLoadBlock block;
    if (!allocateData(counts, block))
        return fail();
    if (!readContents(r, counts.listNum))
        return fail();
    for (uint32_t i = 0; i < mElementNum; ++i)
        if (!readElement(r, mpElements[i]))
            return fail();
    for (uint32_t i = 0; i < mGroupNum; ++i) {
        cGroupManager& group = mpGroups[i];
        if (!readGroup(r, group))
            return fail();
        if (kind == KIND_GROUPED && counts.groups[i].gridCellNum &&
            !readGrid(r, group.mpGrid, group.mpElementBounds, group.mElementNum, group.mElementNum, block))
            return fail();
    }
    if (kind == KIND_LAYOUT && !readGrid(r, mpGrid, mpElementBounds, mElementNum, mElementNum, block))
        return fail();
    readWords(r, const_cast<uint32_t*>(mpGlobalElementTable), mGlobalElementNum);
    readWords(r, const_cast<uint32_t*>(mpIdTable), mIdNum);
    if (r.hasReadPastEnd() || !entriesBelow(mpGlobalElementTable, mGlobalElementNum, mElementNum) ||
        !entriesBelow(mpIdTable, mIdNum, mElementNum))
        return fail();
    return true;
}

bool rZone::save(KxStream* stream)
{
    if (!stream || !stream->isWritable())
        return false;
    KxStreamWriter writer(stream, 4096, 4096);
    return write(writer);
}

void rZone::writeElement(KxStreamWriter& w, cLayoutElement& e)
{
    w.writeS32(e.mPriority);
    if (e.mpShapeInfo)
        e.mpShapeInfo->save(w);
    w.writeS32(e.mContentsPoolID);
    w.writeS32(e.getContentsGroupNo());
    w.writeU8(e.mIsEnable ? 1 : 0);
    w.writeU32(e.mIndex);
    w.writeU32(e.mLayoutGroupIndex);
    w.writeU32(e.mIndexOfLayoutGroup);
    w.writeU32(e.mUniqueID);
    w.writeS32(e.mGroupID);
    w.writeU8(e.mpExtendObj ? 1 : 0);
    if (e.mpExtendObj) {
        KxQfs qfs(kQfsObjects);
        qfs.writeBinary(w, kQfsFormat, e.mpExtendObj, KxQfs::Mode::SCENE, nullptr);
    }
}

bool rZone::write(KxStreamWriter& w)
{
    w.writeU32(kMagic);
    w.writeU32(kVersion);
    w.writeU32(mKind);
    w.writeU32(mNameLength);
    w.write(mName, mNameLength);
    w.writeU32(mSpare);
    w.writeU32(mFlags);

    w.writeU32(mElementNum);
    for (uint32_t i = 0; i < mElementNum; ++i)
        w.writeU32(mpElements[i].mpShapeInfo ? mpElements[i].mpShapeInfo->getShapeType() : kNoShapeKind);
    w.writeU32(mGroupNum);
    for (uint32_t i = 0; i < mGroupNum; ++i) {
        const cGroupManager& group = mpGroups[i];
        w.writeU32(group.mElementNum);
        w.writeU32(group.mGlobalElementNum);
        if (mKind == KIND_GROUPED) {
            uint32_t indices = 0;
            uint32_t cells = 0;
            gridCounts(group.mpGrid, &indices, &cells);
            w.writeU32(indices);
            w.writeU32(cells);
        }
    }
    w.writeU32(mContentsPool.getListNum());
    w.writeU32(mGlobalElementNum);
    w.writeU32(mIdNum);
    if (mKind == KIND_LAYOUT) {
        uint32_t indices = 0;
        uint32_t cells = 0;
        gridCounts(mpGrid, &indices, &cells);
        w.writeU32(indices);
        w.writeU32(cells);
    }

    // The list array is written as not owning, so that a loaded pool never
    // owns the lists of a data block.
    KxArray& lists = mContentsPool.mContentsListArray;
    const bool owning = lists.isAutoDelete();
    lists.setAutoDelete(false);
    bool ok = KxQfs(kQfsObjects).writeBinary(w, kQfsFormat, &lists, KxQfs::Mode::SCENE, nullptr);
    lists.setAutoDelete(owning);

    for (uint32_t i = 0; i < mElementNum; ++i)
        writeElement(w, mpElements[i]);
    const auto writeRecords = [&](const nZone::ElementBounds* records, uint32_t num) {
        for (uint32_t i = 0; records && i < num; ++i) {
            const nZone::ElementBounds& b = records[i];
            w.writeF32(b.mMin[0]), w.writeF32(b.mMin[1]), w.writeF32(b.mMin[2]);
            w.writeS32(b.mValue);
            w.writeF32(b.mMax[0]), w.writeF32(b.mMax[1]), w.writeF32(b.mMax[2]);
        }
    };
    for (uint32_t i = 0; i < mGroupNum; ++i) {
        const cGroupManager& group = mpGroups[i];
        w.writeU32(group.mGroupValue);
        w.writeS32(group.mGroupID);
        writeWords(w, group.mpElementList, group.mElementNum);
        writeWords(w, group.mpGlobalElementList, group.mGlobalElementNum);
        if (mKind == KIND_GROUPED && group.mpGrid) {
            group.mpGrid->write(w);
            writeRecords(group.mpElementBounds, group.mElementNum);
        }
    }
    if (mKind == KIND_LAYOUT && mpGrid) {
        mpGrid->write(w);
        writeRecords(mpElementBounds, mElementNum);
    }
    writeWords(w, mpGlobalElementTable, mGlobalElementNum);
    writeWords(w, mpIdTable, mIdNum);
    w.flush();
    return ok && !w.hasError();
}
