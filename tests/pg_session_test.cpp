// The attempts to connect: which failures waiting may mend, and what the attempts then cost.
// libpq's texts below are its own, as version 15 words them.
#include "db/pg_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/text_checks.h"

namespace {

const char* const kRefused =
    "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the server "
    "running on that host and accepting TCP/IP connections?";
const char* const kOtherHostsName =
    "connection to server at \"localhost\" (127.0.0.1), port 5432 failed: server certificate for "
    "\"127.0.0.1\" (and 1 other name) does not match host name \"localhost\"";
const char* const kNotVerified =
    "connection to server at \"127.0.0.1\", port 5432 failed: SSL error: certificate verify failed";

TEST(ConnectAttemptsTest, FailuresThatWaitingCannotMendAreToldApart) {
  const struct {
    std::string reason;
    bool lasting;
  } cases[] = {
      // The server may come back, start up, or have room again.
      {kRefused, false},
      {"connection to server at \"db\" (10.0.0.5), port 5432 failed: timeout expired", false},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  the database system is "
       "starting up",
       false},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  sorry, too many clients "
       "already",
       false},
      {"connection to server at \"127.0.0.1\", port 5432 failed: SSL error: unexpected eof while "
       "reading",
       false},
      {"could not translate host name \"db.school.example\" to address: Temporary failure in "
       "name resolution",
       false},
      // The server's refusals: a login it turns down, a role or database it does not have.
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication "
       "failed for user \"reporter\"",
       true},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  no pg_hba.conf entry for "
       "host \"10.0.0.7\", user \"reporter\", database \"vantrel\", no encryption",
       true},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  database \"typo\" does "
       "not exist",
       true},
      // A server certificate that does not verify: another host's, an authority not trusted or
      // an expired certificate (OpenSSL's verdict), or nothing to verify it with.
      {kOtherHostsName, true},
      {"connection to server at \"db\" (10.0.0.5), port 5432 failed: server certificate for "
       "\"other.example\" does not match host name \"db\"",
       true},
      {kNotVerified, true},
      {"connection to server at \"127.0.0.1\", port 5432 failed: could not get server's host "
       "name from server certificate",
       true},
      {"connection to server at \"127.0.0.1\", port 5432 failed: root certificate file "
       "\"/home/reporter/.postgresql/root.crt\" does not exist\nEither provide the file or change "
       "sslmode to disable server certificate verification.",
       true},
      {"connection to server at \"127.0.0.1\", port 5432 failed: could not read root certificate "
       "file \"server.env\": no certificate or crl found",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLastingFailure(c.reason), c.lasting) << c.reason;
}

// Attempts that each fail with reason: how many were made, the pauses, and standard error.
struct Attempts {
  int made = 0;
  std::vector<unsigned> pauses;
  std::string err;
  std::string failure;
};

Attempts FailEveryAttemptWith(const std::string& reason) {
  Attempts attempts;
  platform::SetPauseHandler([&](unsigned milliseconds) { attempts.pauses.push_back(milliseconds); });
  testing::internal::CaptureStderr();
  bool connected = ConnectWithAttempts(
      [&] {
        ++attempts.made;
        ConnectAttempt attempt;
        attempt.failure = reason;
        return attempt;
      },
      attempts.failure);
  attempts.err = testing::internal::GetCapturedStderr();
  platform::SetPauseHandler({});
  EXPECT_FALSE(connected);
  return attempts;
}

TEST(ConnectAttemptsTest, ACertificateThatDoesNotVerifyEndsTheAttemptsAtOnce) {
  for (const char* reason : {kOtherHostsName, kNotVerified}) {
    Attempts attempts = FailEveryAttemptWith(reason);
    EXPECT_EQ(attempts.made, 1) << reason;
    EXPECT_TRUE(attempts.pauses.empty()) << reason;
    EXPECT_EQ(attempts.err, "VtlDataQuery: connection attempt 1 of 3 failed: " +
                                std::string(reason) +
                                "; waiting cannot help, so no further attempt is made\n");
    EXPECT_EQ(attempts.failure, reason);
  }
}

// Every failed attempt that waiting may mend is followed by the pause, the last one included.
TEST(ConnectAttemptsTest, AServerThatIsNotThereGetsThreeAttemptsEachFollowedByTheirPause) {
  Attempts attempts = FailEveryAttemptWith(kRefused);
  EXPECT_EQ(attempts.made, 3);
  EXPECT_EQ(attempts.pauses, (std::vector<unsigned> {20000, 20000, 20000}));
  EXPECT_EQ(CountOf(attempts.err, "; next attempt in 20 s\n"), 2) << attempts.err;
  EXPECT_EQ(CountOf(attempts.err, "VtlDataQuery: connection attempt 3 of 3 failed: " +
                                      std::string(kRefused) + "; waiting 20 s before giving up\n"),
            1)
      << attempts.err;
  EXPECT_EQ(attempts.failure, kRefused);
}

}  // namespace
