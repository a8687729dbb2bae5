// What ties the server's period totals to the period's counter: the driver's visitor, which the
// tests call as the driver does.
#pragma once

#include <cstddef>

#include "counting/usage_tallies.h"
#include "db/db_base.h"

// Hands everything QueryPeriodTotals gives to counter.
PeriodTotalsVisitor PeriodTotalsVisitorOf(PeriodUsageCounter& counter);
