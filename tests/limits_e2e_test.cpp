// The built tool at the limits of its input: names of 10,000 bytes, names of any bytes but
// zero, and 100,000 teachers in one period. No crash, no key cut short, every report exact.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "db/postgres_connector.h"
#include "tests/support/report_bytes.h"
#include "tests/support/report_files.h"
#include "tests/support/tool_with_database.h"

namespace {

const std::string kDates = "2020-03-02 to 2020-03-06";

// The file of a report of the period for all schools.
std::string FileOf(Report report) { return PeriodReportFile(report, kDates); }

// A report line as it is stored: a line feed inside it becomes CR LF, and CR LF ends it.
std::string Stored(const std::string& line) {
  std::string stored;
  for (char c : line) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored + "\r\n";
}

std::string StoredLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += Stored(line);
  return text;
}

// A text of length bytes, each position telling its place, ending in last.
std::string LongName(char first, std::size_t length, char last) {
  std::string name(1, first);
  while (name.size() < length - 1) name += static_cast<char>('a' + name.size() % 26);
  return name + last;
}

using LimitsTest = ToolWithDatabase;

TEST_F(LimitsTest, NamesOf10000BytesAreWrittenWholeAndTellTeachersApart) {
  // Two teachers whose login names differ only in their last byte.
  const std::string login1 = LongName('L', 10000, '1');
  const std::string login2 = LongName('L', 10000, '2');
  const std::string machine = LongName('M', 10000, 'm');
  const std::string school = LongName('S', 10000, 's');
  const std::string feature = LongName('F', 10000, 'f');
  Insert({
      {login1.c_str(), machine.c_str(), school.c_str(), feature.c_str(), "2020-03-02 09:00:00"},
      {login1.c_str(), machine.c_str(), school.c_str(), feature.c_str(), "2020-03-03 09:00:00"},
      {login2.c_str(), machine.c_str(), school.c_str(), feature.c_str(), "2020-03-04 09:00:00"},
  });
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  EXPECT_EQ(ReadReport(FileOf(Report::kTeachers)),
            StoredLines({"Teacher", login1 + "/" + machine + "/" + school,
                         login2 + "/" + machine + "/" + school, "", "", "", "Total Number: 2"}));
  EXPECT_EQ(ReadReport(FileOf(Report::kFeatures)), StoredLines({"Feature,Total", feature + ",3"}));
  EXPECT_EQ(ReadReport(FileOf(Report::kTopTeachers)),
            StoredLines({"Teacher, School Name," + feature + ",Total",
                         login1 + "/" + machine + "," + school + ",2,2",
                         login2 + "/" + machine + "," + school + ",1,1"}));
  EXPECT_EQ(ReadReport(FileOf(Report::kTopSchools)),
            StoredLines({"school,features used", school + ",3"}));
  EXPECT_EQ(ReadReport(FileOf(Report::kBottomSchools)),
            StoredLines({"school,time feature used", school + ",3"}));
}

// The file names hold a beginning of the school's name and a digest of the whole; the reports
// hold the name whole.
TEST_F(LimitsTest, ASchoolOf10000BytesGetsFileNamesCutToFit) {
  const std::string school = LongName('S', 10000, 's');
  Insert({{"ann", "PC1", school.c_str(), "Chat", "2020-03-02 09:00:00"}});
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06", "-s", school});
  EXPECT_EQ(run.exitStatus, 0) << run.err.substr(0, 300);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::vector<std::string> files = ReportFiles();
  EXPECT_EQ(files.size(), 6u);
  for (const std::string& name : files) {
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_NE(name.find(", " + school.substr(0, 100)), std::string::npos) << name;
  }
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kTopSchools, kDates, school)),
            StoredLines({"school,features used", school + ",1"}));
}

// The names hold every byte from 0x01 to 0xFF, invalid UTF-8 included; a UTF8 database
// refuses such texts, so the rows live in a SQL_ASCII one, which keeps bytes as they are.
class BinaryNamesTest : public ToolWithDatabase {
 protected:
  void SetUp() override {
    ToolWithDatabase::SetUp();
    UseBytesDatabase();
  }
};

