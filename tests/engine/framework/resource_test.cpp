#include "engine/framework/resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/io/file.h"
#include "engine/core/object/crc32.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_custom_type.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "tests/engine/framework/resource_fixture.h"

namespace {

using test_archive::rTestBlob;
using test_archive::rTestLinked;
using test_archive::rTestNative;

TEST(CResource, NewResourceHasDefaultStatusAndOneReference)
{
    rTestBlob resource;
    EXPECT_EQ(resource.getQuality(), 2u);
    EXPECT_EQ(resource.getState(), 0u);
    EXPECT_EQ(resource.getTag(), 0u);
    EXPECT_EQ(resource.getRefCount(), 1);
    EXPECT_STREQ(resource.getPath(), "");
    EXPECT_EQ(resource.getSize(), 0u);
    EXPECT_EQ(resource.getID(), 0u);
}

TEST(CResource, StatusFieldsKeepEachOther)
{
    rTestBlob resource;
    resource.setState(cResource::STATE_LOADED);
    resource.setQuality(9);
    EXPECT_EQ(resource.getQuality(), 1u) << "three bits";
    resource.setTag(0x1FFFFF);
    EXPECT_EQ(resource.getTag(), 0x1FFFFFu);
    EXPECT_EQ(resource.getState(), cResource::STATE_LOADED);
    EXPECT_EQ(resource.getQuality(), 1u);
    resource.setState(cResource::STATE_FAILED);
    EXPECT_EQ(resource.getTag(), 0x1FFFFFu);
    EXPECT_TRUE(resource.isDead());
}

TEST(CResource, PathKeepsAtMost63Characters)
{
    rTestBlob resource;
    const std::string exact(63, 'p');
    resource.setPath(exact.c_str());
    EXPECT_EQ(std::string(resource.getPath()), exact);
    resource.setPath((exact + "qq").c_str());
    EXPECT_EQ(std::string(resource.getPath()), exact);
}

TEST(SResourceKeys, NormalisationDecidesWhichPathsShareAKey)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"dir\\name", "\\dir\\name", true}, {"dir\\name", "dir\\\\name", true}, {"dir\\name", "dir\\\\\\name", true},
        {"dir\\name", "Dir\\name", false},  {"dir\\name", "dir/name", false},   {"dir\\name", "\\\\dir\\name", true},
    };
    for (const Case& c : cases) {
        uint64_t a = 0;
        uint64_t b = 0;
        ASSERT_TRUE(sResource::makeKey(&rTestBlob::DTI(), c.a, &a));
        ASSERT_TRUE(sResource::makeKey(&rTestBlob::DTI(), c.b, &b));
        EXPECT_EQ(a == b, c.same) << c.a << " / " << c.b;
    }
    uint64_t key = 0;
    ASSERT_TRUE(sResource::makeKey(&rTestBlob::DTI(), "\\dir\\\\name", &key));
    EXPECT_EQ(uint32_t(key), calcCrc32("dir\\name", 0xFFFFFFFF));
    EXPECT_EQ(uint32_t(key >> 32), rTestBlob::DTI().getID());
}

TEST(SResourceKeys, OverlongPathsAreRefusedNotTruncated)
{
    char out[cResource::kPathSize];
    const std::string fits(63, 'a');
    EXPECT_TRUE(sResource::normalizePath(fits.c_str(), out));
    EXPECT_TRUE(sResource::normalizePath(("\\" + fits).c_str(), out)) << "the leading backslash is not counted";
    uint64_t key = 0;
    EXPECT_FALSE(sResource::makeKey(&rTestBlob::DTI(), (fits + "b").c_str(), &key));
    EXPECT_FALSE(sResource::makeKey(&rTestBlob::DTI(), (fits + "c").c_str(), &key));
}

TEST(SResourceKeys, QualityFlagsTakeTheHighestLevelFirst)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 2},
        {sResource::FLAG_QUALITY0, 0},
        {sResource::FLAG_QUALITY1, 1},
        {sResource::FLAG_QUALITY3, 3},
        {sResource::FLAG_QUALITY4, 4},
        {sResource::FLAG_QUALITY3 | sResource::FLAG_QUALITY0, 3},
        {sResource::FLAG_QUALITY4 | sResource::FLAG_QUALITY1, 4},
        {sResource::FLAG_QUALITY1 | sResource::FLAG_QUALITY0, 1},
    };
    for (const auto& [flags, quality] : cases)
        EXPECT_EQ(sResource::qualityFromFlags(flags), quality) << std::hex << flags;
}

