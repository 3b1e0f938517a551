/* kept_hook.h - a process-wide hook a test swaps, given back when the scope ends (also when
 * an assertion leaves the test early): the next test finds the engine as it was. */
#ifndef TESTS_SUPPORT_KEPT_HOOK_H
#define TESTS_SUPPORT_KEPT_HOOK_H

template <typename Hook>
class KeptHook {
 public:
  KeptHook(Hook (*get)(void), void (*set)(Hook)) : saved_(get()), set_(set) {}
  ~KeptHook() { set_(saved_); }
  KeptHook(const KeptHook&) = delete;
  KeptHook& operator=(const KeptHook&) = delete;
  Hook saved() const { return saved_; }

 private:
  Hook saved_;
  void (*set_)(Hook);
};

#endif
