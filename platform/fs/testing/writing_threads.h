// A file-step seam for tests of work moved off the calling thread: it
// records the threads that create files and otherwise does the real steps.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/fs/atomic_write.h"

namespace platform::fs::testing {

class WritingThreads : public FileSteps {
public:
    int CreateTemp(const std::string& path) const override {
        {
            std::lock_guard<std::mutex> g(m_);
            threads_.insert(std::this_thread::get_id());
        }
        return FileSteps::CreateTemp(path);
    }
    std::set<std::thread::id> Threads() const {
        std::lock_guard<std::mutex> g(m_);
        return threads_;
    }

private:
    mutable std::mutex m_;
    mutable std::set<std::thread::id> threads_;
};

}  // namespace platform::fs::testing