using SResource = ResourceFixture;

TEST_F(SResource, TwoGetsShareOneObject)
{
    writeResource("dir/a.blob", "alpha");
    cResource* first = get(rTestBlob::DTI(), "dir\\a", sResource::FLAG_LOAD_NOW);
    cResource* second = get(rTestBlob::DTI(), "\\dir\\\\a", sResource::FLAG_LOAD_NOW);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(first->getSize(), 5u);
    EXPECT_EQ(static_cast<rTestBlob*>(first)->mData, "alpha");
    EXPECT_NE(first->getTag(), 0u);
    first->release();
    second->release();
}

TEST_F(SResource, SamePathUnderTwoClassesGivesTwoResources)
{
    writeResource("a.blob", "alpha");
    writeNative("a.nat", "native");
    cResource* blob = get(rTestBlob::DTI(), "a", sResource::FLAG_LOAD_NOW);
    cResource* native = get(rTestNative::DTI(), "a", sResource::FLAG_LOAD_NOW);
    ASSERT_NE(blob, nullptr);
    ASSERT_NE(native, nullptr);
    EXPECT_NE(blob, native);
    EXPECT_EQ(static_cast<rTestBlob*>(native)->mData, "native") << "native resources lie below the native root";
    blob->release();
    native->release();
}

TEST_F(SResource, FindOnlyNeverLoads)
{
    writeResource("a.blob", "alpha");
    EXPECT_EQ(get(rTestBlob::DTI(), "a", sResource::FLAG_FIND_ONLY | sResource::FLAG_LOAD_NOW), nullptr);
    EXPECT_TRUE(mpSystem->exists(&rTestBlob::DTI(), "a"));
    EXPECT_FALSE(mpSystem->exists(&rTestBlob::DTI(), "b"));
    cResource* loaded = get(rTestBlob::DTI(), "a", sResource::FLAG_LOAD_NOW);
    ASSERT_NE(loaded, nullptr);
    cResource* found = get(rTestBlob::DTI(), "a", sResource::FLAG_FIND_ONLY);
    EXPECT_EQ(found, loaded);
    found->release();
    loaded->release();
}

TEST_F(SResource, MissingFileGivesNoneAndCachesNothing)
{
    for (uint32_t flags : {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED, sResource::FLAG_PLACEHOLDER})
        EXPECT_EQ(get(rTestBlob::DTI(), "missing", flags), nullptr);
    uint64_t key = 0;
    ASSERT_TRUE(sResource::makeKey(&rTestBlob::DTI(), "missing", &key));
    EXPECT_EQ(mpSystem->findResource(uint32_t(key), uint32_t(key >> 32)), nullptr);
    EXPECT_EQ(get(cResource::DTI(), "missing", sResource::FLAG_LOAD_NOW), nullptr) << "no extension registered";
}

TEST_F(SResource, OverlongPathsGetNone)
{
    const std::string stem(63, 'a');
    writeResource(stem + "b.blob", "one");
    writeResource(stem + "c.blob", "two");
    EXPECT_EQ(get(rTestBlob::DTI(), (stem + "b").c_str(), sResource::FLAG_LOAD_NOW), nullptr);
    EXPECT_EQ(get(rTestBlob::DTI(), (stem + "c").c_str(), sResource::FLAG_LOAD_NOW), nullptr);
}

TEST_F(SResource, RequestedQualityReachesTheResource)
{
    writeResource("a.blob", "alpha");
    cResource* resource =
        get(rTestBlob::DTI(), "a", sResource::FLAG_LOAD_NOW | sResource::FLAG_QUALITY3 | sResource::FLAG_QUALITY0);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->getQuality(), 3u);
    resource->release();
}

