-- Password accounts, sessions and refresh tokens of the auth surface. Only the server itself
-- reaches norvo_auth; SQL of the API roles sees the caller through the auth.* functions.
CREATE SCHEMA IF NOT EXISTS norvo_auth;
REVOKE ALL ON SCHEMA norvo_auth FROM PUBLIC;

CREATE TABLE IF NOT EXISTS norvo_auth.users (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    email text NOT NULL UNIQUE CHECK (email = lower(email) AND email <> ''),
    encrypted_password text NOT NULL,
    raw_user_meta_data jsonb NOT NULL DEFAULT '{}'::jsonb,
    raw_app_meta_data jsonb NOT NULL DEFAULT '{"provider": "email", "providers": ["email"]}'::jsonb,
    email_confirmed_at timestamptz,
    confirmation_sent_at timestamptz,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    last_sign_in_at timestamptz
);

CREATE TABLE IF NOT EXISTS norvo_auth.sessions (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id uuid NOT NULL REFERENCES norvo_auth.users (id) ON DELETE CASCADE,
    created_at timestamptz NOT NULL DEFAULT now(),
    refreshed_at timestamptz
);
CREATE INDEX IF NOT EXISTS norvo_auth_sessions_user_idx ON norvo_auth.sessions (user_id);

-- Refresh tokens are stored as SHA-256 hashes; each works once and names the token it replaced.
CREATE TABLE IF NOT EXISTS norvo_auth.refresh_tokens (
    id bigserial PRIMARY KEY,
    token_hash text NOT NULL UNIQUE,
    session_id uuid NOT NULL REFERENCES norvo_auth.sessions (id) ON DELETE CASCADE,
    user_id uuid NOT NULL REFERENCES norvo_auth.users (id) ON DELETE CASCADE,
    parent_id bigint REFERENCES norvo_auth.refresh_tokens (id) ON DELETE SET NULL,
    revoked boolean NOT NULL DEFAULT false,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS norvo_auth_refresh_tokens_session_idx ON norvo_auth.refresh_tokens (session_id);
-- The token that replaced this one, sealed with this token's own secret: a client whose refresh
-- answer was lost can present the old token again within the reuse interval and get it back.
ALTER TABLE norvo_auth.refresh_tokens ADD COLUMN IF NOT EXISTS successor_sealed text;

-- Times as the auth service writes them: UTC with microseconds.
CREATE OR REPLACE FUNCTION norvo_auth.iso_time(t timestamptz) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$ SELECT to_char(t AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"') $$;

-- The user record as the auth service answers it.
CREATE OR REPLACE FUNCTION norvo_auth.user_json(p_id uuid) RETURNS json
    LANGUAGE sql STABLE SET search_path = ''
AS $$
    SELECT json_build_object(
        'id', u.id,
        'aud', 'authenticated',
        'role', 'authenticated',
        'email', u.email,
        'email_confirmed_at', norvo_auth.iso_time(u.email_confirmed_at),
        'phone', '',
        'confirmation_sent_at', norvo_auth.iso_time(u.confirmation_sent_at),
        'confirmed_at', norvo_auth.iso_time(u.email_confirmed_at),
        'last_sign_in_at', norvo_auth.iso_time(u.last_sign_in_at),
        'app_metadata', u.raw_app_meta_data,
        'user_metadata', u.raw_user_meta_data,
        'identities', '[]'::json,
        'created_at', norvo_auth.iso_time(u.created_at),
        'updated_at', norvo_auth.iso_time(u.updated_at),
        'is_anonymous', false)
    FROM norvo_auth.users u
    WHERE u.id = p_id
$$;

-- The caller as SQL sees it: the verified claims of the request's token.
CREATE SCHEMA IF NOT EXISTS auth;
GRANT USAGE ON SCHEMA auth TO anon, authenticated, service_role;

CREATE OR REPLACE FUNCTION auth.jwt() RETURNS jsonb
    LANGUAGE sql STABLE SET search_path = ''
AS $$ SELECT coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb $$;

CREATE OR REPLACE FUNCTION auth.uid() RETURNS uuid
    LANGUAGE sql STABLE SET search_path = ''
AS $$
    SELECT CASE WHEN s ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN s::uuid END
    FROM (SELECT auth.jwt() ->> 'sub' AS s) c
$$;

CREATE OR REPLACE FUNCTION auth.role() RETURNS text
    LANGUAGE sql STABLE SET search_path = ''
AS $$ SELECT auth.jwt() ->> 'role' $$;

CREATE OR REPLACE FUNCTION auth.email() RETURNS text
    LANGUAGE sql STABLE SET search_path = ''
AS $$ SELECT auth.jwt() ->> 'email' $$;

GRANT EXECUTE ON FUNCTION auth.jwt(), auth.uid(), auth.role(), auth.email() TO anon, authenticated, service_role;
