#pragma once
#include "engine/network/platform/net_task.h"

// The low tier's one user-stats task object (achievements): its task queue,
// stepped by the network core, and its published pointer. The achievement
// tasks themselves come with the online services.
class KxNetUserStats : public KxNetObject, protected KxNetTaskWorker {
public:
    KxNetUserStats();
    ~KxNetUserStats() override;

    static KxNetUserStats* get();

    // One pass of the task queue.
    void update();
    KxNetTaskQueue& getQueue() { return *mpQueue; }

protected:
    bool admitTask(KxNetTask&) override { return true; }
    int32_t beginTask(KxNetTask&) override { return 0; }
    int32_t runTask(KxNetTask&) override { return 1; }
    void finishedTask(KxNetTask&) override {}
    void refusedTask(KxNetTask&) override {}

private:
    KxNetTaskQueue* mpQueue;
};
