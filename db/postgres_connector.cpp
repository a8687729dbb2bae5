// TEMPORARY STUB - being replaced by the real connector.
#include "db/db_connector.h"
std::unique_ptr<CDbBase> DbConnector;
bool ConnectToDatabase() { return false; }
