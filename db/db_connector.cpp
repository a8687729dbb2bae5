#include "db/db_connector.h"

#include <string>
#include <utility>

#include "common/diagnostic_log.h"
#include "common/failure_reason.h"
#include "db/db_settings.h"
#include "db/pg_session.h"
#include "db/postgres_connector.h"
#include "db/settings_checks.h"

std::unique_ptr<CDbBase> DbConnector;

bool ConnectToDatabase(std::string& failure) {
  VTL_LOG("ConnectToDatabase called");
  failure.clear();
  if (DbConnector) {
    VTL_LOG("Closing existing DB connection");
    DbConnector.reset();
  }

  if (const char* missing = FirstMissingSetting(DbSettings, LastSettingsSource())) {
    VTL_LOG("No database configuration or missing parts");
    failure = std::string("the database settings have no ") + missing;
    return false;
  }

  auto connector = std::make_unique<CPostgresSqlConnector>();
  CPostgresSqlConnector& postgres = *connector;
  DbConnector = std::move(connector);
  bool connected = ConnectWithAttempts(
      [&postgres] {
        ConnectAttempt attempt;
        // Fresh copies of the settings for every attempt.
        attempt.connected = DbConnector->Connect(DbSettings.server, DbSettings.databaseName,
                                                 DbSettings.userName, DbSettings.password,
                                                 static_cast<int>(DbSettings.port));
        attempt.passwordMissing = postgres.PasswordWasMissing();
        attempt.failure = postgres.LastFailure();
        return attempt;
      },
      failure);
  if (!connected) {
    DbConnector.reset();
    return false;
  }

  VTL_LOG("Connected to DB");
  // A table that cannot be created is only logged: reading the period then says why. One made
  // here is said, since an empty table in a database named by mistake would pass for a period
  // without uses.
  if (postgres.MakeSureTableExists() == CPostgresSqlConnector::TableCheck::kCreated) {
    PrintFailureReason("created the table public.feature_statistic in " +
                       postgres.SessionPlace() + ": it was missing");
  }
  return true;
}

bool ConnectToDatabase() {
  std::string failure;
  return ConnectToDatabase(failure);
}