TEST_F(BinaryNamesTest, EveryByteButZeroIsKeptInKeysNamesAndFileNames) {
  std::string allBytes;  // 0x01 .. 0xFF
  for (int byte = 1; byte <= 0xFF; ++byte) allBytes += static_cast<char>(byte);
  std::string reversed(allBytes.rbegin(), allBytes.rend());
  // Two logins that differ only in a last byte below and above 0x80.
  const std::string login1 = allBytes + "\x7F";
  const std::string login2 = allBytes + "\x80";
  const std::string machine = reversed;
  // Invalid UTF-8 only, and neither '/' nor a zero byte: it can be part of a file name.
  const std::string school = "\xC3\x28\xA0\xA1 Sch\xF0\x28\x8C\xBC\xFF\xFE\x80ool";
  const std::string feature = "F\xFE\xFF\x80\"q\"";
  InsertBytes({
      {login1.c_str(), machine.c_str(), school.c_str(), feature.c_str(), "2020-03-02 09:00:00"},
      {login1.c_str(), machine.c_str(), school.c_str(), feature.c_str(), "2020-03-02 10:00:00"},
      {login2.c_str(), machine.c_str(), school.c_str(), feature.c_str(), "2020-03-03 09:00:00"},
      {"bob", "PC2", "North", "Chat", "2020-03-03 09:00:00"},
  });

  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06", "-s", school});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  // Keys in the order of their bytes as unsigned values: 0x7F before 0x80.
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kTeachers, kDates, school)),
            StoredLines({"Teacher", login1 + "/" + machine + "/" + school,
                         login2 + "/" + machine + "/" + school, "", "", "", "Total Number: 2"}));
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kFeatures, kDates, school)),
            StoredLines({"Feature,Total", feature + ",3"}));
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kTopTeachers, kDates, school)),
            StoredLines({"Teacher, School Name," + feature + ",Total",
                         login1 + "/" + machine + "," + school + ",2,2",
                         login2 + "/" + machine + "," + school + ",1,1"}));
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kTopSchools, kDates, school)),
            StoredLines({"school,features used", school + ",3"}));
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kBottomSchools, kDates, school)),
            StoredLines({"school,time feature used", school + ",3"}));
  EXPECT_EQ(ReportFiles().size(), 6u);
  EXPECT_EQ(ReportFiles()[3], "Summary of Vantrel use(from 2020-03-02 to 2020-03-06, " + school +
                                  ").html");
}

// The tool's texts are UTF-8 whatever the database's encoding: the server converts the rows and
// the school given with -s (before, the session took the database's encoding, LATIN1 here, so
// the reports held LATIN1 bytes and a school given in UTF-8 matched no row).
TEST_F(LimitsTest, ADatabaseInLatin1IsReadAndQueriedInUtf8) {
  ScratchDatabase latin1(server, database->name() + "_latin1",
                         "ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'");
  ExecOrFail(latin1.admin(), "SET client_encoding TO 'UTF8'");
  ExecOrFail(latin1.admin(), kCreateFeatureStatisticSql);
  const std::string school = "\u00C9cole Saint-J\u00E9r\u00F4me";
  InsertRows(latin1.admin(),
             {{"h\u00E9l\u00E8ne", "PC1", school.c_str(), "G\u00E9om\u00E9trie", "2020-03-02 09:00:00"},
              {"bob", "PC2", "North", "Chat", "2020-03-03 09:00:00"}});
  ASSERT_TRUE(WriteIniFile(folder.path(), server.host, server.port, server.user, server.password,
                           latin1.name()));
  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06", "-s", school});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kTeachers, kDates, school)),
            StoredLines({"Teacher", "h\u00E9l\u00E8ne/PC1/" + school, "", "", "", "Total Number: 1"}));
  EXPECT_EQ(ReadReport(PeriodReportFile(Report::kFeatures, kDates, school)),
            StoredLines({"Feature,Total", "G\u00E9om\u00E9trie,1"}));
}

