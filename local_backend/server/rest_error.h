#pragma once

#include "api.h"

// A refusal of the REST surface, answered as {code, message, details, hint}.
struct RestError
{
    int status = 400;
    QString code;
    QString message;
    QJsonValue details = QJsonValue::Null;
    QJsonValue hint = QJsonValue::Null;

    ApiResponse response() const { return ApiResponse::restError(status, code, message, details, hint); }

    // A database error with the HTTP status the hosted REST service gives its SQLSTATE; the body
    // carries PostgreSQL's own message, detail and hint.
    static RestError fromDb(const DbError &error, const Caller &caller);
    static int statusOf(const QString &sqlState, const Caller &caller);
};
