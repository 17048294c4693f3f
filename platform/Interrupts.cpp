// SPDX-License-Identifier: Apache-2.0
#include "platform/Interrupts.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/QuietInput.h"

namespace Platform {

namespace {

volatile sig_atomic_t pending_signal = 0;
// Read end and write end of the pipe the handler marks; -1 until installed,
// and poll skips a negative descriptor.
int interrupt_pipe[2] = {-1, -1};

void on_interrupt(int signal_number) {
  const int saved_errno = errno;
  give_terminal_back_on_interrupt();
  if (pending_signal == 0) pending_signal = signal_number;
  // Non-blocking: a full pipe is marked already.
  if (interrupt_pipe[1] >= 0) (void)!write(interrupt_pipe[1], "", 1);
  errno = saved_errno;
}

}  // namespace

void install_interrupt_handlers() {
  if (interrupt_pipe[0] < 0 && pipe2(interrupt_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    interrupt_pipe[0] = interrupt_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read, poll or connect returns with EINTR.
  action.sa_flags = 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal_number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int pending_interrupt() noexcept { return pending_signal; }

int interrupt_descriptor() noexcept { return interrupt_pipe[0]; }

}  // namespace Platform
