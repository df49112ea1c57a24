// The seeds of the QFS fuzz target are files of this writer. Run with
// KX_QFS_SEED_DIR set to fuzz/corpus/qfs_fuzz to write them again.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/serial/qfs.h"
#include "tests/engine/core/serial/qfs_test_classes.h"
#include "tests/engine/core/serial/qfs_test_files.h"
#include "tests/fuzz/seed_file.h"

namespace {

using namespace qfs_test;

struct Seed {
    const char* name;
    Bytes bytes;
};

std::vector<Seed> makeSeeds()
{
    std::vector<Seed> seeds;
    auto* one = new One;
    one->mValue = 0x11223344;
    seeds.push_back({"one.qfs", saveBytes(one)});

    auto* graph = new Node;
    auto* shared = new Derived;
    shared->mName = "shared";
    shared->mExtra = 2.0f;
    graph->mpFirst = shared;
    graph->mpSecond = shared;
    graph->mpWeak = new Node;
    graph->mChildren[0] = graph->mpWeak;
    graph->mChildren[1] = new Uncreatable;
    graph->mChildren[2] = new Empty;
    seeds.push_back({"graph.qfs", saveBytes(graph)});
    seeds.push_back({"under_base.qfs", saveBytes(shared, 1, KxQfs::Mode::SCENE, &Node::DTI())});

    auto* all = new All;
    all->mString = "text";
    all->mTexts[1] = "second";
    all->mpResource = test_resource::lookUp("rModel", "mod/a");
    all->mItemCount = 2;
    all->mChildCount = 1;
    all->mChildren[0] = new Modes;
    all->mpNode = new Evolving;
    KxPropertyList list;
    all->registerProperties(&list);
    all->mProperty = *list.find("mS32");
    all->mPropertyList.addProperty(*list.find("mU8"));
    seeds.push_back({"all.qfs", saveBytes(all)});
    return seeds;
}

TEST(QfsSeeds, EverySeedLoadsWhole)
{
    const char* dir = fuzz_seed::seedFolder("KX_QFS_SEED_DIR");
    for (const Seed& seed : makeSeeds()) {
        ASSERT_FALSE(seed.bytes.empty()) << seed.name;
        const LoadResult loaded = loadBytes(seed.bytes);
        EXPECT_NE(loaded.root, nullptr) << seed.name;
        EXPECT_TRUE(loaded.complete) << seed.name;
        if (dir) {
            EXPECT_TRUE(fuzz_seed::writeSeed(dir, seed.name,
                                             {reinterpret_cast<const char*>(seed.bytes.data()), seed.bytes.size()}))
                << seed.name;
        }
    }
    freeTracked();
}

} // namespace
