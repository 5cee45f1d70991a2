// Floor and product timed in blocks that alternate within one run: the rounds per second of each block, the product's
// rate over the floor's per block (their median and range: a stall of the shared machine hits a block, not the run),
// and the processor time per round of this process and the ones given, on each side. One block of each goes first,
// untimed: buffers, files and caches take their first faults there, as in any longer run.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "bench_support.hpp"

namespace qor::bench::lvds {

struct BlockFigures {
  Spread floorRate, productRate, ratio;
  double floorCpuMs = 0, productCpuMs = 0;
  uint64_t failures = 0;
};

template <class Floor, class Product>
BlockFigures alternateBlocks(int blocks, int roundsPerBlock, Floor floor, Product product,
                             const std::vector<pid_t>& processes) {
  std::vector<pid_t> counted = processes;
  counted.push_back(getpid());
  std::vector<double> floorRates, productRates, ratios;
  BlockFigures figures;
  const auto timeBlock = [&](auto& round, double& cpuMs) {
    const ProcessCounters before = processCounters(counted);
    const auto start = Clock::now();
    for (int i = 0; i < roundsPerBlock; ++i) {
      if (!round()) ++figures.failures;
    }
    const double rate = roundsPerBlock / seconds(Clock::now() - start);
    cpuMs += (processCounters(counted).cpuSeconds - before.cpuSeconds) * 1e3 / (double(blocks) * roundsPerBlock);
    return rate;
  };
  double warmUp = 0;
  timeBlock(floor, warmUp);
  timeBlock(product, warmUp);
  for (int block = 0; block < blocks; ++block) {
    floorRates.push_back(timeBlock(floor, figures.floorCpuMs));
    productRates.push_back(timeBlock(product, figures.productCpuMs));
    ratios.push_back(productRates.back() / floorRates.back());
  }
  figures.floorRate = spreadOf(floorRates);
  figures.productRate = spreadOf(productRates);
  figures.ratio = spreadOf(ratios);
  return figures;
}

}  // namespace qor::bench::lvds
