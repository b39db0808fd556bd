#include "rest_error.h"

using namespace Qt::StringLiterals;

int RestError::statusOf(const QString &state, const Caller &caller)
{
    auto is = [&state](const char *prefix) { return state.startsWith(QLatin1String(prefix)); };
    if (state == u"42501")
        return caller.role == Caller::Role::Anon ? 401 : 403;
    if (state == u"23503" || state == u"23505")
        return 409;
    if (state == u"25006")
        return 405;
    if (state == u"42883" || state == u"42P01")
        return 404;
    if (state == u"P0001")
        return 400;
    if (state == u"42P17")
        return 500;
    if (is("08") || is("53"))
        return 503;
    if (is("0L") || is("0P") || is("28"))
        return 403;
    if (is("54"))
        return 413;
    if (is("09") || is("25") || is("2D") || is("38") || is("39") || is("3B") || is("40") || is("55")
        || is("57") || is("58") || is("F0") || is("HV") || is("P0") || is("XX"))
        return 500;
    // Custom statuses raised as PTxyz.
    if (state.size() == 5 && state.startsWith(u"PT")) {
        bool ok = false;
        const int status = state.mid(2).toInt(&ok);
        if (ok && status >= 100 && status <= 599)
            return status;
    }
    return 400;
}

RestError RestError::fromDb(const DbError &error, const Caller &caller)
{
    RestError e;
    e.status = statusOf(error.sqlState, caller);
    e.code = error.sqlState;
    e.message = error.message;
    e.details = error.detail.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(error.detail);
    e.hint = error.hint.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(error.hint);
    return e;
}