TEST_F(SResource, MarkFlagSetsTheCallersBit)
{
    writeResource("a.blob", "alpha");
    cResource* resource = get(rTestBlob::DTI(), "a", sResource::FLAG_LOAD_NOW | sResource::FLAG_MARK);
    ASSERT_NE(resource, nullptr);
    EXPECT_TRUE(resource->getAttr() & cResource::ATTR_MARKED);
    resource->release();
}

TEST_F(SResource, RefusedOrEmptyLoadsGiveNone)
{
    writeResource("refused.blob", "REFUSE me");
    writeResource("empty.blob", "");
    EXPECT_EQ(get(rTestBlob::DTI(), "refused", sResource::FLAG_LOAD_NOW), nullptr);
    EXPECT_EQ(get(rTestBlob::DTI(), "empty", sResource::FLAG_LOAD_NOW), nullptr);
}

TEST_F(SResource, LastReleaseTakesTheResourceOutOfTheCache)
{
    writeResource("a.blob", "alpha");
    cResource* resource = get(rTestBlob::DTI(), "a", sResource::FLAG_LOAD_NOW);
    ASSERT_NE(resource, nullptr);
    const uint64_t key = resource->getID();
    resource->release();
    EXPECT_EQ(mpSystem->findResource(uint32_t(key), uint32_t(key >> 32)), nullptr);
}

TEST_F(SResource, FailedResourceIsEvictedAndRequestedAnew)
{
    writeResource("a.blob", "REFUSE");
    cResource* failed = get(rTestBlob::DTI(), "a", sResource::FLAG_LOAD_QUEUED);
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(failed->getState() & cResource::STATE_FAILED);

    writeResource("a.blob", "alpha");
    cResource* fresh = get(rTestBlob::DTI(), "a", sResource::FLAG_LOAD_NOW);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, failed);
    EXPECT_TRUE(fresh->isLoaded());
    EXPECT_EQ(fresh->getRefCount(), 1);
    failed->release();
    fresh->release();
}

TEST_F(SResource, CacheProbesFurtherBucketsWhenOneIsFull)
{
    // Twelve paths whose keys share the first bucket: eight fill it, the
    // rest go to the buckets of later shifts.
    std::map<uint32_t, std::vector<std::string>> byBucket;
    std::vector<std::string> crowd;
    for (int i = 0; crowd.empty(); ++i) {
        const std::string path = "p" + std::to_string(i);
        uint64_t key = 0;
        sResource::makeKey(&rTestBlob::DTI(), path.c_str(), &key);
        auto& paths = byBucket[uint32_t(key) & (sResource::kBucketCount - 1)];
        paths.push_back(path);
        if (paths.size() == 12)
            crowd = paths;
    }
    std::vector<cResource*> held;
    for (const std::string& path : crowd)
        held.push_back(mpSystem->createPlaceholder(&rTestBlob::DTI(), path.c_str(), 0, 2));
    held[3]->release();
    held[3] = nullptr;
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        uint64_t key = 0;
        sResource::makeKey(&rTestBlob::DTI(), crowd[i].c_str(), &key);
        cResource* found = mpSystem->findResource(uint32_t(key), uint32_t(key >> 32));
        EXPECT_EQ(found, held[i]) << crowd[i];
        if (found)
            found->release();
    }
    for (cResource* resource : held)
        if (resource)
            resource->release();
}

TEST_F(SResource, RequestingTwiceBeforeTheLoadLoadsOnce)
{
    writeResource("a.blob", "alpha");
    const int loads = rTestBlob::sLoads.load();
    mpSystem->setPause(true);
    cResource* first = get(rTestBlob::DTI(), "a", sResource::FLAG_LOAD_QUEUED);
    cResource* second = get(rTestBlob::DTI(), "a", sResource::FLAG_LOAD_QUEUED);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first->isLoaded());
    EXPECT_TRUE(mpSystem->isLoading());
    mpSystem->setPause(false);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(rTestBlob::sLoads.load(), loads + 1);
    EXPECT_EQ(first->getRefCount(), 2) << "the queue gave its reference back";
    first->release();
    second->release();
}

