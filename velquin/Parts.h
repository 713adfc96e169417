// Work cut into parts that threads do at once: part 0 on the calling thread, the others on
// threads of their own (on the calling thread, in turn, where no thread can be had).
#pragma once

#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace velquin {

// Calls part(i) for every i below parts and returns whether every call returned true. What a
// part throws (no memory for its buffers) is thrown again on the calling thread once every
// part has ended, where the call's failure is recorded.
template <class Part>
bool RunParts(std::uint64_t parts, const Part& part) {
  std::vector<char> done(parts, 0);
  std::vector<std::exception_ptr> thrown(parts);
  const auto run = [&](std::uint64_t i) {
    try {
      done[i] = part(i) ? 1 : 0;
    } catch (...) {
      thrown[i] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(parts);
  for (std::uint64_t i = 1; i < parts; ++i) {
    try {
      workers.emplace_back(run, i);
    } catch (const std::exception&) {
      run(i);  // no thread to be had
    }
  }
  if (parts > 0) run(0);
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& e : thrown) {
    if (e) std::rethrow_exception(e);
  }
  for (const char d : done) {
    if (!d) return false;
  }
  return true;
}

}  // namespace velquin
