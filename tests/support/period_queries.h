// The period's rows and counts as the tests compare them with QueryData's records, gathered
// through the two ways the tool reads a period: QueryPeriodTotals and StreamPeriodRowsInSlices.
#pragma once

#include <string>

#include "common/usage_record.h"
#include "db/db_base.h"
#include "db/postgres_connector.h"

// The uses of every combination of machine, login, school and feature of the period as the
// server counts them (QueryPeriodTotals forced to ship the combinations): records (emptied
// first) get one record each, with uses set and an empty time, and stay empty after a failure.
// The connector counts by its statistics again afterwards.
bool QueryUsageCounts(CPostgresSqlConnector& connector, const std::string& begin,
                      const std::string& end, const std::string& school,
                      UsageRecordList& records, QueryVolume& volume);

// Hands every row of the period to visit as it arrives: the weekly way of reading, without
// weeks.
bool StreamPeriodRows(CDbBase& connector, const std::string& begin, const std::string& end,
                      const std::string& school, const PeriodRowVisitor& visit,
                      QueryVolume& volume);
