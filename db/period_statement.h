// The period statements of statements.h made whole: their "@period" filled in with the period's
// conditions and the school's, and values turned into the forms a statement takes them in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/teacher_texts.h"

// The conditions of a period statement: the period from begin to end (placeholders such as
// "$1"), only from sliceFrom (up to sliceTo) when given, and the school given as school. alias:
// the name the statement gives the table, if any.
struct PeriodConditions {
  std::string period;  // for "@period"
  std::string school;  // appended when a school is given
};

PeriodConditions PeriodUses(const std::string& alias, const char* begin, const char* end,
                            const char* school, const char* sliceFrom = nullptr,
                            const char* sliceTo = nullptr);

// The period statement with its conditions filled in, the school condition only when a school
// is given, and its ending; returns the number of parameters of the statements that take $1
// begin, $2 end and $3 school.
int PeriodStatement(std::string_view statement, const PeriodConditions& conditions,
                    const std::string& school, const char* ending, std::string& sql);

// The field of the teachers' texts as a PostgreSQL array literal, every element quoted.
std::string ArrayLiteral(const std::vector<TeacherTexts>& teachers, std::size_t field);
// The texts as a PostgreSQL array literal, every element quoted.
std::string ArrayLiteral(const std::vector<std::string>& texts);
