// What the exit probe and its tests share: its arguments, its scenarios and the mark through which it says its port
// is set up.
//
//   qor_exit_probe <feature> <return|exit> <scenario> <host type> <interface> <device number> [<IPv4 address>]
//
// qor_exit_probe_loader takes the same; it loads the libraries at run time, as a language binding does.
#pragma once

// The probe's work (exit_probe.cpp), in a module of its own: 0 or the number of the step that failed.
extern "C" __attribute__((visibility("default"))) int qor_exit_probe_run(int argc, char** argv);

namespace qor::test {

// Exit statuses of the probe's program besides the step numbers.
inline constexpr int kProbeArguments = 2;
inline constexpr int kProbeNotLoaded = 20;

// Open and set up, leave: a port whose open closed and opened it again (a controller reopened under its model).
inline constexpr char kOpenOnly[] = "open-only";
// Open and set up, close, open and set up again, leave.
inline constexpr char kCloseFirst[] = "close-first";
// Open and set up, write kProbeReady, wait until a SIGTERM closed the port, open and set up again, leave.
inline constexpr char kSignalFirst[] = "signal-first";
// Open and set up, write kProbeReady, wait until the stopping daemon's SIGTERM closed the port, leave. The feature
// "waiting-call" (a call under way on a thread of its own) is for this scenario: the call must have ended by then,
// with 0x100000A (the daemon let go of the port) or 0x200000A (the signal's close came first).
inline constexpr char kDaemonStops[] = "daemon-stops";

inline constexpr char kProbeReady[] = "/tmp/exit_probe.ready";

}  // namespace qor::test
