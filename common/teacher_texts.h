// A teacher as the rows name one: the raw login, machine and school texts (a null value as the
// empty text), always in this order, whoever reads or ships them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

using TeacherTexts = std::array<std::string_view, 3>;

inline constexpr std::size_t kLoginText = 0;
inline constexpr std::size_t kMachineText = 1;
inline constexpr std::size_t kSchoolText = 2;
