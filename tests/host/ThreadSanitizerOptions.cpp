// ThreadSanitizer reads these in a thread-sanitizer build of the host tests.
//
// The plug-in's VST3 wrapper takes a MessageManagerLock while it creates the processor. Taken on the
// message thread (where a host, and these tests, create plug-ins), the framework's lock returns without
// marking itself acquired, so its destructor never leaves its entry mutex and destroys it locked. The
// report is suppressed by that frame alone, and the deadlock detector, which then trips over the
// destroyed mutex's reused address, is off for this executable only.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options()
{
    return "detect_deadlocks=0";
}

extern "C" const char* __tsan_default_suppressions()
{
    return "mutex:juce::MessageManager::Lock::~Lock\n";
}
#endif
