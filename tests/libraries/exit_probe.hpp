// What the exit probe (exit_probe.cpp) and its tests share: its scenarios and the mark through which it says its
// port is set up.
#pragma once

namespace qor::test {

// Open and set up, leave: a port whose open closed and opened it again (a controller reopened under its model).
inline constexpr char kOpenOnly[] = "open-only";
// Open and set up, close, open and set up again, leave.
inline constexpr char kCloseFirst[] = "close-first";
// Open and set up, write kProbeReady, wait until a SIGTERM closed the port, open and set up again, leave.
inline constexpr char kSignalFirst[] = "signal-first";

inline constexpr char kProbeReady[] = "/tmp/exit_probe.ready";

} // namespace qor::test
