// The process-wide database connector and how the run obtains it.
#pragma once

#include <memory>
#include <string>

#include "db/db_base.h"

// The one connector of the run; empty until ConnectToDatabase fills it. The driver resets it
// at the end of the run, which closes the connection.
extern std::unique_ptr<CDbBase> DbConnector;

// Creates a PostgreSQL connector from DbSettings, connects it with up to three attempts and a
// pause after each failed one, and makes sure the table exists; standard error says so when the
// table had to be created. False (and no connector) when a setting is missing or every attempt
// failed, with the reason in failure (emptied first).
bool ConnectToDatabase(std::string& failure);

// As above, for a caller that does not tell the reason.
bool ConnectToDatabase();
