#pragma once

// A suite that must see its program end (an exit status, the general error box's way
// out) runs itself again as a child process. Its function that recognises such a run on
// the command line is handed to the shared entry (offscreenmain.cpp) by a ChildRun at
// namespace scope in the suite; the entry calls it once the application object and the
// dialog hooks are ready, before any test runs.

namespace talvex::testing {

// Returns the status the child ends with, or -1 when the command line asks for no child
// run (the normal test run).
using ChildRunFunction = int (*)(int argc, char **argv);

class ChildRun
{
public:
    explicit ChildRun(ChildRunFunction run);
};

} // namespace talvex::testing
