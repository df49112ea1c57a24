// Rotation tracks of 100 bones played over 1,000 frames: the key-frame
// codec's quaternion formats (decoded on the fly, cursor walk, normalised
// linear blend) against the same keys unquantised, found by an index
// cursor and blended with Eigen's Quaternionf::slerp. Sequential playback
// and random access are measured apart.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/framework/motion_track.h"
#include "tests/fixtures/lmt_writer.h"

namespace {

constexpr int kBones = 100;
constexpr int kFrames = 1000;
constexpr uint32_t kSpan = 4;
constexpr int kKeys = kFrames / int(kSpan) + 1;

// Smoothly turning unit quaternions, one key every kSpan frames per bone.
std::vector<std::array<float, 4>> boneKeys(int bone)
{
    std::vector<std::array<float, 4>> keys;
    for (int k = 0; k < kKeys; ++k) {
        const float t = float(k) * 0.05f + float(bone);
        const float x = std::sin(t), y = std::cos(t * 0.7f), z = std::sin(t * 1.3f) * 0.5f;
        const float angle = 0.5f * t;
        const float n = std::sqrt(x * x + y * y + z * z);
        const float s = std::sin(angle) / n;
        keys.push_back({x * s, y * s, z * s, std::cos(angle)});
    }
    return keys;
}

struct CodecTracks {
    std::vector<std::vector<uint8_t>> records, keys, dequant;
    std::vector<nMotionTrack::Track> tracks;

    explicit CodecTracks(uint8_t format)
    {
        const kx::test::LmtDequant dq{{2, 2, 2, 2}, {-1, -1, -1, -1}};
        for (int b = 0; b < kBones; ++b) {
            std::vector<kx::test::LmtKey> list;
            for (const auto& q : boneKeys(b))
                list.push_back({q, kSpan});
            list.back().span = 0;
            keys.push_back(kx::test::encodeKeys(format, list, dq));
            records.push_back(kx::test::trackRecord(format, 0, uint8_t(b), 0, 0));
            std::vector<uint8_t> block;
            for (float v : {2.0f, 2.0f, 2.0f, 2.0f, -1.0f, -1.0f, -1.0f, -1.0f}) {
                uint8_t bytes[4];
                std::memcpy(bytes, &v, 4);
                block.insert(block.end(), bytes, bytes + 4);
            }
            dequant.push_back(block);
        }
        for (int b = 0; b < kBones; ++b)
            tracks.push_back({records[b].data(), keys[b].data(), uint32_t(kKeys), dequant[b].data()});
    }
};

struct EigenTracks {
    std::vector<std::vector<Eigen::Quaternionf>> keys;

    EigenTracks()
    {
        for (int b = 0; b < kBones; ++b) {
            std::vector<Eigen::Quaternionf> list;
            for (const auto& q : boneKeys(b))
                list.emplace_back(q[3], q[0], q[1], q[2]);
            keys.push_back(std::move(list));
        }
    }
};

// The frames of one playback: sequential, or shuffled for random access.
std::vector<float> frames(bool random)
{
    std::vector<float> out;
    for (int f = 0; f < kFrames; ++f)
        out.push_back(float(f) + 0.5f);
    if (random)
        std::shuffle(out.begin(), out.end(), std::mt19937(59));
    return out;
}

void codec(benchmark::State& state, uint8_t format, bool random)
{
    CodecTracks data(format);
    const std::vector<float> playback = frames(random);
    std::vector<nMotionTrack::TrackCursor> cursors(kBones);
    for (auto _ : state) {
        for (int b = 0; b < kBones; ++b)
            nMotionTrack::initTrackCursor(cursors[b], &data.tracks[b]);
        float sum = 0.0f;
        for (float frame : playback) {
            for (int b = 0; b < kBones; ++b)
                sum += nMotionTrack::evalTrack(cursors[b], frame).w;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBones * kFrames);
}

void eigenSlerp(benchmark::State& state, bool random)
{
    EigenTracks data;
    const std::vector<float> playback = frames(random);
    std::vector<int> cursors(kBones);
    for (auto _ : state) {
        std::fill(cursors.begin(), cursors.end(), 0);
        float sum = 0.0f;
        for (float frame : playback) {
            for (int b = 0; b < kBones; ++b) {
                // The same cursor rule: step forward, or back to the start.
                int& k = cursors[b];
                if (float(k) * kSpan > frame)
                    k = 0;
                while (float(k + 1) * kSpan <= frame && k + 1 < kKeys - 1)
                    ++k;
                const float t = (frame - float(k) * kSpan) / float(kSpan);
                sum += data.keys[b][k].slerp(t, data.keys[b][k + 1]).w();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBones * kFrames);
}

} // namespace

BENCHMARK_CAPTURE(eigenSlerp, sequential, false);
BENCHMARK_CAPTURE(eigenSlerp, random, true);
BENCHMARK_CAPTURE(codec, f6_sequential, 6, false);
BENCHMARK_CAPTURE(codec, f7_sequential, 7, false);
BENCHMARK_CAPTURE(codec, f11_sequential, 11, false);
BENCHMARK_CAPTURE(codec, f14_sequential, 14, false);
BENCHMARK_CAPTURE(codec, f15_sequential, 15, false);
BENCHMARK_CAPTURE(codec, f6_random, 6, true);
BENCHMARK_CAPTURE(codec, f7_random, 7, true);
BENCHMARK_CAPTURE(codec, f14_random, 14, true);
BENCHMARK_CAPTURE(codec, f15_random, 15, true);
