#pragma once

#include <atomic>
#include <cstdint>

// A stop flag (where one is given) looked at once every 256 calls: often
// enough that a loop of millions of steps ends soon after the flag is set,
// seldom enough to cost nothing.
class StopLook {
public:
    void watch(const std::atomic<bool>* flag) { flag_ = flag; }

    // Whether to stop now.
    bool now() { return flag_ != nullptr && (++calls_ & 255) == 0 && flag_->load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>* flag_ = nullptr;
    std::uint64_t calls_ = 0;
};
