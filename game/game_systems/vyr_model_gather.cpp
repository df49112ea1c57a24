#include "game/game_systems/vyr_model_gather.h"

KX_DTI_DEFINE(sVyrModel::GatherModelTarget, KxObject, 0, 0)
KX_DTI_DEFINE(sVyrModel::GatherModelFilter, KxObject, 0, 0)
KX_DTI_DEFINE(sVyrModel::GatherModelSort, KxObject, 0, 0)
KX_DTI_DEFINE(sVyrModel::GatherModelData, KxObject, 0, 0)
KX_DTI_DEFINE(sVyrModel::SearchInfo, KxObject, 0, 0)
KX_DTI_DEFINE(sVyrModel::LayoutIDData, KxObject, 0, 0)

namespace {

constexpr uint32_t kTargetReserve = 8;
constexpr uint32_t kSortReserve = 4;
constexpr uint32_t kFilterReserve = 4;

uint32_t familyKey(const KxObject& model)
{
    return (model.getDTI()->getID() >> 8) & 0xFFFF;
}

// One sort pass's function, handed to the array sort as its user word.
struct SortPass {
    const sVyrModel::GatherModelSort* mpSort;
};

bool keepsPlace(KxObject* element, KxObject* neighbour, void* user)
{
    const auto* sort = static_cast<const SortPass*>(user)->mpSort;
    return sort->mpFunction(static_cast<uVyrModel*>(element), static_cast<uVyrModel*>(neighbour), sort->mUser) ==
           sort->mValue;
}

// A model moves down while its neighbour's class id is not below its own.
bool abovePrevious(KxObject* element, KxObject* neighbour, void*)
{
    return neighbour->getDTI()->getID() < element->getDTI()->getID();
}

} // namespace

sVyrModel::GatherModelData::GatherModelData()
{
    for (KxArray* list : {&mTargets, &mSorts, &mFilters})
        list->setAutoDelete(true);
    mTargets.reserve(kTargetReserve);
    mSorts.reserve(kSortReserve);
    mFilters.reserve(kFilterReserve);
}

sVyrModel::GatherModelData::~GatherModelData() = default;

void sVyrModel::GatherModelData::addTarget(uint16_t family, uint8_t classByte)
{
    auto* target = new GatherModelTarget;
    target->mFamily = family;
    target->mClass = classByte;
    if (!mTargets.push(target))
        delete target;
}

void sVyrModel::GatherModelData::addTargetByNumber(uint32_t a, uint32_t b, uint32_t c)
{
    const uint16_t family = uint16_t((a << 4) | ((b & 0xFFFF) >> 4));
    const uint8_t classByte = (c & 0xFF) == 0xFF ? GatherModelTarget::kAllClasses : uint8_t((b << 4) | (c & 0xF));
    addTarget(family, classByte);
}

void sVyrModel::GatherModelData::addFilter(GatherModelFilter::Function function, uintptr_t user, uint8_t value)
{
    auto* filter = new GatherModelFilter;
    filter->mpFunction = function;
    filter->mUser = user;
    filter->mValue = value;
    if (!mFilters.push(filter))
        delete filter;
}

void sVyrModel::GatherModelData::addSort(GatherModelSort::Function function, uintptr_t user, uint8_t value)
{
    auto* sort = new GatherModelSort;
    sort->mpFunction = function;
    sort->mUser = user;
    sort->mValue = value;
    if (!mSorts.push(sort))
        delete sort;
}

const sVyrModel::SearchInfo* sVyrModel::getSearchInfo(uint32_t index) const
{
    return static_cast<const SearchInfo*>(mSearchInfo.get(index));
}

void sVyrModel::gatherModels(KxArray& out, const GatherModelData& request)
{
    out.clear(false);
    for (KxObject* element : request.mTargets.elements()) {
        const auto* target = static_cast<const GatherModelTarget*>(element);
        if (target->mFamily == GatherModelTarget::kAllFamilies) {
            for (KxObject* model : mRefArray.elements())
                out.push(model);
            continue;
        }
        const SearchInfo* run = nullptr;
        for (KxObject* info : mSearchInfo.elements()) {
            if ((static_cast<const SearchInfo*>(info)->mKey & 0xFFFF) == target->mFamily) {
                run = static_cast<const SearchInfo*>(info);
                break;
            }
        }
        if (!run)
            continue;
        for (int32_t i = run->mFirst; i <= run->mLast; ++i) {
            KxObject* model = mRefArray.get(uint32_t(i));
            if (!model)
                continue;
            if (target->mClass == GatherModelTarget::kAllClasses || (model->getDTI()->getID() & 0xFF) == target->mClass)
                out.push(model);
        }
    }
    for (KxObject* element : request.mFilters.elements()) {
        const auto* filter = static_cast<const GatherModelFilter*>(element);
        for (uint32_t i = 0; i < out.getLength();) {
            if (filter->mpFunction(static_cast<uVyrModel*>(out.get(i)), filter->mUser) == filter->mValue)
                out.removeAt(i);
            else
                ++i;
        }
    }
    for (uint32_t i = request.mSorts.getLength(); i-- > 0;) {
        SortPass pass{static_cast<const GatherModelSort*>(request.mSorts.get(i))};
        out.sort(keepsPlace, &pass);
    }
}

void sVyrModel::buildSearchInfo()
{
    mSearchInfo.clear(true);
    mRefArray.sort(abovePrevious, nullptr);
    for (uint32_t i = 0; i < mRefArray.getLength(); ++i) {
        const KxObject* model = mRefArray.get(i);
        if (!model)
            continue;
        const uint32_t key = familyKey(*model);
        auto* last = static_cast<SearchInfo*>(mSearchInfo.get(mSearchInfo.getLength() - 1));
        if (last && uint32_t(last->mKey & 0xFFFF) == key && last->mLast == int32_t(i) - 1) {
            last->mLast = int32_t(i);
            continue;
        }
        auto* run = new SearchInfo;
        run->mKey = int32_t(model->getDTI()->getID() >> 8);
        run->mFirst = int32_t(i);
        run->mLast = int32_t(i);
        if (!mSearchInfo.push(run))
            delete run;
    }
}
