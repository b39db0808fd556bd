#pragma once

class Database;

// Applies the schema files built into the server, in name order. Every file is idempotent.
namespace SchemaMigrator {
void apply(Database &db);
}
