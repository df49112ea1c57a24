// Writes the fuzz seeds of the navigation-data targets from the test file
// writers: g++ -std=c++20 -I. tools/nav_seeds.cpp -o /tmp/nav_seeds &&
// /tmp/nav_seeds fuzz/corpus
#include <cstdio>
#include <string>

#include "tests/fixtures/nav_files.h"

namespace {

void put(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kx::test::nav;
    const std::string root = argc > 1 ? argv[1] : "fuzz/corpus";
    put(root + "/ai_nav_fuzz/grid_1x1", navFile(gridMesh(1, 1)));
    put(root + "/ai_nav_fuzz/grid_3x2", navFile(gridMesh(3, 2)));
    NavMeshDesc plain = gridMesh(2, 1);
    plain.vertexData = 0;
    put(root + "/ai_nav_fuzz/no_vertex_data", navFile(plain));
    put(root + "/ai_dpth_fuzz/two_paths", dpthFile({{boxAt(1, 2, 3, 4), "door", 4}, {boxAt(-5, 0, 1, 1), "", 0}}));
    put(root + "/ai_way_fuzz/ring_5", wayFile(wayNetwork()));
    put(root + "/ai_way_fuzz/ring_9", wayFile(wayNetwork(9)));
    put(root + "/ai_gway_fuzz/three_levels", gwayFile(wayGraph()));
    kx::test::ByteWriter block;
    writeAreaBlock(block, areaFixture());
    put(root + "/ai_area_block_fuzz/three_areas", block.take());
    return 0;
}
