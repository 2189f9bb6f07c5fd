#pragma once

#include <chrono>
#include <string>
#include <vector>

// Tests whose failure could leave processes multiplying run in a PID namespace of their own, as its
// first process: everything they start, and whatever that starts, ends with them.
namespace PidNamespace {

struct Run {
    // False when no namespace could be made here; `output` says why.
    bool started { false };
    bool passed { false };
    std::string output;
};

// True in the namespace's first process, where the test does its work.
bool isInside();

// Runs the current test again, alone, inside a new namespace, and waits at most `limit` for it;
// past that the namespace is killed whole.
Run runCurrentTestInside(std::chrono::seconds limit);

// Waits up to `limit` until no process but this one is left in the namespace, reaping those that end.
// The names of those still running then, which are killed; empty when none was left.
std::vector<std::string> endOthers(std::chrono::seconds limit);

}
