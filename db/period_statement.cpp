/*
 * Builds the text of the period statements. PeriodUses writes the period and school conditions
 * over the given placeholders. PeriodStatement puts the period condition in place of "@period" and
 * appends the school condition and the ending. Both ArrayLiteral overloads quote texts through one
 * template.
 */
#include "db/period_statement.h"

PeriodConditions PeriodUses(const std::string& alias, const char* begin, const char* end,
                            const char* school, const char* sliceFrom, const char* sliceTo) {
  std::string column = alias.empty() ? "" : alias + ".";
  PeriodConditions conditions;
  // With alias "t", begin "$1" and end "$2", this gives "(t.time BETWEEN $1 AND $2)".
  conditions.period = "(" + column + "time BETWEEN " + begin + " AND " + end + ")";
  if (sliceFrom != nullptr) conditions.period += " AND " + column + "time >= " + sliceFrom;
  if (sliceTo != nullptr) conditions.period += " AND " + column + "time < " + sliceTo;
  conditions.school = " AND " + column + "school_name = " + school;
  return conditions;
}

int PeriodStatement(std::string_view statement, const PeriodConditions& conditions,
                    const std::string& school, const char* ending, std::string& sql) {
  sql = statement;
  constexpr std::string_view token = "@period";
  // Only the first "@period" is replaced; a statement without one gets no period condition.
  std::size_t at = sql.find(token);
  if (at != std::string::npos) sql.replace(at, token.size(), conditions.period);
  if (!school.empty()) sql += conditions.school;
  sql += ending;
  // The count is 2 for $1 and $2, or 3 when the school condition adds $3.
  return school.empty() ? 2 : 3;
}

namespace {

template <typename Texts, typename TextOf>
std::string QuotedArrayLiteral(const Texts& texts, TextOf textOf) {
  std::string literal = "{";
  for (const auto& element : texts) {
    // The literal is longer than "{" only after an element, so a comma precedes every element but
    // the first.
    if (literal.size() > 1) literal += ',';
    literal += '"';
    for (char c : textOf(element)) {
      // The text a"b becomes "a\"b" inside the literal.
      if (c == '"' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += '"';
  }
  literal += '}';
  return literal;
}

}  // namespace

std::string ArrayLiteral(const std::vector<TeacherTexts>& teachers, std::size_t field) {
  return QuotedArrayLiteral(teachers, [field](const TeacherTexts& teacher) {
    return teacher[field];
  });
}

std::string ArrayLiteral(const std::vector<std::string>& texts) {
  return QuotedArrayLiteral(texts, [](const std::string& text) -> std::string_view {
    return text;
  });
}
