#include "platform/Interrupts.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <initializer_list>

namespace Platform {

namespace {

volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t echo_disabled = 0;

void on_interrupt(int signal_number) {
  if (echo_disabled) {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) == 0) {
      mode.c_lflag |= ECHO;
      tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    echo_disabled = 0;
  }
  if (pending_signal == 0) pending_signal = signal_number;
}

}  // namespace

void install_interrupt_handlers() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read, poll or connect returns with EINTR.
  action.sa_flags = 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

int pending_interrupt() noexcept { return pending_signal; }

void note_echo_disabled(bool disabled) noexcept { echo_disabled = disabled ? 1 : 0; }

}  // namespace Platform
