/*
 * Runs mount commands as child processes and sorts each result into mounted, unavailable on this
 * machine, or failed. Mount and RunTool both go through Run, which checks for root, finds the
 * program and judges the exit status and the printed text. Mount alone records its target on
 * success, and the destructor unmounts the recorded targets in reverse, so a mount stacked on
 * another goes first.
 */
#include "tests/realfs/mounts.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "tests/support/run_program.h"

namespace realfs {
namespace {

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char above 127 may be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// What mount, losetup and FUSE print when the machine, not the test, is at fault.
bool SaysUnavailable(const std::string& message) {
  const std::string text = Lower(message);
  // The signs must be in lower case, as they are compared with lowered text.
  for (const char* sign : {"permission denied", "operation not permitted", "only root", "unknown filesystem type",
                           "not supported", "/dev/fuse", "failed to setup loop device", "no such device"}) {
    if (text.find(sign) != std::string::npos) return true;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
  // With PATH unset the list starts with a colon; the empty entry this gives is skipped below.
  folders += ":/usr/local/sbin:/usr/sbin:/sbin:/usr/bin:/bin";
  std::istringstream in(folders);
  for (std::string folder; std::getline(in, folder, ':');) {
    if (folder.empty()) continue;
    std::string path = folder + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

Mounts::~Mounts() {
  for (auto target = targets_.rbegin(); target != targets_.rend(); ++target) {
    testing_support::ProgramResult r = testing_support::RunProgram({FindProgram("umount"), *target}, scratchDir_);
    if (r.status == 0) continue;
    // Something still holds it: detach it now so that the folder can go.
    std::cerr << "umount " << *target << " failed (" << r.err << "); detaching it lazily\n";
    testing_support::RunProgram({FindProgram("umount"), "-l", *target}, scratchDir_);
  }
}

MountOutcome Mounts::Mount(std::vector<std::string> command, const std::string& target) {
  MountOutcome outcome = Run(std::move(command));
  if (outcome.kind == MountOutcome::kMounted) targets_.push_back(target);
  return outcome;
}

// Records no target, so a remount does not lead to a second umount of the same folder.
MountOutcome Mounts::RunTool(std::vector<std::string> command) { return Run(std::move(command)); }

MountOutcome Mounts::Run(std::vector<std::string> command) {
  if (::geteuid() != 0) return {MountOutcome::kUnavailable, "mounting needs root: " + Joined(command)};
  const std::string program = FindProgram(command[0]);
  if (program.empty())
    return {MountOutcome::kUnavailable, command[0] + " is not installed (bash scripts/install-deps.sh installs it)"};
  // Taken before command[0] becomes a full path, so the reason shows the command as the caller
  // wrote it.
  const std::string line = Joined(command);
  command[0] = program;
  testing_support::ProgramResult r = testing_support::RunProgram(command, scratchDir_);
  if (r.status == 0) return {MountOutcome::kMounted, ""};
  std::string reason = line + " exited with " + std::to_string(r.status) + ": " + r.err + r.out;
  return {SaysUnavailable(r.err + r.out) ? MountOutcome::kUnavailable : MountOutcome::kFailed, reason};
}

}  // namespace realfs
