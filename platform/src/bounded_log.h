// What the simulated machine was asked, kept to its newest entries: a program that rescans for
// hours must not grow without bound because the machine remembers every request.
#pragma once

#include <zmplatform/simulation.h>

#include <deque>
#include <utility>
#include <vector>

namespace zmsim {

template <typename T>
class BoundedLog {
public:
    void push(T entry)
    {
        if (entries_.size() >= keptLogEntries)
            entries_.pop_front();
        entries_.push_back(std::move(entry));
    }
    void clear() { entries_.clear(); }
    /// Oldest first.
    std::vector<T> items() const { return {entries_.begin(), entries_.end()}; }

private:
    std::deque<T> entries_;
};

}  // namespace zmsim
