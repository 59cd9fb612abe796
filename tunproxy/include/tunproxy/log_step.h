// One step of the data path (a packet, or a batch of ready packets) as the engine log sees
// it: the lines a thread writes during the step reach "app.log" together, with one write,
// when the step ends, instead of one write each.
#pragma once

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

// Writes the lines the calling thread's step has gathered so far; a step calls it before it
// sleeps, so that no line sits in memory while the thread is idle.
void log_step_flush();
