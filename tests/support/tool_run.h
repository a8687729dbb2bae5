// Runs a built executable the way an administrator would, and collects what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ToolRun {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Where a program's standard output or error goes: into ToolRun through a pipe (the default),
// into a file (such as /dev/full), or nowhere: the program starts with the descriptor closed.
struct StreamTarget {
  std::string file;     // not empty: the stream is this file, opened for writing
  bool closed = false;  // the descriptor is closed when the program starts
};

struct ProgramStreams {
  StreamTarget out;
  StreamTarget err;
};

// Runs program with args in the current environment plus the given variables (name, value),
// with standard input from stdinText and its output and error as streams says; waits at most
// timeoutSeconds.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& extraEnvironment = {},
                   const std::string& stdinText = "", int timeoutSeconds = 240,
                   const ProgramStreams& streams = {});

// The runuser program, with which a test as root runs the tool as another user (permissions do
// not hold root back); empty when the system has none.
std::string RunuserPath();

// Copies the built VtlDataQuery into folder (so that its vtlDB.ini and Report folder live
// there) and returns the copy's path.
std::string InstallToolInto(const std::string& folder);

// Writes folder/vtlDB.ini with the given settings.
bool WriteIniFile(const std::string& folder, const std::string& server, int port,
                  const std::string& user, const std::string& password,
                  const std::string& database);
