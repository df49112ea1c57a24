#include "platform/gfx/shader_token_check.h"

#include <array>
#include <optional>

#include "platform/gfx/shader_code.h"

namespace platform::gfx {

namespace {

using namespace shader_token;

// Register types of the parameter tokens.
enum RegisterType : uint32_t {
    kTemp = 0,
    kInput = 1,
    kConst = 2,
    kAddressOrTexture = 3,
    kRasterOut = 4,
    kAttributeOut = 5,
    kOutput = 6,
    kConstInt = 7,
    kColorOut = 8,
    kDepthOut = 9,
    kSampler = 10,
    kConstBool = 14,
    kLoop = 15,
    kMisc = 17,
    kLabel = 18,
    kPredicate = 19,
    kRegisterTypeCount = 20,
};

// Highest register number of each type, per kind; -1 where the kind has
// no such register (the extra constant banks and half-float temporaries
// are never written by the compilers we take code from).
struct RegisterLimit {
    int vertex;
    int pixel;
};
constexpr std::array<RegisterLimit, kRegisterTypeCount> kRegisterLimits = {{
    {31, 31},   // temporary
    {15, 15},   // input
    {255, 255}, // constant
    {0, 7},     // a0 / texture coordinate
    {2, -1},    // position, fog, point size
    {1, -1},    // colour output
    {11, -1},   // texture coordinate / general output
    {15, 15},   // integer constant
    {-1, 3},    // colour target
    {-1, 0},    // depth
    {3, 15},    // sampler
    {-1, -1},   // constant bank 2
    {-1, -1},   // constant bank 3
    {-1, -1},   // constant bank 4
    {15, 15},   // boolean constant
    {0, 0},     // aL
    {-1, -1},   // half-float temporary
    {-1, 1},    // vPos, vFace
    {15, 15},   // label
    {0, 0},     // predicate
}};

constexpr uint32_t kInstructionReservedBits = 0xE0000000; // sign, coissue, reserved
constexpr uint32_t kPredicatedBit = 0x10000000;
constexpr uint32_t kControlShift = 16;
constexpr uint32_t kControlMask = 0xFF;
constexpr uint32_t kRelativeBit = 0x2000;
constexpr uint32_t kParameterReservedBits = 0xC000;
constexpr uint32_t kResultModifierShift = 20;
constexpr uint32_t kResultModifierMask = 0xF;
constexpr uint32_t kResultSaturate = 1;
constexpr uint32_t kResultPartialPrecision = 2;
constexpr uint32_t kResultCentroid = 4;
constexpr uint32_t kResultShiftShift = 24;
constexpr uint32_t kResultShiftMask = 0xF;
constexpr uint32_t kSourceModifierShift = 24;
constexpr uint32_t kSourceModifierMask = 0xF;
constexpr uint32_t kLastSourceModifier = 13; // logical not
constexpr uint32_t kUsageMask = 0x1F;
constexpr uint32_t kLastUsage = 13; // sample
constexpr uint32_t kTextureTypeShift = 27;
constexpr uint32_t kTextureTypeMask = 0xF;
constexpr uint32_t kTexture2D = 2;
constexpr uint32_t kTextureVolume = 4;
constexpr uint32_t kLastComparison = 6;
constexpr uint32_t kTexldProject = 1;
constexpr uint32_t kTexldBias = 2;
constexpr size_t kMaxFlowDepth = 24;
constexpr size_t kMaxLoopDepth = 4;

enum Opcode : uint32_t {
    kOpCall = 25,
    kOpCallNz = 26,
    kOpLoop = 27,
    kOpRet = 28,
    kOpEndLoop = 29,
    kOpLabel = 30,
    kOpSinCos = 37,
    kOpRep = 38,
    kOpEndRep = 39,
    kOpIf = 40,
    kOpIfc = 41,
    kOpElse = 42,
    kOpEndIf = 43,
    kOpBreak = 44,
    kOpBreakc = 45,
    kOpTexld = 66,
    kOpTexldd = 93,
    kOpSetp = 94,
    kOpTexldl = 95,
    kOpBreakp = 96,
};

// Destination and source parameter counts of the shader-model-2 and -3
// instructions; the declarations and definitions are read on their own.
struct Shape {
    uint16_t opcode;
    uint8_t destinations;
    uint8_t sources;
};
constexpr Shape kShapes[] = {
    {0, 0, 0},  {1, 1, 1},  {2, 1, 2},  {3, 1, 2},  {4, 1, 3},  {5, 1, 2},  {6, 1, 1},  {7, 1, 1},  {8, 1, 2},
    {9, 1, 2},  {10, 1, 2}, {11, 1, 2}, {12, 1, 2}, {13, 1, 2}, {14, 1, 1}, {15, 1, 1}, {16, 1, 1}, {17, 1, 2},
    {18, 1, 3}, {19, 1, 1}, {20, 1, 2}, {21, 1, 2}, {22, 1, 2}, {23, 1, 2}, {24, 1, 2}, {25, 0, 1}, {26, 0, 2},
    {27, 0, 2}, {28, 0, 0}, {29, 0, 0}, {30, 0, 1}, {32, 1, 2}, {33, 1, 2}, {34, 1, 3}, {35, 1, 1}, {36, 1, 1},
    {38, 0, 1}, {39, 0, 0}, {40, 0, 1}, {41, 0, 2}, {42, 0, 0}, {43, 0, 0}, {44, 0, 0}, {45, 0, 2}, {46, 1, 1},
    {65, 1, 0}, {66, 1, 2}, {78, 1, 1}, {79, 1, 1}, {80, 1, 3}, {88, 1, 3}, {90, 1, 3}, {91, 1, 1}, {92, 1, 1},
    {93, 1, 4}, {94, 1, 2}, {95, 1, 2}, {96, 0, 1},
};

std::optional<Shape> shapeOf(uint32_t opcode)
{
    for (const Shape& s : kShapes) {
        if (s.opcode == opcode)
            return s;
    }
    return std::nullopt;
}

struct Register {
    uint32_t type = 0;
    uint32_t number = 0;
    bool relative = false;
    // Source modifier; 0 for destinations.
    uint32_t modifier = 0;
};

enum class Block { If, Else, Loop, Rep };

// Where the walk is: the main program, after a return at the top level
// (only a label may follow), or inside a subroutine.
enum class Section { Main, AfterReturn, Subroutine };

class TokenWalker {
public:
    TokenWalker(std::span<const uint8_t> code, bool pixel, std::string& error)
        : mCode(code), mWords(code.size() / 4), mPixel(pixel), mError(error)
    {}

