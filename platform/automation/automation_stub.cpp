#include <memory>

#include "platform/automation/automation.h"

namespace platform::automation {

namespace {

// Stands for the missing kit: init fails and everything else is idle.
class StubClient : public Client {
public:
    bool init(const char*) override { return false; }
    uint32_t getNextCommand(std::string*) override { return uint32_t(Command::Exit); }
    void addOption(const char*, ValueType, double, double, const char*) override {}
    void addOptionValue(const char*, const Value&) override {}
    bool getNextOptionValue(std::string*, Value*) override { return false; }
    void addBenchmark(const char*) override {}
    void benchmarkStart() override {}
    void benchmarkAddFrame(double) override {}
    void benchmarkAddResult(const char*, ValueType, double) override {}
    void benchmarkEnd() override {}
    void sendErrorSignal(const char*) override {}
};

} // namespace

std::unique_ptr<Client> createClient()
{
    return std::make_unique<StubClient>();
}

} // namespace platform::automation