TEST_F(SResource, StoppingWithQueuedRequestsFailsThemAll)
{
    std::vector<cResource*> queued;
    mpSystem->setPause(true);
    for (int i = 0; i < 5; ++i) {
        const std::string name = "q" + std::to_string(i);
        writeResource(name + ".blob", "data");
        queued.push_back(get(rTestBlob::DTI(), name.c_str(), sResource::FLAG_LOAD_QUEUED));
        ASSERT_NE(queued.back(), nullptr);
    }
    mpSystem->stopLoadThread();
    EXPECT_FALSE(mpSystem->isLoading());
    for (cResource* resource : queued) {
        EXPECT_TRUE(resource->getState() & cResource::STATE_FAILED);
        EXPECT_FALSE(resource->isLoaded());
        EXPECT_EQ(resource->getRefCount(), 1);
        resource->release();
    }
    // Later requests are refused with a failed resource.
    cResource* late = get(rTestBlob::DTI(), "q0", sResource::FLAG_LOAD_QUEUED);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->getState() & cResource::STATE_FAILED);
    late->release();
}

// Deletes the file the second time its path is formed: between the
// existence check and the open.
void vanishOnSecondUse(char* fullPath, uintptr_t user)
{
    auto* calls = reinterpret_cast<int*>(user);
    if (++*calls == 2) {
        char system[KxFile::kMaxPath * 3];
        KxFile::toSystemPath(fullPath, system);
        std::remove(system);
    }
}

TEST_F(SResource, FileVanishingBeforeTheOpenFailsTheResourceOnly)
{
    for (uint32_t flags : {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED}) {
        writeResource("gone.blob", "alpha");
        int calls = 0;
        mpSystem->setPathCallback(&vanishOnSecondUse, reinterpret_cast<uintptr_t>(&calls));
        cResource* resource = get(rTestBlob::DTI(), "gone", flags);
        if (flags == sResource::FLAG_LOAD_QUEUED) {
            ASSERT_NE(resource, nullptr);
            ASSERT_TRUE(waitIdle());
            EXPECT_TRUE(resource->getState() & cResource::STATE_FAILED);
            resource->release();
        } else {
            EXPECT_EQ(resource, nullptr);
        }
        EXPECT_EQ(calls, 2);
        mpSystem->setPathCallback(nullptr, 0);
    }
}

TEST_F(SResource, FileNamesFindTheirClassByExtension)
{
    writeResource("dir/a.blob", "alpha");
    writeNative("dir/n.nat", "native");
    const std::string root = mFolder.path();
    cResource* blob =
        mpSystem->getResourceByFileName((root + "\\resource\\dir\\a.blob").c_str(), nullptr, sResource::FLAG_LOAD_NOW);
    ASSERT_NE(blob, nullptr);
    EXPECT_STREQ(blob->getPath(), "dir\\a");
    cResource* native = mpSystem->getResourceByFileName((root + "\\nativePCVosk\\dir\\n.nat").c_str(), nullptr,
                                                        sResource::FLAG_LOAD_NOW);
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->isKindOf(&rTestNative::DTI()));

    // Outside both roots: copied into temp below the resource root.
    writeBytes(mFolder / "outside/x.blob", "outside");
    cResource* copied =
        mpSystem->getResourceByFileName((root + "\\outside\\x.blob").c_str(), nullptr, sResource::FLAG_LOAD_NOW);
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->getPath(), "temp\\x");
    EXPECT_TRUE(std::filesystem::exists(mFolder / "resource/temp/x.blob"));

    EXPECT_EQ(mpSystem->getResourceByFileName((root + "\\resource\\noext").c_str(), nullptr, 1), nullptr);
    EXPECT_EQ(mpSystem->getResourceByFileName((root + "\\resource\\dir\\a.zzz").c_str(), nullptr, 1), nullptr);
    blob->release();
    native->release();
    copied->release();
}

TEST_F(SResource, TypeTableKnowsExtensionsAndNativeRoots)
{
    EXPECT_EQ(mpSystem->findTypeByExtension("blob", false, nullptr), &rTestBlob::DTI());
    EXPECT_EQ(mpSystem->findTypeByExtension("nat", true, nullptr), &rTestNative::DTI());
    EXPECT_EQ(mpSystem->findTypeByExtension("nat", false, nullptr), nullptr);
    EXPECT_EQ(mpSystem->findTypeByExtension("arc", true, nullptr), &rArchive::DTI());
    EXPECT_EQ(mpSystem->findTypeByExtension("BLOB", false, nullptr), nullptr);
    EXPECT_EQ(mpSystem->findTypeByExtension("blob", false, &rTestNative::DTI()), nullptr);
    EXPECT_EQ(mpSystem->findTypeInfo(&cResource::DTI()), nullptr) << "only the classes below the base";
}

