// A local TCP port on which nothing listens, for tests of connections that must be refused.
#pragma once

// Taken from the system, then given back; 0 when none could be had.
int FreePort();

// A port taken from the system and kept, bound but never listening, while this lives: a
// connection to it is refused, and no other process (a test server started meanwhile) can
// take it. port() is 0 when none could be had.
class HeldPort {
 public:
  HeldPort();
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};
