#pragma once

#include "api_module.h"

class AuthStore;

// /auth/v1: password and refresh-token grants, sign-up, the signed-in user, sign-out.
class AuthApi : public ApiModule
{
public:
    explicit AuthApi(BackendContext &ctx);
    ApiResponse handle(const ApiRequest &request, const QString &subPath) override;

private:
    ApiResponse token(const ApiRequest &request, AuthStore &store);
    ApiResponse signUp(const ApiRequest &request, AuthStore &store);
    ApiResponse user(const ApiRequest &request, AuthStore &store);
    ApiResponse logout(const ApiRequest &request, AuthStore &store);
    // {access_token, token_type, expires_in, expires_at, refresh_token, user}
    ApiResponse sessionAnswer(const ApiRequest &request, AuthStore &store, const QString &sessionId,
                              const QString &userId, const QByteArray &refreshToken);
};