TEST_F(LimitsTest, HundredThousandTeachersInOnePeriodAreCountedExactly) {
  constexpr int kTeachers = 100000;
  PGconn* admin = database->admin();
  ExecOrFail(admin, kCreateFeatureStatisticSql);
  // Teacher i at school i % 337 with feature i % 7, once; teachers 1 to 60 besides use Extra
  // 100 + i times, so that the top 50 are teachers 60 down to 11.
  ExecOrFail(admin,
             "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
             "teacher_machine_name, time) SELECT 'F' || (i % 7), 'School ' || (i % 337), "
             "'t' || i, 'PC' || i, timestamp '2020-03-02' + i * interval '1 second' FROM "
             "generate_series(1, " + std::to_string(kTeachers) + ") AS i");
  ExecOrFail(admin,
             "INSERT INTO feature_statistic (feature_name, school_name, teacher_login_name, "
             "teacher_machine_name, time) SELECT 'Extra', 'School ' || (i % 337), 't' || i, "
             "'PC' || i, timestamp '2020-03-05' FROM generate_series(1, 60) AS i, "
             "generate_series(1, 160) AS n WHERE n <= 100 + i");
  // Outside the period, whose end is the end of 2020-03-06.
  ExecOrFail(admin, "INSERT INTO feature_statistic VALUES ('F1', 'School 1', 'late', 'PC', "
                    "'2020-03-07 00:00:00')");

  ToolRun run = Run({"-b", "2020-03-02", "-e", "2020-03-06"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // Every teacher once, whole, in byte order.
  std::vector<std::string> expectedKeys;
  for (int i = 1; i <= kTeachers; ++i) {
    expectedKeys.push_back("t" + std::to_string(i) + "/PC" + std::to_string(i) + "/School " +
                           std::to_string(i % 337));
  }
  std::sort(expectedKeys.begin(), expectedKeys.end());
  std::vector<std::string> teacherLines = LinesOf(ReadReport(FileOf(Report::kTeachers)));
  ASSERT_EQ(teacherLines.size(), kTeachers + 5u);
  EXPECT_EQ(teacherLines.front(), "Teacher");
  EXPECT_TRUE(std::equal(expectedKeys.begin(), expectedKeys.end(), teacherLines.begin() + 1));
  EXPECT_EQ(std::vector<std::string>(teacherLines.end() - 4, teacherLines.end()),
            (std::vector<std::string>{"", "", "", "Total Number: 100000"}));

  // Rankings: each total is the server's own count, most used first (ties in any order).
  auto countsFromServer = [&](const std::string& column) {
    std::map<std::string, std::string> counts;
    PGresult* result = PQexec(admin, ("SELECT " + column + ", count(*) FROM feature_statistic "
                                      "WHERE time <= '2020-03-06' GROUP BY 1").c_str());
    for (int row = 0; row < PQntuples(result); ++row) {
      counts[PQgetvalue(result, row, 0)] = PQgetvalue(result, row, 1);
    }
    PQclear(result);
    return counts;
  };
  auto expectRanking = [&](const std::string& file, const std::string& header,
                           const std::map<std::string, std::string>& counts, std::size_t rows,
                           bool largerFirst) {
    std::vector<std::string> lines = LinesOf(ReadReport(file));
    ASSERT_EQ(lines.size(), rows + 1) << file;
    EXPECT_EQ(lines[0], header);
    long previous = largerFirst ? 1L << 40 : 0;
    std::set<std::string> names;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::size_t comma = lines[i].rfind(',');
      std::string name = lines[i].substr(0, comma);
      auto found = counts.find(name);
      ASSERT_NE(found, counts.end()) << file << ": " << lines[i];
      EXPECT_EQ(lines[i].substr(comma + 1), found->second) << file << ": " << name;
      long count = std::stol(found->second);
      EXPECT_TRUE(largerFirst ? count <= previous : count >= previous) << file << ": " << name;
      previous = count;
      names.insert(name);
    }
    EXPECT_EQ(names.size(), rows) << file << ": a name twice";
  };
  std::map<std::string, std::string> features = countsFromServer("feature_name");
  ASSERT_EQ(features.size(), 8u);
  expectRanking(FileOf(Report::kFeatures), "Feature,Total", features, 8, true);
  std::map<std::string, std::string> schools = countsFromServer("school_name");
  ASSERT_EQ(schools.size(), 337u);
  expectRanking(FileOf(Report::kTopSchools), "school,features used", schools, 51, true);
  expectRanking(FileOf(Report::kBottomSchools), "school,time feature used", schools, 51, false);

  // Top teachers: Extra and F0..F6 as columns; teacher i has 100 + i Extra uses and one more.
  std::vector<std::string> top = LinesOf(ReadReport(FileOf(Report::kTopTeachers)));
  ASSERT_EQ(top.size(), 51u);
  EXPECT_EQ(top[0], "Teacher, School Name,Extra,F0,F1,F2,F3,F4,F5,F6,Total");
  for (int row = 1; row <= 50; ++row) {
    int i = 61 - row;
    std::string counts;
    for (int feature = 0; feature < 7; ++feature) counts += i % 7 == feature ? ",1" : ",0";
    EXPECT_EQ(top[row], "t" + std::to_string(i) + "/PC" + std::to_string(i) + ",School " +
                            std::to_string(i % 337) + "," + std::to_string(100 + i) + counts +
                            "," + std::to_string(101 + i));
  }
}

}  // namespace