// An object with a reflected resource reference.
class Holder : public KxObject {
public:
    cResource* mpResource = nullptr;
};

TEST_F(SResource, ResourcePropertyWritesAndReadsRealResources)
{
    writeResource("dir/a.blob", "alpha");
    const KxPropertyCustomType* type = KxProperty::findCustomType("resource");
    ASSERT_NE(type, nullptr);
    Holder holder;
    const KxProperty entry(&holder, "mpResource", "resource", &holder.mpResource, 0, 0);

    KxPropertyField fields[2];
    ASSERT_EQ(type->exportFields(entry, fields), 2u);
    EXPECT_STREQ(fields[0].text.getText(), "null");
    EXPECT_STREQ(fields[1].text.getText(), "");

    fields[0].text = "rTestBlob";
    fields[1].text = "dir\\a";
    type->importFields(entry, fields);
    ASSERT_NE(holder.mpResource, nullptr);
    EXPECT_TRUE(holder.mpResource->isLoaded());
    KxPropertyField out[2];
    ASSERT_EQ(type->exportFields(entry, out), 2u);
    EXPECT_STREQ(out[0].text.getText(), "rTestBlob");
    EXPECT_STREQ(out[1].text.getText(), "dir\\a");

    // Reading an unknown class releases the old value and stores none.
    fields[0].text = "rNoSuchClass";
    type->importFields(entry, fields);
    EXPECT_EQ(holder.mpResource, nullptr);
    uint64_t key = 0;
    sResource::makeKey(&rTestBlob::DTI(), "dir\\a", &key);
    EXPECT_EQ(mpSystem->findResource(uint32_t(key), uint32_t(key >> 32)), nullptr);
}

TEST_F(SResource, SameResourceIsTheNativeParentOfThePath)
{
    writeResource("dir/a.lnk", "linked");
    writeNative("dir/a.nat", "native");
    cResource* linked = get(rTestLinked::DTI(), "dir\\a", sResource::FLAG_LOAD_NOW);
    ASSERT_NE(linked, nullptr);
    cResource* native = mpSystem->getSameResource(linked, sResource::FLAG_LOAD_NOW);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->getDTI(), &rTestNative::DTI());
    EXPECT_EQ(static_cast<rTestBlob*>(native)->mData, "native");
    EXPECT_EQ(mpSystem->getSameResource(native, sResource::FLAG_LOAD_NOW), nullptr) << "no 0x08 bit";
    native->release();
    linked->release();
}

TEST_F(SResource, FileTimeComesFromTheListing)
{
    writeResource("a.blob", "alpha");
    rTestBlob blob;
    const std::string path = mFolder.path() + "\\resource\\a.blob";
    EXPECT_GT(blob.getFileTime(path.c_str()), 0u);
    EXPECT_EQ(blob.getFileTime((path + "x").c_str()), 0u);
}

TEST_F(SResource, BuildArchiveLoadsEveryListedArchive)
{
    using namespace test_archive;
    writeNative("arc/one.arc", writeArchive({{"b\\one", blobId(), "one"}}));
    writeNative("arc/deep/two.arc", writeArchive({{"b\\two", blobId(), "two"}}));
    writeResource("arc/one.arc.xml", "<list/>");
    writeResource("arc/deep/two.arc.xml", "<list/>");
    writeResource(".hidden/three.arc.xml", "<list/>");
    const int loads = rTestBlob::sLoads.load();
    mpSystem->buildArchive();
    EXPECT_TRUE(mpSystem->isBuildComplete());
    EXPECT_EQ(rTestBlob::sLoads.load(), loads + 2);
    EXPECT_EQ(get(rTestBlob::DTI(), "b\\one", sResource::FLAG_FIND_ONLY), nullptr) << "released again";
}

