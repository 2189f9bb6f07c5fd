#pragma once

#include "PawletKit/FileDescriptor.hpp"

#include <string_view>

// The mark of a forwarded status line that its command keeps however it runs the tool again: an open
// descriptor that env -i, env -u, shells, scripts, background jobs, setsid and nohup all pass on, so a
// tool that left our process tree holds it too. Only a program that closes what it was given drops it
// (sudo); the process tree then still tells.
namespace AgentTool::ForwardedDescriptor {

// The name of an empty in-memory file; its link in /proc/<pid>/fd reads "/memfd:<name> (deleted)".
constexpr std::string_view name = "pupnik-agent-forwarded-status-line";
// The mark's lowest number: above the single digits a shell's redirections name, so that a script's
// "exec 3>file" does not drop it.
constexpr int lowestNumber = 10;
// How many of its open descriptors a process looks through. The list comes in ascending order and the
// mark is placed at the lowest free number from lowestNumber on, so it comes early.
constexpr int maxLooked = 256;

// A new mark, closed on exec: only the command's start hands it on. Invalid when none could be made.
PawletKit::FileDescriptor create();

// Whether this process holds a mark among its first maxLooked descriptors.
bool isHeld();

}
