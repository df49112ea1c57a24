#pragma once
#include <cstdint>

// Result codes of the film byte source and reader, with the numbers the
// film player's callers have always tested against.
namespace nFilmResult {

constexpr uint32_t S_OK = 0;
constexpr uint32_t S_FALSE = 1;
constexpr uint32_t E_NOTIMPL = 0x80004001u;
constexpr uint32_t E_NOINTERFACE = 0x80004002u;
constexpr uint32_t E_POINTER = 0x80004003u;
constexpr uint32_t E_FAIL = 0x80004005u;
constexpr uint32_t STG_E_INVALIDPOINTER = 0x80030009u;
constexpr uint32_t E_INVALIDARG = 0x80070057u;
constexpr uint32_t E_UNEXPECTED = 0x8000FFFFu;
constexpr uint32_t NS_E_NO_MORE_SAMPLES = 0xC00D0BCFu;

inline bool failed(uint32_t result)
{
    return (result & 0x80000000u) != 0;
}

} // namespace nFilmResult

// Interfaces a film object may be asked for.
enum FilmInterface : uint32_t {
    IID_IUnknown = 0,
    IID_ISequentialStream = 1,
    IID_IStream = 2,
    IID_IWMHeaderInfo = 3,
};
