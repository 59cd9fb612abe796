// One step of the data path (a packet, or a batch of ready packets) as the engine log sees
// it: the lines a thread writes during the step are handed on together when the step ends,
// instead of one write each. Handed-on lines of every thread wait to be written in large
// blocks, and reach "app.log" at most LOG_WAIT_MS later; a line written outside any step
// writes those before it.
#pragma once

// The longest a handed-on line waits in memory, in milliseconds.
constexpr unsigned LOG_WAIT_MS = 20;

// Opens a step on the calling thread for its lifetime. A step opened inside another one
// belongs to the outer step; the outermost one writes the gathered lines when it ends, also
// when it ends by an exception. Lines written on a thread with no open step go out at once.
class LogStep {
 public:
  LogStep();
  ~LogStep();
  LogStep(const LogStep&) = delete;
  LogStep& operator=(const LogStep&) = delete;
};

// A step whose start and end come in separate calls (a batch that another library announces):
// the same as a LogStep from log_step_begin to the matching log_step_end, on one thread.
void log_step_begin();
void log_step_end();

// Hands on the lines the calling thread's step has gathered so far; a step calls it before it
// sleeps, so that no line waits on a thread that is idle.
void log_step_flush();

// Writes every handed-on line that still waits, before the call returns.
void log_file_write_waiting();
