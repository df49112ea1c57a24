#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform::automation {

// The benchmark-automation client: an outside program that drives the game
// through a command loop, reads and sets its options and receives the
// results of the benchmarks it runs. The game calls it; it never calls the
// game.

// Commands, as getNextCommand answers them; other values may come and are
// the caller's to ignore.
enum class Command : uint32_t {
    Exit = 0,
    Run = 1,
    GetAllOptions = 2,
    GetCurrentOptions = 3,
    SetOptions = 4,
    GetBenchmarks = 5,
    RunBenchmark = 6,
};

// Option and result value types.
enum class ValueType : uint32_t { Int = 2, Real = 3, Enum = 4, Bool = 5 };

// One option value: Int and Bool use intValue, Real realValue, Enum text.
struct Value {
    ValueType type = ValueType::Int;
    int32_t intValue = 0;
    double realValue = 0.0;
    std::string text;
};

class Client {
public:
    virtual ~Client() = default;
    // Connects with the option text of the command line; false when no
    // client can be reached.
    virtual bool init(const char* optionText) = 0;
    // The next command's code; for RunBenchmark the benchmark's name.
    virtual uint32_t getNextCommand(std::string* benchmarkName) = 0;
    // One option description: numbers with their range, an enumeration
    // once per name it may take (enumName), a switch alone.
    virtual void addOption(const char* name, ValueType type, double minimum, double maximum, const char* enumName) = 0;
    // One option's current value.
    virtual void addOptionValue(const char* name, const Value& value) = 0;
    // The next option the client sets; false when none is left.
    virtual bool getNextOptionValue(std::string* name, Value* value) = 0;
    virtual void addBenchmark(const char* name) = 0;
    virtual void benchmarkStart() = 0;
    // One measured frame, with the measured time so far.
    virtual void benchmarkAddFrame(double time) = 0;
    virtual void benchmarkAddResult(const char* name, ValueType type, double value) = 0;
    virtual void benchmarkEnd() = 0;
    // An error the game reports to the client.
    virtual void sendErrorSignal(const char* text) = 0;
};

// The client of this platform. No automation kit exists here: its init
// fails, and a program started for automation ends.
std::unique_ptr<Client> createClient();

} // namespace platform::automation
