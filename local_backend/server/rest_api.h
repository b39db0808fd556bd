#pragma once

#include "api_module.h"

#include <optional>

class RestQuery;
class SqlBuilder;
class TableInfo;
struct RestPreferences;

// /rest/v1/<table>: the REST dialect's reads, inserts/upserts, updates and deletes on the tables of
// the public schema, run as the caller so that grants and row security decide.
class RestApi : public ApiModule
{
public:
    explicit RestApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;

    // Most rows one answer holds, as on the hosted service.
    static constexpr qint64 kMaxRows = 1000;

    // Shared with the remote procedures: a refused Bearer token (401 PGRST301), a schema other than
    // public (406 PGRST106), and whether the caller asked for one object instead of an array.
    static std::optional<ApiResponse> refuseCaller(const ApiRequest &request);
    static std::optional<ApiResponse> refuseProfile(const ApiRequest &request);
    static bool wantsSingleObject(const ApiRequest &request);
    // The one element of a JSON array text, or a 406 PGRST116 refusal (thrown as RestError).
    static QByteArray singleObject(const QByteArray &arrayText, qint64 rows);

private:
    ApiResponse read(const ApiRequest &request, const TableInfo &table, const RestQuery &query,
                     const RestPreferences &prefer);
    ApiResponse insert(const ApiRequest &request, const TableInfo &table, const RestQuery &query,
                       const RestPreferences &prefer);
    ApiResponse update(const ApiRequest &request, const TableInfo &table, const RestQuery &query,
                       const RestPreferences &prefer);
    ApiResponse remove(const ApiRequest &request, const TableInfo &table, const RestQuery &query,
                       const RestPreferences &prefer);
    // Runs a write statement whose CTE _w returns the written rows; answers as the Prefer header asks.
    ApiResponse finishWrite(const ApiRequest &request, SqlBuilder &b, int representationStatus,
                            int minimalStatus, const RestPreferences &prefer);
};
