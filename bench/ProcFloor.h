#pragma once

#include <cstddef>

namespace sorv::bench {

// The least any sampler of the process table must do: list /proc and read each process's stat (and,
// with `statm`, its statm), parsing nothing. Answers how many processes it read.
std::size_t readProcFloor(bool statm);

} // namespace sorv::bench
