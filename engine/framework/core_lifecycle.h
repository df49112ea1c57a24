#pragma once

// Turns the core library's two multi-thread switches (the lock switch of
// KxCriticalSection and the allocator switch) on or off together, when the
// engine starts or stops running work on several threads.
void setMultiThreadSwitches(bool on);

// The engine's last clean-up step at shut-down, after the main system is
// gone: the property-entry pool is released, then every allocator but the
// default one is destroyed.
void finalizeEngineCore();
