// Built-in suppressions for the thread sanitizer, linked into the registry's test programs (a
// plain function that no other build calls).
//
// GCC 12's sanitizer does not intercept pthread_mutex_clocklock, which std::timed_mutex uses for
// a wait with a deadline (NamedInterProcessLock::enter with a timeout): it misses the lock and
// reports the later unlock as one of an unlocked mutex.
//
// Exported despite the hidden default, so that the sanitizer's runtime finds it.
extern "C" __attribute__ ((visibility ("default"))) const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "mutex:platform::NamedInterProcessLock::exit\n";
}
