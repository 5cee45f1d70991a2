// The sanitizer options of every fuzz target, wherever it runs: under CTest, started by hand, or as a child of
// libFuzzer's -fork. Options given in ASAN_OPTIONS and UBSAN_OPTIONS when the target runs come after these and win.
// Visible: g++'s sanitizer runtimes are shared libraries and find these functions only among the program's exported
// names.

// The core library installs its own SIGABRT handler when it loads (it closes the ports), and libFuzzer keeps a handler
// it finds in place: an aborting input would end the target with a bare "Aborted", no report and no crashing input
// kept. So AddressSanitizer handles SIGABRT itself and does not let the program replace its handlers: an abort is
// reported with its stack, and the input is kept like that of any other crash.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "handle_abort=1:allow_user_segv_handler=0";
}

// g++'s UndefinedBehaviorSanitizer is a runtime apart from AddressSanitizer's: its reports end the process by exit,
// which passes no death callback, so the input would be lost. Ending them by abort hands them to the handler above.
extern "C" __attribute__((visibility("default"))) const char* __ubsan_default_options() { return "abort_on_error=1"; }