TEST_F(SResource, HddCacheStaysOffAndLoadsFromTheSource)
{
    writeResource("a.blob", "alpha");
    char out[sResource::kMaxPath];
    EXPECT_FALSE(mpSystem->hddCachePath(out, "C:\\data\\a.blob"));
    EXPECT_STREQ(out, "C:\\data\\a.blob");
    for (uint32_t flags : {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED}) {
        cResource* resource = get(rTestBlob::DTI(), "a", flags | sResource::FLAG_HDD_CACHE);
        ASSERT_NE(resource, nullptr);
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(resource->isLoaded());
        EXPECT_FALSE(resource->getAttr() & cResource::ATTR_HDD_CACHE);
        resource->release();
    }
}

TEST_F(SResource, ReflectedMembersReachTheStatusWord)
{
    rTestBlob resource;
    resource.setState(cResource::STATE_LOADED);
    KxPropertyList list;
    resource.registerProperties(&list);
    ASSERT_NE(list.find("mQuality"), nullptr);
    EXPECT_EQ(list.find("mQuality")->mAttr, 0x91);
    EXPECT_EQ(list.find("mPath")->mAttr, 0x83);
    list.find("mQuality")->setU32(9);
    list.find("mTag")->setU32(77);
    EXPECT_EQ(resource.getQuality(), 1u);
    EXPECT_EQ(list.find("mTag")->getU32(), 77u);
    EXPECT_EQ(list.find("mState")->getU32(), cResource::STATE_LOADED);

    KxPropertyList system;
    mpSystem->registerProperties(&system);
    ASSERT_NE(system.find("mTypeInfo"), nullptr);
    EXPECT_EQ(system.find("mTypeInfo")->getCount(), mpSystem->getTypeCount());
    ASSERT_NE(system.find("Build Archive"), nullptr);
    EXPECT_EQ(system.find("Build Archive")->mType, KxProperty::TYPE_EVENT);
}

TEST_F(SResource, FullRequestQueueRefusesWithAFailedResource)
{
    mpSystem->setPause(true);
    std::vector<cResource*> queued;
    for (uint32_t i = 0; i <= sResource::kQueueCapacity; ++i) {
        // Small folders keep the file lookups cheap.
        const std::string folder = "f" + std::to_string(i / 32);
        writeResource(folder + "/" + std::to_string(i) + ".blob", "x");
        queued.push_back(
            get(rTestBlob::DTI(), (folder + "\\" + std::to_string(i)).c_str(), sResource::FLAG_LOAD_QUEUED));
        ASSERT_NE(queued.back(), nullptr);
    }
    cResource* refused = queued.back();
    EXPECT_TRUE(refused->getState() & cResource::STATE_FAILED);
    EXPECT_EQ(refused->getRefCount(), 1) << "not queued";
    EXPECT_FALSE(queued.front()->getState() & cResource::STATE_FAILED);
    mpSystem->setPause(false);
    ASSERT_TRUE(waitIdle());
    for (cResource* resource : queued) {
        EXPECT_EQ(resource->isLoaded(), resource != refused);
        resource->release();
    }
}

TEST_F(SResource, FileLookupIgnoresLetterCaseForExistsAndOpenAlike)
{
    writeResource("Mixed/Case.BLOB", "cased");
    EXPECT_TRUE(mpSystem->exists(&rTestBlob::DTI(), "mixed\\case"));
    for (uint32_t flags : {sResource::FLAG_LOAD_NOW, sResource::FLAG_LOAD_QUEUED}) {
        cResource* resource = get(rTestBlob::DTI(), "mixed\\case", flags);
        ASSERT_NE(resource, nullptr);
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(resource->isLoaded());
        EXPECT_EQ(static_cast<rTestBlob*>(resource)->mData, "cased");
        resource->release();
    }
}

TEST_F(SResource, ConstructionLeavesTheWorkingDirectoryAlone)
{
    delete mpSystem;
    const std::filesystem::path before = std::filesystem::current_path();
    const std::string remembered = KxFile::getCurrentDirectory();
    mpSystem = new sResource;
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(remembered, KxFile::getCurrentDirectory());
    EXPECT_TRUE(mpSystem->getResourcePath().compareText("") != 0);
}

} // namespace