    bool run()
    {
        if (mCode.size() % 4 != 0 || mWords < 2)
            return fail("not whole words");
        const uint32_t version = word(0);
        const uint32_t major = version >> 8 & 0xFF;
        const uint32_t minor = version & 0xFF;
        if (version >> 16 != (mPixel ? kPixelVersion : kVertexVersion) >> 16)
            return fail("version token of another kind");
        if (!((major == 2 && minor <= 1) || (major == 3 && minor == 0)))
            return fail("shader model other than 2 or 3");
        mModel3 = major == 3;
        size_t at = 1;
        while (at < mWords) {
            const uint32_t token = word(at);
            if (token == kEnd) {
                if (at + 1 != mWords)
                    return fail("words after the end token");
                if (!mBlocks.empty())
                    return fail("flow control left open");
                if (mSection == Section::Subroutine)
                    return fail("subroutine without return");
                return true;
            }
            if ((token & kOpcodeMask) == kCommentOpcode) {
                if (token & kInstructionReservedBits)
                    return fail("malformed comment token");
                const size_t length = token >> kCommentLengthShift & kCommentLengthMask;
                if (length > mWords - at - 1)
                    return fail("comment past the end");
                at += 1 + length;
                continue;
            }
            const size_t length = token >> kInstructionLengthShift & kInstructionLengthMask;
            if (length > mWords - at - 1)
                return fail("instruction past the end");
            if (!instruction(token, at + 1, at + 1 + length))
                return false;
            at += 1 + length;
        }
        return fail("no end token");
    }

private:
    uint32_t word(size_t index) const
    {
        const uint8_t* p = mCode.data() + index * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    bool fail(const char* reason)
    {
        mError = reason;
        return false;
    }

    bool registerInRange(const Register& r) const
    {
        if (r.type >= kRegisterTypeCount)
            return false;
        const RegisterLimit limit = kRegisterLimits[r.type];
        return int(r.number) <= (mPixel ? limit.pixel : limit.vertex);
    }

    // Reads one parameter token at mAt (and its relative-address token);
    // the relative form is allowed on constants only, through a0 or aL.
    bool parameter(size_t end, bool destination, Register& out)
    {
        if (mAt >= end)
            return fail("instruction shorter than its parameters");
        const uint32_t token = word(mAt++);
        if (!(token & kParameterBit))
            return fail("parameter token without its marker bit");
        if (token & kParameterReservedBits)
            return fail("parameter token with reserved bits");
        out.type = registerType(token);
        out.number = token & kRegisterNumberMask;
        out.relative = (token & kRelativeBit) != 0;
        if (!registerInRange(out))
            return fail("register type or number out of range");
        if (destination) {
            const uint32_t modifier = token >> kResultModifierShift & kResultModifierMask;
            if (modifier & ~(kResultSaturate | kResultPartialPrecision | kResultCentroid))
                return fail("unknown result modifier");
            if (token >> kResultShiftShift & kResultShiftMask)
                return fail("result shift in shader model 2 or 3");
        } else {
            out.modifier = token >> kSourceModifierShift & kSourceModifierMask;
            if (out.modifier > kLastSourceModifier)
                return fail("unknown source modifier");
        }
        if (!out.relative)
            return true;
        if (destination || out.type != kConst)
            return fail("relative address on other than a constant");
        if (mAt >= end)
            return fail("relative address token missing");
        const uint32_t relative = word(mAt++);
        const uint32_t type = registerType(relative);
        const uint32_t number = relative & kRegisterNumberMask;
        const bool addressRegister = !mPixel && type == kAddressOrTexture;
        const bool loopRegister = type == kLoop && (mModel3 || !mPixel);
        if (!(relative & kParameterBit) || (relative & (kRelativeBit | kParameterReservedBits)) || number != 0 ||
            !(addressRegister || loopRegister))
            return fail("relative address through other than a0 or aL");
        return true;
    }

    bool destinationWithoutCentroid(size_t end, Register& out)
    {
        const size_t at = mAt;
        if (!parameter(end, true, out))
            return false;
        if (word(at) >> kResultModifierShift & kResultCentroid)
            return fail("centroid outside a declaration");
        return true;
    }

    bool declaration(size_t end)
    {
        if (mAt >= end)
            return fail("declaration without its usage token");
        const uint32_t usage = word(mAt++);
        Register r;
        if (!(usage & kParameterBit) || !parameter(end, true, r))
            return fail("malformed declaration");
        if (r.relative)
            return fail("relative address in a declaration");
        if (r.type == kSampler) {
            const uint32_t texture = usage >> kTextureTypeShift & kTextureTypeMask;
            if (texture < kTexture2D || texture > kTextureVolume)
                return fail("sampler of unknown texture type");
        } else if ((usage & kUsageMask) > kLastUsage) {
            return fail("unknown declaration usage");
        }
        return true;
    }

    // def, defi and defb: a constant of its own file and literal words.
    bool definition(size_t end, uint32_t type, size_t literals)
    {
        Register r;
        if (!destinationWithoutCentroid(end, r))
            return false;
        if (r.type != type || r.relative)
            return fail("definition of another register file");
        if (end - mAt != literals)
            return fail("definition of the wrong length");
        mAt = end;
        return true;
    }

    bool flow(uint32_t opcode, const Register* sources)
    {
        switch (opcode) {
            case kOpIf:
            case kOpIfc:
                return open(Block::If);
            case kOpElse:
                if (mBlocks.empty() || mBlocks.back() != Block::If)
                    return fail("else outside an if");
                mBlocks.back() = Block::Else;
                return true;
            case kOpEndIf:
                if (mBlocks.empty() || (mBlocks.back() != Block::If && mBlocks.back() != Block::Else))
                    return fail("endif outside an if");
                mBlocks.pop_back();
                return true;
            case kOpLoop:
                if (sources[0].type != kLoop || sources[0].relative || sources[1].type != kConstInt ||
                    sources[0].modifier || sources[1].modifier)
                    return fail("loop without aL and an integer constant");
                return open(Block::Loop);
            case kOpRep:
                if (sources[0].type != kConstInt || sources[0].modifier)
                    return fail("rep without an integer constant");
                return open(Block::Rep);
            case kOpEndLoop:
            case kOpEndRep: {
                const Block expected = opcode == kOpEndLoop ? Block::Loop : Block::Rep;
                if (mBlocks.empty() || mBlocks.back() != expected)
                    return fail("loop end without its loop");
                mBlocks.pop_back();
                --mLoops;
                return true;
            }
            case kOpBreak:
            case kOpBreakc:
            case kOpBreakp:
                if (mLoops == 0)
                    return fail("break outside a loop");
                return true;
            case kOpCall:
            case kOpCallNz:
                if (sources[0].type != kLabel || sources[0].modifier)
                    return fail("call of other than a label");
                return true;
            case kOpLabel:
                // A modified label register made the translator abort.
                if (sources[0].type != kLabel || sources[0].modifier)
                    return fail("label of other than a label register");
                if (mSection != Section::AfterReturn)
                    return fail("label before a return");
                if (mLabels >> sources[0].number & 1)
                    return fail("label defined twice");
                mLabels |= 1u << sources[0].number;
                mSection = Section::Subroutine;
                return true;
            case kOpRet:
                if (!mBlocks.empty())
                    return fail("return inside flow control");
                mSection = Section::AfterReturn;
                return true;
            default:
                return true;
        }
    }

    bool open(Block block)
    {
        if (mBlocks.size() >= kMaxFlowDepth)
            return fail("flow control nested too deep");
        if (block == Block::Loop || block == Block::Rep) {
            if (mLoops >= kMaxLoopDepth)
                return fail("loops nested too deep");
            ++mLoops;
        }
        mBlocks.push_back(block);
        return true;
    }

    bool instruction(uint32_t token, size_t begin, size_t end)
    {
        mAt = begin;
        if (token & kInstructionReservedBits)
            return fail("malformed instruction token");
        const uint32_t opcode = token & kOpcodeMask;
        const uint32_t control = token >> kControlShift & kControlMask;
        if (mSection == Section::AfterReturn && opcode != kOpLabel)
            return fail("code after the top-level return");
        const bool declares = opcode == kOpDcl || opcode == kOpDef || opcode == kOpDefI || opcode == kOpDefB;
        if (declares && (control != 0 || (token & kPredicatedBit)))
            return fail("unknown instruction control");
        switch (opcode) {
            case kOpDcl:
                return declaration(end) && endsAt(end);
            case kOpDef:
                return definition(end, kConst, 4);
            case kOpDefI:
                return definition(end, kConstInt, 4);
            case kOpDefB:
                return definition(end, kConstBool, 1);
            default:
                break;
        }
        std::optional<Shape> shape = shapeOf(opcode);
        if (opcode == kOpSinCos)
            shape = Shape{kOpSinCos, 1, uint8_t(mModel3 ? 1 : 3)};
        if (!shape)
            return fail("unknown opcode");
        const bool comparison = opcode == kOpIfc || opcode == kOpBreakc || opcode == kOpSetp;
        if (comparison ? control == 0 || control > kLastComparison
                       : control != 0 && !(opcode == kOpTexld && (control == kTexldProject || control == kTexldBias)))
            return fail("unknown instruction control");
        Register destination;
        if (shape->destinations && !destinationWithoutCentroid(end, destination))
            return false;
        if (token & kPredicatedBit) {
            Register predicate;
            if (!parameter(end, false, predicate))
                return false;
            if (predicate.type != kPredicate)
                return fail("predicate of other than p0");
        }
        std::array<Register, 4> sources;
        for (size_t i = 0; i < shape->sources; ++i) {
            if (!parameter(end, false, sources[i]))
                return false;
        }
        const bool sampling = opcode == kOpTexld || opcode == kOpTexldl || opcode == kOpTexldd;
        if (sampling && sources[1].type != kSampler)
            return fail("texture read from other than a sampler");
        return flow(opcode, sources.data()) && endsAt(end);
    }

    bool endsAt(size_t end)
    {
        if (mAt != end)
            return fail("instruction length does not match its parameters");
        return true;
    }

    std::span<const uint8_t> mCode;
    size_t mWords;
    bool mPixel;
    std::string& mError;
    bool mModel3 = false;
    size_t mAt = 0;
    std::vector<Block> mBlocks;
    size_t mLoops = 0;
    Section mSection = Section::Main;
    // Labels defined so far, by register number.
    uint32_t mLabels = 0;
};

} // namespace

bool checkShaderTokens(std::span<const uint8_t> code, bool pixel, std::string& error)
{
    return TokenWalker(code, pixel, error).run();
}

} // namespace platform::gfx
