// How a run that someone asked for ended, whatever the procedure: what the window's final
// message reflects and what the exit code of unattended use tells a deployment tool.
#pragma once

namespace fl {

enum class Ending {
  Done,              // everything worked
  DoneWithFailures,  // the run went to its end, but parts of it did not succeed
  Refused,           // stopped before anything changed (a precondition, a question answered no)
  Fatal,             // an error ended the run part way
  Busy,              // another Fernlight is at work; nothing changed
};

}  // namespace fl
