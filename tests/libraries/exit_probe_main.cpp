// The exit probe's program: a program that ends with a port open, as a program does that leaves from an error path.
// It runs the probe's work (exit_probe.cpp), with the libraries linked or, built with QOR_EXIT_PROBE_MODULE, loaded at
// run time, and then returns from main or calls exit() without closing: the libraries' unload closes the port.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "exit_probe.hpp"
#include "qor_shared/card_library.hpp"

namespace {

int runProbe(int argc, char** argv) {
#ifdef QOR_EXIT_PROBE_MODULE
  void* module = dlopen(QOR_EXIT_PROBE_MODULE, RTLD_NOW);
  auto* run = module != nullptr ? reinterpret_cast<decltype(&qor_exit_probe_run)>(dlsym(module, "qor_exit_probe_run"))
                                : nullptr;
  if (run == nullptr) {
    std::fprintf(stderr, "exit probe: %s\n", dlerror());
    return qor::test::kProbeNotLoaded;
  }
  return run(argc, argv);
#else
  return qor_exit_probe_run(argc, argv);
#endif
}

}  // namespace

// The card library over the emulated driver is found through this program's search path, which only the program's own
// loads take; the core's load by name then gets the same copy. Loaded at run time, as the core loads it.
void loadCardLibrary(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "pcie-dma") dlopen(qor::kPxi95xxLibraryName, RTLD_NOW);
}

int main(int argc, char** argv) {
  loadCardLibrary(argc, argv);
  const int status = runProbe(argc, argv);
  if (argc > 2 && std::string_view(argv[2]) == "exit") std::exit(status);
  return status;
}
