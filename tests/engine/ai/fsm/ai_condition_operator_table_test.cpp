// Every operator over every pair of operand types, with the expected result
// read off the evaluation's tables: each cell names how the second operand
// is read for a given first operand ("-": the pair cannot be compared).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "engine/ai/fsm/ai_condition_tree.h"
#include "tests/engine/ai/fsm/condition_tree_builder.h"

using namespace cdt_test;

class cTestTableOwner : public KxObject {
    KX_DTI_DECLARE(cTestTableOwner)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mYes", mYes));
        list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mNo", mNo));
    }
    bool mYes = true;
    bool mNo = false;
};

KX_DTI_DEFINE(cTestTableOwner, KxObject, 0, 0)

namespace {

// What every getter of one operand answers (getters a kind does not list
// answer 0).
struct Sample {
    uint32_t type;
    bool b = false;
    int32_t s32 = 0;
    int64_t s64 = 0;
    float f32 = 0;
    double f64 = 0;
    int32_t bit = 0;
    const char* text = "";
    int32_t state = 0;
    rAIConditionTreeNode* (*make)(const Sample&) = nullptr;
};

Sample boolean(bool v)
{
    Sample s{1};
    s.b = v;
    s.make = [](const Sample& x) -> rAIConditionTreeNode* { return var(x.b ? "mYes" : "mNo"); };
    return s;
}
Sample integer(int32_t v)
{
    Sample s{2};
    s.s32 = v;
    s.s64 = v;
    s.bit = v;
    s.make = [](const Sample& x) -> rAIConditionTreeNode* { return cdt_test::s32(x.s32); };
    return s;
}
Sample real(float v)
{
    Sample s{3};
    s.f32 = v;
    s.f64 = v;
    s.make = [](const Sample& x) -> rAIConditionTreeNode* { return cdt_test::f32(x.f32); };
    return s;
}
Sample bitNo(int32_t n)
{
    Sample s{4};
    s.s32 = 1 << n;
    s.s64 = int64_t(1) << n;
    s.bit = n;
    s.make = [](const Sample& x) -> rAIConditionTreeNode* { return cdt_test::s32(x.bit, true); };
    return s;
}
Sample text(const char* v)
{
    Sample s{5};
    s.text = v;
    s.make = [](const Sample& x) -> rAIConditionTreeNode* { return str(x.text); };
    return s;
}
Sample truth(int32_t v)
{
    Sample s{6};
    s.state = v;
    s.make = [](const Sample& x) -> rAIConditionTreeNode* { return cdt_test::state(x.state); };
    return s;
}
Sample wide(int64_t v)
{
    Sample s{7};
    s.s64 = v;
    s.s32 = static_cast<int32_t>(v);
    s.bit = static_cast<int32_t>(v);
    s.make = [](const Sample& x) -> rAIConditionTreeNode* { return cdt_test::s64(x.s64); };
    return s;
}
Sample dbl(double v)
{
    Sample s{8};
    s.f64 = v;
    s.f32 = static_cast<float>(v);
    s.make = [](const Sample& x) -> rAIConditionTreeNode* { return f64(x.f64); };
    return s;
}

// The equality table: row = first operand type, column = second; the first
// operand is read by kEqFirst.
const char* const kEq[9][9] = {
    {},
    {"", "bool", "s32nz", "-", "bitnz", "-", "state=1", "s64nz", "-"},
    {"", "T", "s32", "f32trunc", "bit", "-", "T", "s32", "f32trunc"},
    {"", "-", "s32", "f32", "bit", "-", "-", "s64", "f32"},
    {"", "T", "s32", "f32trunc", "bit", "-", "T", "s32", "f32trunc"},
    {"", "-", "-", "-", "-", "str", "-", "-", "-"},
    {"", "bool", "s32nz", "-", "bitnz", "-", "state", "s32nz", "-"},
    {"", "T", "s64", "f64trunc", "bit", "-", "T", "s64", "f64trunc"},
    {"", "-", "s32", "f32", "bit", "-", "-", "s64", "f64"},
};
const char* const kEqFirst[9] = {"", "bool", "s32", "f32", "bit", "str", "state", "s64", "f64"};

// The ordering table (bool and state rows cannot be ordered).
const char* const kOrd[9][9] = {
    {},
    {"", "-", "-", "-", "-", "-", "-", "-", "-"},
    {"", "-", "s32", "f32trunc", "bit", "-", "-", "s32", "f32trunc"},
    {"", "-", "s32", "f32", "bit", "-", "-", "s32", "f32"},
    {"", "-", "s32", "f32trunc", "bit", "-", "-", "s32", "f32trunc"},
    {"", "-", "-", "-", "-", "str", "-", "-", "-"},
    {"", "-", "-", "-", "-", "-", "-", "-", "-"},
    {"", "-", "s64", "f64trunc", "bit", "-", "-", "s64", "f64trunc"},
    {"", "-", "s64", "f64", "bit", "-", "-", "s64", "f64"},
};

// The domain a row compares in: integers, f32, f64 or texts.
enum class Domain { INT, F32, F64, TEXT };
Domain domainOf(uint32_t type)
{
    return type == 3 ? Domain::F32 : type == 8 ? Domain::F64 : type == 5 ? Domain::TEXT : Domain::INT;
}

int64_t truthT(const Sample& s)
{
    return (s.type == 1 ? s.b : s.state == 1) ? -1 : 0;
}

std::optional<int64_t> trunc64(double v)
{
    if (std::isnan(v))
        return std::nullopt;
    return static_cast<int64_t>(v);
}

using Value = std::variant<int64_t, double, std::string>;

// Reads operand s by token; nothing for "-".
std::optional<Value> read(const std::string& token, const Sample& s)
{
    if (token == "-")
        return std::nullopt;
    if (token == "bool")
        return Value(int64_t(s.b));
    if (token == "s32nz")
        return Value(int64_t(s.s32 != 0));
    if (token == "bitnz")
        return Value(int64_t(s.bit != 0));
    if (token == "s64nz")
        return Value(int64_t(s.s64 != 0));
    if (token == "state=1")
        return Value(int64_t(s.state == 1));
    if (token == "state")
        return Value(int64_t(s.state));
    if (token == "T")
        return Value(truthT(s));
    if (token == "s32")
        return Value(int64_t(s.s32));
    if (token == "s64")
        return Value(s.s64);
    if (token == "bit")
        return Value(int64_t(s.bit));
    if (token == "f32")
        return Value(double(s.f32));
    if (token == "f64")
        return Value(s.f64);
    if (token == "f32trunc") {
        auto t = trunc64(s.f32);
        return t ? std::optional<Value>(Value(int64_t(int32_t(*t)))) : std::nullopt;
    }
    if (token == "f64trunc") {
        auto t = trunc64(s.f64);
        return t ? std::optional<Value>(Value(*t)) : std::nullopt;
    }
    return Value(std::string(s.text));
}

// -1, 0, 1 or nothing when the pair cannot be compared (or a real is NaN).
std::optional<int> order(const Sample& a, const Sample& b, const char* const (&table)[9][9])
{
    const std::string cell = table[a.type][b.type];
    std::optional<Value> A = read(kEqFirst[a.type], a);
    std::optional<Value> B = read(cell, b);
    if (!A || !B)
        return std::nullopt;
    const Domain domain = domainOf(a.type);
    auto asNumber = [&](const Value& v) {
        if (const int64_t* i = std::get_if<int64_t>(&v))
            return domain == Domain::F32 ? double(float(*i)) : double(*i);
        return domain == Domain::F32 ? double(float(std::get<double>(v))) : std::get<double>(v);
    };
    if (domain == Domain::TEXT) {
        const std::string& x = std::get<std::string>(*A);
        const std::string& y = std::get<std::string>(*B);
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        const int c = std::memcmp(x.data(), y.data(), x.size());
        return c < 0 ? -1 : c > 0;
    }
    if (domain == Domain::INT) {
        const int64_t x = std::get<int64_t>(*A);
        const int64_t y = std::get<int64_t>(*B);
        return x < y ? -1 : x > y;
    }
    const double x = asNumber(*A);
    const double y = asNumber(*B);
    if (std::isnan(x) || std::isnan(y))
        return std::nullopt;
    return x < y ? -1 : x > y;
}

// Codes 9, 10, 16 and 17 as the bit and logic rules state them.
bool bits(uint32_t code, const Sample& a, const Sample& b)
{
    const uint32_t ta = a.type, tb = b.type;
    if (ta == 2 || ta == 4 || ta == 7) {
        const bool w = ta == 7;
        const int64_t A = w ? a.s64 : a.s32;
        int64_t B = 0;
        if (tb == 1 || tb == 6)
            B = truthT(b);
        else if (tb == 2 || tb == 4 || tb == 7)
            B = w ? b.s64 : b.s32;
        else if ((tb == 3 || tb == 8) && !std::isnan(b.f64)) // a NaN truncates to no value
            B = w ? static_cast<int64_t>(b.f64) : static_cast<int32_t>(b.f32);
        else
            return false;
        const uint64_t x = w ? uint64_t(A) : uint32_t(A);
        const uint64_t y = w ? uint64_t(B) : uint32_t(B);
        if (code == 9)
            return (x & y) == y;
        if (code == 10 || code == 16)
            return (x & y) != 0;
        return x != 0 || y != 0;
    }
    if ((ta == 1 || ta == 6) && (code == 16 || code == 17)) {
        const int64_t A = ta == 1 ? int64_t(a.b) : a.state;
        int64_t B = 0;
        if (tb == 1)
            B = b.b;
        else if (tb == 6)
            B = ta == 6 ? b.state : (b.state == 1);
        else if (tb == 2 || tb == 7) {
            if (tb == 7 && ta == 6 && code == 17)
                return false;
            B = b.s32 != 0;
        } else if (tb == 4)
            B = b.bit != 0;
        else
            return false;
        return code == 16 ? (A == 1 && B == 1) : (A == 1 || B == 1);
    }
    return false;
}

bool expected(uint32_t code, const Sample& a, const Sample& b)
{
    switch (code) {
        case 3:
            return order(a, b, kEq) == 0;
        case 4:
            return order(a, b, kEq) != 0;
        case 5:
            return order(a, b, kOrd) == -1;
        case 6:
            return order(a, b, kOrd) != 1;
        case 7:
            return order(a, b, kOrd) == 1;
        case 8:
            return order(a, b, kOrd) != -1;
        default:
            return bits(code, a, b);
    }
}

TEST(AIConditionTreeEvaluation, EveryOperatorOverEveryOperandTypePairFollowsTheTables)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Sample samples[] = {
        boolean(true), boolean(false), integer(1),        integer(-1), integer(8), real(1.0f), real(-1.5f), real(nan),
        bitNo(0),      bitNo(3),       text("ab"),        text("abc"), text("b"),  truth(1),   truth(2),    truth(0),
        wide(1),       wide(-1),       wide(0x100000001), dbl(1.0),    dbl(3.75),  dbl(-0.0),
    };
    cTestTableOwner owner;
    int checked = 0;
    for (const uint32_t code : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 16u, 17u}) {
        for (const Sample& a : samples) {
            for (const Sample& b : samples) {
                rAIConditionTree resource;
                addTree(resource, 1, op(code, {a.make(a), b.make(b)}));
                cAIConditionTree tree;
                ASSERT_TRUE(tree.setResource(&resource));
                tree.setOwner(&owner);
                ASSERT_TRUE(tree.select(1));
                const bool want = expected(code, a, b);
                EXPECT_EQ(tree.getResult(), want) << "code " << code << ", types " << a.type << " and " << b.type
                                                  << ", operands #" << (&a - samples) << " and #" << (&b - samples);
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 10 * 22 * 22);
}

} // namespace
